#pragma once

#include "Platform/Ipp/IppRows.h"
#include "Platform/Ipp/IppTypes.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The two passes of the separable resize kernels (IppResizeFilters.cpp) over rows: along a row,
// each output pixel a weighted sum of a window of consecutive pixels; across rows, each output
// sample a weighted sum of the samples of a few rows. Inputs of the passes along rows are rows of
// 16-bit samples padded beyond their end, so that windows and vector reads stay inside.
namespace NmPlatform::NmIppDetail::NmResizeRows
{
// The fixed-point forms of the two kernels. Each pass sums samples times weights of WeightBits
// fraction bits. The first pass (along either axis) keeps its sums in 16 bits after dropping
// FirstShift bits (the linear kernel's sums of two bytes keep seven fraction bits, Lanczos's six,
// which leaves room for its overshoot of up to a third beyond 0..255); the second drops the rest
// and rounds to bytes.
struct SmLinear
{
    static constexpr int Taps = 2;
    static constexpr int WeightBits = 8;
    static constexpr int FirstShift = 1;
};

struct SmLanczos
{
    static constexpr int Taps = 6;
    static constexpr int WeightBits = 14;
    static constexpr int FirstShift = 8;
};

template <class K> constexpr int SecondShift = 2 * K::WeightBits - K::FirstShift;

// Sums of one pass, rounded half up and shifted: to 16 bits between the passes, to bytes after.
template <int Shift> inline int32_t Shifted(int32_t sum)
{
    return (sum + (1 << (Shift - 1))) >> Shift;
}

struct SmToSums
{
    template <int Shift> static int16_t Store(int32_t sum) { return static_cast<int16_t>(Shifted<Shift>(sum)); }
};

struct SmToBytes
{
    template <int Shift> static Ipp8u Store(int32_t sum) { return Saturate(Shifted<Shift>(sum)); }
};

// The taps of one destination position along an axis: Taps consecutive source indices from
// `start` (relative to the region's first) with weights in fixed point that sum to exactly
// 1 << WeightBits. Taps beyond the region's edges repeat the edge pixel, so their weights are
// moved onto it, and the window onto the region; a region shorter than the window leaves the
// taps beyond it without weight.
template <class K> struct SmTaps
{
    int32_t start;
    // Room for eight weights, so that vector code reads them in one load; the ones beyond the
    // taps stay 0.
    int16_t weight[K::Taps <= 2 ? 2 : 8];
};

// Along a row of 16-bit samples (pixels of C samples, padded beyond its end): out pixel x is the
// sum of the window's pixels times their weights.
template <class K, int C, int Shift, class Store, class Out>
void AlongRowGeneric(const int16_t* in, const SmTaps<K>* taps, Out* out, int from, int width)
{
    for (int x = from; x < width; ++x)
    {
        const int16_t* p = in + static_cast<ptrdiff_t>(taps[x].start) * C;
        for (int c = 0; c < C; ++c)
        {
            int32_t sum = 0;
            for (int t = 0; t < K::Taps; ++t)
                sum += taps[x].weight[t] * static_cast<int32_t>(p[t * C + c]);
            out[x * C + c] = Store::template Store<Shift>(sum);
        }
    }
}

#if defined(__SSE2__)
// Four sums of 32 bits, rounded, shifted and packed to four samples.
template <int Shift, class Store, class Out> inline void StoreFour(__m128i sums, Out* out)
{
    const __m128i shifted = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(1 << (Shift - 1))), Shift);
    const __m128i words = _mm_packs_epi32(shifted, shifted);
    if constexpr (sizeof(Out) == 1)
    {
        const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
        std::memcpy(out, &bytes, 4);
    }
    else
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), words);
}

inline __m128i LoadTwo(const int16_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// Weights t and t + 1 in every pair of 16-bit lanes.
inline __m128i WeightPair(const int16_t* w)
{
    int32_t pair;
    std::memcpy(&pair, w, 4);
    return _mm_set1_epi32(pair);
}

// The pair of pixels at `p` (four samples each) as (a0 b0 a1 b1 a2 b2 a3 b3), times a weight pair.
inline __m128i PixelPair(const int16_t* p, __m128i weights)
{
    const __m128i both = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_madd_epi16(_mm_unpacklo_epi16(both, _mm_unpackhi_epi64(both, both)), weights);
}

// The sum of each of four vectors' four lanes.
inline __m128i LaneSums(__m128i a, __m128i b, __m128i c, __m128i d)
{
    const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
    const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
    return _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
}

// The vector forms cover one-sample and four-sample pixels; they read at most eight samples from
// a window's start, which the rows' padding holds.
template <class K, int C, int Shift, class Store, class Out>
int AlongRowVector(const int16_t* in, const SmTaps<K>* taps, Out* out, int width)
{
    int x = 0;
    if constexpr (C == 4)
    {
        auto pixel = [&](int at)
        {
            const int16_t* p = in + static_cast<ptrdiff_t>(taps[at].start) * 4;
            __m128i sums = PixelPair(p, WeightPair(taps[at].weight));
            for (int t = 2; t < K::Taps; t += 2)
                sums = _mm_add_epi32(sums, PixelPair(p + t * 4, WeightPair(taps[at].weight + t)));
            return _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(1 << (Shift - 1))), Shift);
        };
        // Two pixels a time share the packing and the store.
        for (; x + 2 <= width; x += 2)
        {
            const __m128i words = _mm_packs_epi32(pixel(x), pixel(x + 1));
            if constexpr (sizeof(Out) == 1)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(words, words));
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), words);
        }
    }
    else if constexpr (C == 1 && K::Taps == 2)
    {
        for (; x + 4 <= width; x += 4)
        {
            __m128i sums[4];
            for (int k = 0; k < 4; ++k)
                sums[k] = _mm_madd_epi16(LoadTwo(in + taps[x + k].start), WeightPair(taps[x + k].weight));
            const __m128i packed =
                _mm_unpacklo_epi64(_mm_unpacklo_epi32(sums[0], sums[1]), _mm_unpacklo_epi32(sums[2], sums[3]));
            StoreFour<Shift, Store>(packed, out + x);
        }
    }
    else if constexpr (C == 1)
    {
        for (; x + 4 <= width; x += 4)
        {
            __m128i sums[4];
            for (int k = 0; k < 4; ++k)
            {
                const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + taps[x + k].start));
                const __m128i weights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[x + k].weight));
                sums[k] = _mm_madd_epi16(samples, weights);
            }
            StoreFour<Shift, Store>(LaneSums(sums[0], sums[1], sums[2], sums[3]), out + x);
        }
    }
    return x;
}
#endif

