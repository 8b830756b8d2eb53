#pragma once

#include "MediaProcessing/Image/ColorFormat.h"
#include "MediaProcessing/Image/ImageMemoryAllocation.h"
#include "MediaProcessing/Image/ImageOrientation.h"
#include "Platform/Ipp/IppTypes.h"

#include <cstdint>

namespace NmMediaProcessing
{
// The plane-level operations on which all pixel work rests. Each helper checks the planes it is
// given, in the order its comment names, before it writes, then runs one primitive chosen by the
// pixel stride (1, 3 or 4; with stride 4, 4 bytes per pixel selects the four-channel primitive
// and 3 the one that leaves the fourth byte alone). Helpers never allocate image memory: they
// write into planes supplied by the caller, and the view helpers return views of the caller's
// memory. "Byte-row" helpers treat a plane as rows of width x pixel stride bytes, unused bytes
// within pixels included and row padding excluded. Failures throw the integrity error with the
// helper as location (codes 0 to 3); negative primitive statuses go through ThrowIPPStatus.
// The allocation-level helpers work plane by plane, so planes before a failing one are written.
// No state: concurrent calls are safe as long as no two write the same memory.
class CmImageBufferHelpers
{
public:
    using CmPlane = ImImageMemoryAllocation::CmPlane;
    using CmWriteablePlane = ImImageMemoryAllocation::CmWriteablePlane;

    CmImageBufferHelpers() = delete;

    // --- copies and fills ---
    // Byte-row copy; bytes per pixel, pixel stride, width and height must match.
    static void CopyPlaneContents(const CmPlane& src, const CmWriteablePlane& dst);
    // Every plane; the colour formats must match.
    static void CopyAllocatorContents(const ImImageMemoryAllocation& src, ImImageMemoryAllocation& dst);
    // Copies the src pixels whose mask byte is not 0; the mask has one byte per pixel.
    static void CopyPlaneMasked(const CmPlane& src, const CmPlane& mask, const CmWriteablePlane& dst);
    // Plane i of a mask of the same format serves plane i; a one-plane mask serves every plane of
    // a format without subsampled chroma.
    static void CopyAllocatorMasked(const ImImageMemoryAllocation& src, const ImImageMemoryAllocation& mask,
                                    ImImageMemoryAllocation& dst);
    // Copies src into dst with its top-left pixel at (x, y) and fills the rest of dst with
    // `fill`. Unchecked: the caller guarantees that src fits there.
    static void CopyPlaneWithBorder(const CmPlane& src, uint8_t fill, uint64_t x, uint64_t y,
                                    const CmWriteablePlane& dst);
    // A raw rectangle of widthInBytes x height between two buffers.
    static void CopyBufferRegion(const uint8_t* src, int srcStep, uint8_t* dst, int dstStep, uint64_t widthInBytes,
                                 uint64_t height);
    // Byte-row fill.
    static void SetPlaneContents(uint8_t value, const CmWriteablePlane& dst);
    // The fourth byte of every pixel of plane 0 (RGB32, BGR32, RGBA, BGRA only).
    static void SetAlphaChannel(ImImageMemoryAllocation& allocation, uint8_t value);
    // The unused byte after each pixel's data and the row padding of every plane.
    static void SetPaddingBytes(uint8_t value, ImImageMemoryAllocation& allocation);

    // --- logic ---
    // b = a AND b, b = a OR b, bytewise over the byte rows; strides, then sizes, must match.
    static void BitwiseAndPlaneContents(const CmPlane& a, const CmWriteablePlane& b);
    static void BitwiseOrPlaneContents(const CmPlane& a, const CmWriteablePlane& b);
    static void BitwiseNotPlaneContents(const CmWriteablePlane& plane);

