#pragma once

#include "MediaProcessing/Image/BaseImage.h"
#include "MediaProcessing/Image/ImageAttributes.h"
#include "MediaProcessing/Image/ImageExtension.h"

#include <memory>

namespace NmMediaProcessing
{
class ImImageTransformation;

// The uncompressed picture every decoder, transformation, overlay and exporter exchanges: pixel
// memory and size (CmBaseImage), standard attributes and an optional extension. Copies share
// pixel memory (copy on write) and copy attributes, extension and display size.
class CmImage : public CmBaseImage
{
public:
    CmImage() = default;
    explicit CmImage(std::unique_ptr<ImImageMemoryAllocation> allocator);
    CmImage(const CmImage& other);
    CmImage& operator=(const CmImage& other);
    ~CmImage() override;

    // Also drops the extension and resets the attributes.
    void Clear() override;
    ImImageMemoryAllocation& Allocator() override { return CmBaseImage::Allocator(); }
    const ImImageMemoryAllocation& Allocator() const override { return CmBaseImage::Allocator(); }

    CmStandardImageAttributes& GetAttributes() { return m_attributes; }
    const CmStandardImageAttributes& GetAttributes() const { return m_attributes; }
    void SetAttributes(const CmStandardImageAttributes& attributes);
    // Attributes, a clone of the extension (or none) and the display size of the source.
    void CopyAttributes(const CmImage& source);

    const ImImageExtension* GetExtension() const { return m_extension.get(); }
    void SetExtension(std::unique_ptr<ImImageExtension> extension) { m_extension = std::move(extension); }

    // Runs the transformation in place on this image.
    void Transform(ImImageTransformation& transformation);
    // Runs it with this image as the source.
    void TransformInto(ImImageTransformation& transformation, CmImage& destination) const;

private:
    CmStandardImageAttributes m_attributes;
    std::unique_ptr<ImImageExtension> m_extension;
};
} // namespace NmMediaProcessing
