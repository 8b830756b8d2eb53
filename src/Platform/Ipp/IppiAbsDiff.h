#pragma once

#include "Platform/Ipp/IppTypes.h"

// The absolute difference of two one-channel regions: dst = |src1 - src2| pixel by pixel. The
// destination may be one of the sources (same pointer and step).

IppStatus ippiAbsDiff_8u_C1R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst, int dstStep,
                             IppiSize size);
