/*
 * Moves, fills and combines bytes, mostly by treating a plane as a one-channel picture whose rows
 * are width times pixel stride bytes long. One primitive then serves several pixel layouts, and
 * row padding is left alone. Where single pixels or channels matter, as in masked copies and alpha
 * fills, sizes are counted in pixels and a multi-channel primitive is used instead. The
 * allocation-level copies compare formats first and then hand over plane by plane to the
 * plane-level methods, which check the geometry themselves.
 */
#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageBufferHelpersDetail.h"

#include "Platform/Ipp/IppiCopy.h"
#include "Platform/Ipp/IppiLogic.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
using namespace NmHelperDetail;
using NmError::CmIntegrityError;

void CmImageBufferHelpers::CopyPlaneContents(const CmPlane& src, const CmWriteablePlane& dst)
{
    if (src.GetBytesPerPixel() != dst.GetBytesPerPixel())
        throw CmIntegrityError(QM_LOCATION, "Planes have different number of bytes per pixel", 3);
    if (src.GetPixelStride() != dst.GetPixelStride())
        throw CmIntegrityError(QM_LOCATION, "Pixel strides do not match", 3);
    if (src.GetWidth() != dst.GetWidth())
        throw CmIntegrityError(QM_LOCATION, "Plane widths do not match", 3);
    if (src.GetHeight() != dst.GetHeight())
        throw CmIntegrityError(QM_LOCATION, "Plane heights do not match", 3);
    // The row strides may differ, since source and destination each pass their own step. For 640
    // pixels of stride 4, 2560 bytes are copied per row, whatever padding follows them.
    Check(ippiCopy_8u_C1R(src.GetData(), Step(src), dst.GetData(), Step(dst), ByteRowSize(src)));
}

void CmImageBufferHelpers::CopyAllocatorContents(const ImImageMemoryAllocation& src, ImImageMemoryAllocation& dst)
{
    if (src.GetColorFormat() != dst.GetColorFormat())
        throw CmIntegrityError(QM_LOCATION, "Allocators have different formats", 2);
    // Equal formats do not imply equal sizes; those are compared for each plane inside
    // CopyPlaneContents.
    for (uint64_t i = 0; i < src.GetNumberOfPlanes(); ++i)
        CopyPlaneContents(src.GetPlane(i), dst.GetWriteablePlane(i));
}

void CmImageBufferHelpers::CopyPlaneMasked(const CmPlane& src, const CmPlane& mask, const CmWriteablePlane& dst)
{
    if (src.GetBytesPerPixel() != dst.GetBytesPerPixel())
        throw CmIntegrityError(QM_LOCATION, "Planes have different number of bytes per pixel", 3);
    if (src.GetPixelStride() != dst.GetPixelStride())
        throw CmIntegrityError(QM_LOCATION, "Pixel strides do not match", 3);
    if (src.GetWidth() != dst.GetWidth() || mask.GetWidth() != dst.GetWidth())
        throw CmIntegrityError(QM_LOCATION, "Plane widths do not match", 3);
    if (src.GetHeight() != dst.GetHeight() || mask.GetHeight() != dst.GetHeight())
        throw CmIntegrityError(QM_LOCATION, "Plane heights do not match", 3);
    if (mask.GetPixelStride() != 1)
        throw CmIntegrityError(QM_LOCATION, "Cannot copy with composite plane masks", 2);
    // The masked primitives share one signature, so the choice by layout can be kept in a pointer
    // and the call written once.
    decltype(&ippiCopy_8u_C1MR) copy = nullptr;
    switch (src.GetPixelStride())
    {
    case 1: copy = ippiCopy_8u_C1MR; break;
    case 3: copy = ippiCopy_8u_C3MR; break;
    // With 3 bytes per pixel the AC4 variant leaves the destination's fourth byte as it was, even
    // where the mask selects the pixel.
    case 4: copy = src.GetBytesPerPixel() == 4 ? ippiCopy_8u_C4MR : ippiCopy_8u_AC4MR; break;
    default: throw CmIntegrityError(QM_LOCATION, "Masked copy is not supported for the given pixel stride", 1);
    }
    Check(copy(src.GetData(), Step(src), dst.GetData(), Step(dst), PixelSize(src), mask.GetData(), Step(mask)));
}

