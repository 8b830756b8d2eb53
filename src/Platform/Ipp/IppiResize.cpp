/*
 * Scales 8-bit pixel regions by copying the nearest source pixel, and passes linear and Lanczos
 * requests on to FilteredResize once the common checks have passed. The three resize entry points
 * differ just in bytes per pixel and share the Resize template. It lets CheckResize trim the
 * source region, writes a table of source columns into the caller's buffer, then copies row by
 * row. Callers size that buffer beforehand with ippiResizeGetBufSize, using the same regions,
 * channel count and interpolation.
 */
#include "Platform/Ipp/IppiResize.h"

#include "Platform/Ipp/IppPixel.h"
#include "Platform/Ipp/IppResizeFilters.h"
#include "Platform/Ipp/IppRows.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace NmPlatform::NmIppDetail;

namespace
{
// The source index nearest to the centre of destination index `at`. When the factor is exactly
// the ratio of the region sizes (every caller's case) the index is computed in integers, so that
// ties between two source pixels are decided exactly.
int NearestIndex(int at, double factor, double shift, int srcLength, int dstLength, int first, int last)
{
    long long index;
    // The integer form is ceil((2 * at + 1) * srcLength / (2 * dstLength)) - 1; the ceiling less
    // one sends a tie to the lower pixel. For 4 pixels to 2, at = 0 gives (4 + 4 - 1) / 4 - 1 = 0,
    // since the centre falls on the edge between pixels 0 and 1.
    if (shift == 0.0 && factor == static_cast<double>(dstLength) / srcLength)
        index = ((2LL * at + 1) * srcLength + 2LL * dstLength - 1) / (2LL * dstLength) - 1;
    else
        index = static_cast<long long>(std::ceil((at + 0.5 - shift) / factor)) - 1;
    // The index counts from the image origin and the region merely bounds it; shifts and free
    // factors can put it outside.
    return static_cast<int>(std::clamp<long long>(index, first, last));
}

// Narrows srcRoi through the reference, so Resize must go on with the changed region. NearestIndex
// then compares the factors with the ratio of the trimmed sizes.
IppStatus CheckResize(const Ipp8u* src, IppiSize srcSize, IppiRect& srcRoi, const Ipp8u* dst, IppiRect dstRoi,
                      double xFactor, double yFactor, int interpolation, const Ipp8u* buffer)
{
    if (src == nullptr || dst == nullptr || buffer == nullptr)
        return ippStsNullPtrErr;
    if (CheckRegion(srcSize) != ippStsNoErr || dstRoi.width <= 0 || dstRoi.height <= 0)
        return ippStsSizeErr;
    // Only the part of the source region inside the source image is read.
    const int x0 = std::max(srcRoi.x, 0);
    const int y0 = std::max(srcRoi.y, 0);
    const int x1 = std::min(srcRoi.x + srcRoi.width, srcSize.width);
    const int y1 = std::min(srcRoi.y + srcRoi.height, srcSize.height);
    // A region at x = 30 of width 40 in an image 40 wide keeps 10 columns; one wholly outside
    // keeps none and is refused.
    if (x1 <= x0 || y1 <= y0)
        return ippStsSizeErr;
    srcRoi = IppiRect{x0, y0, x1 - x0, y1 - y0};
    // The negated comparison refuses NaN as well, for which a test for <= 0.0 would be false.
    if (!(xFactor > 0.0) || !(yFactor > 0.0))
        return ippStsResizeFactorErr;
    if (interpolation != IPPI_INTER_NN && !IsFilteredInterpolation(interpolation))
        return ippStsInterpolationErr;
    return ippStsNoErr;
}

template <int Bytes>
IppStatus Resize(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst, int dstStep,
                 IppiRect dstRoi, double xFactor, double yFactor, double xShift, double yShift, int interpolation,
                 Ipp8u* buffer)
{
    if (const IppStatus status =
            CheckResize(src, srcSize, srcRoi, dst, dstRoi, xFactor, yFactor, interpolation, buffer);
        status != ippStsNoErr)
        return status;
    // FilteredResize receives the region already trimmed, and the buffer as the caller gave it,
    // not yet aligned.
    if (interpolation != IPPI_INTER_NN)
        return FilteredResize(Bytes, src, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift,
                              interpolation, buffer);
    // The table starts at the first int-aligned byte; ippiResizeGetBufSize leaves room for that.
    const auto misalignment = reinterpret_cast<uintptr_t>(buffer) % alignof(int);
    // With 4-byte ints, a buffer one byte past a boundary has its table start 3 bytes further on.
    int* columns = reinterpret_cast<int*>(buffer + (misalignment == 0 ? 0 : alignof(int) - misalignment));
    // The entries are byte offsets from the start of a source row, the same for all rows, so they
    // are computed once.
    for (int x = 0; x < dstRoi.width; ++x)
        columns[x] = NearestIndex(dstRoi.x + x, xFactor, xShift, srcRoi.width, dstRoi.width, srcRoi.x,
                                  srcRoi.x + srcRoi.width - 1) *
                     Bytes;
    for (int y = 0; y < dstRoi.height; ++y)
    {
        const int from = NearestIndex(dstRoi.y + y, yFactor, yShift, srcRoi.height, dstRoi.height, srcRoi.y,
                                      srcRoi.y + srcRoi.height - 1);
        const Ipp8u* s = Row(src, srcStep, from);
        Ipp8u* d = Row(dst, dstStep, dstRoi.y + y) + dstRoi.x * Bytes;
        for (int x = 0; x < dstRoi.width; ++x)
            CopyPixel<Bytes>(d + x * Bytes, s + columns[x]);
    }
    return ippStsNoErr;
}
} // namespace

