#include "Platform/Ipp/IppsResamplePolyphase.h"

#include "Platform/Ipp/IppCpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The state is a header followed by the taps, one row of `len` 16-bit values per phase. The taps
// are fixed point with `shift` fraction bits, chosen so that the sum of a row's magnitudes stays
// below 2^16: a 32-bit sum of 16-bit samples times taps then cannot overflow.
struct IppsResamplingPolyphaseFixed_16s
{
    uint32_t magic;
    int inRate;
    int outRate;
    int len;
    int phases;
    int shift;
    int64_t up;   // the output rate divided by the greatest common divisor of the rates
    int64_t down; // the input rate divided by it
};

namespace
{
constexpr uint32_t kMagic = 0x52505331; // "RPS1"
constexpr int kMaxLength = 1024;
constexpr int kMaxPhases = 1024;
constexpr size_t kHeaderBytes = 64;
static_assert(sizeof(IppsResamplingPolyphaseFixed_16s) <= kHeaderBytes);

const Ipp16s* Taps(const IppsResamplingPolyphaseFixed_16s* state)
{
    return reinterpret_cast<const Ipp16s*>(reinterpret_cast<const Ipp8u*>(state) + kHeaderBytes);
}

Ipp16s* Taps(IppsResamplingPolyphaseFixed_16s* state)
{
    return reinterpret_cast<Ipp16s*>(reinterpret_cast<Ipp8u*>(state) + kHeaderBytes);
}

IppStatus CheckArguments(int inRate, int outRate, int len)
{
    if (inRate < 1 || outRate < 1 || len < 2 || len > kMaxLength || len % 2 != 0)
        return ippStsSizeErr;
    // The input may advance at most len / 2 samples for each output sample.
    if (static_cast<int64_t>(inRate) > static_cast<int64_t>(outRate) * (len / 2))
        return ippStsBadArgErr;
    return ippStsNoErr;
}

int PhaseCount(int inRate, int outRate)
{
    const int64_t up = outRate / std::gcd(inRate, outRate);
    return static_cast<int>(std::min<int64_t>(up, kMaxPhases));
}

// The modified Bessel function of the first kind, order 0, by its power series.
double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    const double quarterSquare = x * x / 4.0;
    for (int k = 1; k < 200 && term > sum * 1e-17; ++k)
    {
        term *= quarterSquare / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

int32_t DotGeneric(const Ipp16s* a, const Ipp16s* b, int n)
{
    int32_t sum = 0;
    for (int j = 0; j < n; ++j)
        sum += static_cast<int32_t>(a[j]) * b[j];
    return sum;
}

#if defined(__x86_64__)
// SSE2 belongs to every x86-64 processor.
int32_t DotSse2(const Ipp16s* a, const Ipp16s* b, int n)
{
    __m128i acc = _mm_setzero_si128();
    int j = 0;
    for (; j + 8 <= n; j += 8)
        acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j))));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0x4e));
    acc = _mm_add_epi32(acc, _mm_shuffle_epi32(acc, 0xb1));
    return _mm_cvtsi128_si32(acc) + DotGeneric(a + j, b + j, n - j);
}

QM_AVX2 int32_t DotAvx2(const Ipp16s* a, const Ipp16s* b, int n)
{
    __m256i acc = _mm256_setzero_si256();
    int j = 0;
    for (; j + 16 <= n; j += 16)
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + j)),
                                                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + j))));
    __m128i half = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0x4e));
    half = _mm_add_epi32(half, _mm_shuffle_epi32(half, 0xb1));
    return _mm_cvtsi128_si32(half) + DotGeneric(a + j, b + j, n - j);
}
#endif

using DotFunction = int32_t (*)(const Ipp16s*, const Ipp16s*, int);

DotFunction ChooseDot()
{
#if defined(__x86_64__)
    return NmPlatform::NmIppDetail::HasAvx2() ? DotAvx2 : DotSse2;
#else
    return DotGeneric;
#endif
}

// The taps of one phase at fraction `offset` (0 <= offset < 1) of an input sample, before fixed
// point: tap j weighs the sample j - len / 2 + 1 places from the position's integer part.
void DesignPhase(int len, double offset, double cutoff, double beta, double* taps)
{
    const double half = len / 2;
    const double windowScale = BesselI0(beta);
    double sum = 0.0;
    for (int j = 0; j < len; ++j)
    {
        const double distance = (j - (len / 2 - 1)) - offset;
        const double x = distance / half;
        const double window = std::abs(x) >= 1.0 ? 0.0 : BesselI0(beta * std::sqrt(1.0 - x * x)) / windowScale;
        const double argument = 2.0 * cutoff * distance;
        const double sinc = argument == 0.0 ? 1.0 : std::sin(M_PI * argument) / (M_PI * argument);
        taps[j] = 2.0 * cutoff * sinc * window;
        sum += taps[j];
    }
    for (int j = 0; j < len; ++j)
        taps[j] /= sum;
}
} // namespace

IppStatus ippsResamplePolyphaseFixedGetSize_16s(int inRate, int outRate, int len, int* size, IppHintAlgorithm /*hint*/)
{
    if (size == nullptr)
        return ippStsNullPtrErr;
    if (const IppStatus status = CheckArguments(inRate, outRate, len); status != ippStsNoErr)
        return status;
    *size = static_cast<int>(kHeaderBytes + static_cast<size_t>(PhaseCount(inRate, outRate)) * len * sizeof(Ipp16s));
    return ippStsNoErr;
}

