#include "MediaProcessing/Utilities/MotionDetection/MotionSensitivityThreshold.h"

#include "MediaProcessing/Image/ImageTestSupport.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionImageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace
{
using namespace NmMediaProcessing;
using NmMotionTest::MakeImage;
using NmMotionTest::SetPixel;

// The sensitivity that leaves N + 2 levels of the range to noise.
double Expected(double noise, color_subformat_t subformat)
{
    const double range = subformat == BT601 ? 219.0 : 255.0;
    return std::max(0.6, (range - (noise + 2.0)) / range);
}

struct SmFormat
{
    color_format_t format;
    color_subformat_t subformat;
    uint64_t bytesPerPixel;
};
const SmFormat kFormats[] = {
    {Gray, BT601, 1},          {Gray, JFIF, 1},           {YCbCr420_Planar, FullRange, 1}, {YCbCr444_Planar, BT601, 1},
    {RGB24, NotApplicable, 3}, {BGR24, NotApplicable, 3}, {RGB32, NotApplicable, 4},       {BGRA, NotApplicable, 4},
};
} // namespace

// 4 x 4 pairs whose pixels differ by the given amounts (in every colour channel): N follows from
// how the differences spread. The two images of a pair have different row strides.
TEST(MotionSensitivityThreshold, FollowsTheNoiseBetweenTheImages)
{
    const struct
    {
        std::vector<int> differences; // per pixel; the rest differ by 0
        double noise;
    } cases[] = {
        {{}, 2.5},
        {std::vector<int>(8, 1), 5.0},
        {std::vector<int>(16, 5), 52.5},
        {std::vector<int>(16, 255), 255.0},
        // Plateaus of the counts are smoothed before the interpolation (3.75 without).
        {{2, 2, 2, 2, 6, 6, 6, 6}, 20.0 / 3},
    };
    for (const SmFormat& f : kFormats)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(::testing::Message()
                         << "format " << f.format << " sub-format " << f.subformat << " N " << c.noise);
            CmImage previous = MakeImage(4, 4, f.format, f.subformat, 0, 16);
            CmImage current = MakeImage(4, 4, f.format, f.subformat, 0, 64);
            for (size_t i = 0; i < c.differences.size(); ++i)
                SetPixel(current, i,
                         [&](uint8_t* p)
                         {
                             for (uint64_t b = 0; b < f.bytesPerPixel; ++b)
                                 p[b] = static_cast<uint8_t>(c.differences[i]);
                         });
            double threshold = -1;
            CmMotionSensitivityThreshold::GetMotionSensitivityThreshold(previous, current, threshold);
            EXPECT_NEAR(Expected(c.noise, f.subformat), threshold, 1e-12);
            // The differences are absolute: the pair the other way round reads the same.
            double reversed = -1;
            CmMotionSensitivityThreshold::GetMotionSensitivityThreshold(current, previous, reversed);
            EXPECT_EQ(threshold, reversed);
        }
}

// A change of 5 in one byte of every pixel: 5 levels of grey, 1.495 of luma in red (truncated to
// 1), 0.57 in blue (no change at all). Which byte is red depends on the format.
TEST(MotionSensitivityThreshold, WeighsColourChannelsByTheirShareOfLuma)
{
    const struct
    {
        color_format_t format;
        double noise;
    } cases[] = {{RGB24, 12.5}, {BGR24, 2.5}, {RGB32, 12.5}, {BGR32, 2.5}, {RGBA, 12.5}, {BGRA, 2.5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        const CmImage previous = MakeImage(4, 4, c.format, NotApplicable);
        CmImage current = MakeImage(4, 4, c.format, NotApplicable);
        for (uint64_t i = 0; i < 16; ++i)
            SetPixel(current, i, [](uint8_t* p) { p[0] = 5; });
        double threshold = -1;
        CmMotionSensitivityThreshold::GetMotionSensitivityThreshold(previous, current, threshold);
        EXPECT_NEAR(Expected(c.noise, NotApplicable), threshold, 1e-12);
    }
}

TEST(MotionSensitivityThreshold, WritesNothingForPairsThatCannotBeCompared)
{
    double threshold = 0.5;
    NmImageTest::ExpectIntegrityError(
        [&]
        {
            CmMotionSensitivityThreshold::GetMotionSensitivityThreshold(MakeImage(4, 4, Gray, BT601),
                                                                        MakeImage(4, 2, Gray, BT601), threshold);
        },
        "Image dimensions for motion detection must be identical", 3);
    NmImageTest::ExpectIntegrityError(
        [&]
        {
            CmMotionSensitivityThreshold::GetMotionSensitivityThreshold(MakeImage(4, 4, NV12, BT601),
                                                                        MakeImage(4, 4, NV12, BT601), threshold);
        },
        "Color sub-format 2 not supported for RGB motion detection", 1);
    EXPECT_EQ(0.5, threshold);
}
