#pragma once

#include "Platform/Ipp/IppTypes.h"

// Arithmetic with a constant on one-channel regions. The exact result r of the operation is
// scaled by 2^-scaleFactor (a negative factor multiplies), rounded half up and saturated to
// 0..255. The I forms work in place.

IppStatus ippiAddC_8u_C1RSfs(const Ipp8u* src, int srcStep, Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size,
                             int scaleFactor);
IppStatus ippiSubC_8u_C1RSfs(const Ipp8u* src, int srcStep, Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size,
                             int scaleFactor);
IppStatus ippiMulC_8u_C1RSfs(const Ipp8u* src, int srcStep, Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size,
                             int scaleFactor);
IppStatus ippiAddC_8u_C1IRSfs(Ipp8u value, Ipp8u* srcDst, int srcDstStep, IppiSize size, int scaleFactor);
IppStatus ippiSubC_8u_C1IRSfs(Ipp8u value, Ipp8u* srcDst, int srcDstStep, IppiSize size, int scaleFactor);
IppStatus ippiMulC_8u_C1IRSfs(Ipp8u value, Ipp8u* srcDst, int srcDstStep, IppiSize size, int scaleFactor);
