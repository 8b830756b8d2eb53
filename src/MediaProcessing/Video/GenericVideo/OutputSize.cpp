/*
 * Works in three steps: derive a box from the settings, shrink the picture into it if it does not
 * fit, then round the sides up to even. A box with a zero side sets no bound.
 */
#include "MediaProcessing/Video/GenericVideo/OutputSize.h"

namespace NmMediaProcessing
{
namespace
{
// Odd values gain one; the surfaces of 4:2:0 pictures need even sides.
uint32_t Even(uint64_t value)
{
    return static_cast<uint32_t>(value + (value & 1));
}
} // namespace

SmOutputSize ComputeOutputSize(const SmVideoDecoderSettings& settings, uint32_t width, uint32_t height)
{
    SmOutputSize size;
    if (settings.HasUnboundedSize())
    {
        const uint32_t divisor = settings.ScaleDivisor();
        if (divisor != 1)
        {
            size.m_boxWidth = width / divisor;
            size.m_boxHeight = height / divisor;
        }
    }
    else
    {
        // With even box sides the final rounding cannot leave the box: an odd height below 480 is
        // at most 479 and becomes 480.
        size.m_boxWidth = Even(static_cast<uint32_t>(settings.m_maxWidth));
        size.m_boxHeight = Even(static_cast<uint32_t>(settings.m_maxHeight));
    }

    uint64_t outWidth = width;
    uint64_t outHeight = height;
    const bool fits = size.m_boxWidth >= width && size.m_boxHeight >= height;
    if (size.m_boxWidth != 0 && size.m_boxHeight != 0 && !fits)
    {
        // Zero sides are handled apart because the ratios below would divide by zero.
        if (height == 0)
        {
            outWidth = size.m_boxWidth;
            outHeight = 0;
        }
        else if (width == 0)
        {
            outWidth = 0;
            outHeight = size.m_boxHeight;
        }
        else
        {
            const double ratio = static_cast<double>(width) / static_cast<double>(height);
            const double boxRatio = static_cast<double>(size.m_boxWidth) / static_cast<double>(size.m_boxHeight);
            // The box is wider in shape, so its height limits: 1080x1920 in 640x480 gives 480 *
            // 0.5625 = 270 wide.
            if (boxRatio > ratio)
            {
                outWidth = static_cast<uint64_t>(size.m_boxHeight * ratio + 0.5);
                outHeight = size.m_boxHeight;
            }
            else
            {
                outWidth = size.m_boxWidth;
                // 1920x1080 in 642x480 gives 361.125, rounded to 361 and made 362 below.
                outHeight = static_cast<uint64_t>(size.m_boxWidth / ratio + 0.5);
            }
        }
    }
    size.m_width = Even(outWidth);
    size.m_height = Even(outHeight);
    return size;
}
} // namespace NmMediaProcessing
