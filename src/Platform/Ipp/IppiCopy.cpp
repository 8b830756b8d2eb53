/*
 * Copies and fills image regions given as a pointer, a byte step per row and a size. Plain byte
 * copies and fills go to libyuv when its limits allow, and otherwise run row by row; masked,
 * bordered and multi-channel work uses the templates and helpers here. Each function checks its
 * arguments before writing. Only the plain copy reports its volume, through CountCopiedBytes.
 */
#include "Platform/Ipp/IppiCopy.h"

#include "Platform/Ipp/IppRows.h"
#include "Platform/Ipp/IppSeamState.h"

#include <libyuv/planar_functions.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace NmPlatform::NmIppDetail;

namespace
{
// The bytes a region of `bytes` per row spans, whatever the sign of its step.
struct SmSpan
{
    // Half-open range: first is the lowest address, end is one past the highest.
    uintptr_t first;
    uintptr_t end;
};

// A negative step puts the last row below the first, hence the min and max. Base 1000, step -100,
// 40 bytes and 3 rows give starts 1000 and 800, so the span is 800 to 1040. It needs at least one
// row, because it looks up row rows - 1.
SmSpan Span(const Ipp8u* base, int step, int bytes, int rows)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t last = reinterpret_cast<uintptr_t>(Row(base, step, rows - 1));
    return SmSpan{std::min(start, last), std::max(start, last) + static_cast<uintptr_t>(bytes)};
}

// Spans that merely touch do not overlap. The gaps between rows count as part of a span, so two
// regions side by side in one image are reported as overlapping even when they share no byte; the
// answer errs towards the row-by-row path.
bool Overlap(const SmSpan& a, const SmSpan& b)
{
    return a.first < b.end && b.first < a.end;
}

// libyuv joins contiguous rows into one row of width x height bytes, counted in an int.
bool JoinableRows(IppiSize size)
{
    // The product is taken in 64 bits because it can exceed an int: 65536 x 32768 is 2147483648,
    // one more than INT32_MAX.
    return static_cast<int64_t>(size.width) * size.height <= INT32_MAX;
}

// Channels is the pixel stride, Copied the bytes taken from each pixel.
template <int Channels, int Copied>
IppStatus CopyMasked(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                     int maskStep)
{
    if (const IppStatus status = CheckArguments(size, src, dst, mask); status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* s = Row(src, srcStep, y);
        Ipp8u* d = Row(dst, dstStep, y);
        const Ipp8u* m = Row(mask, maskStep, y);
        for (int x = 0; x < size.width; ++x)
        {
            const bool take = m[x] != 0;
            // Unselected pixels are written back with their own value, so the copied channels of
            // dst are stored to even where the mask is 0. With Copied 3 and Channels 4 the fourth
            // byte is neither read nor written.
            for (int c = 0; c < Copied; ++c)
                d[x * Channels + c] = take ? s[x * Channels + c] : d[x * Channels + c];
        }
    }
    return ippStsNoErr;
}

// Channels is the pixel stride, Copied the bytes written of each pixel.
template <int Channels, int Copied>
IppStatus CopyReplicateBorder(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                              IppiSize dstSize, int top, int left)
{
    if (const IppStatus status = CheckArguments(srcSize, src, dst); status != ippStsNoErr)
        return status;
    // The sums are widened so that a huge border cannot wrap round and pass. A negative border is
    // refused here too, which the row and column arithmetic below relies on.
    if (CheckRegion(dstSize) != ippStsNoErr || top < 0 || left < 0 ||
        static_cast<int64_t>(srcSize.width) + left > dstSize.width ||
        static_cast<int64_t>(srcSize.height) + top > dstSize.height)
        return ippStsSizeErr;
    // Cannot be negative after the check above. A destination 10 wide with left 2 and source width
    // 5 leaves 3.
    const int right = dstSize.width - left - srcSize.width;
    for (int y = 0; y < dstSize.height; ++y)
    {
        // Rows above and below the source reuse its first and last row. With top 2 and three
        // source rows, destination rows 0 to 5 read source rows 0, 0, 0, 1, 2, 2.
        const Ipp8u* s = Row(src, srcStep, std::clamp(y - top, 0, srcSize.height - 1));
        Ipp8u* d = Row(dst, dstStep, y);
        // Moves d on by a full pixel but writes only Copied bytes, so a skipped fourth byte keeps
        // its old value.
        const auto put = [&d](const Ipp8u* pixel)
        {
            std::memcpy(d, pixel, Copied);
            d += Channels;
        };
        for (int x = 0; x < left; ++x)
            put(s);
        // One block copy for the row is possible only when whole pixels are taken; otherwise it
        // would overwrite the byte that must be kept.
        if constexpr (Channels == Copied)
        {
            const size_t bytes = static_cast<size_t>(srcSize.width) * Channels;
            std::memcpy(d, s, bytes);
            d += bytes;
        }
        else
            for (int x = 0; x < srcSize.width; ++x)
                put(s + static_cast<ptrdiff_t>(x) * Channels);
        // Start of the last source pixel in this row, repeated across the right border.
        const Ipp8u* last = s + static_cast<ptrdiff_t>(srcSize.width - 1) * Channels;
        for (int x = 0; x < right; ++x)
            put(last);
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiCopy_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    const size_t bytes = static_cast<size_t>(size.width);
    if (!JoinableRows(size) ||
        Overlap(Span(src, srcStep, size.width, size.height), Span(dst, dstStep, size.width, size.height)))
    {
        // Overlapping regions, or more bytes than libyuv counts: row by row.
        for (int y = 0; y < size.height; ++y)
            std::memmove(Row(dst, dstStep, y), Row(src, srcStep, y), bytes);
    }
    else
        // libyuv's row copy (string moves where the processor has fast ones, vectors otherwise);
        // contiguous rows go as one run.
        libyuv::CopyPlane(src, srcStep, dst, dstStep, size.width, size.height);
    // Counts the bytes of the region, not the padding between rows, for both paths: 640 x 480 adds
    // 307200. Calls refused by the argument check add nothing.
    CountCopiedBytes(static_cast<uint64_t>(bytes) * static_cast<uint64_t>(size.height));
    return ippStsNoErr;
}

IppStatus ippiCopy_8u_C1MR(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                           int maskStep)
{
    return CopyMasked<1, 1>(src, srcStep, dst, dstStep, size, mask, maskStep);
}

IppStatus ippiCopy_8u_C3MR(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                           int maskStep)
{
    return CopyMasked<3, 3>(src, srcStep, dst, dstStep, size, mask, maskStep);
}

IppStatus ippiCopy_8u_C4MR(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                           int maskStep)
{
    return CopyMasked<4, 4>(src, srcStep, dst, dstStep, size, mask, maskStep);
}

IppStatus ippiCopy_8u_AC4MR(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, const Ipp8u* mask,
                            int maskStep)
{
    return CopyMasked<4, 3>(src, srcStep, dst, dstStep, size, mask, maskStep);
}

IppStatus ippiCopyReplicateBorder_8u_C1R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                         IppiSize dstSize, int topBorderHeight, int leftBorderWidth)
{
    return CopyReplicateBorder<1, 1>(src, srcStep, srcSize, dst, dstStep, dstSize, topBorderHeight, leftBorderWidth);
}

