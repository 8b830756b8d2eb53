#pragma once

#include "MediaProcessing/Image/ColorFormat.h"
#include "MediaProcessing/Image/ImageMemoryAllocation.h"

#include <cstdint>

namespace NmMediaProcessing
{
// Narrows the planes of an allocation to a region given in plane-0 pixels. Chroma planes of the
// subsampled formats get (x/2, y/2 or y, (w+1)/2, (h+1)/2 or h); their crop is tried on a copy
// first, so a region that does not fit fails before any plane changes. Plane derives from
// ImImageMemoryAllocation::CmPlane.
template <class Plane>
void CropPlanes(color_format_t format, Plane* planes, uint64_t count, uint64_t x, uint64_t y, uint64_t width,
                uint64_t height)
{
    if (count == 1 || format == YCbCr444_Planar)
    {
        // Plane crops check before they change anything; a 4:4:4 region fits all planes or none.
        for (uint64_t i = 0; i < count; ++i)
            planes[i].Crop(x, y, width, height);
        return;
    }
    const bool halfHeight = format == YCbCr420_Planar || format == NV12;
    const uint64_t cx = x / 2;
    const uint64_t cy = halfHeight ? y / 2 : y;
    const uint64_t cw = (width + 1) / 2;
    const uint64_t ch = halfHeight ? (height + 1) / 2 : height;
    // A plain view: the trial takes no buffer reference.
    ImImageMemoryAllocation::CmPlane trial = planes[count - 1];
    trial.Crop(cx, cy, cw, ch);
    planes[0].Crop(x, y, width, height);
    for (uint64_t i = 1; i < count; ++i)
        planes[i].Crop(cx, cy, cw, ch);
}
} // namespace NmMediaProcessing
