/*
 * Runs colour conversion primitives between packed pixels and separate planes for images of any
 * size, odd ones included. An image is split into its even part, a last odd row, a last odd column
 * and the corner pixel; a row or column that a primitive can only take in pairs is doubled in work
 * memory, converted there, and its first copy kept. Red and blue are exchanged around the
 * primitive where a step asks for it: in a copy before converting to planes, in the destination
 * after converting to packed. The two ConvertWhole functions skip the split and make one call for
 * the whole image.
 */
#include "MediaProcessing/Image/ColorConversionSteps.h"

#include "MediaProcessing/Image/ImageBufferHelpers.h"
#include "MediaProcessing/Image/ImageBufferHelpersDetail.h"
#include "MediaProcessing/Image/StaticImageAllocator.h"

#include <algorithm>

namespace NmMediaProcessing::NmColorConversion
{
using NmHelperDetail::Check;
using NmHelperDetail::Step;
using NmHelperDetail::ToIppInt;
using CmPlane = ImImageMemoryAllocation::CmPlane;
using CmWriteablePlane = ImImageMemoryAllocation::CmWriteablePlane;
using H = CmImageBufferHelpers;

namespace
{
// Red and blue exchanged in place over a packed region of three- or four-byte pixels.
void SwapRegion(uint8_t* data, int step, uint64_t width, uint64_t height, uint64_t pixelStride)
{
    // The view wraps the caller's memory with its step as row stride, so the exchange happens
    // there and bytes between the rows' ends and the step belong to no pixel.
    CmStaticImageAllocator view(width, height, pixelStride == 3 ? RGB24 : RGB32, static_cast<uint64_t>(step), data);
    H::SwapChannels(view);
}

// The planes' pixel addresses and steps at one position of the luma grid.
struct SmPlanarAt
{
    Ipp8u* data[3];
    int steps[3];
};

// The planar side: luma, and chroma with its subsampling; gray repeats the luma plane, which
// the gray primitives never read. The source side only reads through its views.
class CmPlanarSide
{
public:
    // The destination side: planes written through GetWriteablePlane.
    explicit CmPlanarSide(ImImageMemoryAllocation& planar)
        : m_format(planar.GetColorFormat())
    {
        for (uint64_t i = 0; i < 3; ++i)
            m_planes[i] = planar.GetWriteablePlane(Index(i));
    }

    // The source side: views of the planes, only read.
    explicit CmPlanarSide(const ImImageMemoryAllocation& planar)
        : m_format(planar.GetColorFormat())
    {
        for (uint64_t i = 0; i < 3; ++i)
        {
            const CmPlane& plane = planar.GetPlane(Index(i));
            // The cast lets both directions share one array type. Nothing may be written through
            // these views: the planes were fetched with GetPlane, so their memory can still be
            // shared with other images.
            m_planes[i] =
                CmWriteablePlane(plane.GetWidth(), plane.GetHeight(), plane.GetBytesPerPixel(), plane.GetPixelStride(),
                                 plane.GetRowStride(), const_cast<uint8_t*>(plane.GetData()));
        }
    }

    // Luma position (x, y); chroma at the block that holds it.
    SmPlanarAt At(uint64_t x, uint64_t y) const
    {
        SmPlanarAt at{};
        for (int i = 0; i < 3; ++i)
        {
            const bool chroma = i > 0 && m_format != Gray;
            // Chroma columns are halved except in 4:4:4, and chroma rows only in 4:2:0. Luma (5,
            // 7) therefore maps to chroma (2, 3) in 4:2:0, to (5, 7) in 4:4:4 and to (2, 7) in the
            // remaining colour formats.
            const uint64_t px = chroma && m_format != YCbCr444_Planar ? x / 2 : x;
            const uint64_t py = chroma && m_format == YCbCr420_Planar ? y / 2 : y;
            at.data[i] = m_planes[i].GetPixelAddress(px, py);
            at.steps[i] = Step(m_planes[i]);
        }
        return at;
    }

    const CmWriteablePlane& Luma() const { return m_planes[0]; }

private:
    // Gray has a single plane, so asking for plane 1 or 2 is redirected to plane 0.
    uint64_t Index(uint64_t i) const { return m_format == Gray ? 0 : i; }

