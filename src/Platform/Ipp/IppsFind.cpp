#include "Platform/Ipp/IppsFind.h"

#include <cstring>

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
    const Ipp8u* found = lenFind <= kShortPattern ? FindShort(src, length, find, patternLength)
                                                  : static_cast<const Ipp8u*>(memmem(src, length, find, patternLength));
    *index = found == nullptr ? -1 : static_cast<int>(found - src);
    return ippStsNoErr;
}
