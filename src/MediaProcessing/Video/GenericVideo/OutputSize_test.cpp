#include "MediaProcessing/Video/GenericVideo/OutputSize.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;

TEST(OutputSize, PicturesShrinkIntoTheBoxKeepingTheirShapeAndNeverGrow)
{
    const struct
    {
        int32_t maxWidth;
        int32_t maxHeight;
        uint32_t divisor;
        uint32_t width;
        uint32_t height;
        SmOutputSize expected;
    } cases[] = {
        // One side -1: no box, and divisor 1 makes the box 0 x 0.
        {641, -1, 1, 1920, 1080, {0, 0, 1920, 1080}},
        {640, 480, 1, 1920, 1080, {640, 480, 640, 360}},
        {1280, 1080, 1, 1920, 1080, {1280, 1080, 1280, 720}},
        {3840, 2160, 1, 1920, 1080, {3840, 2160, 1920, 1080}},
        // Odd box sides are made even, and so is the odd height that comes out.
        {641, 479, 1, 1920, 1080, {642, 480, 642, 362}},
        {-1, -1, 4, 1920, 1080, {480, 270, 480, 270}},
        {-1, -1, 3, 1920, 1080, {640, 360, 640, 360}},
        // A tall picture in a wide box is bounded by the box height.
        {640, 480, 1, 1080, 1920, {640, 480, 270, 480}},
        // A box with a zero side bounds nothing.
        {0, 480, 1, 1920, 1080, {0, 480, 1920, 1080}},
        // A coded side of 0 keeps the box's other side.
        {640, 480, 1, 1920, 0, {640, 480, 640, 0}},
        {640, 480, 1, 0, 1080, {640, 480, 0, 480}},
        // An odd coded size that fits comes out even.
        {-1, -1, 1, 1279, 719, {0, 0, 1280, 720}},
        // The divisor of 0, which no one means, reads as 1 instead of dividing by it.
        {-1, -1, 0, 1920, 1080, {0, 0, 1920, 1080}},
        // Any negative side means no box, not a huge unsigned one.
        {-2, 480, 2, 1920, 1080, {960, 540, 960, 540}},
        {640, -100, 1, 1920, 1080, {0, 0, 1920, 1080}},
    };
    for (const auto& c : cases)
    {
        SmVideoDecoderSettings settings;
        settings.m_maxWidth = c.maxWidth;
        settings.m_maxHeight = c.maxHeight;
        settings.m_scaleDivisor = c.divisor;
        const SmOutputSize size = ComputeOutputSize(settings, c.width, c.height);
        const std::string label = std::to_string(c.maxWidth) + "x" + std::to_string(c.maxHeight) + "/" +
                                  std::to_string(c.divisor) + " of " + std::to_string(c.width) + "x" +
                                  std::to_string(c.height);
        EXPECT_EQ(c.expected.m_boxWidth, size.m_boxWidth) << label;
        EXPECT_EQ(c.expected.m_boxHeight, size.m_boxHeight) << label;
        EXPECT_EQ(c.expected.m_width, size.m_width) << label;
        EXPECT_EQ(c.expected.m_height, size.m_height) << label;
    }
}