    // --- compositing ---
    // Composes src1 over src2 into dst (four-byte pixels with alpha, equal sizes) with an
    // IppiAlphaType; overlays pass ippAlphaOverPremul.
    static void AlphaBlend(int alphaType, const CmPlane& src1, const CmPlane& src2, const CmWriteablePlane& dst);
    // dst = src1, except where a src1 pixel equals the key (k0 for stride 1, k0..k2 for 3,
    // k0..k3 for 4): there src2.
    static void ColorKeyOverlay(const CmPlane& src1, uint8_t k0, uint8_t k1, uint8_t k2, uint8_t k3,
                                const CmPlane& src2, const CmWriteablePlane& dst);
    // As above with the background as src2 and dst.
    static void ColorKeyOverlay(const CmPlane& src1, uint8_t k0, uint8_t k1, uint8_t k2, uint8_t k3,
                                const CmWriteablePlane& background);
    // dst byte = 255 where `pixel comparison colour` holds in every compared channel (IppCmpOp;
    // the unused byte of three-byte pixels is not compared), else 0. dst has pixel stride 1.
    static void Compare(const CmPlane& src, uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, int comparison,
                        const CmWriteablePlane& dst);
    // Reorders the first and third byte of every pixel in place (RGB24, BGR24, RGB32, BGR32,
    // RGBA, BGRA).
    static void SwapChannels(ImImageMemoryAllocation& allocation);
    // Converts plane 0 between the RGB-family formats of src and dst (sizes must match).
    static void SwapChannels(const ImImageMemoryAllocation& src, ImImageMemoryAllocation& dst);

    // --- geometry ---
    // Mirrors about an IppiAxis: 0 reverses the row order, 1 the pixels within rows, 2 both.
    static void FlipPlaneContents(ImImageMemoryAllocation& allocation, int axis);
    static void FlipPlaneContents(const ImImageMemoryAllocation& src, ImImageMemoryAllocation& dst, int axis);
    static void FlipPlaneContents(const CmPlane& src, const CmWriteablePlane& dst, int axis);
    // dst(x, y) = src(y, x); either picture may be read or written from its last row upward,
    // which makes a quarter turn of the transposition.
    static void Transpose(const CmPlane& src, const CmWriteablePlane& dst, bool readSourceUpsideDown,
                          bool writeDestinationUpsideDown);
    // Scales src into dst with an interpolation code (IPPI_INTER_...), or by super-sampling.
    static void Resize(const CmPlane& src, const CmWriteablePlane& dst, int interpolation, bool superSampling,
                       uint8_t* workBuffer);
    static void CalculateResizeBufferSize(const CmPlane& src, const CmPlane& dst, uint64_t channelFactor,
                                          int interpolation, bool superSampling, uint64_t& size);

    // --- filters; dst keeps src's outermost pixels ---
    static void MedianFilter(const CmPlane& src, const CmWriteablePlane& dst);
    static void WienerFilter(const CmPlane& src, const CmWriteablePlane& dst);

    // --- views and layout ---
    static bool IsRegionInsidePlane(const CmPlane& plane, const IppiRect& region);
    // A view of a region; throws "Cropping region (ROI) is empty or outside of plane area".
    static CmPlane GetCroppedPlane(const CmPlane& plane, const IppiRect& region);
    static CmWriteablePlane GetCroppedPlane(const CmWriteablePlane& plane, const IppiRect& region);
    // A view of one field (0 top, 1 bottom) of a plane with the given row layout and orientation.
    static CmPlane GetFieldPlane(const CmPlane& plane, interlacing_t interlacing, const SmImageOrientation& orientation,
                                 int field);
    static CmWriteablePlane GetFieldPlane(const CmWriteablePlane& plane, interlacing_t interlacing,
                                          const SmImageOrientation& orientation, int field);
    static IppiSize GetIppiSize(const CmPlane& plane);
    // True when every row stride is width x pixel stride rounded up to `alignment` (always for
    // alignment 0); false without planes.
    static bool HasMinimalRowStrides(const ImImageMemoryAllocation& allocation, uint64_t alignment);
    // The smallest multiple of step not below value.
    static uint64_t RoundUpToMultiple(uint64_t value, uint64_t step);
};
} // namespace NmMediaProcessing