template <class K, int C, int Shift, class Store, class Out>
void AlongRow(const int16_t* in, const SmTaps<K>* taps, Out* out, int width)
{
    int done = 0;
#if defined(__SSE2__)
    if constexpr (C == 1 || C == 4)
        done = AlongRowVector<K, C, Shift, Store>(in, taps, out, width);
#endif
    AlongRowGeneric<K, C, Shift, Store>(in, taps, out, done, width);
}

// Across rows: out[i] = sum of rows[t][i] times weights[t], for the N rows with weight.
template <int N, int Shift, class Store, class In, class Out>
void AcrossRows(const In* const* rows, const int16_t* weights, Out* out, int count)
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
        out[i] = Store::template Store<Shift>(sum);
    }
}

#if defined(__SSE2__)
// Eight samples of a row as 16-bit lanes.
inline __m128i LoadEight(const Ipp8u* p)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}

inline __m128i LoadEight(const int16_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Eight samples at a time, the rows taken in pairs (an odd one with a partner of weight 0), so
// that each multiply-add takes two rows' samples and weights at once.
template <int Shift, class Store, class In, class Out>
int AcrossRowsVector(int n, const In* const* rows, const int16_t* weights, Out* out, int count)
{
    constexpr int kMaxPairs = 3;
    const int pairs = (n + 1) / 2;
    const In* first[kMaxPairs] = {};
    const In* second[kMaxPairs] = {};
    __m128i pairWeights[kMaxPairs] = {};
    for (int p = 0; p < pairs; ++p)
    {
        const bool partner = 2 * p + 1 < n;
        first[p] = rows[2 * p];
        second[p] = partner ? rows[2 * p + 1] : rows[2 * p];
        const int16_t pair[2] = {weights[2 * p], partner ? weights[2 * p + 1] : int16_t{0}};
        pairWeights[p] = WeightPair(pair);
    }
    const __m128i bias = _mm_set1_epi32(1 << (Shift - 1));
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        __m128i low = bias;
        __m128i high = bias;
        for (int p = 0; p < pairs; ++p)
        {
            const __m128i a = LoadEight(first[p] + i);
            const __m128i b = LoadEight(second[p] + i);
            low = _mm_add_epi32(low, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pairWeights[p]));
            high = _mm_add_epi32(high, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), pairWeights[p]));
        }
        const __m128i words = _mm_packs_epi32(_mm_srai_epi32(low, Shift), _mm_srai_epi32(high, Shift));
        if constexpr (sizeof(Out) == 1)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), words);
    }
    return i;
}
#endif

#if defined(__SSE2__)
// The linear kernel's first pass over byte rows: two bytes times weights summing to 256 stay
// within 16 bits, so the sums need no 32-bit lanes, and halving them rounded up is an average with 0.
inline int AcrossTwoByteRows(const Ipp8u* a, const Ipp8u* b, int16_t wa, int16_t wb, int16_t* out, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightA = _mm_set1_epi16(wa);
    const __m128i weightB = _mm_set1_epi16(wb);
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), weightA),
                                          _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), weightB));
        const __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), weightA),
                                           _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), weightB));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_avg_epu16(low, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_avg_epu16(high, zero));
    }
    return i;
}
#endif

template <class K, int Shift, class Store, class In, class Out>
void AcrossRows(int n, const In* const* rows, const int16_t* weights, Out* out, int count)
{
    int done = 0;
#if defined(__SSE2__)
    if constexpr (K::WeightBits == 8 && std::is_same_v<In, Ipp8u> && std::is_same_v<Out, int16_t>)
    {
        static_assert(Shift == 1);
        done = AcrossTwoByteRows(rows[0], n == 2 ? rows[1] : rows[0], weights[0], n == 2 ? weights[1] : int16_t{0}, out,
                                 count);
    }
    else
        done = AcrossRowsVector<Shift, Store>(n, rows, weights, out, count);
#endif
    if (done == count)
        return;
    const In* rest[K::Taps] = {};
    for (int t = 0; t < n; ++t)
        rest[t] = rows[t] + done;
    out += done;
    count -= done;
    switch (n)
    {
    case 1: AcrossRows<1, Shift, Store>(rest, weights, out, count); break;
    case 2: AcrossRows<2, Shift, Store>(rest, weights, out, count); break;
    case 3: AcrossRows<3, Shift, Store>(rest, weights, out, count); break;
    case 4: AcrossRows<4, Shift, Store>(rest, weights, out, count); break;
    case 5: AcrossRows<5, Shift, Store>(rest, weights, out, count); break;
    default: AcrossRows<K::Taps, Shift, Store>(rest, weights, out, count); break;
    }
}

} // namespace NmPlatform::NmIppDetail::NmResizeRows