IppStatus ippiResizeGetBufSize(IppiRect srcRoi, IppiRect dstRoi, int nChannel, int interpolation, int* bufferSize)
{
    if (bufferSize == nullptr)
        return ippStsNullPtrErr;
    if (srcRoi.width <= 0 || srcRoi.height <= 0 || dstRoi.width <= 0 || dstRoi.height <= 0)
        return ippStsSizeErr;
    if (nChannel != 1 && nChannel != 3 && nChannel != 4)
        return ippStsBadArgErr;
    if (IsFilteredInterpolation(interpolation))
    {
        // A size of zero means that no usable size exists; it becomes an error and *bufferSize
        // stays unwritten.
        const size_t size = FilteredResizeBufferSize(srcRoi, dstRoi, nChannel, interpolation);
        if (size == 0)
            return ippStsSizeErr;
        *bufferSize = static_cast<int>(size);
        return ippStsNoErr;
    }
    if (interpolation != IPPI_INTER_NN)
        return ippStsInterpolationErr;
    // The column table, plus room for the 64-byte alignment of a buffer carved out of a larger one.
    *bufferSize = static_cast<int>(sizeof(int)) * dstRoi.width + 64;
    return ippStsNoErr;
}

IppStatus ippiResizeSqrPixel_8u_C1R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst,
                                    int dstStep, IppiRect dstRoi, double xFactor, double yFactor, double xShift,
                                    double yShift, int interpolation, Ipp8u* buffer)
{
    return Resize<1>(src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift,
                     interpolation, buffer);
}

IppStatus ippiResizeSqrPixel_8u_C3R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst,
                                    int dstStep, IppiRect dstRoi, double xFactor, double yFactor, double xShift,
                                    double yShift, int interpolation, Ipp8u* buffer)
{
    return Resize<3>(src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift,
                     interpolation, buffer);
}

IppStatus ippiResizeSqrPixel_8u_C4R(const Ipp8u* src, IppiSize srcSize, int srcStep, IppiRect srcRoi, Ipp8u* dst,
                                    int dstStep, IppiRect dstRoi, double xFactor, double yFactor, double xShift,
                                    double yShift, int interpolation, Ipp8u* buffer)
{
    return Resize<4>(src, srcSize, srcStep, srcRoi, dst, dstStep, dstRoi, xFactor, yFactor, xShift, yShift,
                     interpolation, buffer);
}
