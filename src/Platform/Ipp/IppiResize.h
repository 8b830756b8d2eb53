#pragma once

#include "Platform/Ipp/IppTypes.h"

// Scaling of image regions. Destination pixel (x, y) of dstRoi (coordinates relative to dst)
// samples the source at ((x + 0.5 - xShift) / xFactor - 0.5, (y + 0.5 - yShift) / yFactor - 0.5),
// clamped to srcRoi. Interpolations implemented: IPPI_INTER_NN, which takes the pixel whose
// centre is nearest, the lower one on a tie; other codes give ippStsInterpolationErr. The work
// buffer holds the sampling tables and must have the size ippiResizeGetBufSize reports.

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
