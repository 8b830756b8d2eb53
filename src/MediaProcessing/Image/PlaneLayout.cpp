/*
 * Maps a colour format and picture size to the shape of each plane, from a fixed table.
 */
#include "MediaProcessing/Image/PlaneLayout.h"

namespace NmMediaProcessing
{
SmPlaneLayouts GetPlaneLayouts(color_format_t format, uint64_t width, uint64_t height)
{
    // Rounding up keeps a chroma sample for an odd last column or row: 7x3 in NV12 gets a 4x2
    // chroma plane, not 3x1.
    const uint64_t halfWidth = (width + 1) / 2;
    const uint64_t halfHeight = (height + 1) / 2;
    const SmPlaneLayout luma{width, height, 1, 1};
    switch (format)
    {
    case Gray: return {1, {luma}};
    case RGB24:
    case BGR24: return {1, {{width, height, 3, 3}}};
    case RGB32:
    case BGR32: return {1, {{width, height, 3, 4}}};
    case RGBA:
    case BGRA: return {1, {{width, height, 4, 4}}};
    case YCbCr420_Planar: return {3, {luma, {halfWidth, halfHeight, 1, 1}, {halfWidth, halfHeight, 1, 1}}};
    case YCbCr422_Planar: return {3, {luma, {halfWidth, height, 1, 1}, {halfWidth, height, 1, 1}}};
    case YCbCr444_Planar: return {3, {luma, luma, luma}};
    case NV12: return {2, {luma, {halfWidth, halfHeight, 2, 2}}};
    }
    // Reached by values outside the table; m_count stays 0.
    return {};
}
} // namespace NmMediaProcessing
