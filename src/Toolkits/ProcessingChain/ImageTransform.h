#pragma once

#include "MediaProcessing/Image/ImageTransformation.h"
#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"

#include <memory>

namespace NmToolkit
{
// The base of the chain elements that change decoded pictures: each reads its settings into one
// image transformation and applies it to every picture that passes, handing out a new picture
// item with the negotiated properties. A transformation that fails on a picture gives an empty
// picture, never an error. Items that are no pictures fail the call unless
// "non_bitmap_pass_through" is "true"; "enable" other than "true" passes everything unchanged.
// Switches count as on only for the exact text "true".
class CmImageTransform : public CmDXRSourceToolkit
{
public:
    explicit CmImageTransform(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);
    ~CmImageTransform() override;

    void ReadSettings() override;
    void Transform(ImData* input, ImData*& output) override;
    // The transformation applied now; null before the settings are read.
    virtual NmMediaProcessing::ImImageTransformation* GetTransformation();

protected:
    // Replaces the transformation, deleting the previous one.
    void SetTransformation(std::unique_ptr<NmMediaProcessing::ImImageTransformation> transformation);
    // A whole number from a numeric setting; negative numbers become the largest, which the
    // transformations' range checks refuse.
    uint64_t GetWholeSetting(const std::string& name, double defaultValue);
    // Whether an item goes out as it came: the element is off, or the item is no picture and such
    // items may pass. One that may not: CmInvalidOperationError<0> naming the element.
    bool PassesUnchanged(const ImData& input) const;

private:
    std::unique_ptr<NmMediaProcessing::ImImageTransformation> m_transformation;
    bool m_nonBitmapPassThrough = false;
    bool m_enabled = true;
};
} // namespace NmToolkit
