#pragma once

#include "Platform/Ipp/IppTypes.h"

#include <cstdint>
#include <cstring>

// Moving whole or partial pixels of N bytes; fixed-size memcpy compiles to plain loads and
// stores, so the loops over pixels stay vectorisable.
namespace NmPlatform::NmIppDetail
{
template <int Bytes> inline void CopyPixel(Ipp8u* dst, const Ipp8u* src)
{
    std::memcpy(dst, src, Bytes);
}

inline uint32_t LoadWord(const Ipp8u* p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

inline void StoreWord(Ipp8u* p, uint32_t word)
{
    std::memcpy(p, &word, sizeof(word));
}

template <int Bytes> inline void SwapPixels(Ipp8u* a, Ipp8u* b)
{
    Ipp8u t[Bytes];
    std::memcpy(t, a, Bytes);
    std::memcpy(a, b, Bytes);
    std::memcpy(b, t, Bytes);
}
} // namespace NmPlatform::NmIppDetail
