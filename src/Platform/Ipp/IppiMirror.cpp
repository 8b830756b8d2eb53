#include "Platform/Ipp/IppiMirror.h"

#include "Platform/Ipp/IppPixel.h"
#include "Platform/Ipp/IppRows.h"

#include <libyuv/planar_functions.h>

using namespace NmPlatform::NmIppDetail;

namespace
{
template <int Stride, int Moved> void ReverseRow(const Ipp8u* __restrict s, Ipp8u* __restrict d, int width)
{
    if constexpr (Stride == 4 && Moved == 4)
    {
        // Whole words, which the compiler reverses with vector shuffles.
        for (int x = 0; x < width; ++x)
            StoreWord(d + x * 4, LoadWord(s + (width - 1 - x) * 4));
    }
    else
        for (int x = 0; x < width; ++x)
            CopyPixel<Moved>(d + x * Stride, s + (width - 1 - x) * Stride);
}

template <int Stride, int Moved> void CopyRow(const Ipp8u* s, Ipp8u* d, int width)
{
    if constexpr (Stride == Moved)
        std::memcpy(d, s, static_cast<size_t>(width) * Stride);
    else
        for (int x = 0; x < width; ++x)
            CopyPixel<Moved>(d + x * Stride, s + x * Stride);
}

template <int Stride, int Moved> void ReverseRowInPlace(Ipp8u* row, int width)
{
    for (int x = 0; x < width / 2; ++x)
        SwapPixels<Moved>(row + x * Stride, row + (width - 1 - x) * Stride);
}

template <int Stride, int Moved> void MirrorInPlace(Ipp8u* data, int step, IppiSize size, IppiAxis axis)
{
    const int w = size.width;
    if (axis == ippAxsVertical)
    {
        for (int y = 0; y < size.height; ++y)
            ReverseRowInPlace<Stride, Moved>(Row(data, step, y), w);
        return;
    }
    for (int y = 0; y < size.height / 2; ++y)
    {
        Ipp8u* a = Row(data, step, y);
        Ipp8u* b = Row(data, step, size.height - 1 - y);
        if (axis == ippAxsHorizontal)
            for (int x = 0; x < w; ++x)
                SwapPixels<Moved>(a + x * Stride, b + x * Stride);
        else
            for (int x = 0; x < w; ++x)
                SwapPixels<Moved>(a + x * Stride, b + (w - 1 - x) * Stride);
    }
    if (axis == ippAxsBoth && size.height % 2 == 1)
        ReverseRowInPlace<Stride, Moved>(Row(data, step, size.height / 2), w);
}

template <int Stride, int Moved>
IppStatus Mirror(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    if (axis != ippAxsHorizontal && axis != ippAxsVertical && axis != ippAxsBoth)
        return ippStsMirrorFlipErr;
    if (src == dst && srcStep == dstStep)
    {
        MirrorInPlace<Stride, Moved>(dst, dstStep, size, axis);
        return ippStsNoErr;
    }
    // libyuv reverses whole four-byte pixels faster, with the same result; a negative height
    // makes it read the rows from the last one upward.
    if constexpr (Stride == 4 && Moved == 4)
        if (axis != ippAxsHorizontal)
            return libyuv::ARGBMirror(src, srcStep, dst, dstStep, size.width,
                                      axis == ippAxsBoth ? -size.height : size.height) == 0
                       ? ippStsNoErr
                       : ippStsErr;
    for (int y = 0; y < size.height; ++y)
    {
        const int from = axis == ippAxsVertical ? y : size.height - 1 - y;
        const Ipp8u* s = Row(src, srcStep, from);
        Ipp8u* d = Row(dst, dstStep, y);
        if (axis == ippAxsHorizontal)
            CopyRow<Stride, Moved>(s, d, size.width);
        else
            ReverseRow<Stride, Moved>(s, d, size.width);
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiMirror_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis)
{
    return Mirror<1, 1>(src, srcStep, dst, dstStep, size, axis);
}

IppStatus ippiMirror_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis)
{
    return Mirror<3, 3>(src, srcStep, dst, dstStep, size, axis);
}

IppStatus ippiMirror_8u_C4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis)
{
    return Mirror<4, 4>(src, srcStep, dst, dstStep, size, axis);
}

IppStatus ippiMirror_8u_AC4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis)
{
    return Mirror<4, 3>(src, srcStep, dst, dstStep, size, axis);
}
