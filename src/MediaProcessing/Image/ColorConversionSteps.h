#pragma once

#include "MediaProcessing/Image/ImageMemoryAllocation.h"
#include "Platform/Ipp/IppTypes.h"

#include <cstdint>
#include <functional>

// How a conversion between packed RGB and planar YCbCr (or gray) runs its primitives: the main
// primitive on the largest region of even width and height, and the odd last row, column and
// corner pixel completed around it, so that pictures of every size convert whole. Shared by both
// directions of the colour-format conversion; primitives come from the conversion's tables.
namespace NmMediaProcessing::NmColorConversion
{
// Packed to planes: dst[0] luma (or gray), dst[1] Cb, dst[2] Cr.
using ToPlanar = IppStatus (*)(const Ipp8u* src, int srcStep, Ipp8u* const dst[3], const int dstStep[3], IppiSize size);
// Planes to packed.
using ToPacked = IppStatus (*)(const Ipp8u* const src[3], const int srcStep[3], Ipp8u* dst, int dstStep, IppiSize size);

// A primitive and whether it expects the other red/blue order than the packed picture has: then
// a packed source region is converted from a swapped copy, a packed destination region swapped
// after the primitive ran.
template <class Function> struct SmPrimitive
{
    Function function = nullptr;
    bool swap = false;
};

// main: even region; row: the odd last row (absent: main on a two-row work area); column: the
// odd last column, through a two-pixel-wide work area; pixel: the corner of odd width and height.
template <class Function> struct SmSteps
{
    SmPrimitive<Function> main;
    SmPrimitive<Function> row;
    SmPrimitive<Function> column;
    SmPrimitive<Function> pixel;
};

// Hands out scratch memory of at least the given size; valid until the next call.
using WorkBuffer = std::function<uint8_t*(uint64_t)>;

// `packed` (three- or four-byte pixels) into the planes of `planar`, whose format (Gray,
// YCbCr420_Planar or YCbCr422_Planar) and size are the picture's.
void ConvertToPlanar(const SmSteps<ToPlanar>& steps, const ImImageMemoryAllocation::CmPlane& packed,
                     ImImageMemoryAllocation& planar, const WorkBuffer& work);
void ConvertToPacked(const SmSteps<ToPacked>& steps, const ImImageMemoryAllocation& planar,
                     const ImImageMemoryAllocation::CmWriteablePlane& packed, const WorkBuffer& work);

// One primitive over the whole picture (the 4:4:4 forms, whose planes share one step).
void ConvertWholeToPlanar(const SmPrimitive<ToPlanar>& primitive, const ImImageMemoryAllocation::CmPlane& packed,
                          ImImageMemoryAllocation& planar, const WorkBuffer& work);
void ConvertWholeToPacked(const SmPrimitive<ToPacked>& primitive, const ImImageMemoryAllocation& planar,
                          const ImImageMemoryAllocation::CmWriteablePlane& packed);
} // namespace NmMediaProcessing::NmColorConversion
