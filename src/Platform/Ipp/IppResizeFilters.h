#pragma once

#include "Platform/Ipp/IppTypes.h"

#include <cstddef>

// The interpolating forms of the resize primitive (IppiResize.h): IPPI_INTER_LINEAR and
// IPPI_INTER_LANCZOS. Both are separable: a destination pixel is the sum over a square of source
// pixels around its sampling position of the source pixel times a row weight times a column
// weight, rounded half up and saturated. Weights are kept in fixed point (1/256 for the linear
// kernel, 1/16384 for Lanczos) with each axis's weights summing to exactly one.
namespace NmPlatform::NmIppDetail
{
bool IsFilteredInterpolation(int interpolation);

// Work-buffer bytes for these regions; 0 when they would not fit a 32-bit size.
size_t FilteredResizeBufferSize(IppiRect srcRoi, IppiRect dstRoi, int channels, int interpolation);

// srcRoi is already the part of the region inside the source image; the arguments are checked.
IppStatus FilteredResize(int channels, const Ipp8u* src, int srcStep, IppiRect srcRoi, Ipp8u* dst, int dstStep,
                         IppiRect dstRoi, double xFactor, double yFactor, double xShift, double yShift,
                         int interpolation, Ipp8u* buffer);
} // namespace NmPlatform::NmIppDetail
