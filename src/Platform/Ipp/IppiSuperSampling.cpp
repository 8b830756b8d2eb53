#include "Platform/Ipp/IppiResize.h"

#include "Platform/Ipp/IppBoxRows.h"
#include "Platform/Ipp/IppCpuFeatures.h"
#include "Platform/Ipp/IppRows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace NmPlatform::NmIppDetail;

namespace
{
// On an axis of source length S and destination length D <= S, with g their greatest common
// divisor, S' = S / g and D' = D / g, in units of 1/(S'D') of the axis: source pixel j covers
// [jD', (j+1)D'), destination pixel i covers [iS', (i+1)S'). The reduced units keep the sums
// small: for ratios such as 3 : 1 or 3 : 2 a source pixel weighs a unit or two.
struct SmAxis
{
    int source;      // S'
    int destination; // D', the weight of a source pixel wholly inside a destination pixel
};

SmAxis ReducedAxis(int source, int destination)
{
    const int g = std::gcd(source, destination);
    return SmAxis{source / g, destination / g};
}

// Across rows: a source row overlaps at most two destination rows, since D <= S.
struct SmSplit
{
    int first;       // the destination row the source row starts in
    uint32_t weight; // its overlap with that row; D' - weight goes to the next one
};

void SplitAxis(int length, SmAxis axis, SmSplit* splits)
{
    for (int j = 0; j < length; ++j)
    {
        const int64_t start = static_cast<int64_t>(j) * axis.destination;
        const int first = static_cast<int>(start / axis.source);
        const int64_t end = std::min<int64_t>(static_cast<int64_t>(first + 1) * axis.source, start + axis.destination);
        splits[j] = SmSplit{first, static_cast<uint32_t>(end - start)};
    }
}

// Along rows: the source columns a destination pixel covers, the first and the last in part
// and those between wholly (weight D').
struct SmSpan
{
    int first;
    int last;
    uint32_t firstWeight; // all S' when first == last
    uint32_t lastWeight;
};

void SpanAxis(int length, SmAxis axis, SmSpan* spans)
{
    for (int i = 0; i < length; ++i)
    {
        const int64_t start = static_cast<int64_t>(i) * axis.source;
        const int64_t end = start + axis.source;
        SmSpan span{};
        span.first = static_cast<int>(start / axis.destination);
        span.last = static_cast<int>((end - 1) / axis.destination);
        span.firstWeight = static_cast<uint32_t>(
            std::min<int64_t>(end, static_cast<int64_t>(span.first + 1) * axis.destination) - start);
        span.lastWeight = static_cast<uint32_t>(end - static_cast<int64_t>(span.last) * axis.destination);
        spans[i] = span;
    }
}

struct SmLayout
{
    size_t columns; // SmSpan per destination column
    size_t rows;    // SmSplit per source row
    size_t current; // uint32_t per source sample: the source rows of the destination row being summed
    size_t next;    // uint32_t per source sample: the share of a source row for the next one
    size_t total;
};

// The pieces of the work buffer, each at a multiple of 8 bytes from its start.
SmLayout Layout(IppiSize srcSize, IppiSize dstSize, int channels)
{
    auto round = [](size_t bytes) { return (bytes + 7) / 8 * 8; };
    const size_t sourceSamples = static_cast<size_t>(srcSize.width) * static_cast<size_t>(channels);
    SmLayout layout{};
    layout.columns = 0;
    layout.rows = layout.columns + round(sizeof(SmSpan) * static_cast<size_t>(dstSize.width));
    layout.current = layout.rows + round(sizeof(SmSplit) * static_cast<size_t>(srcSize.height));
    layout.next = layout.current + round(sizeof(uint32_t) * sourceSamples);
    layout.total = layout.next + sizeof(uint32_t) * sourceSamples;
    return layout;
}

bool CheckSizes(IppiSize srcSize, IppiSize dstSize)
{
    return CheckRegion(srcSize) == ippStsNoErr && CheckRegion(dstSize) == ippStsNoErr &&
           dstSize.width <= srcSize.width && dstSize.height <= srcSize.height;
}

// floor(n / d) for the sums of one picture: n below 2^41 and d below 2^31, so the quotient is
// below 256 and lies either on an integer or at least 1/d below the next one. The product with
// the rounded reciprocal misses n / d by less than 2^-44, which the bias of 2^-36 covers without
// reaching the next integer: the result is exact, without a 64-bit division per sample.
struct SmDivision
{
    explicit SmDivision(uint64_t divisor)
        : reciprocal(1.0 / static_cast<double>(divisor))
    {
    }
    Ipp8u operator()(uint64_t n) const
    {
        // Numerators are far below 2^63: the signed conversion is exact and needs no correction.
        return static_cast<Ipp8u>(static_cast<double>(static_cast<int64_t>(n)) * reciprocal + 0x1p-36);
    }
    double reciprocal;
};

// floor(n / d) for n up to `largest` as a multiplication and a shift: with 2^s > largest * d and
// m = ceil(2^s / d), n * m / 2^s exceeds n / d by less than n / 2^s < 1 / d, too little to reach
// the next integer. Both n and m stay below 2^32 for numerators below 2^31, so the product fits
// 64 bits.
struct SmMultiplyShift
{
    SmMultiplyShift(uint64_t divisor, uint64_t largest)
    {
        while ((uint64_t{1} << shift) <= largest * divisor)
            ++shift;
        multiplier = ((uint64_t{1} << shift) + divisor - 1) / divisor;
    }
    Ipp8u operator()(uint64_t n) const { return static_cast<Ipp8u>((n * multiplier) >> shift); }
    uint64_t multiplier = 0;
    unsigned shift = 0;
};

// One destination row from the sums across of its source rows: each pixel's columns weighted
// along, rounded half up to the mean.
template <int Channels, class Sum, class Division>
void ReduceSpans(const uint32_t* sums, const SmSpan* spans, SmAxis axis, uint64_t area, const Division& divide,
                 Ipp8u* d, int width)
{
    const uint32_t whole = static_cast<uint32_t>(axis.destination);
    for (int x = 0; x < width; ++x)
    {
        const SmSpan span = spans[x];
        const uint32_t* first = sums + static_cast<size_t>(span.first) * Channels;
        const uint32_t* last = sums + static_cast<size_t>(span.last) * Channels;
        Sum total[Channels];
        for (int c = 0; c < Channels; ++c)
            total[c] = static_cast<Sum>(span.firstWeight) * first[c];
        if (span.last != span.first)
        {
            Sum between[Channels] = {};
            for (const uint32_t* p = first + Channels; p < last; p += Channels)
                for (int c = 0; c < Channels; ++c)
                    between[c] += p[c];
            for (int c = 0; c < Channels; ++c)
                total[c] += whole * between[c] + static_cast<Sum>(span.lastWeight) * last[c];
        }
        for (int c = 0; c < Channels; ++c)
            d[x * Channels + c] = divide(2 * static_cast<uint64_t>(total[c]) + area);
    }
}

// sums[i] (+)= weight * s[i].
template <bool Add> void AddWeighted(const Ipp8u* s, uint32_t weight, uint32_t* sums, size_t count)
{
    if (weight <= 257)
    {
        const auto small = static_cast<uint16_t>(weight);
        for (size_t i = 0; i < count; ++i)
        {
            const auto product = static_cast<uint16_t>(small * s[i]);
            sums[i] = Add ? sums[i] + product : product;
        }
        return;
    }
    for (size_t i = 0; i < count; ++i)
        sums[i] = Add ? sums[i] + weight * s[i] : weight * s[i];
}

// A reduction of the width by a whole number K: every source column lies wholly in one
// destination pixel, K of them with weight 1.
template <int K, int Channels, class Sum, class Division>
void ReduceWhole(const uint32_t* sums, uint64_t area, const Division& divide, Ipp8u* d, int width)
{
    for (int x = 0; x < width; ++x)
    {
        const uint32_t* p = sums + static_cast<size_t>(x) * K * Channels;
        for (int c = 0; c < Channels; ++c)
        {
            Sum total = 0;
            for (int t = 0; t < K; ++t)
                total += p[t * Channels + c];
            d[x * Channels + c] = divide(2 * static_cast<uint64_t>(total) + area);
        }
    }
}

#if defined(__SSE2__)
// The low 32 bits of four products of 32-bit lanes with one factor (SSE2 multiplies two lanes).
inline __m128i MultiplyLanes(__m128i lanes, __m128i factor)
{
    const __m128i even = _mm_mul_epu32(lanes, factor);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(lanes, 32), factor);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

inline __m128i LoadLanes(const uint32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// ReduceSpans for four-channel pixels with 32-bit sums, the four channels in the lanes of one
// vector, divided by the multiplication and shift.
void ReduceSpansFour(const uint32_t* sums, const SmSpan* spans, SmAxis axis, uint64_t area,
                     const SmMultiplyShift& divide, Ipp8u* d, int width)
{
    const __m128i whole = _mm_set1_epi32(axis.destination);
    const __m128i offset = _mm_set1_epi32(static_cast<int>(area));
    const __m128i multiplier = _mm_set1_epi64x(static_cast<long long>(divide.multiplier));
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(divide.shift));
    for (int x = 0; x < width; ++x)
    {
        const SmSpan span = spans[x];
        const uint32_t* first = sums + static_cast<size_t>(span.first) * 4;
        const uint32_t* last = sums + static_cast<size_t>(span.last) * 4;
        __m128i total = MultiplyLanes(LoadLanes(first), _mm_set1_epi32(static_cast<int>(span.firstWeight)));
        if (span.last != span.first)
        {
            __m128i between = _mm_setzero_si128();
            for (const uint32_t* p = first + 4; p < last; p += 4)
                between = _mm_add_epi32(between, LoadLanes(p));
            total = _mm_add_epi32(total, MultiplyLanes(between, whole));
            total =
                _mm_add_epi32(total, MultiplyLanes(LoadLanes(last), _mm_set1_epi32(static_cast<int>(span.lastWeight))));
        }
        // 2 * total + area, below 2^31, times the multiplier in 64 bits, shifted.
        const __m128i n = _mm_add_epi32(_mm_add_epi32(total, total), offset);
        const __m128i even = _mm_srl_epi64(_mm_mul_epu32(n, multiplier), shift);
        const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), multiplier), shift);
        const __m128i quotients = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                                     _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
        const __m128i words = _mm_packs_epi32(quotients, quotients);
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(d + x * 4, &bytes, 4);
    }
}
#endif

