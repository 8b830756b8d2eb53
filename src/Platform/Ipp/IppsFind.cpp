#include "Platform/Ipp/IppsFind.h"

#include "Platform/Ipp/IppCpuFeatures.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace
{
// Patterns up to this length are found by the vectorised memchr on their first byte followed by
// a compare; the start-code searches look for 00 00, whose first byte is rare in coded video, and
// this is several times faster there than memmem's byte-wise loop for short needles. Longer
// patterns use memmem, which stays linear where the first byte is common.
constexpr int kShortPattern = 4;

const Ipp8u* FindShort(const Ipp8u* src, size_t len, const Ipp8u* find, size_t lenFind)
{
    const Ipp8u* const lastStart = src + (len - lenFind);
    const Ipp8u* at = src;
    while (at <= lastStart)
    {
        at = static_cast<const Ipp8u*>(std::memchr(at, find[0], static_cast<size_t>(lastStart - at) + 1));
        if (at == nullptr)
            return nullptr;
        if (std::memcmp(at + 1, find + 1, lenFind - 1) == 0)
            return at;
        ++at;
    }
    return nullptr;
}

#if defined(__x86_64__)
// Two-byte patterns, 32 starts a step: coded video holds many lone zero bytes, and memchr then
// stops at each of them to compare one byte more.
QM_AVX2 const Ipp8u* FindPairAvx2(const Ipp8u* src, size_t len, const Ipp8u* find)
{
    const __m256i first = _mm256_set1_epi8(static_cast<char>(find[0]));
    const __m256i second = _mm256_set1_epi8(static_cast<char>(find[1]));
    size_t at = 0;
    // The starts at..at+31 read up to byte at+32.
    for (; at + 33 <= len; at += 32)
    {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + at + 1));
        const auto starts = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, first), _mm256_cmpeq_epi8(next, second))));
        if (starts != 0)
            return src + at + __builtin_ctz(starts);
    }
    return len - at < 2 ? nullptr : FindShort(src + at, len - at, find, 2);
}
#endif

const Ipp8u* FindPattern(const Ipp8u* src, size_t len, const Ipp8u* find, size_t lenFind)
{
#if defined(__x86_64__)
    if (lenFind == 2 && NmPlatform::NmIppDetail::HasAvx2())
        return FindPairAvx2(src, len, find);
#endif
    if (lenFind <= kShortPattern)
        return FindShort(src, len, find, lenFind);
    return static_cast<const Ipp8u*>(memmem(src, len, find, lenFind));
}
} // namespace

IppStatus ippsFind_8u(const Ipp8u* src, int len, const Ipp8u* find, int lenFind, int* index)
{
    if (src == nullptr || find == nullptr || index == nullptr)
        return ippStsNullPtrErr;
    if (len < 0 || lenFind < 1)
        return ippStsSizeErr;
    if (lenFind > len)
    {
        *index = -1;
        return ippStsNoErr;
    }
    const size_t length = static_cast<size_t>(len);
    const size_t patternLength = static_cast<size_t>(lenFind);
    const Ipp8u* found = FindPattern(src, length, find, patternLength);
    *index = found == nullptr ? -1 : static_cast<int>(found - src);
    return ippStsNoErr;
}
