#include "Platform/Ipp/IppiFilter.h"

#include "Platform/Ipp/IppRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace NmPlatform::NmIppDetail;

namespace
{
inline Ipp8u MedianOfThree(Ipp8u a, Ipp8u b, Ipp8u c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Branch-free, so the loop over a row vectorises: the larger of the two pair minima and the
// smaller of the two pair maxima bracket the median of the four, and e decides between them.
inline Ipp8u MedianOfFive(Ipp8u a, Ipp8u b, Ipp8u c, Ipp8u d, Ipp8u e)
{
    const Ipp8u low = std::max(std::min(a, b), std::min(c, d));
    const Ipp8u high = std::min(std::max(a, b), std::max(c, d));
    return MedianOfThree(e, low, high);
}

template <int Stride, int Filtered>
IppStatus MedianCross(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiMaskSize mask)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    if (mask != ippMskSize3x3)
        return ippStsMaskSizeErr;
    for (int y = 0; y < size.height; ++y)
    {
        const Ipp8u* above = Row(src, srcStep, y - 1);
        const Ipp8u* row = Row(src, srcStep, y);
        const Ipp8u* below = Row(src, srcStep, y + 1);
        Ipp8u* d = Row(dst, dstStep, y);
        for (int x = 0; x < size.width; ++x)
            for (int c = 0; c < Filtered; ++c)
            {
                const int i = x * Stride + c;
                d[i] = MedianOfFive(row[i - Stride], row[i], row[i + Stride], above[i], below[i]);
            }
    }
    return ippStsNoErr;
}

struct SmWindowSums
{
    uint32_t sum;
    uint32_t squares;
};

// Sums of the mask's columns for destination row y: entry i is source column i - anchor.x.
template <int Stride, int Filtered>
void ColumnSums(const Ipp8u* src, int srcStep, int y, int columns, IppiSize mask, IppiPoint anchor, SmWindowSums* sums)
{
    for (int i = 0; i < columns * Filtered; ++i)
        sums[i] = SmWindowSums{0, 0};
    for (int k = 0; k < mask.height; ++k)
    {
        const Ipp8u* s = Row(src, srcStep, y - anchor.y + k) - anchor.x * Stride;
        for (int i = 0; i < columns; ++i)
            for (int c = 0; c < Filtered; ++c)
            {
                const uint32_t v = s[i * Stride + c];
                sums[i * Filtered + c].sum += v;
                sums[i * Filtered + c].squares += v * v;
            }
    }
}

template <int Stride, int Filtered>
IppStatus Wiener(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiSize mask, IppiPoint anchor,
                 const Ipp32f* noise, Ipp8u* buffer)
{
    if (const IppStatus status = CheckArguments(size, src, dst, noise, buffer); status != ippStsNoErr)
        return status;
    if (mask.width <= 0 || mask.height <= 0 || mask.width * mask.height > 65536)
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.x >= mask.width || anchor.y < 0 || anchor.y >= mask.height)
        return ippStsAnchorErr;
    for (int c = 0; c < Filtered; ++c)
        if (!(noise[c] >= 0.0f && noise[c] <= 1.0f))
            return ippStsNoiseValErr;
    const auto misalignment = reinterpret_cast<uintptr_t>(buffer) % alignof(SmWindowSums);
    auto* sums =
        reinterpret_cast<SmWindowSums*>(buffer + (misalignment == 0 ? 0 : alignof(SmWindowSums) - misalignment));
    const int columns = size.width + mask.width - 1;
    const double count = static_cast<double>(mask.width) * mask.height;

    auto statistics = [&](int x, int c, double& mean, double& variance)
    {
        uint64_t sum = 0;
        uint64_t squares = 0;
        for (int i = 0; i < mask.width; ++i)
        {
            sum += sums[(x + i) * Filtered + c].sum;
            squares += sums[(x + i) * Filtered + c].squares;
        }
        mean = static_cast<double>(sum) / count;
        variance = std::max(0.0, static_cast<double>(squares) / count - mean * mean);
    };

