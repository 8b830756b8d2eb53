#pragma once

#include "Platform/Ipp/IppTypes.h"

// Scaling of image regions. Destination pixel (x, y) of dstRoi (coordinates relative to dst)
// samples the source at ((x + 0.5 - xShift) / xFactor - 0.5, (y + 0.5 - yShift) / yFactor - 0.5);
// source indices are clamped to srcRoi, so pixels beyond its edges repeat the edge pixels.
// Interpolations:
// - IPPI_INTER_NN takes the pixel whose centre is nearest, the lower one on a tie;
// - IPPI_INTER_LINEAR weighs the 2x2 pixels around the position by their distance along each
//   axis (weights 1 - f and f for a fraction f);
// - IPPI_INTER_LANCZOS weighs the 6x6 pixels around it (indices floor - 2 to floor + 3 of the
//   position) by L(t) = sinc(t) sinc(t / 3) of their distance t along each axis, the six weights
//   of an axis divided by their sum;
// the two filtered forms round half up and saturate (IppResizeFilters.h). Other codes give
// ippStsInterpolationErr. The work buffer holds the sampling tables and sums and must have the
// size ippiResizeGetBufSize reports.

IppStatus ippiResizeGetBufSize(IppiRect srcRoi, IppiRect dstRoi, int nChannel, int interpolation, int* bufferSize);

IppStatus ippiResizeSqrPixel_8u_C1R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst,
                                    int dstStep, IppiRect dstRoi, double xFactor, double yFactor, double xShift,
                                    double yShift, int interpolation, Ipp8u* buffer);
IppStatus ippiResizeSqrPixel_8u_C3R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst,
                                    int dstStep, IppiRect dstRoi, double xFactor, double yFactor, double xShift,
                                    double yShift, int interpolation, Ipp8u* buffer);
IppStatus ippiResizeSqrPixel_8u_C4R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst,
                                    int dstStep, IppiRect dstRoi, double xFactor, double yFactor, double xShift,
                                    double yShift, int interpolation, Ipp8u* buffer);

// Super-sampling: each destination pixel is the mean of the source area it covers, every source
// pixel weighted by the part of it inside that area, rounded half up. Only reduces: the
// destination may not be larger than the source in either direction (ippStsSizeErr). The work
// buffer must have the size ippiSuperSamplingGetBufSize reports.
IppStatus ippiSuperSamplingGetBufSize(IppiSize srcSize, IppiSize dstSize, int nChannel, int* bufferSize);
IppStatus ippiSuperSampling_8u_C1R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                   IppiSize dstSize, Ipp8u* buffer);
IppStatus ippiSuperSampling_8u_C3R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                   IppiSize dstSize, Ipp8u* buffer);
IppStatus ippiSuperSampling_8u_C4R(const Ipp8u* src, int srcStep, IppiSize srcSize, Ipp8u* dst, int dstStep,
                                   IppiSize dstSize, Ipp8u* buffer);