void CmImageBufferHelpers::CopyAllocatorMasked(const ImImageMemoryAllocation& src, const ImImageMemoryAllocation& mask,
                                               ImImageMemoryAllocation& dst)
{
    const color_format_t format = src.GetColorFormat();
    if (format != dst.GetColorFormat())
        throw CmIntegrityError(QM_LOCATION, "Allocators have different formats", 2);
    const bool oneMask = mask.GetNumberOfPlanes() == 1;
    // The chroma planes of these formats are smaller than the luma plane, so one mask cannot match
    // them all. Refusing here keeps plane 0 from being written before plane 1 fails on its size.
    if (oneMask && (format == YCbCr420_Planar || format == YCbCr422_Planar))
        throw CmIntegrityError(QM_LOCATION, "Monochrome masks cannot be used to copy subsampled formats", 3);
    if (!oneMask && mask.GetColorFormat() != format)
        throw CmIntegrityError(QM_LOCATION,
                               "If a planar copy mask is specified, its color format must match the image data", 3);
    // The mask's pixel stride is not checked here but in CopyPlaneMasked, which accepts only one
    // byte per pixel. A mask of an interleaved colour format is therefore refused there, although
    // it has a single plane.
    for (uint64_t i = 0; i < src.GetNumberOfPlanes(); ++i)
        CopyPlaneMasked(src.GetPlane(i), mask.GetPlane(oneMask ? 0 : i), dst.GetWriteablePlane(i));
}

void CmImageBufferHelpers::CopyPlaneWithBorder(const CmPlane& src, uint8_t fill, uint64_t x, uint64_t y,
                                               const CmWriteablePlane& dst)
{
    // The source must lie inside the destination; writing past its rows would corrupt memory.
    if (x > dst.GetWidth() || src.GetWidth() > dst.GetWidth() - x || y > dst.GetHeight() ||
        src.GetHeight() > dst.GetHeight() - y ||
        src.GetWidth() * src.GetPixelStride() > (dst.GetWidth() - x) * dst.GetPixelStride())
        throw CmIntegrityError(QM_LOCATION,
                               "Source plane does not fit into the destination plane at the given position", 3);
    // From here on, horizontal positions are pixels times this stride, because the one-channel
    // primitives count bytes. The border is one byte value, so all channels of a border pixel
    // receive the same fill.
    const uint64_t stride = dst.GetPixelStride();
    const int step = Step(dst);
    const uint64_t right = x + src.GetWidth();
    const uint64_t below = y + src.GetHeight();
    uint8_t* data = dst.GetData();
    Check(
        ippiCopy_8u_C1R(src.GetData(), Step(src), data + y * dst.GetRowStride() + x * stride, step, ByteRowSize(src)));
    const int rows = ToIppInt(dst.GetHeight());
    // The left and right strips run over the full height and so include the corners. For a 4 x 3
    // source at (2, 1) in a 10 x 8 plane they cover columns 0 to 1 and 6 to 9. The conditions on
    // all four strips skip empty ones, whose zero size the primitive would reject as an error.
    if (x > 0)
        Check(ippiSet_8u_C1R(fill, data, step, IppiSize{ToIppInt(x * stride), rows}));
    if (right < dst.GetWidth())
        Check(ippiSet_8u_C1R(fill, data + right * stride, step,
                             IppiSize{ToIppInt((dst.GetWidth() - right) * stride), rows}));
    // The strips above and below are only as wide as the source, as the corners are already
    // filled. In the same example they cover columns 2 to 5 of row 0 and of rows 4 to 7. Only the
    // width of this size is used.
    const IppiSize columns{ToIppInt(src.GetWidth() * stride), 0};
    if (y > 0)
        Check(ippiSet_8u_C1R(fill, data + x * stride, step, IppiSize{columns.width, ToIppInt(y)}));
    if (below < dst.GetHeight())
        Check(ippiSet_8u_C1R(fill, data + below * dst.GetRowStride() + x * stride, step,
                             IppiSize{columns.width, ToIppInt(dst.GetHeight() - below)}));
}

