/*
 * Filters 8-bit images in three ways: a median over a pixel and its four direct neighbours, a
 * Wiener smoother and a box mean. The exported filters are thin calls into templates over Stride,
 * the bytes per pixel, and Filtered, the channels written, so <4, 3> leaves the fourth destination
 * byte alone. Wiener rebuilds a row of column sums in the caller's buffer for each destination
 * row, while FilterBox keeps its sums in a vector and slides them down the image. Both index the
 * sums from the mask's left edge, so pixel x uses entries x to x + mask.width - 1.
 */
#include "Platform/Ipp/IppiFilter.h"

#include "Platform/Ipp/IppRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace NmPlatform::NmIppDetail;

namespace
{
// Clamps c into the range spanned by a and b: 3 and 8 with c = 5 give 5, with c = 9 give 8. The
// order of a and b does not matter.
inline Ipp8u MedianOfThree(Ipp8u a, Ipp8u b, Ipp8u c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Branch-free, so the loop over a row vectorises: the larger of the two pair minima and the
// smaller of the two pair maxima bracket the median of the four, and e decides between them.
inline Ipp8u MedianOfFive(Ipp8u a, Ipp8u b, Ipp8u c, Ipp8u d, Ipp8u e)
{
    // low may exceed high when one pair lies wholly above the other: 1, 2 and 5, 6 give low 5 and
    // high 2. MedianOfThree takes its bounds in either order, so e = 3 still yields 3, the middle
    // of 1, 2, 3, 5, 6; a plain clamp of e to low..high would not do.
    const Ipp8u low = std::max(std::min(a, b), std::min(c, d));
    const Ipp8u high = std::min(std::max(a, b), std::max(c, d));
    return MedianOfThree(e, low, high);
}

// Reads one pixel beyond the region on all four sides without checking, so src must point inside a
// larger image. Reading neighbours from src while writing dst is also why the two must be
// separate: in place, the row above would already be filtered.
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
                // Byte index of channel c in pixel x; a neighbour of the same channel lies Stride
                // bytes away, not one.
                const int i = x * Stride + c;
                d[i] = MedianOfFive(row[i - Stride], row[i], row[i + Stride], above[i], below[i]);
            }
    }
    return ippStsNoErr;
}

// Totals of one channel over one mask column. A column of 65536 rows of 255 has a sum of squares
// of 4,261,478,400, which still fits 32 bits.
struct SmWindowSums
{
    uint32_t sum;
    uint32_t squares;
};

