#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageTransformation.h"
#include "MediaProcessing/Image/OverlayParameters.h"
#include "MediaProcessing/Image/TextOverlayOS.h"

#include <memory>
#include <string>

namespace NmMediaProcessing
{
// Writes a line or paragraph of text onto images: white with a one-pixel black shadow, placed as
// the parameters say, wrapped within the image's width. The text is painted once and kept until
// it changes or, with Scale, the image's size calls for another font (its cell height is the
// image's height, or its width when turned by a quarter, times the factor, at least 12).
class CmTextOverlay : public CmTextOverlayOS
{
public:
    // The text in UTF-8; the font face name goes to the drawing interface as it stands (empty:
    // the default face).
    CmTextOverlay(const std::string& text, const SmOverlayParameters& parameters, const std::string& fontFaceName);
    ~CmTextOverlay() override;

    // A different text is painted anew at the next Execute; an empty one leaves images as they are.
    void SetText(const std::string& text);

    void Execute(CmImage& image) override;
    void Execute(const CmImage& source, CmImage& destination) override;
    CmTextOverlay* Clone() const override;

private:
    std::string m_text;
    std::string m_fontFaceName;
    std::unique_ptr<ImImageOverlayTransformation> m_overlay;
};
} // namespace NmMediaProcessing
