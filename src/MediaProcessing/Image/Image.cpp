/*
 * Adds attributes and an optional extension to the pixel memory that the base class manages.
 * Copying and assignment let the base handle pixels and size, then call CopyAttributes for the
 * rest, and the transform methods just hand the image to the transformation.
 */
#include "MediaProcessing/Image/Image.h"

#include "MediaProcessing/Image/ImageTransformation.h"

namespace NmMediaProcessing
{
CmImage::CmImage(std::unique_ptr<ImImageMemoryAllocation> allocator)
    : CmBaseImage(std::move(allocator))
{
}

CmImage::CmImage(const CmImage& other)
    : CmBaseImage(other)
{
    CopyAttributes(other);
}

CmImage& CmImage::operator=(const CmImage& other)
{
    if (this == &other)
        return *this;
    CmBaseImage::operator=(other);
    CopyAttributes(other);
    return *this;
}

CmImage::~CmImage() = default;

void CmImage::Clear()
{
    CmBaseImage::Clear();
    m_extension.reset();
    m_attributes = CmStandardImageAttributes();
}

void CmImage::SetAttributes(const CmStandardImageAttributes& attributes)
{
    m_attributes = attributes;
}

void CmImage::CopyAttributes(const CmImage& source)
{
    if (this == &source)
        return;
    m_attributes = source.m_attributes;
    // Cloning gives each image an extension of its own; a source without one removes the extension
    // held here.
    m_extension.reset(source.m_extension ? source.m_extension->Clone() : nullptr);
    CopyDisplaySize(source);
}

void CmImage::Transform(ImImageTransformation& transformation)
{
    transformation.Execute(*this);
}

void CmImage::TransformInto(ImImageTransformation& transformation, CmImage& destination) const
{
    transformation.Execute(*this, destination);
}
} // namespace NmMediaProcessing