// Sums of the mask's columns for destination row y: entry i is source column i - anchor.x.
template <int Stride, int Filtered>
void ColumnSums(const Ipp8u* src, int srcStep, int y, int columns, IppiSize mask, IppiPoint anchor, SmWindowSums* sums)
{
    // The same buffer serves every row and arrives from the caller with arbitrary content, so it
    // is cleared each time.
    for (int i = 0; i < columns * Filtered; ++i)
        sums[i] = SmWindowSums{0, 0};
    for (int k = 0; k < mask.height; ++k)
    {
        // Starts anchor.x pixels left of the region. With a mask 3 wide and anchor.x 1, entry 0 is
        // source column -1, and the mask over pixel 0 covers entries 0 to 2.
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

// Works one destination row at a time: ColumnSums fills sums for row y, then statistics adds up
// mask.width entries for each pixel. If a channel's noise is 0, a first pass over the whole region
// estimates it, roughly doubling the work. The source must not change between the passes.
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
    // Written as a negated range test so that a NaN, for which both comparisons are false, is
    // refused too. Only the filtered channels are read, so the AC4 form needs three values, not
    // four.
    for (int c = 0; c < Filtered; ++c)
        if (!(noise[c] >= 0.0f && noise[c] <= 1.0f))
            return ippStsNoiseValErr;
    // The caller's buffer may start at any address, so the sums begin at the next aligned one: a
    // misalignment of 1 skips 3 bytes. The 64 spare bytes added by ippiFilterWienerGetBufferSize
    // leave room for this.
    const auto misalignment = reinterpret_cast<uintptr_t>(buffer) % alignof(SmWindowSums);
    auto* sums =
        reinterpret_cast<SmWindowSums*>(buffer + (misalignment == 0 ? 0 : alignof(SmWindowSums) - misalignment));
    // The mask over the last pixel reaches mask.width - 1 columns further than the mask over the
    // first: 10 pixels under a mask 3 wide need 12 columns.
    const int columns = size.width + mask.width - 1;
    const double count = static_cast<double>(mask.width) * mask.height;

    // Uses whatever row sums currently holds, so ColumnSums must have run for that row first.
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
        // Mean of the squares less the square of the mean: 10 and 20 give 250 - 225 = 25. On flat
        // areas rounding can push the difference slightly below zero, hence the clamp.
        variance = std::max(0.0, static_cast<double>(squares) / count - mean * mean);
    };

    double noiseVariance[Filtered];
    bool estimate = false;
    for (int c = 0; c < Filtered; ++c)
    {
        // Brings noise from the 0 to 1 scale to squared byte values, the unit of variance: 0.01
        // becomes about 650.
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
        // Channels with a given noise keep it, even though the pass above totalled their variances
        // as well.
        for (int c = 0; c < Filtered; ++c)
            if (noise[c] == 0.0f)
                noiseVariance[c] = total[c] / pixels;
    }
    for (int y = 0; y < size.height; ++y)
    {
        // Needed again after an estimating pass, because sums holds only one row and was left at
        // the last one.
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
                // The test on larger avoids 0 / 0 in a flat area without noise, where the result
                // is the mean. Variance 100 against noise 25 gives gain 0.75, so a pixel of 70
                // over a mean of 50 becomes 65; once noise reaches the variance the gain is 0.
                const double gain = larger > 0.0 ? std::max(variance - n, 0.0) / larger : 0.0;
                const double value = mean + gain * (s[x * Stride + c] - mean);
                d[x * Stride + c] = Saturate(static_cast<int>(std::floor(value + 0.5)));
            }
    }
    return ippStsNoErr;
}
// The rounded mean (sum + count / 2) / count without a division per channel. Up to 2^17 pixels
// under the mask the numerator stays below 2^25, where a 32-bit multiplier and a shift give the
// exact quotient (Granlund and Montgomery); larger masks take a reciprocal product, exact as well
// (a mean's fraction is 0 or at least 1 / count, far above the product's rounding, so a quarter
// of 1 / count lifts whole quotients above their rounding without reaching the next).
class CmBoxMean
{
public:
    explicit CmBoxMean(uint32_t count)
        : m_half(count / 2)
        , m_reciprocal(1.0 / count)
        , m_lift(0.25 / count + 0.5)
    {
        // Leaves m_shift at 0, which sends operator() to the floating-point path.
        if (count > (uint32_t{1} << 17))
            return;
        // The smallest power of two not below count, so the multiplier lies from 2^25 up to but
        // not including 2^26, and fits 32 bits.
        int bits = 0;
        while ((uint32_t{1} << bits) < count)
            ++bits;
        m_shift = 25 + bits;
        // The division rounds up so that whole quotients are not lost to truncation. For 9 pixels
        // bits is 4, the shift 29 and the multiplier 59652324; a sum of 41 plus half of 4 is 45,
        // and 45 * 59652324 >> 29 is exactly 5.
        m_multiplier = static_cast<uint32_t>(((uint64_t{1} << m_shift) + count - 1) / count);
    }

    // True when the multiplier and shift are set; Multiplier() and Shift() are of use only then. A
    // set shift is at least 25, so 0 can mark the other case.
    bool IsExact() const { return m_shift != 0; }
    uint32_t Half() const { return m_half; }
    uint32_t Multiplier() const { return m_multiplier; }
    int Shift() const { return m_shift; }

    Ipp8u operator()(uint32_t sum) const
    {
        // The product needs 64 bits: a numerator of up to 25 bits meets a multiplier of up to 26.
        if (IsExact())
            return static_cast<Ipp8u>((uint64_t{sum + m_half} * m_multiplier) >> m_shift);
        return static_cast<Ipp8u>(sum * m_reciprocal + m_lift);
    }

private:
    uint32_t m_half;
    uint32_t m_multiplier = 0;
    int m_shift = 0;
    double m_reciprocal;
    // One half for rounding plus the quarter of 1 / count that protects whole quotients.
    double m_lift;
};