IppStatus ippsResamplePolyphaseFixedInit_16s(int inRate, int outRate, int len, Ipp32f rollf, Ipp32f alpha,
                                             IppsResamplingPolyphaseFixed_16s* state, IppHintAlgorithm /*hint*/)
{
    if (state == nullptr)
        return ippStsNullPtrErr;
    if (const IppStatus status = CheckArguments(inRate, outRate, len); status != ippStsNoErr)
        return status;
    if (!(rollf > 0.0f && rollf <= 1.0f) || !(alpha >= 0.0f))
        return ippStsBadArgErr;

    const int divisor = std::gcd(inRate, outRate);
    const int phases = PhaseCount(inRate, outRate);
    // Cycles per input sample: the fraction of the lower rate's Nyquist frequency.
    const double cutoff = 0.5 * rollf * std::min(1.0, static_cast<double>(outRate) / inRate);
    std::vector<double> design(static_cast<size_t>(phases) * len);
    double largestSum = 0.0;
    double largestTap = 0.0;
    for (int p = 0; p < phases; ++p)
    {
        double* taps = design.data() + static_cast<size_t>(p) * len;
        DesignPhase(len, static_cast<double>(p) / phases, cutoff, alpha, taps);
        double magnitude = 0.0;
        for (int j = 0; j < len; ++j)
        {
            magnitude += std::abs(taps[j]);
            largestTap = std::max(largestTap, std::abs(taps[j]));
        }
        largestSum = std::max(largestSum, magnitude);
    }

    // The largest number of fraction bits whose rows stay below 2^16 in magnitude, and whose taps
    // fit 16 bits, after rounding (half a unit per tap at most, all of it on one tap at worst).
    int shift = 15;
    while (shift > 0 && (largestSum * std::ldexp(1.0, shift) + len / 2.0 >= 65535.0 ||
                         largestTap * std::ldexp(1.0, shift) + len / 2.0 >= 32767.0))
        --shift;

    Ipp16s* out = Taps(state);
    const double unit = std::ldexp(1.0, shift);
    for (int p = 0; p < phases; ++p)
    {
        const double* taps = design.data() + static_cast<size_t>(p) * len;
        Ipp16s* row = out + static_cast<size_t>(p) * len;
        int32_t sum = 0;
        for (int j = 0; j < len; ++j)
        {
            row[j] = static_cast<Ipp16s>(std::lround(taps[j] * unit));
            sum += row[j];
        }
        // Rounding may leave the row's sum a few units off 1.0; the taps that rounding moved
        // furthest take one unit each back, so a constant signal passes exactly while no tap
        // strays more than a unit from its design.
        for (int32_t missing = static_cast<int32_t>(unit) - sum; missing != 0;)
        {
            const int direction = missing > 0 ? 1 : -1;
            int chosen = -1;
            double chosenResidual = 0.0;
            for (int j = 0; j < len; ++j)
            {
                const double residual = (taps[j] * unit - row[j]) * direction;
                if (residual > -0.5 && (chosen < 0 || residual > chosenResidual))
                {
                    chosen = j;
                    chosenResidual = residual;
                }
            }
            row[chosen] = static_cast<Ipp16s>(row[chosen] + direction);
            missing -= direction;
        }
    }

    state->magic = kMagic;
    state->inRate = inRate;
    state->outRate = outRate;
    state->len = len;
    state->phases = phases;
    state->shift = shift;
    state->up = outRate / divisor;
    state->down = inRate / divisor;
    return ippStsNoErr;
}

IppStatus ippsResamplePolyphaseFixed_16s(const Ipp16s* src, int len, Ipp16s* dst, Ipp32f norm, Ipp64f* time,
                                         int* outLength, const IppsResamplingPolyphaseFixed_16s* state)
{
    if (src == nullptr || dst == nullptr || time == nullptr || outLength == nullptr || state == nullptr)
        return ippStsNullPtrErr;
    if (state->magic != kMagic)
        return ippStsBadArgErr;
    if (len < 0)
        return ippStsSizeErr;
    const double start = *time;
    if (!(start >= 0.0 && start < 2147483648.0))
        return ippStsBadArgErr;

    const int64_t up = state->up;
    const int64_t down = state->down;
    const int64_t phases = state->phases;
    const int taps = state->len;
    const Ipp16s* bank = Taps(state);
    // Positions in units of 1 / up input samples, so that steps add exactly.
    const double whole = std::floor(start);
    int64_t position = static_cast<int64_t>(whole) * up + std::llround((start - whole) * static_cast<double>(up));
    // Whole input samples bound the positions, not the time with its fraction: a stream then
    // yields the same positions however it is cut into calls.
    const int64_t end = (static_cast<int64_t>(whole) + len) * up;
    const int64_t factor = std::llround(static_cast<double>(norm) * 65536.0);
    const int totalShift = state->shift + 16;
    const int64_t rounding = int64_t{1} << (totalShift - 1);
    const DotFunction dot = ChooseDot();

    int produced = 0;
    for (; position < end; position += down)
    {
        int64_t index = position / up;
        int64_t phase = position % up;
        if (phases != up)
        {
            phase = (phase * phases + up / 2) / up;
            if (phase == phases)
            {
                ++index;
                phase = 0;
            }
        }
        const int32_t sum = dot(src + index - (taps / 2 - 1), bank + phase * taps, taps);
        const int64_t value = (static_cast<int64_t>(sum) * factor + rounding) >> totalShift;
        dst[produced++] = static_cast<Ipp16s>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
    }
    *time = static_cast<double>(position / up) + static_cast<double>(position % up) / static_cast<double>(up);
    *outLength = produced;
    return ippStsNoErr;
}