template <int Channels, class Sum, class Division>
void ReduceAlong(const uint32_t* sums, const SmSpan* spans, SmAxis axis, uint64_t area, const Division& divide,
                 Ipp8u* d, int width)
{
    if (axis.destination == 1 && axis.source == 2)
        ReduceWhole<2, Channels, Sum>(sums, area, divide, d, width);
    else if (axis.destination == 1 && axis.source == 3)
        ReduceWhole<3, Channels, Sum>(sums, area, divide, d, width);
    else if (axis.destination == 1 && axis.source == 4)
        ReduceWhole<4, Channels, Sum>(sums, area, divide, d, width);
#if defined(__SSE2__)
    else if constexpr (Channels == 4 && std::is_same_v<Sum, uint32_t> && std::is_same_v<Division, SmMultiplyShift>)
        ReduceSpansFour(sums, spans, axis, area, divide, d, width);
#endif
    else
        ReduceSpans<Channels, Sum>(sums, spans, axis, area, divide, d, width);
}

// Source rows are summed across, weighted by their overlap with the destination row, over the
// source width (each source sample is read once, in row order); a finished destination row is
// then reduced along. Sums across stay below 255 * S'h and fit 32 bits; the sums of a
// destination sample stay below 255 * S'w * S'h, in 32 bits where that allows (`Sum`).
template <int Channels, class Sum, class Division>
void SuperSample(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep, IppiSize dstSize,
                 Ipp8u* base, const Division& divide)
{
    const SmLayout layout = Layout(srcSize, dstSize, Channels);
    auto* columns = reinterpret_cast<SmSpan*>(base + layout.columns);
    auto* rows = reinterpret_cast<SmSplit*>(base + layout.rows);
    auto* current = reinterpret_cast<uint32_t*>(base + layout.current);
    auto* next = reinterpret_cast<uint32_t*>(base + layout.next);
    const SmAxis horizontal = ReducedAxis(srcSize.width, dstSize.width);
    const SmAxis vertical = ReducedAxis(srcSize.height, dstSize.height);
    SpanAxis(dstSize.width, horizontal, columns);
    SplitAxis(srcSize.height, vertical, rows);

    const size_t sourceSamples = static_cast<size_t>(srcSize.width) * Channels;
    const uint32_t rowSpan = static_cast<uint32_t>(vertical.destination);
    const uint64_t area = static_cast<uint64_t>(horizontal.source) * static_cast<uint64_t>(vertical.source);
    // The first source row of a destination row sets the sums instead of adding to them: nothing
    // needs clearing.
    bool fresh = true;  // `current` holds nothing of the destination row yet
    bool carry = false; // `next` holds the share of the last source row for the next one
    int outputRow = 0;
    for (int k = 0; k < srcSize.height; ++k)
    {
        const Ipp8u* s = Row(src, srcStep, k);
        const uint32_t weight = rows[k].weight;
        const uint32_t rest = rowSpan - weight;
        // Whole rows of a reduction by a whole number need no multiplication; the products of
        // the small weights of other ratios fit 16 bits, which vector code multiplies fastest.
        if (fresh && weight == 1)
            for (size_t i = 0; i < sourceSamples; ++i)
                current[i] = s[i];
        else if (fresh)
            AddWeighted<false>(s, weight, current, sourceSamples);
        else if (weight == 1)
            for (size_t i = 0; i < sourceSamples; ++i)
                current[i] += s[i];
        else
            AddWeighted<true>(s, weight, current, sourceSamples);
        fresh = false;
        if (rest != 0)
        {
            AddWeighted<false>(s, rest, next, sourceSamples);
            carry = true;
        }
        // The destination row is complete when this source row reaches its lower edge.
        const bool complete = rest != 0 || static_cast<int64_t>(k + 1) * vertical.destination ==
                                               static_cast<int64_t>(outputRow + 1) * vertical.source;
        if (!complete)
            continue;
        ReduceAlong<Channels, Sum>(current, columns, horizontal, area, divide, Row(dst, dstStep, outputRow),
                                   dstSize.width);
        if (carry)
            std::swap(current, next);
        fresh = !carry;
        carry = false;
        ++outputRow;
    }
}

