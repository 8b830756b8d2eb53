/*
 * Scales an image by choosing the real target size, rejecting what cannot be scaled, and
 * resampling each plane with one interpolation and one shared work buffer. Requests that need no
 * resampling end early. Subsampled pictures of odd size may pass once through full chroma, by a
 * second call of the same method. Attributes are copied last, and the pixel aspect factor is then
 * corrected if asked for.
 */
#include "MediaProcessing/Image/ImageResize.h"

#include "MediaProcessing/Image/ColorFormatGroups.h"
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageColorFormatConvert.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmMediaProcessing
{
using NmError::CmIntegrityError;

CmImageResize::CmImageResize(uint64_t width, uint64_t height, bool keepPixelAspectRatio, bool allowEnlargement)
    : m_width(width)
    , m_height(height)
    , m_keepPixelAspectRatio(keepPixelAspectRatio)
    , m_allowEnlargement(allowEnlargement)
{
    if (width < 1 || width > 32767)
        throw CmIntegrityError(QM_LOCATION, "Resized width out of range", 2);
    if (height < 1 || height > 32767)
        throw CmIntegrityError(QM_LOCATION, "Resized height out of range", 2);
}

CmImageResize::~CmImageResize() = default;

CmImageResize* CmImageResize::Clone() const
{
    // The copy constructor is private, so std::make_unique could not call it.
    return ReleaseClone(std::unique_ptr<CmImageResize>(new CmImageResize(*this)));
}

void CmImageResize::Execute(CmImage& image)
{
    if (image.GetWidth() == m_width && image.GetHeight() == m_height)
        return;
    CmBaseImageTransformation::Execute(image);
}

int CmImageResize::Interpolation(uint64_t width, uint64_t height, const CmImage& source) const
{
    // Speed is tested first and wins when both flags are set.
    if ((GetFlags() & TransformationPreferSpeed) != 0)
        return IPPI_INTER_NN;
    // Both sides must really shrink for super sampling; one unchanged side is enough to select
    // Lanczos.
    if ((GetFlags() & TransformationPreferQuality) != 0)
        return width < source.GetWidth() && height < source.GetHeight() ? IPPI_INTER_SUPER : IPPI_INTER_LANCZOS;
    return IPPI_INTER_LINEAR;
}

void CmImageResize::Execute(const CmImage& source, CmImage& destination)
{
    const uint64_t srcWidth = source.GetWidth();
    const uint64_t srcHeight = source.GetHeight();
    uint64_t width = m_width;
    uint64_t height = m_height;
    // Areas are compared, not sides: for a 200x200 source a 100x400 target passes although the
    // height grows, as both areas are 40000. The constructor's limit of 32767 keeps the target's
    // product far inside 64 bits.
    if (!m_allowEnlargement && width * height > srcWidth * srcHeight)
    {
        width = srcWidth;
        height = srcHeight;
    }
    if (!source.IsValid() || srcWidth == 0 || srcHeight == 0)
        throw CmIntegrityError(QM_LOCATION, "Cannot resize invalid image with width and/or height of 0", 1);
    if (height != srcHeight && NmColorFormatGroups::IsInterleaved(source.GetAttributes().m_interlacing))
        throw CmIntegrityError(QM_LOCATION, "Cannot resize interleaved images vertically", 1);
    // Allocating the destination below would replace the pixels still to be read if both were the
    // same image.
    if (&source == &destination)
    {
        CmBaseImageTransformation::Execute(destination);
        return;
    }
    if (width == srcWidth && height == srcHeight)
    {
        destination = source;
        return;
    }
    const color_format_t format = source.GetColorFormat();
    // A chroma sample of an odd-sized 4:2:x picture covers less of the picture than the others;
    // at full chroma the quality interpolations treat every sample alike.
    const bool odd420 =
        format == YCbCr420_Planar && (srcWidth % 2 == 1 || width % 2 == 1 || srcHeight % 2 == 1 || height % 2 == 1);
    const bool odd422 = format == YCbCr422_Planar && (srcWidth % 2 == 1 || width % 2 == 1);
    if ((GetFlags() & TransformationPreferQuality) != 0 && (odd420 || odd422))
    {
        CmImage full;
        CmImageColorFormatConvert(YCbCr444_Planar, source.GetAttributes().m_subColorFormat, 0).Execute(source, full);
        // The intermediate image is 4:4:4, so neither odd case applies to it and the call nests
        // only once. The destination therefore stays 4:4:4.
        Execute(full, destination);
        return;
    }

    const int interpolation = Interpolation(width, height, source);
    const bool superSampling = interpolation == IPPI_INTER_SUPER;
    destination.Allocate(width, height, format, destination.GetAlignment());
    const ImImageMemoryAllocation& from = source.Allocator();
    ImImageMemoryAllocation& to = destination.Allocator();
    uint64_t bufferSize = 0;
    // The planes are scaled one after another, so one buffer of the largest size needed serves
    // them all.
    for (uint64_t i = 0; i < from.GetNumberOfPlanes(); ++i)
    {
        uint64_t size = 0;
        CmImageBufferHelpers::CalculateResizeBufferSize(from.GetPlane(i), to.GetPlane(i), 1, interpolation,
                                                        superSampling, size);
        bufferSize = std::max(bufferSize, size);
    }
    uint8_t* buffer = GetWorkBuffer(bufferSize);
    for (uint64_t i = 0; i < from.GetNumberOfPlanes(); ++i)
        CmImageBufferHelpers::Resize(from.GetPlane(i), to.GetWriteablePlane(i), interpolation, superSampling, buffer);
    destination.CopyAttributes(source);
    if (!m_keepPixelAspectRatio)
    {
        // Uses the size really produced, not the one requested. Scaling 200x100 to 100x100 gives
        // sx = 0.5 and sy = 1, so the factor doubles and the narrower picture is shown at its old
        // shape.
        const double sx = static_cast<double>(width) / static_cast<double>(srcWidth);
        const double sy = static_cast<double>(height) / static_cast<double>(srcHeight);
        if (sx > 1e-9)
            destination.GetAttributes().m_pixelAspectFactor1 = source.GetAttributes().m_pixelAspectFactor1 * sy / sx;
    }
}
} // namespace NmMediaProcessing
