#pragma once

#include "Platform/Ipp/IppTypes.h"

// Bytewise logic over one-channel regions; the destination may be one of the sources.

IppStatus ippiAnd_8u_C1R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst, int dstStep,
                         IppiSize size);
IppStatus ippiOr_8u_C1R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst, int dstStep,
                        IppiSize size);
IppStatus ippiNot_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size);