// Reductions of four-byte pixels by 2, 3 or 4 along and by a whole number across, in vectors
// where the processor has them: each destination row straight from its source rows, without
// the work buffer. False where it does not apply.
bool BoxSample(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep, IppiSize dstSize)
{
    const SmAxis horizontal = ReducedAxis(srcSize.width, dstSize.width);
    const SmAxis vertical = ReducedAxis(srcSize.height, dstSize.height);
    const int64_t area = static_cast<int64_t>(horizontal.source) * vertical.source;
    if (!HasAvx2() || horizontal.destination != 1 || vertical.destination != 1 || horizontal.source < 2 ||
        horizontal.source > 4 || area > 128)
        return false;
    const SmBoxDivision division(static_cast<uint32_t>(area));
    if (!division.exact)
        return false;
    const Ipp8u* rows[64];
    for (int y = 0; y < dstSize.height; ++y)
    {
        for (int r = 0; r < vertical.source; ++r)
            rows[r] = Row(src, srcStep, y * vertical.source + r);
        Ipp8u* d = Row(dst, dstStep, y);
        const int done = BoxRowAvx2(rows, vertical.source, horizontal.source, division, d, dstSize.width);
        BoxRowGeneric(rows, vertical.source, horizontal.source, division, d, done, dstSize.width);
    }
    return true;
}

