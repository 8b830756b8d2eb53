// Regions as exact fractions: positions, the order of the sides and the pixel rectangle in every
// orientation.
#include "MediaProcessing/Utilities/MotionDetection/SimpleImageRegion.h"

#include "MediaProcessing/Utilities/MotionDetection/MotionImageTestSupport.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

using namespace NmMediaProcessing;
using NmMediaProcessing::NmMotionTest::IntegrityErrorOf;
using Position = CmSimpleImageRegion::CmPosition;
using Rectangle = CmSimpleImageRegion::SmPixelRectangle;

// Covers rounding down, up and at a half, the largest operands, and the limits of range and size
// with their error codes.
TEST(SimpleImageRegion, PositionsAreFractionsTakenToTheNearestPixel)
{
    EXPECT_EQ(33u, Position(1, 3).ToInteger(100));
    EXPECT_EQ(67u, Position(2, 3).ToInteger(100));
    // 2.5 goes up to 3.
    EXPECT_EQ(3u, Position(1, 2).ToInteger(5));
    // The largest allowed values together: the product and the rounding term must not overflow 64
    // bits.
    EXPECT_EQ(0xFFFFFFFFu, Position(0xFFFFFFFF, 0xFFFFFFFF).ToInteger(0xFFFFFFFF));
    EXPECT_EQ(2u, Position(1, 3).Complement().GetPosition());
    EXPECT_EQ(std::make_pair(3, std::string("Position cannot exceed range")), IntegrityErrorOf([] { Position(2, 1); }));
    // The two values just outside the allowed ranges. Position 0 exceeds neither, so only the
    // range test can fire.
    for (const uint64_t range : {uint64_t{0}, uint64_t{1} << 32})
        EXPECT_EQ(std::make_pair(2, std::string("Invalid range for position")),
                  IntegrityErrorOf([&] { Position(0, range); }));
    for (const uint64_t size : {uint64_t{0}, uint64_t{1} << 32})
        EXPECT_EQ(std::make_pair(2, std::string("Invalid range for conversion")),
                  IntegrityErrorOf([&] { Position(1, 2).ToInteger(size); }));
}

TEST(SimpleImageRegion, EachSideKeepsItsOrderWithTheOppositeOne)
{
    CmSimpleImageRegion region;
    EXPECT_DOUBLE_EQ(1.0, region.GetRelativeArea());
    // Equal sides are legal, which makes the region empty instead of an error.
    region.SetTop(Position(1, 1));
    EXPECT_DOUBLE_EQ(0.0, region.GetRelativeArea());
    EXPECT_EQ(std::make_pair(2, std::string("The bottom position must not be above the top position")),
              IntegrityErrorOf([&] { region.SetBottom(Position(0, 2)); }));
    // The refused call above must leave the bottom at 1/1.
    EXPECT_EQ(1u, region.GetBottom().GetPosition());
    CmSimpleImageRegion lower;
    lower.SetBottom(Position(1, 2));
    EXPECT_EQ(std::make_pair(2, std::string("The top position must not be below the bottom position")),
              IntegrityErrorOf([&] { lower.SetTop(Position(2, 3)); }));

    CmSimpleImageRegion other;
    // 0/4 equals the left side's 0/1 although the ranges differ. The right side then has to move
    // back before the left can go to 1/2.
    other.SetRight(Position(0, 4));
    other.SetRight(Position(1, 1));
    other.SetLeft(Position(1, 2));
    EXPECT_EQ(std::make_pair(2, std::string("The right position must not be to the left of the left position")),
              IntegrityErrorOf([&] { other.SetRight(Position(1, 4)); }));
    other.SetRight(Position(3, 4));
    // 4/5 against 3/4 compares 4 x 4 = 16 with 3 x 5 = 15, so the left side would pass the right.
    EXPECT_EQ(std::make_pair(2, std::string("The left position must not be to the right of the right position")),
              IntegrityErrorOf([&] { other.SetLeft(Position(4, 5)); }));
    // Fractions compare exactly: 1/3 against 333333/1000000.
    CmSimpleImageRegion exact;
    exact.SetBottom(Position(1, 3));
    // 333334 x 3 = 1000002 exceeds 1000000 and is refused, while 333333 x 3 = 999999 below is
    // accepted.
    EXPECT_EQ(2, IntegrityErrorOf([&] { exact.SetTop(Position(333334, 1000000)); }).first);
    exact.SetTop(Position(333333, 1000000));
    // The area is only about 3.3e-7, so the tolerance has to be far smaller to prove anything.
    EXPECT_NEAR(1.0 / 3 - 0.333333, exact.GetRelativeArea(), 1e-12);
}

// The upright region left 1/4 to 1/2, top 0 to 1/3 on a stored 40 x 30 picture (30 x 40 when
// turned), in each orientation: the stored pixels that show there.
TEST(SimpleImageRegion, PixelRectanglesFollowTheOrientation)
{
    // The top stays at its default 0. On an upright 40 x 30 view the region is columns 10 to 19
    // and rows 0 to 9.
    CmSimpleImageRegion region;
    region.SetLeft(Position(1, 4));
    region.SetRight(Position(1, 2));
    region.SetBottom(Position(1, 3));
    const struct
    {
        uint32_t quarterTurns;
        bool flipped, mirrored;
        // In the order left, right, top, bottom, with right and bottom exclusive.
        Rectangle expected;
    } cases[] = {
        {0, false, false, {10, 20, 0, 10}},
        {0, true, false, {10, 20, 20, 30}},
        {0, false, true, {20, 30, 0, 10}},
        {2, false, false, {20, 30, 20, 30}},
        // Turned as ffmpeg's transpose=1 turns: the upright top is the stored right.
        {1, false, false, {20, 30, 10, 20}},
        {1, true, false, {0, 10, 10, 20}},
        {1, false, true, {20, 30, 20, 30}},
        {3, false, false, {0, 10, 20, 30}},
    };
    for (const auto& c : cases)
    {
        // An odd number of turns exchanges width and height, so the stored size is exchanged too
        // and the upright view stays 40 x 30 in every case.
        const bool turned = c.quarterTurns % 2 == 1;
        CmImage image = NmMotionTest::MakeImage(turned ? 30 : 40, turned ? 40 : 30, Gray, BT601);
        // Set without normalizing, so the cases with 2 and 3 turns also test that step. Three
        // turns equal one turn plus flip and mirror: {20, 30, 10, 20} becomes {0, 10, 20, 30}.
        image.GetAttributes().m_orientation = {c.quarterTurns, c.flipped, c.mirrored};
        EXPECT_EQ(c.expected, region.GetPixelRectangle(image)) << c.quarterTurns << c.flipped << c.mirrored;
    }
}
