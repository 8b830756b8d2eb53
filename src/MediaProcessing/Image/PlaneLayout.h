#pragma once

#include "MediaProcessing/Image/ColorFormat.h"

#include <cstdint>

namespace NmMediaProcessing
{
struct SmPlaneLayout
{
    uint64_t m_width = 0;
    uint64_t m_height = 0;
    uint64_t m_bytesPerPixel = 0;
    uint64_t m_pixelStride = 0;
};

// The planes of a width x height image in a colour format, the layout all image code relies
// on: chroma planes of the subsampled formats are (w+1)/2 wide, and (h+1)/2 high for 4:2:0.
struct SmPlaneLayouts
{
    uint32_t m_count = 0; // 0 for a value that is no colour format
    SmPlaneLayout m_planes[3];
};

SmPlaneLayouts GetPlaneLayouts(color_format_t format, uint64_t width, uint64_t height);
} // namespace NmMediaProcessing
