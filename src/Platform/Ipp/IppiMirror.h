#pragma once

#include "Platform/Ipp/IppTypes.h"

// Mirrors a region about an axis. The destination may be the source itself (same pointer and
// step), which mirrors in place; other overlaps are not allowed. The AC4 form moves three bytes
// of each four-byte pixel and leaves the fourth byte of the destination where it is. An axis
// outside IppiAxis gives ippStsMirrorFlipErr.

IppStatus ippiMirror_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis);
IppStatus ippiMirror_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis);
IppStatus ippiMirror_8u_C4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis);
IppStatus ippiMirror_8u_AC4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiAxis axis);
