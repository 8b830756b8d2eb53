#pragma once

#include "Platform/Ipp/IppCpuFeatures.h"
#include "Platform/Ipp/IppTypes.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstdint>

// Lane helpers shared by the colour kernels; callers are QM_AVX2 functions.
namespace NmPlatform::NmIppDetail
{
// Two 16-bit values repeated over the register.
inline QM_AVX2 __m256i Pair(int32_t low, int32_t high)
{
    return _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(low) | static_cast<uint32_t>(high) << 16));
}

// (c - 128) x 256 for sixteen chroma samples, each lane of `order` picking its samples into the
// high bytes of its 16-bit lanes (-1 in the low bytes).
inline QM_AVX2 __m256i ScaledChroma(const Ipp8u* samples, __m256i order)
{
    const __m256i both = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)));
    return _mm256_xor_si256(_mm256_shuffle_epi8(both, order), _mm256_set1_epi16(static_cast<int16_t>(0x8000)));
}

// Four channels of 32 bytes as four-byte pixels c0 c1 c2 c3, without crossing lanes: register i
// holds the pixels of the channels' four bytes 4i to 4i+3 of each lane, low lane first.
inline QM_AVX2 void InterleaveFourInLanes(__m256i c0, __m256i c1, __m256i c2, __m256i c3, __m256i out[4])
{
    const __m256i lo01 = _mm256_unpacklo_epi8(c0, c1);
    const __m256i hi01 = _mm256_unpackhi_epi8(c0, c1);
    const __m256i lo23 = _mm256_unpacklo_epi8(c2, c3);
    const __m256i hi23 = _mm256_unpackhi_epi8(c2, c3);
    out[0] = _mm256_unpacklo_epi16(lo01, lo23);
    out[1] = _mm256_unpackhi_epi16(lo01, lo23);
    out[2] = _mm256_unpacklo_epi16(hi01, hi23);
    out[3] = _mm256_unpackhi_epi16(hi01, hi23);
}

// Four channels of 32 bytes as 32 four-byte pixels c0 c1 c2 c3 in order, in the four registers
// that store them one after another.
inline QM_AVX2 void InterleaveFour(__m256i c0, __m256i c1, __m256i c2, __m256i c3, __m256i out[4])
{
    __m256i q[4]; // pixels 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27, 12-15 | 28-31
    InterleaveFourInLanes(c0, c1, c2, c3, q);
    out[0] = _mm256_permute2x128_si256(q[0], q[1], 0x20);
    out[1] = _mm256_permute2x128_si256(q[2], q[3], 0x20);
    out[2] = _mm256_permute2x128_si256(q[0], q[1], 0x31);
    out[3] = _mm256_permute2x128_si256(q[2], q[3], 0x31);
}
} // namespace NmPlatform::NmIppDetail

#endif
