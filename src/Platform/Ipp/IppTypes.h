#pragma once

#include <cstdint>

// The signal and image primitives the media-processing code was written against, in the shape
// it calls them: C-style functions over pointers, signed 32-bit steps and sizes, results as a
// status where negative values are errors and positive ones are warnings. Every kernel is our
// own plain loop over rows; nothing here keeps state between calls except the start-up and the
// test seam (IppFaults.h).
//
// Rounding: where a primitive divides (scale factors, /255 in alpha composition) it rounds half
// up, that is floor(x + 1/2); results saturate to 0..255.

using Ipp8u = uint8_t;
using Ipp16u = uint16_t;
using Ipp16s = int16_t;
using Ipp32s = int32_t;
using Ipp64u = uint64_t;
using Ipp32f = float;
using Ipp64f = double;
using IppStatus = int;

// Statuses this layer returns.
enum : IppStatus
{
    ippStsNotSupportedModeErr = -9999,
    ippStsCpuNotSupportedErr = -9998,
    ippStsAlphaTypeErr = -63,
    ippStsChannelOrderErr = -60,
    ippStsAnchorErr = -34,
    ippStsMaskSizeErr = -33,
    ippStsHistoNofLevelsErr = -26,
    ippStsNoiseValErr = -25,
    ippStsResizeFactorErr = -23,
    ippStsInterpolationErr = -22,
    ippStsMirrorFlipErr = -21,
    ippStsStepErr = -14,
    ippStsMemAllocErr = -9,
    ippStsNullPtrErr = -8,
    ippStsRangeErr = -7,
    ippStsSizeErr = -6,
    ippStsBadArgErr = -5,
    ippStsNoMemErr = -4,
    ippStsErr = -2,
    ippStsNoErr = 0,
    ippStsNoOperation = 1,
    ippStsDoubleSize = 35, // a 4:2:x region of odd size: the even part was converted
    ippStsNonIntelCpu = 20,
};

struct IppiSize
{
    int width;
    int height;
};

struct IppiPoint
{
    int x;
    int y;
};

struct IppiRect
{
    int x;
    int y;
    int width;
    int height;
};

enum IppiAxis
{
    ippAxsHorizontal = 0, // about the horizontal axis: the row order is reversed
    ippAxsVertical = 1,   // about the vertical axis: the pixel order in each row is reversed
    ippAxsBoth = 2,
};

// Mask codes of the median filters: ippMskSize3x3 on a cross filter is the centre and its four
// neighbours.
enum IppiMaskSize
{
    ippMskSize3x3 = 33,
};

enum IppCmpOp
{
    ippCmpLess = 0,
    ippCmpLessEq = 1,
    ippCmpEq = 2,
    ippCmpGreaterEq = 3,
    ippCmpGreater = 4,
};

// Porter-Duff compositions of A (first source) with B (second source); the Premul forms take
// colour channels already multiplied by their alpha.
enum IppiAlphaType
{
    ippAlphaOver = 0,
    ippAlphaIn = 1,
    ippAlphaOut = 2,
    ippAlphaATop = 3,
    ippAlphaXor = 4,
    ippAlphaPlus = 5,
    ippAlphaOverPremul = 6,
    ippAlphaInPremul = 7,
    ippAlphaOutPremul = 8,
    ippAlphaATopPremul = 9,
    ippAlphaXorPremul = 10,
    ippAlphaPlusPremul = 11,
};

// Interpolation codes of the resize primitives.
enum : int
{
    IPPI_INTER_NN = 1,
    IPPI_INTER_LINEAR = 2,
    IPPI_INTER_CUBIC = 4,
    IPPI_INTER_SUPER = 8,
    IPPI_INTER_LANCZOS = 16,
};

// How a primitive may trade accuracy for speed; the audio kernels take it and compute the same
// either way.
enum IppHintAlgorithm
{
    ippAlgHintNone = 0,
    ippAlgHintFast = 1,
    ippAlgHintAccurate = 2,
};

enum IppCpuType
{
    ippCpuSSE42 = 0x26,
    ippCpuAVX = 0x46,
    ippCpuAVX2 = 0x4c,
};

struct IppLibraryVersion
{
    int major;
    int minor;
    int majorBuild;
    int build;
    char targetCpu[4];
    const char* Name;
    const char* Version;
    const char* BuildDate;
};