    double noiseVariance[Filtered];
    bool estimate = false;
    for (int c = 0; c < Filtered; ++c)
    {
        noiseVariance[c] = static_cast<double>(noise[c]) * 65025.0;
        estimate = estimate || noise[c] == 0.0f;
    }
    if (estimate)
    {
        double total[Filtered] = {};
        for (int y = 0; y < size.height; ++y)
        {
            ColumnSums<Stride, Filtered>(src, srcStep, y, columns, mask, anchor, sums);
            for (int x = 0; x < size.width; ++x)
                for (int c = 0; c < Filtered; ++c)
                {
                    double mean = 0;
                    double variance = 0;
                    statistics(x, c, mean, variance);
                    total[c] += variance;
                }
        }
        const double pixels = static_cast<double>(size.width) * size.height;
        for (int c = 0; c < Filtered; ++c)
            if (noise[c] == 0.0f)
                noiseVariance[c] = total[c] / pixels;
    }
    for (int y = 0; y < size.height; ++y)
    {
        ColumnSums<Stride, Filtered>(src, srcStep, y, columns, mask, anchor, sums);
        const Ipp8u* s = Row(src, srcStep, y);
        Ipp8u* d = Row(dst, dstStep, y);
        for (int x = 0; x < size.width; ++x)
            for (int c = 0; c < Filtered; ++c)
            {
                double mean = 0;
                double variance = 0;
                statistics(x, c, mean, variance);
                const double n = noiseVariance[c];
                const double larger = std::max(variance, n);
                const double gain = larger > 0.0 ? std::max(variance - n, 0.0) / larger : 0.0;
                const double value = mean + gain * (s[x * Stride + c] - mean);
                d[x * Stride + c] = Saturate(static_cast<int>(std::floor(value + 0.5)));
            }
    }
    return ippStsNoErr;
}
// Box means over running sums: column sums of the mask's rows move down one row at a time, and
// each row's window sum moves right one column at a time.
template <int Stride, int Filtered>
IppStatus FilterBox(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiSize mask,
                    IppiPoint anchor)
{
    if (const IppStatus status = CheckArguments(size, src, dst); status != ippStsNoErr)
        return status;
    // Up to 2^24 pixels under the mask, so that every sum fits 32 bits.
    if (mask.width <= 0 || mask.height <= 0 || int64_t{mask.width} * mask.height > (int64_t{1} << 24) ||
        mask.width > INT32_MAX - size.width)
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.x >= mask.width || anchor.y < 0 || anchor.y >= mask.height)
        return ippStsAnchorErr;
    const size_t columns = static_cast<size_t>(size.width) + static_cast<size_t>(mask.width) - 1;
    const size_t bytes = columns * Filtered;
    const uint32_t count = static_cast<uint32_t>(mask.width) * static_cast<uint32_t>(mask.height);
    // Exact: a mean's fraction is 0 or at least 1 / count, far above the product's rounding, so
    // a quarter of 1 / count lifts whole quotients above their rounding without reaching the next.
    const double reciprocal = 1.0 / count;
    const double lift = 0.25 / count + 0.5;
    // Entry i * Filtered + c: channel c of source column i - anchor.x.
    std::vector<uint32_t> sums(bytes, 0);
    const auto rowStart = [&](int sourceRow) { return Row(src, srcStep, sourceRow) - anchor.x * Stride; };
    for (int k = 0; k < mask.height; ++k)
    {
        const Ipp8u* s = rowStart(k - anchor.y);
        for (size_t i = 0; i < columns; ++i)
            for (size_t c = 0; c < Filtered; ++c)
                sums[i * Filtered + c] += s[i * Stride + c];
    }
    for (int y = 0;; ++y)
    {
        Ipp8u* d = Row(dst, dstStep, y);
        uint32_t window[Filtered] = {};
        for (size_t i = 0; i < static_cast<size_t>(mask.width); ++i)
            for (size_t c = 0; c < Filtered; ++c)
                window[c] += sums[i * Filtered + c];
        const uint32_t* enter = sums.data() + static_cast<size_t>(mask.width) * Filtered;
        const uint32_t* leave = sums.data();
        for (int x = 0;; ++x)
        {
            for (size_t c = 0; c < Filtered; ++c)
                d[static_cast<size_t>(x) * Stride + c] = static_cast<Ipp8u>(window[c] * reciprocal + lift);
            if (x + 1 == size.width)
                break;
            for (size_t c = 0; c < Filtered; ++c)
                window[c] += enter[c] - leave[c];
            enter += Filtered;
            leave += Filtered;
        }
        if (y + 1 == size.height)
            break;
        const Ipp8u* in = rowStart(y + mask.height - anchor.y);
        const Ipp8u* out = rowStart(y - anchor.y);
        if constexpr (Stride == Filtered)
            for (size_t i = 0; i < bytes; ++i)
                sums[i] += static_cast<uint32_t>(in[i]) - out[i];
        else
            for (size_t i = 0; i < columns; ++i)
                for (size_t c = 0; c < Filtered; ++c)
                    sums[i * Filtered + c] += static_cast<uint32_t>(in[i * Stride + c]) - out[i * Stride + c];
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiFilterMedianCross_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                       IppiMaskSize mask)
{
    return MedianCross<1, 1>(src, srcStep, dst, dstStep, size, mask);
}