// One output row of four-byte pixels from the column sums of its source columns, four lanes a
// pixel: the window of mask-width sums moves right one pixel at a time. Only the first `Filtered`
// bytes of each pixel are written.
template <int Filtered>
void BoxRowOfFourLanes(const uint32_t* sums, int maskWidth, int width, const CmBoxMean& mean, Ipp8u* d)
{
#if defined(__SSE2__)
    // The vector code divides only by multiplier and shift, so masks above 2^17 pixels fall
    // through to the scalar loop below.
    if (mean.IsExact())
    {
        const auto load = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
        const __m128i half = _mm_set1_epi32(static_cast<int>(mean.Half()));
        const __m128i multiplier = _mm_set1_epi32(static_cast<int>(mean.Multiplier()));
        const __m128i shift = _mm_cvtsi32_si128(mean.Shift());
        // Lanes 0 and 2, then 1 and 3, through 64-bit products.
        const auto quotients = [&](__m128i sum)
        {
            // _mm_mul_epu32 multiplies only lanes 0 and 2, so lanes 1 and 3 are shifted down for a
            // second product and their quotients shifted back up. Each quotient is at most 255, so
            // the two halves combine without overlapping.
            const __m128i n = _mm_add_epi32(sum, half);
            const __m128i even = _mm_srl_epi64(_mm_mul_epu32(n, multiplier), shift);
            const __m128i odd = _mm_srl_epi64(_mm_mul_epu32(_mm_srli_epi64(n, 32), multiplier), shift);
            return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
        };
        __m128i window = _mm_setzero_si128();
        for (int i = 0; i < maskWidth; ++i)
            window = _mm_add_epi32(window, load(sums + 4 * i));
        const uint32_t* enter = sums + 4 * static_cast<size_t>(maskWidth);
        const uint32_t* leave = sums;
        const auto step = [&]
        {
            // The difference may wrap below zero in a lane, but the addition wraps back, so the
            // window is right again.
            window = _mm_add_epi32(window, _mm_sub_epi32(load(enter), load(leave)));
            enter += 4;
            leave += 4;
        };
        // Four pixels go out in one store; the window ends on the last pixel written.
        int x = 0;
        // Writing whole pixels is allowed only when all four channels are results; with three, the
        // fourth destination byte has to survive.
        if constexpr (Filtered == 4)
            for (; x + 4 <= width; x += 4)
            {
                const __m128i q0 = quotients(window);
                step();
                const __m128i q1 = quotients(window);
                step();
                const __m128i q2 = quotients(window);
                step();
                const __m128i q3 = quotients(window);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * static_cast<size_t>(x)),
                                 _mm_packus_epi16(_mm_packs_epi32(q0, q1), _mm_packs_epi32(q2, q3)));
                // After the last pixel there is no further column: enter would point past the end
                // of sums, so the window must not move.
                if (x + 4 < width)
                    step();
            }
        for (; x < width; ++x)
        {
            const __m128i q = quotients(window);
            auto pixel = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), q)));
            Ipp8u* out = d + 4 * static_cast<size_t>(x);
            if constexpr (Filtered == 3)
            {
                // Four bytes are stored at once, so the fourth is first read from the destination
                // and put back unchanged.
                uint32_t old = 0;
                std::memcpy(&old, out, sizeof old);
                pixel = (pixel & 0x00FFFFFFu) | (old & 0xFF000000u); // x86 keeps byte 0 lowest
            }
            std::memcpy(out, &pixel, sizeof pixel);
            if (x + 1 < width)
                step();
        }
        return;
    }
#endif
    // Reached without SSE2 or with a mask too large for the multiplier. All four lanes are summed,
    // yet only the first Filtered are written.
    uint32_t window[4] = {};
    for (size_t i = 0; i < static_cast<size_t>(maskWidth); ++i)
        for (size_t c = 0; c < 4; ++c)
            window[c] += sums[i * 4 + c];
    const uint32_t* enter = sums + static_cast<size_t>(maskWidth) * 4;
    const uint32_t* leave = sums;
    for (int x = 0;; ++x)
    {
        for (size_t c = 0; c < Filtered; ++c)
            d[static_cast<size_t>(x) * 4 + c] = mean(window[c]);
        // Leaves before the window moves, as sums has no column to enter after the last pixel. The
        // first pixel is written before this test, so width must be at least 1.
        if (x + 1 == width)
            break;
        for (size_t c = 0; c < 4; ++c)
            window[c] += enter[c] - leave[c];
        enter += 4;
        leave += 4;
    }
}

