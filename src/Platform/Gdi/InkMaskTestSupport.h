#pragma once

#include <algorithm>
#include <functional>

// Comparing painted text with another renderer's: both ink masks are moved to the top left of
// their ink boxes, and each ink pixel of either should have ink of the other within one pixel
// (a smoothed outline thresholded against one hinted to whole pixels).
namespace NmPlatform::NmGdiTest
{
using FnInk = std::function<bool(int x, int y)>;

struct SmInkBox
{
    int left;
    int top;
};

inline SmInkBox InkBox(const FnInk& isInk, int width, int height)
{
    SmInkBox box{width, height};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (isInk(x, y))
            {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
            }
    return box;
}

struct SmInkComparison
{
    SmInkBox ours;
    SmInkBox theirs;
    int ink = 0; // our ink pixels
    int far = 0; // ink pixels of either without ink of the other within one pixel
};

inline SmInkComparison CompareInk(const FnInk& ours, const FnInk& theirs, int width, int height)
{
    SmInkComparison result{InkBox(ours, width, height), InkBox(theirs, width, height)};
    const auto near = [&](const FnInk& isInk, const SmInkBox& box, int x, int y)
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
            {
                const int u = x + box.left + dx;
                const int v = y + box.top + dy;
                if (u >= 0 && v >= 0 && u < width && v < height && isInk(u, v))
                    return true;
            }
        return false;
    };
    const SmInkBox& a = result.ours;
    const SmInkBox& b = result.theirs;
    for (int y = 0; y + std::max(a.top, b.top) < height; ++y)
        for (int x = 0; x + std::max(a.left, b.left) < width; ++x)
        {
            if (ours(x + a.left, y + a.top))
            {
                ++result.ink;
                result.far += near(theirs, b, x, y) ? 0 : 1;
            }
            if (theirs(x + b.left, y + b.top))
                result.far += near(ours, a, x, y) ? 0 : 1;
        }
    return result;
}
} // namespace NmPlatform::NmGdiTest
