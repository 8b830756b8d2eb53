#pragma once

#include "Platform/Ipp/IppTypes.h"

// Neighbourhood filters. The region is that of the destination; the source pointer addresses
// the source pixel under destination pixel (0, 0), and the neighbours the mask needs around the
// region must exist in the source. Source and destination must not overlap. AC4 forms filter
// three bytes of four-byte pixels and leave the fourth byte of the destination as it is.

// Median of the pixel and its four direct neighbours, per channel (mask ippMskSize3x3 only).
IppStatus ippiFilterMedianCross_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                       IppiMaskSize mask);
IppStatus ippiFilterMedianCross_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                       IppiMaskSize mask);
IppStatus ippiFilterMedianCross_8u_AC4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                        IppiMaskSize mask);

// Adaptive (Wiener) smoothing: with mean m and variance v of the source under the mask (placed
// with `anchor` over the pixel) and the noise variance n, dst = m + max(v - n, 0) / max(v, n) *
// (src - m), rounded half up; m where both variances are 0. noise[c] is n / 255^2 for channel c,
// 0 to 1; 0 estimates n as the mean of v over the region.
IppStatus ippiFilterWienerGetBufferSize(IppiSize size, IppiSize maskSize, int channels, int* bufferSize);
IppStatus ippiFilterWiener_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                  IppiSize maskSize, IppiPoint anchor, Ipp32f noise[1], Ipp8u* buffer);
IppStatus ippiFilterWiener_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                  IppiSize maskSize, IppiPoint anchor, Ipp32f noise[3], Ipp8u* buffer);
IppStatus ippiFilterWiener_8u_AC4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                   IppiSize maskSize, IppiPoint anchor, Ipp32f noise[3], Ipp8u* buffer);

// Mean of the source under a maskSize mask placed with `anchor` over the pixel, rounded half up.
// Costs the same per pixel whatever the mask size: running column and row sums.
IppStatus ippiFilterBox_8u_C1R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiSize maskSize,
                               IppiPoint anchor);
IppStatus ippiFilterBox_8u_C3R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiSize maskSize,
                               IppiPoint anchor);
IppStatus ippiFilterBox_8u_AC4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size,
                                IppiSize maskSize, IppiPoint anchor);
IppStatus ippiFilterBox_8u_C4R(const Ipp8u* src, int srcStep, Ipp8u* dst, int dstStep, IppiSize size, IppiSize maskSize,
                               IppiPoint anchor);