    color_format_t m_format;
    CmWriteablePlane m_planes[3];
};

class CmPackedCalls
{
public:
    CmPackedCalls(uint64_t pixelStride, uint8_t* swapArea)
        : m_pixelStride(pixelStride)
        , m_swapArea(swapArea)
    {
    }

    // The source is read-only, so a swap needs a copy. The region is packed without gaps into the
    // swap area, exchanged there, and the primitive then reads the copy: a region of 6 x 4 pixels
    // at 3 bytes uses rows of 18 bytes and 72 bytes in total.
    void ToPlanar(const SmPrimitive<NmColorConversion::ToPlanar>& p, const uint8_t* src, int srcStep, IppiSize size,
                  const SmPlanarAt& dst) const
    {
        if (p.swap)
        {
            const uint64_t rowBytes = static_cast<uint64_t>(size.width) * m_pixelStride;
            H::CopyBufferRegion(src, srcStep, m_swapArea, ToIppInt(rowBytes), rowBytes,
                                static_cast<uint64_t>(size.height));
            SwapRegion(m_swapArea, ToIppInt(rowBytes), static_cast<uint64_t>(size.width),
                       static_cast<uint64_t>(size.height), m_pixelStride);
            src = m_swapArea;
            srcStep = ToIppInt(rowBytes);
        }
        Check(p.function(src, srcStep, dst.data, dst.steps, size));
    }

