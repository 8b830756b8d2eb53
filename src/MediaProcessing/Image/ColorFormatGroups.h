#pragma once

#include "MediaProcessing/Image/ColorFormat.h"

#include <cstdint>

// The families of colour formats that conversions dispatch on. Values outside the enumeration
// belong to no family.
namespace NmMediaProcessing::NmColorFormatGroups
{
// Gray and the planar YCbCr formats: samples that need a sub-colour format.
constexpr bool IsYCbCrGroup(uint32_t format)
{
    return format == Gray || format == YCbCr420_Planar || format == YCbCr422_Planar || format == YCbCr444_Planar;
}

constexpr bool IsPlanarYCbCr(uint32_t format)
{
    return format == YCbCr420_Planar || format == YCbCr422_Planar || format == YCbCr444_Planar;
}

// Packed RGB of three or four bytes a pixel.
constexpr bool IsRgbGroup(uint32_t format)
{
    return format == RGB24 || format == BGR24 || format == RGB32 || format == BGR32 || format == RGBA || format == BGRA;
}

constexpr bool IsFourByte(uint32_t format)
{
    return format == RGB32 || format == BGR32 || format == RGBA || format == BGRA;
}

constexpr bool IsBlueFirst(uint32_t format)
{
    return format == BGR24 || format == BGR32 || format == BGRA;
}

constexpr bool HasAlpha(uint32_t format)
{
    return format == RGBA || format == BGRA;
}

// RGB samples carry no sub-colour format, YCbCr and gray samples must.
constexpr bool IsConsistent(uint32_t format, uint32_t subColorFormat)
{
    if (IsRgbGroup(format))
        return subColorFormat == NotApplicable;
    if (IsYCbCrGroup(format))
        return subColorFormat != NotApplicable;
    return true;
}

constexpr bool IsInterleaved(interlacing_t interlacing)
{
    return interlacing == TwoFieldsInterleavedTopFirst || interlacing == TwoFieldsInterleavedBottomFirst;
}
} // namespace NmMediaProcessing::NmColorFormatGroups
