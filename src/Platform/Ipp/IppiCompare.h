#pragma once

#include "Platform/Ipp/IppTypes.h"

// Comparison of every pixel with a constant colour: the one-byte destination pixel is 255 where
// every compared channel satisfies `pixel op value`, else 0. AC4 compares the first three bytes
// of four-byte pixels. An operation outside IppCmpOp gives ippStsBadArgErr.

IppStatus ippiCompareC_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u value, Ipp8u* dst, int dstStep, IppiSize size,
                              IppCmpOp op);
IppStatus ippiCompareC_8u_C3R(const Ipp8u* src, int srcStep, const Ipp8u value[3], Ipp8u* dst, int dstStep,
                              IppiSize size, IppCmpOp op);
IppStatus ippiCompareC_8u_AC4R(const Ipp8u* src, int srcStep, const Ipp8u value[3], Ipp8u* dst, int dstStep,
                               IppiSize size, IppCmpOp op);
IppStatus ippiCompareC_8u_C4R(const Ipp8u* src, int srcStep, const Ipp8u value[4], Ipp8u* dst, int dstStep,
                              IppiSize size, IppCmpOp op);

// Colour keying: dst = src1, except where a src1 pixel equals the key in all its channels,
// where dst takes the src2 pixel. dst may be src2 (same pointer and step).
IppStatus ippiCompColorKey_8u_C1R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst,
                                  int dstStep, IppiSize size, Ipp8u colorKey);
IppStatus ippiCompColorKey_8u_C3R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst,
                                  int dstStep, IppiSize size, const Ipp8u colorKey[3]);
IppStatus ippiCompColorKey_8u_C4R(const Ipp8u* src1, int src1Step, const Ipp8u* src2, int src2Step, Ipp8u* dst,
                                  int dstStep, IppiSize size, const Ipp8u colorKey[4]);