    void ToPacked(const SmPrimitive<NmColorConversion::ToPacked>& p, const SmPlanarAt& src, uint8_t* dst, int dstStep,
                  IppiSize size) const
    {
        // Copied one by one into an array of pointers to const, because C++ does not convert
        // Ipp8u** to const Ipp8u**.
        const Ipp8u* planes[3] = {src.data[0], src.data[1], src.data[2]};
        Check(p.function(planes, src.steps, dst, dstStep, size));
        // The destination is writeable, so the exchange can follow in place and needs no work
        // memory. It covers just the region this call has written, which keeps neighbouring parts
        // from being swapped twice.
        if (p.swap)
            SwapRegion(dst, dstStep, static_cast<uint64_t>(size.width), static_cast<uint64_t>(size.height),
                       m_pixelStride);
    }

private:
    uint64_t m_pixelStride;
    uint8_t* m_swapArea;
};

bool AnySwap(const auto& steps)
{
    return steps.main.swap || steps.row.swap || steps.column.swap || steps.pixel.swap;
}

// Work memory: a swap area for the largest region any swapped primitive reads, then the strips.
struct SmWork
{
    uint8_t* swap;
    uint8_t* packedStrip;
    uint8_t* lumaStrip;
};

// Lays three areas one after another in a single block. For 5 x 7 pixels of 3 bytes the even part
// is 4 x 6: the swap area takes 24 pixels or 72 bytes, the strips 2 * 6 = 12 pixels each, so the
// packed strip starts at 72, the luma strip at 108, and 120 bytes are requested. Without a swap
// the first area is empty and the strips start at the base.
SmWork TakeWork(const WorkBuffer& work, bool swap, uint64_t width, uint64_t height, uint64_t pixelStride)
{
    const uint64_t evenWidth = width & ~uint64_t{1};
    const uint64_t evenHeight = height & ~uint64_t{1};
    const uint64_t swapBytes =
        swap ? std::max({evenWidth * evenHeight, 2 * evenHeight, evenWidth, uint64_t{1}}) * pixelStride : 0;
    // A two-pixel-wide column or a two-row strip, packed and luma.
    const uint64_t stripPixels = 2 * std::max(evenHeight, evenWidth);
    uint8_t* base = work(swapBytes + stripPixels * (pixelStride + 1));
    return SmWork{base, base + swapBytes, base + swapBytes + stripPixels * pixelStride};
}

IppiSize Size(uint64_t width, uint64_t height)
{
    return IppiSize{ToIppInt(width), ToIppInt(height)};
}
} // namespace

// The row and the column part use the same strips one after the other, so each has to copy its
// luma out before the next one starts. The destination side is made from a non-const image, which
// selects the constructor that fetches writeable planes.
void ConvertToPlanar(const SmSteps<NmColorConversion::ToPlanar>& steps, const CmPlane& packed,
                     ImImageMemoryAllocation& planar, const WorkBuffer& work)
{
    const uint64_t w = packed.GetWidth();
    const uint64_t h = packed.GetHeight();
    const uint64_t ps = packed.GetPixelStride();
    // Clearing the lowest bit rounds down to even: 5 becomes 4, and 1 becomes 0, which skips the
    // even part and the row and leaves a one-pixel-wide image to the column and corner steps.
    const uint64_t we = w & ~uint64_t{1};
    const uint64_t he = h & ~uint64_t{1};
    const CmPlanarSide dst(planar);
    const SmWork area = TakeWork(work, AnySwap(steps), w, h, ps);
    const CmPackedCalls calls(ps, area.swap);
    const int srcStep = Step(packed);
    const auto src = [&](uint64_t x, uint64_t y) { return packed.GetPixelAddress(x, y); };

    if (we >= 2 && he >= 2)
        calls.ToPlanar(steps.main, src(0, 0), srcStep, Size(we, he), dst.At(0, 0));
    if (h % 2 == 1 && we >= 2)
    {
        if (steps.row.function != nullptr)
            calls.ToPlanar(steps.row, src(0, h - 1), srcStep, Size(we, 1), dst.At(0, h - 1));
        else
        {
            // The last row twice; the chroma of both work rows lands on the last chroma row.
            const int stripStep = ToIppInt(we * ps);
            for (uint64_t i = 0; i < 2; ++i)
                H::CopyBufferRegion(src(0, h - 1), srcStep, area.packedStrip + i * we * ps, stripStep, we * ps, 1);
            SmPlanarAt at = dst.At(0, h - 1);
            // The primitive writes two luma rows but the plane ends with this one, so luma goes to
            // the strip and only its first row is copied back.
            at.data[0] = area.lumaStrip;
            at.steps[0] = ToIppInt(we);
            at.steps[1] = at.steps[2] = 0;
            calls.ToPlanar(steps.main, area.packedStrip, stripStep, Size(we, 2), at);
            H::CopyBufferRegion(area.lumaStrip, ToIppInt(we), dst.At(0, h - 1).data[0], 0, we, 1);
        }
    }
    if (w % 2 == 1 && he >= 2)
    {
        const int stripStep = ToIppInt(2 * ps);
        // The last column is written twice side by side, giving rows of two equal pixels: with
        // 3-byte pixels the copies start at bytes 0 and 3 of a 6-byte row.
        for (uint64_t i = 0; i < 2; ++i)
            H::CopyBufferRegion(src(w - 1, 0), srcStep, area.packedStrip + i * ps, stripStep, ps, he);
        // Chroma goes straight to the plane. Where its columns are halved, the two equal pixels
        // yield one sample for column (w - 1) / 2, for example column 2 at width 5.
        SmPlanarAt at = dst.At(w - 1, 0);
        at.data[0] = area.lumaStrip;
        at.steps[0] = 2;
        calls.ToPlanar(steps.column, area.packedStrip, stripStep, Size(2, he), at);
        // Takes one byte from every two-byte strip row, so the duplicate luma column never reaches
        // the plane.
        H::CopyBufferRegion(area.lumaStrip, 2, dst.At(w - 1, 0).data[0], Step(dst.Luma()), 1, he);
    }
    if (w % 2 == 1 && h % 2 == 1)
        calls.ToPlanar(steps.pixel, src(w - 1, h - 1), srcStep, Size(1, 1), dst.At(w - 1, h - 1));
}

// Mirrors ConvertToPlanar with the strips in opposite roles: luma is doubled before the call, and
// the packed result is trimmed after it.
void ConvertToPacked(const SmSteps<NmColorConversion::ToPacked>& steps, const ImImageMemoryAllocation& planar,
                     const CmWriteablePlane& packed, const WorkBuffer& work)
{
    const uint64_t w = packed.GetWidth();
    const uint64_t h = packed.GetHeight();
    const uint64_t ps = packed.GetPixelStride();
    const uint64_t we = w & ~uint64_t{1};
    const uint64_t he = h & ~uint64_t{1};
    const CmPlanarSide src(planar);
    // No swap area is requested, whatever the steps say, because ToPacked exchanges the channels
    // in its destination.
    const SmWork area = TakeWork(work, false, w, h, ps);
    const CmPackedCalls calls(ps, nullptr);
    const int dstStep = Step(packed);
    const auto dst = [&](uint64_t x, uint64_t y) { return packed.GetPixelAddress(x, y); };

    if (we >= 2 && he >= 2)
        calls.ToPacked(steps.main, src.At(0, 0), dst(0, 0), dstStep, Size(we, he));
    if (h % 2 == 1 && we >= 2)
    {
        if (steps.row.function != nullptr)
            calls.ToPacked(steps.row, src.At(0, h - 1), dst(0, h - 1), dstStep, Size(we, 1));
        else
        {
            // The last luma row twice, both over the last chroma row.
            for (uint64_t i = 0; i < 2; ++i)
                H::CopyBufferRegion(src.At(0, h - 1).data[0], 0, area.lumaStrip + i * we, ToIppInt(we), we, 1);
            SmPlanarAt at = src.At(0, h - 1);
            at.data[0] = area.lumaStrip;
            at.steps[0] = ToIppInt(we);
            at.steps[1] = at.steps[2] = 0;
            // Both result rows go to the strip, since the image has no row below the last one. A
            // swap is finished inside the strip, so the copy that follows already has the final
            // channel order.
            calls.ToPacked(steps.main, at, area.packedStrip, ToIppInt(we * ps), Size(we, 2));
            H::CopyBufferRegion(area.packedStrip, ToIppInt(we * ps), dst(0, h - 1), dstStep, we * ps, 1);
        }
    }
    if (w % 2 == 1 && he >= 2)
    {
        const int lumaStep = Step(src.Luma());
        // Each luma byte of the last column is written to both bytes of its strip row, while
        // chroma is still read from the plane at the block holding that column.
        for (uint64_t i = 0; i < 2; ++i)
            H::CopyBufferRegion(src.At(w - 1, 0).data[0], lumaStep, area.lumaStrip + i, 2, 1, he);
        SmPlanarAt at = src.At(w - 1, 0);
        at.data[0] = area.lumaStrip;
        at.steps[0] = 2;
        calls.ToPacked(steps.column, at, area.packedStrip, ToIppInt(2 * ps), Size(2, he));
        // Copies one pixel of ps bytes per row from rows of two, leaving the duplicate behind.
        H::CopyBufferRegion(area.packedStrip, ToIppInt(2 * ps), dst(w - 1, 0), dstStep, ps, he);
    }
    if (w % 2 == 1 && h % 2 == 1)
        calls.ToPacked(steps.pixel, src.At(w - 1, h - 1), dst(w - 1, h - 1), dstStep, Size(1, 1));
}

// One call covers the whole width and height, odd or not, so the primitive itself has to cope with
// the size given.
void ConvertWholeToPlanar(const SmPrimitive<NmColorConversion::ToPlanar>& primitive, const CmPlane& packed,
                          ImImageMemoryAllocation& planar, const WorkBuffer& work)
{
    const uint64_t ps = packed.GetPixelStride();
    // Work memory is requested only for a swap and then holds the whole image without gaps: 5 x 7
    // pixels of 3 bytes need 105 bytes.
    uint8_t* swapArea = primitive.swap ? work(packed.GetWidth() * packed.GetHeight() * ps) : nullptr;
    const CmPackedCalls calls(ps, swapArea);
    calls.ToPlanar(primitive, packed.GetData(), Step(packed), Size(packed.GetWidth(), packed.GetHeight()),
                   CmPlanarSide(planar).At(0, 0));
}

// Needs no work buffer: nothing is doubled, and a swap is done in the destination.
void ConvertWholeToPacked(const SmPrimitive<NmColorConversion::ToPacked>& primitive,
                          const ImImageMemoryAllocation& planar, const CmWriteablePlane& packed)
{
    const CmPackedCalls calls(packed.GetPixelStride(), nullptr);
    calls.ToPacked(primitive, CmPlanarSide(planar).At(0, 0), packed.GetData(), Step(packed),
                   Size(packed.GetWidth(), packed.GetHeight()));
}
} // namespace NmMediaProcessing::NmColorConversion
