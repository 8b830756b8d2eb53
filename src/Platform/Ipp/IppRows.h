#pragma once

#include "Platform/Ipp/IppTypes.h"

#include <cstddef>

// Row addressing and argument checks shared by the image kernels. Steps may be negative (a
// picture read from its last row upward); only the pointers and the region size are checked.
namespace NmPlatform::NmIppDetail
{
template <class T> inline T* Row(T* base, int step, int y)
{
    return base + static_cast<std::ptrdiff_t>(step) * y;
}

inline IppStatus CheckRegion(IppiSize size)
{
    return size.width > 0 && size.height > 0 ? ippStsNoErr : ippStsSizeErr;
}

template <class... Pointers> inline IppStatus CheckArguments(IppiSize size, const Pointers*... pointers)
{
    if ((!pointers || ...))
        return ippStsNullPtrErr;
    return CheckRegion(size);
}

inline Ipp8u Saturate(int value)
{
    return static_cast<Ipp8u>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// x / 255 rounded half up, exact for 0 <= x <= 65025 (any product of two bytes).
inline unsigned DivideBy255(unsigned x)
{
    const unsigned t = x + 128;
    return (t + (t >> 8)) >> 8;
}
} // namespace NmPlatform::NmIppDetail
