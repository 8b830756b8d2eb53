#include "Platform/Ipp/IppResizeFilters.h"

#include "Platform/Ipp/IppRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>

namespace NmPlatform::NmIppDetail
{
namespace
{
// The fixed-point forms of the two kernels. The first pass (along one axis) keeps its sums in
// `Intermediate` after dropping `FirstShift` bits, the second rounds to bytes: the product of the
// two weights carries 2 * WeightBits fraction bits, of which FirstShift + SecondShift are dropped.
// The linear kernel keeps every bit (sums of two bytes times 1/256 fit 16 bits); Lanczos keeps six
// fraction bits between the passes, which its overshoot of up to a third beyond 0..255 leaves room for.
struct SmLinear
{
    static constexpr int Taps = 2;
    static constexpr int WeightBits = 8;
    using Intermediate = uint16_t;
    static constexpr int FirstShift = 0;
    static constexpr int SecondShift = 16;
};

struct SmLanczos
{
    static constexpr int Taps = 6;
    static constexpr int WeightBits = 14;
    using Intermediate = int16_t;
    static constexpr int FirstShift = 8;
    static constexpr int SecondShift = 20;
};

template <class K> inline typename K::Intermediate Narrow(int32_t sum)
{
    if constexpr (K::FirstShift == 0)
        return static_cast<typename K::Intermediate>(sum);
    else
        return static_cast<typename K::Intermediate>((sum + (1 << (K::FirstShift - 1))) >> K::FirstShift);
}

template <class K> inline Ipp8u Final(int32_t sum)
{
    return Saturate((sum + (1 << (K::SecondShift - 1))) >> K::SecondShift);
}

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

// The taps of one destination position along an axis: source indices (clamped to the region)
// and weights in fixed point that sum to exactly 1 << WeightBits.
template <class K> struct SmTaps
{
    int32_t index[K::Taps];
    int16_t weight[K::Taps];
};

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

template <class K> SmTaps<K> MakeTaps(long long whole, double fraction, int first, int last)
{
    double weights[K::Taps];
    long long start = whole;
    if constexpr (K::Taps == 2)
    {
        weights[0] = 1.0 - fraction;
        weights[1] = fraction;
    }
    else
    {
        start = whole - (K::Taps / 2 - 1);
        double sum = 0.0;
        for (int t = 0; t < K::Taps; ++t)
        {
            weights[t] = LanczosWeight(fraction + static_cast<double>(whole - start - t));
            sum += weights[t];
        }
        for (double& w : weights)
            w /= sum;
    }
    // Rounded weights may miss the total by a few units; the largest takes up the difference.
    SmTaps<K> taps{};
    int total = 0;
    int largest = 0;
    for (int t = 0; t < K::Taps; ++t)
    {
        taps.weight[t] = static_cast<int16_t>(std::floor(weights[t] * (1 << K::WeightBits) + 0.5));
        total += taps.weight[t];
        if (weights[t] > weights[largest])
            largest = t;
        taps.index[t] = static_cast<int32_t>(std::clamp<long long>(start + t, first, last));
    }
    taps.weight[largest] = static_cast<int16_t>(taps.weight[largest] + (1 << K::WeightBits) - total);
    return taps;
}

template <class K>
void BuildAxis(SmTaps<K>* taps, const IppiRect& srcRoi, const IppiRect& dstRoi, bool horizontal, double factor,
               double shift)
{
    const int srcStart = horizontal ? srcRoi.x : srcRoi.y;
    const int srcLength = horizontal ? srcRoi.width : srcRoi.height;
    const int dstStart = horizontal ? dstRoi.x : dstRoi.y;
    const int dstLength = horizontal ? dstRoi.width : dstRoi.height;
    for (int i = 0; i < dstLength; ++i)
    {
        long long whole = 0;
        double fraction = 0.0;
        SplitPosition(dstStart + i, factor, shift, srcLength, dstLength, whole, fraction);
        taps[i] = MakeTaps<K>(whole, fraction, srcStart, srcStart + srcLength - 1);
    }
}

// Along a row: out pixel x = sum of the taps' pixels of `in` times their weights. Indices are
// pixels from the region's first column.
template <class K, int C, class In, class Out, class Store>
void FilterAlongRow(const In* in, const SmTaps<K>* taps, int first, int x0, Out* out, int width, Store store)
{
    for (int x = 0; x < width; ++x)
    {
        const SmTaps<K>& tap = taps[x];
        int32_t sums[C] = {};
        for (int t = 0; t < K::Taps; ++t)
        {
            const In* p = in + static_cast<ptrdiff_t>(tap.index[t] - first) * C;
            for (int c = 0; c < C; ++c)
                sums[c] += tap.weight[t] * static_cast<int32_t>(p[c]);
        }
        for (int c = 0; c < C; ++c)
            out[(x0 + x) * C + c] = store(sums[c]);
    }
}

// Across rows: out[i] = sum of rows[t][i] times weights[t], for the N rows with weight.
template <int N, class In, class Out, class Store>
void FilterAcrossRows(const In* const* rows, const int16_t* weights, Out* out, int count, Store store)
{
    const In* r[N];
    int32_t w[N];
    for (int t = 0; t < N; ++t)
    {
        r[t] = rows[t];
        w[t] = weights[t];
    }
    for (int i = 0; i < count; ++i)
    {
        int32_t sum = 0;
        for (int t = 0; t < N; ++t)
            sum += w[t] * static_cast<int32_t>(r[t][i]);
        out[i] = store(sum);
    }
}

template <class K, class In, class Out, class Store>
void FilterAcrossRows(int n, const In* const* rows, const int16_t* weights, Out* out, int count, Store store)
{
    switch (n)
    {
    case 1: FilterAcrossRows<1>(rows, weights, out, count, store); break;
    case 2: FilterAcrossRows<2>(rows, weights, out, count, store); break;
    case 3: FilterAcrossRows<3>(rows, weights, out, count, store); break;
    case 4: FilterAcrossRows<4>(rows, weights, out, count, store); break;
    case 5: FilterAcrossRows<5>(rows, weights, out, count, store); break;
    default: FilterAcrossRows<K::Taps>(rows, weights, out, count, store); break;
    }
}

// The buffer: both axes' taps, then rows of intermediate sums (a ring of one row per tap when
// rows are filtered first, one row of the source region's width when columns are).
struct SmLayout
{
    size_t columns;
    size_t rows;
    size_t sums;
    size_t sumRowElements;
    size_t total;
};

template <class K> SmLayout Layout(IppiRect srcRoi, IppiRect dstRoi, int channels)
{
    auto round = [](size_t bytes) { return (bytes + 63) / 64 * 64; };
    SmLayout layout{};
    layout.columns = 0;
    layout.rows = round(sizeof(SmTaps<K>) * static_cast<size_t>(dstRoi.width));
    layout.sums = layout.rows + round(sizeof(SmTaps<K>) * static_cast<size_t>(dstRoi.height));
    layout.sumRowElements =
        round(static_cast<size_t>(std::max(dstRoi.width, srcRoi.width)) * static_cast<size_t>(channels));
    layout.total = layout.sums + K::Taps * layout.sumRowElements * sizeof(typename K::Intermediate);
    return layout;
}

template <class K, int C>
void Resample(const Ipp8u* src, int srcStep, IppiRect srcRoi, Ipp8u* dst, int dstStep, IppiRect dstRoi,
              double xFactor, double yFactor, double xShift, double yShift, Ipp8u* buffer)
{
    using Sum = typename K::Intermediate;
    const SmLayout layout = Layout<K>(srcRoi, dstRoi, C);
    const auto misalignment = reinterpret_cast<uintptr_t>(buffer) % 64;
    Ipp8u* base = buffer + (misalignment == 0 ? 0 : 64 - misalignment);
    auto* columns = reinterpret_cast<SmTaps<K>*>(base + layout.columns);
    auto* rows = reinterpret_cast<SmTaps<K>*>(base + layout.rows);
    auto* sums = reinterpret_cast<Sum*>(base + layout.sums);
    BuildAxis<K>(columns, srcRoi, dstRoi, true, xFactor, xShift);
    BuildAxis<K>(rows, srcRoi, dstRoi, false, yFactor, yShift);
    auto narrow = [](int32_t sum) { return Narrow<K>(sum); };
    auto final = [](int32_t sum) { return Final<K>(sum); };
    const Ipp8u* srcOrigin = src + static_cast<ptrdiff_t>(srcRoi.x) * C;

    // A reduction in height filters each destination row's source rows across first, over the
    // region's width, so that the costlier gathering along rows runs once per destination row;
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
                indices[n++] = tap.index[t];
            }
        Ipp8u* out = Row(dst, dstStep, dstRoi.y + y);
        if (acrossFirst)
        {
            const Ipp8u* in[K::Taps] = {};
            for (int t = 0; t < n; ++t)
                in[t] = Row(srcOrigin, srcStep, indices[t]);
            FilterAcrossRows<K>(n, in, weights, sums, srcRoi.width * C, narrow);
            FilterAlongRow<K, C>(sums, columns, srcRoi.x, dstRoi.x, out, dstRoi.width, final);
            continue;
        }
        const Sum* in[K::Taps] = {};
        for (int t = 0; t < n; ++t)
        {
            // The rows of one destination row lie within Taps consecutive indices, so index mod
            // Taps names a slot no other row of the same destination row uses.
            const int slot = indices[t] % K::Taps;
            Sum* row = sums + static_cast<size_t>(slot) * layout.sumRowElements;
            if (cached[slot] != indices[t])
            {
                FilterAlongRow<K, C>(Row(srcOrigin, srcStep, indices[t]), columns, srcRoi.x, 0, row, dstRoi.width,
                                     narrow);
                cached[slot] = indices[t];
            }
            in[t] = row;
        }
        FilterAcrossRows<K>(n, in, weights, out + static_cast<ptrdiff_t>(dstRoi.x) * C, dstRoi.width * C, final);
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