void CmImageBufferHelpers::CopyBufferRegion(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep,
                                            uint64_t widthInBytes, uint64_t height)
{
    // No plane describes these buffers, so nothing can be checked against their real extent: the
    // caller must make sure that both hold the whole rectangle at the given steps.
    Check(ippiCopy_8u_C1R(src, srcStep, dst, dstStep, IppiSize{ToIppInt(widthInBytes), ToIppInt(height)}));
}

void CmImageBufferHelpers::SetPlaneContents(uint8_t value, const CmWriteablePlane& dst)
{
    Check(ippiSet_8u_C1R(value, dst.GetData(), Step(dst), ByteRowSize(dst)));
}

void CmImageBufferHelpers::SetAlphaChannel(ImImageMemoryAllocation& allocation, uint8_t value)
{
    const color_format_t format = allocation.GetColorFormat();
    if (format != RGB32 && format != BGR32 && format != RGBA && format != BGRA)
        throw CmIntegrityError(QM_LOCATION, "The given colour format doesn't have an alpha channel", 1);
    const CmWriteablePlane& plane = allocation.GetWriteablePlane(0);
    // The primitive writes one channel out of four and takes the channel from the start address,
    // so beginning at byte 3 reaches bytes 3, 7, 11 and so on and leaves the colours unchanged.
    Check(ippiSet_8u_C4CR(value, plane.GetData() + 3, Step(plane), PixelSize(plane)));
}

void CmImageBufferHelpers::SetPaddingBytes(uint8_t value, ImImageMemoryAllocation& allocation)
{
    for (uint64_t i = 0; i < allocation.GetNumberOfPlanes(); ++i)
    {
        const CmWriteablePlane& plane = allocation.GetWriteablePlane(i);
        // Only four-byte pixels have a byte without data.
        if (plane.GetBytesPerPixel() != plane.GetPixelStride())
            Check(ippiSet_8u_C4CR(value, plane.GetData() + plane.GetBytesPerPixel(), Step(plane), PixelSize(plane)));
        // What lies between the last pixel of a row and the start of the next is padding. With 5
        // pixels of stride 3 and a row stride of 16, 15 bytes are used and 1 byte per row is set.
        // Rows without padding must be skipped, since a width of 0 is an error for the primitive.
        const uint64_t used = plane.GetWidth() * plane.GetPixelStride();
        if (plane.GetRowStride() > used)
            Check(ippiSet_8u_C1R(value, plane.GetData() + used, Step(plane),
                                 IppiSize{ToIppInt(plane.GetRowStride() - used), ToIppInt(plane.GetHeight())}));
    }
}

void CmImageBufferHelpers::BitwiseAndPlaneContents(const CmPlane& a, const CmWriteablePlane& b)
{
    if (a.GetPixelStride() != b.GetPixelStride())
        throw CmIntegrityError(QM_LOCATION, "Planes have different pixel strides", 3);
    if (!SameSize(a, b))
        throw CmIntegrityError(QM_LOCATION, "Planes have different dimensions", 3);
    // b is both second operand and destination, so its former content is lost. With masks of 0 and
    // 255, a byte stays 255 only where both are 255.
    Check(ippiAnd_8u_C1R(a.GetData(), Step(a), b.GetData(), Step(b), b.GetData(), Step(b), ByteRowSize(a)));
}

void CmImageBufferHelpers::BitwiseOrPlaneContents(const CmPlane& a, const CmWriteablePlane& b)
{
    if (a.GetPixelStride() != b.GetPixelStride())
        throw CmIntegrityError(QM_LOCATION, "Planes have different pixel strides", 3);
    if (!SameSize(a, b))
        throw CmIntegrityError(QM_LOCATION, "Planes have different dimensions", 3);
    // The same scheme with OR: for masks of 0 and 255, b ends up selecting what either of the two
    // selected.
    Check(ippiOr_8u_C1R(a.GetData(), Step(a), b.GetData(), Step(b), b.GetData(), Step(b), ByteRowSize(a)));
}

void CmImageBufferHelpers::BitwiseNotPlaneContents(const CmWriteablePlane& plane)
{
    // Inverts a mask in place, 255 becoming 0 and 0 becoming 255. On pixels with an unused or
    // alpha byte, that byte is inverted as well.
    Check(ippiNot_8u_C1R(plane.GetData(), Step(plane), plane.GetData(), Step(plane), ByteRowSize(plane)));
}
} // namespace NmMediaProcessing
