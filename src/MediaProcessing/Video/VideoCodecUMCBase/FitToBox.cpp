/*
 * Scales a picture size to the box side that limits it, rounds the other side to the nearest
 * integer and makes both even.
 */
#include "MediaProcessing/Video/VideoCodecUMCBase/FitToBox.h"

#include <cmath>

namespace NmMediaProcessing
{
namespace
{
int64_t Even(int64_t value)
{
    return value + value % 2;
}
} // namespace

std::pair<int64_t, int64_t> FitToBox(int64_t width, int64_t height, int64_t boxWidth, int64_t boxHeight)
{
    if (boxWidth == 0 || boxHeight == 0)
        return {Even(width), Even(height)};
    if (width == 0)
        return {0, Even(boxHeight)};
    if (height == 0)
        return {Even(boxWidth), 0};
    const double ratio = static_cast<double>(width) / static_cast<double>(height);
    if (static_cast<double>(boxWidth) / static_cast<double>(boxHeight) > ratio)
        return {Even(static_cast<int64_t>(std::trunc(static_cast<double>(boxHeight) * ratio + 0.5))), Even(boxHeight)};
    // For 640 x 480 in 100 x 100 the width limits: 100 / 1.333 + 0.5 is 75.5, cut to 75 and made
    // even as 76.
    return {Even(boxWidth), Even(static_cast<int64_t>(std::trunc(static_cast<double>(boxWidth) / ratio + 0.5)))};
}
} // namespace NmMediaProcessing