IppStatus ippiFilterMedianCross_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                       IppiMaskSize mask)
{
    return MedianCross<3, 3>(src, srcStep, dst, dstStep, size, mask);
}

IppStatus ippiFilterMedianCross_8u_AC4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                        IppiMaskSize mask)
{
    return MedianCross<4, 3>(src, srcStep, dst, dstStep, size, mask);
}

IppStatus ippiFilterWienerGetBufferSize(IppiSize size, IppiSize maskSize, int channels, int* bufferSize)
{
    if (bufferSize == nullptr)
        return ippStsNullPtrErr;
    if (CheckRegion(size) != ippStsNoErr)
        return ippStsSizeErr;
    if (maskSize.width <= 0 || maskSize.height <= 0 || maskSize.width * maskSize.height > 65536)
        return ippStsMaskSizeErr;
    if (channels != 1 && channels != 3 && channels != 4)
        return ippStsBadArgErr;
    const int64_t bytes = static_cast<int64_t>(size.width + maskSize.width - 1) * channels * sizeof(SmWindowSums) + 64;
    if (bytes > INT32_MAX)
        return ippStsSizeErr;
    *bufferSize = static_cast<int>(bytes);
    return ippStsNoErr;
}

IppStatus ippiFilterWiener_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                  IppiSize maskSize, IppiPoint anchor, Ipp32f noise[1], Ipp8u* buffer)
{
    return Wiener<1, 1>(src, srcStep, dst, dstStep, size, maskSize, anchor, noise, buffer);
}

IppStatus ippiFilterWiener_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                  IppiSize maskSize, IppiPoint anchor, Ipp32f noise[3], Ipp8u* buffer)
{
    return Wiener<3, 3>(src, srcStep, dst, dstStep, size, maskSize, anchor, noise, buffer);
}

IppStatus ippiFilterWiener_8u_AC4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                   IppiSize maskSize, IppiPoint anchor, Ipp32f noise[3], Ipp8u* buffer)
{
    return Wiener<4, 3>(src, srcStep, dst, dstStep, size, maskSize, anchor, noise, buffer);
}

IppStatus ippiFilterBox_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiSize maskSize,
                               IppiPoint anchor)
{
    return FilterBox<1, 1>(src, srcStep, dst, dstStep, size, maskSize, anchor);
}

IppStatus ippiFilterBox_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiSize maskSize,
                               IppiPoint anchor)
{
    return FilterBox<3, 3>(src, srcStep, dst, dstStep, size, maskSize, anchor);
}

IppStatus ippiFilterBox_8u_AC4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                IppiSize maskSize, IppiPoint anchor)
{
    return FilterBox<4, 3>(src, srcStep, dst, dstStep, size, maskSize, anchor);
}

IppStatus ippiFilterBox_8u_C4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiSize maskSize,
                               IppiPoint anchor)
{
    return FilterBox<4, 4>(src, srcStep, dst, dstStep, size, maskSize, anchor);
}