template <int Channels>
IppStatus SuperSample(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep, IppiSize dstSize,
                      Ipp8u* buffer)
{
    if (src == nullptr || dst == nullptr || buffer == nullptr)
        return ippStsNullPtrErr;
    if (!CheckSizes(srcSize, dstSize))
        return ippStsSizeErr;
    if (Channels == 4 && BoxSample(src, srcStep, srcSize, dst, dstStep, dstSize))
        return ippStsNoErr;
    // Pieces of the buffer are used at 8-byte alignment; the reported size leaves room for it.
    const auto misalignment = reinterpret_cast<uintptr_t>(buffer) % 8;
    Ipp8u* base = buffer + (misalignment == 0 ? 0 : 8 - misalignment);
    const uint64_t area = static_cast<uint64_t>(ReducedAxis(srcSize.width, dstSize.width).source) *
                          static_cast<uint64_t>(ReducedAxis(srcSize.height, dstSize.height).source);
    // The numerators 2 * sum + area stay below 511 * area.
    const uint64_t largest = 511 * area;
    if (largest < (uint64_t{1} << 31))
        SuperSample<Channels, uint32_t>(src, srcStep, srcSize, dst, dstStep, dstSize, base,
                                        SmMultiplyShift(2 * area, largest));
    else if (largest <= UINT32_MAX)
        SuperSample<Channels, uint32_t>(src, srcStep, srcSize, dst, dstStep, dstSize, base, SmDivision(2 * area));
    else
        SuperSample<Channels, uint64_t>(src, srcStep, srcSize, dst, dstStep, dstSize, base, SmDivision(2 * area));
    return ippStsNoErr;
}
} // namespace

IppStatus ippiSuperSamplingGetBufSize(IppiSize srcSize, IppiSize dstSize, int nChannel, int* bufferSize)
{
    if (bufferSize == nullptr)
        return ippStsNullPtrErr;
    if (!CheckSizes(srcSize, dstSize))
        return ippStsSizeErr;
    if (nChannel != 1 && nChannel != 3 && nChannel != 4)
        return ippStsBadArgErr;
    const size_t total = Layout(srcSize, dstSize, nChannel).total + 8;
    if (total > static_cast<size_t>(INT32_MAX))
        return ippStsSizeErr;
    *bufferSize = static_cast<int>(total);
    return ippStsNoErr;
}

IppStatus ippiSuperSampling_8u_C1R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                   IppiSize dstSize, Ipp8u* buffer)
{
    return SuperSample<1>(src, srcStep, srcSize, dst, dstStep, dstSize, buffer);
}

IppStatus ippiSuperSampling_8u_C3R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                   IppiSize dstSize, Ipp8u* buffer)
{
    return SuperSample<3>(src, srcStep, srcSize, dst, dstStep, dstSize, buffer);
}

IppStatus ippiSuperSampling_8u_C4R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                   IppiSize dstSize, Ipp8u* buffer)
{
    return SuperSample<4>(src, srcStep, srcSize, dst, dstStep, dstSize, buffer);
}