IppStatus ippiCopyReplicateBorder_8u_C3R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                         IppiSize dstSize, int topBorderHeight, int leftBorderWidth)
{
    return CopyReplicateBorder<3, 3>(src, srcStep, srcSize, dst, dstStep, dstSize, topBorderHeight, leftBorderWidth);
}

IppStatus ippiCopyReplicateBorder_8u_AC4R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                          IppiSize dstSize, int topBorderHeight, int leftBorderWidth)
{
    return CopyReplicateBorder<4, 3>(src, srcStep, srcSize, dst, dstStep, dstSize, topBorderHeight, leftBorderWidth);
}

IppStatus ippiCopyReplicateBorder_8u_C4R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                         IppiSize dstSize, int topBorderHeight, int leftBorderWidth)
{
    return CopyReplicateBorder<4, 4>(src, srcStep, srcSize, dst, dstStep, dstSize, topBorderHeight, leftBorderWidth);
}

IppStatus ippiSet_8u_C1R(Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size)
{
    if (const IppStatus status = CheckArguments(size, dst); status != ippStsNoErr)
        return status;
    // The same int limit applies to fills, as libyuv joins contiguous rows here too.
    if (JoinableRows(size))
        libyuv::SetPlane(dst, dstStep, size.width, size.height, value);
    else
        for (int y = 0; y < size.height; ++y)
            std::memset(Row(dst, dstStep, y), value, static_cast<size_t>(size.width));
    return ippStsNoErr;
}

IppStatus ippiSet_8u_C4CR(Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size)
{
    if (const IppStatus status = CheckArguments(size, dst); status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
    {
        Ipp8u* d = Row(dst, dstStep, y);
        // With dst at the third byte of a pixel, offsets 0, 4, 8 hit the third byte of each
        // following pixel and the other three channels are skipped.
        for (int x = 0; x < size.width; ++x)
            d[x * 4] = value;
    }
    return ippStsNoErr;
}

namespace
{
// Writes the first `channels` bytes of `value` into every pixel of `pixelBytes` bytes.
IppStatus SetPixels(const Ipp8u* value, int channels, int pixelBytes, Ipp8u* dst, int dstStep, IppiSize size)
{
    if (const IppStatus status = CheckArguments(size, dst); status != ippStsNoErr)
        return status;
    for (int y = 0; y < size.height; ++y)
    {
        Ipp8u* d = Row(dst, dstStep, y);
        // The advance is pixelBytes, not channels, so with 3 and 4 the last byte of each pixel
        // survives.
        for (int x = 0; x < size.width; ++x, d += pixelBytes)
            std::memcpy(d, value, static_cast<size_t>(channels));
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiSet_8u_C3R(const Ipp8u value[3], Ipp8u* dst, int dstStep, IppiSize size)
{
    return SetPixels(value, 3, 3, dst, dstStep, size);
}

IppStatus ippiSet_8u_AC4R(const Ipp8u value[3], Ipp8u* dst, int dstStep, IppiSize size)
{
    return SetPixels(value, 3, 4, dst, dstStep, size);
}

IppStatus ippiSet_32s_C1R(Ipp32s value, Ipp32s* dst, int dstStep, IppiSize size)
{
    // Taking the bytes as they lie in memory keeps the machine's own byte order, so each element
    // reads back as value. The width therefore counts elements, not bytes.
    Ipp8u bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    return SetPixels(bytes, 4, 4, reinterpret_cast<Ipp8u*>(dst), dstStep, size);
}
