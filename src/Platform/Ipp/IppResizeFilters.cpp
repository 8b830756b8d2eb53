#include "Platform/Ipp/IppResizeFilters.h"

#include "Platform/Ipp/IppPixel.h"
#include "Platform/Ipp/IppResizeRows.h"
#include "Platform/Ipp/IppRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <numbers>
#include <type_traits>

namespace NmPlatform::NmIppDetail
{
namespace
{
using namespace NmResizeRows;

// Three lobes: sinc(t) sinc(t / 3) inside |t| < 3.
double LanczosWeight(double t)
{
    if (t == 0.0)
        return 1.0;
    if (std::abs(t) >= 3.0)
        return 0.0;
    const double x = std::numbers::pi * t;
    return 3.0 * std::sin(x) * std::sin(x / 3.0) / (x * x);
}

// Sampling position of destination index `at`: (at + 0.5 - shift) / factor - 0.5, split into its
// floor and fraction. When the factor is the ratio of the region lengths (every caller's case)
// the split is computed in integers, so that positions on a source pixel are exact.
void SplitPosition(int at, double factor, double shift, int srcLength, int dstLength, long long& whole,
                   double& fraction)
{
    if (shift == 0.0 && factor == static_cast<double>(dstLength) / srcLength)
    {
        const long long numerator = (2LL * at + 1) * srcLength - dstLength;
        const long long denominator = 2LL * dstLength;
        whole = numerator >= 0 ? numerator / denominator : -((-numerator + denominator - 1) / denominator);
        fraction = static_cast<double>(numerator - whole * denominator) / static_cast<double>(denominator);
        return;
    }
    const double position = (at + 0.5 - shift) / factor - 0.5;
    const double floor = std::floor(position);
    whole = static_cast<long long>(floor);
    fraction = position - floor;
}

// `whole` relative to the region's first index; `length` the region's length.
template <class K> SmTaps<K> MakeTaps(long long whole, double fraction, int length)
{
    double weights[K::Taps];
    long long first = whole;
    if constexpr (K::Taps == 2)
    {
        weights[0] = 1.0 - fraction;
        weights[1] = fraction;
    }
    else
    {
        first = whole - (K::Taps / 2 - 1);
        double sum = 0.0;
        for (int t = 0; t < K::Taps; ++t)
        {
            weights[t] = LanczosWeight(fraction + static_cast<double>(whole - first - t));
            sum += weights[t];
        }
        for (double& w : weights)
            w /= sum;
    }
    // Rounded weights may miss the total by a few units; the largest takes up the difference.
    int16_t rounded[K::Taps];
    int total = 0;
    int largest = 0;
    for (int t = 0; t < K::Taps; ++t)
    {
        rounded[t] = static_cast<int16_t>(std::floor(weights[t] * (1 << K::WeightBits) + 0.5));
        total += rounded[t];
        if (weights[t] > weights[largest])
            largest = t;
    }
    rounded[largest] = static_cast<int16_t>(rounded[largest] + (1 << K::WeightBits) - total);

    SmTaps<K> taps{};
    taps.start = static_cast<int32_t>(std::clamp<long long>(first, 0, std::max(0, length - K::Taps)));
    for (int t = 0; t < K::Taps; ++t)
    {
        const long long index = std::clamp<long long>(first + t, 0, length - 1);
        taps.weight[index - taps.start] = static_cast<int16_t>(taps.weight[index - taps.start] + rounded[t]);
    }
    return taps;
}

// The source index (from the region's first) of a position that falls on a source pixel, with all
// the weight on one tap; -1 for others.
template <class K> int OnPixel(const SmTaps<K>& taps)
{
    const auto end = std::begin(taps.weight) + K::Taps;
    const auto full = std::find(std::begin(taps.weight), end, 1 << K::WeightBits);
    if (full == end || std::count(std::begin(taps.weight), end, 0) != K::Taps - 1)
        return -1;
    return taps.start + static_cast<int>(full - std::begin(taps.weight));
}

// The taps of every destination position along an axis, with the pixel each falls on; true when
// every one falls on a pixel.
template <class K>
bool BuildAxis(SmTaps<K>* taps, int32_t* pixels, int srcStart, int srcLength, int dstStart, int dstLength,
               double factor, double shift)
{
    bool onPixels = true;
    for (int i = 0; i < dstLength; ++i)
    {
        long long whole = 0;
        double fraction = 0.0;
        SplitPosition(dstStart + i, factor, shift, srcLength, dstLength, whole, fraction);
        taps[i] = MakeTaps<K>(whole - srcStart, fraction, srcLength);
        pixels[i] = OnPixel(taps[i]);
        onPixels = onPixels && pixels[i] >= 0;
    }
    return onPixels;
}

// The buffer: both axes' taps, then rows of 16-bit sums, each padded (with zeros) so that a window
// read from any start within the row stays inside: a ring of one row per tap for rows filtered
// along first, and one row for the source region's samples.
struct SmLayout
{
    size_t columns;
    size_t rows;
    size_t columnPixels;
    size_t rowPixels;
    size_t sums;
    size_t sumRowElements;
    size_t total;
};

constexpr size_t kRowPadding = 16; // samples beyond a row's end, for windows and vector reads

template <class K> SmLayout Layout(IppiRect srcRoi, IppiRect dstRoi, int channels)
{
    auto round = [](size_t bytes) { return (bytes + 63) / 64 * 64; };
    SmLayout layout{};
    layout.columns = 0;
    layout.rows = round(sizeof(SmTaps<K>) * static_cast<size_t>(dstRoi.width));
    layout.columnPixels = layout.rows + round(sizeof(SmTaps<K>) * static_cast<size_t>(dstRoi.height));
    layout.rowPixels = layout.columnPixels + round(sizeof(int32_t) * static_cast<size_t>(dstRoi.width));
    layout.sums = layout.rowPixels + round(sizeof(int32_t) * static_cast<size_t>(dstRoi.height));
    const size_t widest = static_cast<size_t>(std::max(dstRoi.width, srcRoi.width));
    layout.sumRowElements = round((widest + kRowPadding) * static_cast<size_t>(channels) * sizeof(int16_t)) / 2;
    layout.total = layout.sums + (K::Taps + 1) * layout.sumRowElements * sizeof(int16_t);
    return layout;
}

template <class K, int C>
void Resample(const Ipp8u* src, int srcStep, IppiRect srcRoi, Ipp8u* dst, int dstStep, IppiRect dstRoi, double xFactor,
              double yFactor, double xShift, double yShift, Ipp8u* buffer)
{
    const SmLayout layout = Layout<K>(srcRoi, dstRoi, C);
    const auto misalignment = reinterpret_cast<uintptr_t>(buffer) % 64;
    Ipp8u* base = buffer + (misalignment == 0 ? 0 : 64 - misalignment);
    auto* columns = reinterpret_cast<SmTaps<K>*>(base + layout.columns);
    auto* rows = reinterpret_cast<SmTaps<K>*>(base + layout.rows);
    auto* columnPixels = reinterpret_cast<int32_t*>(base + layout.columnPixels);
    auto* rowPixels = reinterpret_cast<int32_t*>(base + layout.rowPixels);
    auto* sums = reinterpret_cast<int16_t*>(base + layout.sums);
    const bool onColumns =
        BuildAxis<K>(columns, columnPixels, srcRoi.x, srcRoi.width, dstRoi.x, dstRoi.width, xFactor, xShift);
    BuildAxis<K>(rows, rowPixels, srcRoi.y, srcRoi.height, dstRoi.y, dstRoi.height, yFactor, yShift);
    int columnStep = 0;
    if (onColumns && dstRoi.width > 1)
    {
        columnStep = columnPixels[1] - columnPixels[0];
        for (int x = 2; x < dstRoi.width && columnStep > 0; ++x)
            if (columnPixels[x] - columnPixels[x - 1] != columnStep)
                columnStep = 0;
    }
    // Padding is read with zero weights only, but read it is.
    std::memset(sums, 0, (K::Taps + 1) * layout.sumRowElements * sizeof(int16_t));
    int16_t* sourceRow = sums + K::Taps * layout.sumRowElements;
    const Ipp8u* srcOrigin = Row(src, srcStep, srcRoi.y) + static_cast<ptrdiff_t>(srcRoi.x) * C;
    const int sourceSamples = srcRoi.width * C;

    // A reduction in height filters each destination row's source rows across first, over the
    // region's width, so that the costlier pass along rows runs once per destination row;
    // otherwise each source row is filtered along once and kept while destination rows need it.
    const bool acrossFirst = dstRoi.height < srcRoi.height;
    int cached[K::Taps];
    std::fill(std::begin(cached), std::end(cached), -1);
    for (int y = 0; y < dstRoi.height; ++y)
    {
        // Only the rows that carry weight.
        const SmTaps<K>& tap = rows[y];
        int n = 0;
        int16_t weights[K::Taps] = {};
        int indices[K::Taps] = {};
        for (int t = 0; t < K::Taps; ++t)
            if (tap.weight[t] != 0)
            {
                weights[n] = tap.weight[t];
                indices[n++] = tap.start + t;
            }
        Ipp8u* out = Row(dst, dstStep, dstRoi.y + y) + static_cast<ptrdiff_t>(dstRoi.x) * C;
        if (rowPixels[y] >= 0 && onColumns)
        {
            // Every sample falls on a source pixel: a copy, with a fixed step between the source
            // pixels in reductions by a whole odd number.
            const Ipp8u* in = Row(srcOrigin, srcStep, rowPixels[y]);
            if (columnStep > 0)
            {
                const Ipp8u* from = in + static_cast<ptrdiff_t>(columnPixels[0]) * C;
                for (int x = 0; x < dstRoi.width; ++x)
                    CopyPixel<C>(out + x * C, from + static_cast<ptrdiff_t>(x) * columnStep * C);
            }
            else
                for (int x = 0; x < dstRoi.width; ++x)
                    CopyPixel<C>(out + x * C, in + static_cast<ptrdiff_t>(columnPixels[x]) * C);
            continue;
        }
        if (acrossFirst)
        {
            const Ipp8u* in[K::Taps] = {};
            for (int t = 0; t < n; ++t)
                in[t] = Row(srcOrigin, srcStep, indices[t]);
            AcrossRows<K, K::FirstShift, SmToSums>(n, in, weights, sourceRow, sourceSamples);
            AlongRow<K, C, SecondShift<K>, SmToBytes>(sourceRow, columns, out, dstRoi.width);
            continue;
        }
        const int16_t* in[K::Taps] = {};
        for (int t = 0; t < n; ++t)
        {
            // The rows of one destination row lie within Taps consecutive indices, so index mod
            // Taps names a slot no other row of the same destination row uses.
            const int slot = indices[t] % K::Taps;
            int16_t* row = sums + static_cast<size_t>(slot) * layout.sumRowElements;
            if (cached[slot] != indices[t])
            {
                const Ipp8u* s = Row(srcOrigin, srcStep, indices[t]);
                for (int i = 0; i < sourceSamples; ++i)
                    sourceRow[i] = s[i];
                AlongRow<K, C, K::FirstShift, SmToSums>(sourceRow, columns, row, dstRoi.width);
                cached[slot] = indices[t];
            }
            in[t] = row;
        }
        AcrossRows<K, SecondShift<K>, SmToBytes>(n, in, weights, out, dstRoi.width * C);
    }
}

template <class K>
void Resample(int channels, const Ipp8u* src, int srcStep, IppiRect srcRoi, Ipp8u* dst, int dstStep, IppiRect dstRoi,
              double xFactor, double yFactor, double xShift, double yShift, Ipp8u* buffer)
{
    switch (channels)
    {
    case 1: Resample<K, 1>(src, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift, buffer); break;
    case 3: Resample<K, 3>(src, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift, buffer); break;
    default:
        Resample<K, 4>(src, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift, buffer);
        break;
    }
}
} // namespace

bool IsFilteredInterpolation(int interpolation)
{
    return interpolation == IPPI_INTER_LINEAR || interpolation == IPPI_INTER_LANCZOS;
}

size_t FilteredResizeBufferSize(IppiRect srcRoi, IppiRect dstRoi, int channels, int interpolation)
{
    const size_t total = (interpolation == IPPI_INTER_LINEAR ? Layout<SmLinear>(srcRoi, dstRoi, channels).total
                                                             : Layout<SmLanczos>(srcRoi, dstRoi, channels).total) +
                         64;
    return total > static_cast<size_t>(INT32_MAX) ? 0 : total;
}

IppStatus FilteredResize(int channels, const Ipp8u* src, int srcStep, IppiRect srcRoi, Ipp8u* dst, int dstStep,
                         IppiRect dstRoi, double xFactor, double yFactor, double xShift, double yShift,
                         int interpolation, Ipp8u* buffer)
{
    if (interpolation == IPPI_INTER_LINEAR)
        Resample<SmLinear>(channels, src, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift,
                           buffer);
    else
        Resample<SmLanczos>(channels, src, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift,
                            buffer);
    return ippStsNoErr;
}
} // namespace NmPlatform::NmIppDetail
