/*
 * Classes a parsed frame as key or delta, stopping at the first tile its bitmap leaves out.
 */
#include "Platform/MxPeg/MxPEGFrame.h"

namespace mx
{
bool SmUndecodedMxPEGFrame::IsKeyFrame() const
{
    if (!hasBitmap)
        return true;
    for (uint32_t y = 0; y < bitmapRows; ++y)
        for (uint32_t x = 0; x < bitmapColumns; ++x)
            if (!HasTile(x, y))
                return false;
    return true;
}
} // namespace mx