// Serves the one- and three-byte forms. With column sums 1, 2, 3, 4 and a mask 3 wide, the window
// is 6 for the first pixel and 6 + 4 - 1 = 9 for the second.
template <int Lanes, int Filtered>
void BoxRow(const uint32_t* sums, int maskWidth, int width, const CmBoxMean& mean, Ipp8u* d)
{
    uint32_t window[Lanes] = {};
    for (size_t i = 0; i < static_cast<size_t>(maskWidth); ++i)
        for (size_t c = 0; c < Lanes; ++c)
            window[c] += sums[i * Lanes + c];
    const uint32_t* enter = sums + static_cast<size_t>(maskWidth) * Lanes;
    const uint32_t* leave = sums;
    for (int x = 0;; ++x)
    {
        for (size_t c = 0; c < Filtered; ++c)
            d[static_cast<size_t>(x) * Lanes + c] = mean(window[c]);
        if (x + 1 == width)
            break;
        for (size_t c = 0; c < Lanes; ++c)
            window[c] += enter[c] - leave[c];
        enter += Lanes;
        leave += Lanes;
    }
}

// Box means over running sums: column sums of the mask's rows move down one row at a time, and
// each row's window sum moves right one column at a time. Four-byte pixels sum all four bytes,
// so that a pixel is one vector of sums; the fourth is left out of AC4's results.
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
    // An anchor inside the mask makes the window always cover the pixel itself.
    if (anchor.x < 0 || anchor.x >= mask.width || anchor.y < 0 || anchor.y >= mask.height)
        return ippStsAnchorErr;
    // The number of entries in sums as well as of bytes read per source row, since every byte gets
    // its own sum.
    const size_t bytes = (static_cast<size_t>(size.width) + static_cast<size_t>(mask.width) - 1) * Stride;
    const CmBoxMean mean(static_cast<uint32_t>(mask.width) * static_cast<uint32_t>(mask.height));
    // Entry i * Stride + c: channel c of source column i - anchor.x.
    std::vector<uint32_t> sums(bytes, 0);
    // The row may be negative: rows above the region are reached by stepping back from src.
    const auto rowStart = [&](int sourceRow) { return Row(src, srcStep, sourceRow) - anchor.x * Stride; };
    // Builds the sums for destination row 0, whose mask starts anchor.y rows above it.
    for (int k = 0; k < mask.height; ++k)
    {
        const Ipp8u* s = rowStart(k - anchor.y);
        for (size_t i = 0; i < bytes; ++i)
            sums[i] += s[i];
    }
    for (int y = 0;; ++y)
    {
        Ipp8u* d = Row(dst, dstStep, y);
        if constexpr (Stride == 4)
            BoxRowOfFourLanes<Filtered>(sums.data(), mask.width, size.width, mean, d);
        else
            BoxRow<Stride, Filtered>(sums.data(), mask.width, size.width, mean, d);
        // Stops before sliding, so no source row below the last mask is read.
        if (y + 1 == size.height)
            break;
        // For a mask 3 high with anchor.y 1, going from row 0 to row 1 adds source row 2 and
        // removes row -1.
        const Ipp8u* in = rowStart(y + mask.height - anchor.y);
        const Ipp8u* out = rowStart(y - anchor.y);
        // The unsigned difference may wrap, and adding it wraps back to the true sum.
        for (size_t i = 0; i < bytes; ++i)
            sums[i] += static_cast<uint32_t>(in[i]) - out[i];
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

// Sizes the scratch memory of the Wiener forms. The region's height is checked but does not affect
// the result, because one row of sums is reused for all rows.
IppStatus ippiFilterWienerGetBufferSize(IppiSize size, IppiSize maskSize, int channels, int* bufferSize)
{
    if (bufferSize == nullptr)
        return ippStsNullPtrErr;
    if (CheckRegion(size) != ippStsNoErr)
        return ippStsSizeErr;
    if (maskSize.width <= 0 || maskSize.height <= 0 || maskSize.width * maskSize.height > 65536)
        return ippStsMaskSizeErr;
    // Four is accepted for four-byte pixels, although the AC4 form sums only three channels and so
    // uses less than it is given.
    if (channels != 1 && channels != 3 && channels != 4)
        return ippStsBadArgErr;
    // A width of 100, a mask 5 wide and 3 channels give 104 * 3 * 8 + 64 = 2560 bytes.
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
