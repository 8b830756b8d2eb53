// Motion masks drawn by the region detectors: formats and values for each flag combination, the
// reuse of a fitting mask, the share of the image a region set reports, and a scene's boxes.
#include "MediaProcessing/Utilities/MotionDetection/RegionMotionDetection.h"

#include "MediaProcessing/Utilities/MotionDetection/MotionSceneTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmMotionTest;
using Position = CmSimpleImageRegion::CmPosition;

namespace
{
std::vector<uint8_t> PixelBytes(const CmImage& image, uint64_t x, uint64_t y)
{
    const auto& plane = image.Allocator().GetPlane(0);
    const uint8_t* at = plane.GetPixelAddress(x, y);
    return std::vector<uint8_t>(at, at + plane.GetPixelStride());
}

// 4 x 2 Gray pictures whose pixel (1, 0) changed by 100.
std::pair<CmImage, CmImage> Pair()
{
    CmImage previous = MakeImage(4, 2, Gray, BT601, 0);
    CmImage current = MakeImage(4, 2, Gray, BT601, 0);
    SetPixel(current, 1, [](uint8_t* p) { *p = 100; });
    return {previous, current};
}
} // namespace

// For each flag combination a fresh mask: its format, and the bytes of a changed and of an
// unchanged pixel.
TEST(MotionMask, EachFlagCombinationDrawsItsFormatAndValues)
{
    const struct
    {
        uint32_t flags;
        color_format_t format;
        std::vector<uint8_t> changed;
    } cases[] = {
        {0, Gray, {255}},
        {1, BGR32, {100, 255, 100, 0}},
        {2, BGRA, {191, 191, 191, 191}},
        {3, BGRA, {75, 191, 75, 191}},
    };
    const auto [previous, current] = Pair();
    const CmSimpleRegionDetector detector(CmSimpleImageRegion(), 0.9);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        CmImage mask;
        EXPECT_DOUBLE_EQ(1.0 / 8, detector.UpdateMotionMask(previous, current, mask, c.flags));
        EXPECT_EQ(c.format, mask.GetColorFormat());
        EXPECT_EQ(4u, mask.GetWidth());
        if (c.format == Gray)
        {
            EXPECT_EQ(FullRange, mask.GetAttributes().m_subColorFormat);
        }
        EXPECT_EQ(c.changed, PixelBytes(mask, 1, 0));
        EXPECT_EQ(std::vector<uint8_t>(c.changed.size(), 0), PixelBytes(mask, 0, 0));
    }
    // Identical pictures: a cleared mask and level 0.
    CmImage mask;
    EXPECT_EQ(0.0, detector.UpdateMotionMask(previous, previous, mask, 0));
    EXPECT_EQ(std::vector<uint8_t>{0}, PixelBytes(mask, 1, 0));
}

// A fitting mask is kept as it is: the region's pixels are written, the others keep their
// bytes, and a 3-byte colour leaves a fourth byte alone. A mask that does not fit, by format or
// by its scale factor, is made anew and cleared.
TEST(MotionMask, AFittingMaskIsKeptAndOthersAreMadeAnew)
{
    const auto [previous, current] = Pair();
    CmSimpleImageRegion left;
    left.SetRight(Position(1, 2));
    const CmSimpleRegionDetector detector(left, 0.9);

    for (const color_format_t format : {BGR24, BGR32})
    {
        CmImage mask = MakeImage(4, 2, format, NotApplicable, 7);
        EXPECT_EQ((SmMotionPixelCount{1, 4}), detector.UpdateMotionMaskExt(previous, current, mask, 1));
        EXPECT_EQ(format, mask.GetColorFormat());
        const std::vector<uint8_t> changed =
            format == BGR24 ? std::vector<uint8_t>{100, 255, 100} : std::vector<uint8_t>{100, 255, 100, 7};
        EXPECT_EQ(changed, PixelBytes(mask, 1, 0)) << format;
        const std::vector<uint8_t> unchanged =
            format == BGR24 ? std::vector<uint8_t>{0, 0, 0} : std::vector<uint8_t>{0, 0, 0, 7};
        EXPECT_EQ(unchanged, PixelBytes(mask, 0, 0)) << format;
        // Outside the region.
        EXPECT_EQ(7, PixelBytes(mask, 3, 1)[0]);
    }
    CmImage gray = MakeImage(4, 2, Gray, FullRange, 7);
    detector.UpdateMotionMaskExt(previous, current, gray, 2);
    EXPECT_EQ(BGRA, gray.GetColorFormat());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), PixelBytes(gray, 3, 1));

    CmImage scaled = MakeImage(4, 2, Gray, FullRange, 7);
    scaled.GetAttributes().m_pixelAspectFactor1 = 0.5;
    detector.UpdateMotionMaskExt(previous, current, scaled, 0);
    EXPECT_EQ(std::vector<uint8_t>{0}, PixelBytes(scaled, 3, 1));
    EXPECT_EQ(1.0, scaled.GetAttributes().m_pixelAspectFactor1);
    CmImage kept = MakeImage(4, 2, Gray, JFIF, 7);
    detector.UpdateMotionMaskExt(previous, current, kept, 0);
    EXPECT_EQ(std::vector<uint8_t>{7}, PixelBytes(kept, 3, 1));
}

// Two disjoint regions of a quarter of the picture each, half of whose pixels changed: the set
// reports a quarter of the image in the mask and half of its regions in Detect. Without regions
// the mask is a cleared one of the picture's size.
TEST(MotionMask, RegionSetsReportTheirShareOfTheImage)
{
    CmImage previous = MakeImage(8, 4, Gray, BT601, 0);
    CmImage current = MakeImage(8, 4, Gray, BT601, 0);
    // The left quarter columns 0..1 and the right ones 6..7, all rows: 8 pixels each; change 4.
    for (uint64_t y = 0; y < 4; ++y)
        for (const uint64_t x : {0, 7})
            SetPixel(current, y * 8 + x, [](uint8_t* p) { *p = 90; });
    CmRegionMotionDetection set;
    CmImage mask = MakeImage(8, 4, Gray, FullRange, 9);
    EXPECT_EQ(0.0, set.UpdateMotionMask(previous, current, mask, 3));
    EXPECT_EQ(BGRA, mask.GetColorFormat());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), PixelBytes(mask, 0, 0));

    CmSimpleImageRegion first;
    first.SetRight(Position(1, 4));
    CmSimpleImageRegion second;
    second.SetLeft(Position(3, 4));
    set.AddRegionDetector(CmSimpleRegionDetector(first, 0.9));
    set.AddRegionDetector(CmSimpleRegionDetector(second, 0.9));
    CmImage drawn = MakeImage(8, 4, Gray, FullRange, 9);
    EXPECT_DOUBLE_EQ(0.25, set.UpdateMotionMask(previous, current, drawn, 0));
    EXPECT_DOUBLE_EQ(0.5, set.Detect(previous, current));
    // Cleared first: a pixel of neither region is 0, not 9.
    EXPECT_EQ(std::vector<uint8_t>{0}, PixelBytes(drawn, 4, 2));
    EXPECT_EQ(std::vector<uint8_t>{255}, PixelBytes(drawn, 7, 3));
}

// The mask of a scene marks exactly its boxes' changed pixels, in every format.
TEST(MotionMask, ScenesMarkTheirBoxes)
{
    for (const SmPixelFormat& f : kFormats)
    {
        SCOPED_TRACE(f.name);
        const auto [previous, current] = BoxesPair(f);
        CmImage mask;
        CmSimpleRegionDetector(CmSimpleImageRegion(), 0.9).UpdateMotionMask(previous, current, mask, 0);
        uint64_t marked = 0;
        for (uint64_t y = 0; y < kSceneHeight; ++y)
            for (uint64_t x = 0; x < kSceneWidth; ++x)
            {
                const bool white = x >= 40 && x < 52 && y >= 6 && y < 16;
                const bool moved = y >= 30 && y < 38 && ((x >= 8 && x < 14) || (x >= 18 && x < 24));
                const bool isMarked = PixelBytes(mask, x, y)[0] == 255;
                marked += isMarked;
                EXPECT_EQ(white || moved, isMarked) << x << "," << y;
            }
        EXPECT_EQ(kBoxesChangedPixels, marked);
    }
}

// Several region sets: a pixel that either set marks is marked in the mask, which takes the
// current image's time.
TEST(MotionMask, TheMasksOfSeveralSetsAreOred)
{
    CmImage previous = MakeImage(8, 2, Gray, BT601, 0);
    CmImage current = MakeImage(8, 2, Gray, BT601, 0);
    current.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(1700000000000);
    for (const uint64_t x : {1, 6})
        SetPixel(current, x, [](uint8_t* p) { *p = 90; });
    CmSimpleImageRegion left;
    left.SetRight(Position(1, 2));
    CmSimpleImageRegion right;
    right.SetLeft(Position(1, 2));
    CmRegionMotionDetection leftSet;
    leftSet.AddRegionDetector(CmSimpleRegionDetector(left, 0.9));
    CmRegionMotionDetection rightSet;
    rightSet.AddRegionDetector(CmSimpleRegionDetector(right, 0.9));
    for (const uint32_t flags : {0u, 3u})
    {
        CmImage mask;
        CmRegionMotionDetection::UpdateMotionMaskOfSets({&leftSet, &rightSet}, previous, current, mask, flags);
        const std::vector<uint8_t> marked =
            flags == 0 ? std::vector<uint8_t>{255} : std::vector<uint8_t>{75, 191, 75, 191};
        for (uint64_t x = 0; x < 8; ++x)
            EXPECT_EQ(x == 1 || x == 6 ? marked : std::vector<uint8_t>(marked.size(), 0), PixelBytes(mask, x, 0))
                << flags << " " << x;
        EXPECT_EQ(current.GetAttributes().m_timeStamp, mask.GetAttributes().m_timeStamp);
    }
    CmImage none = MakeImage(8, 2, Gray, FullRange, 9);
    CmRegionMotionDetection::UpdateMotionMaskOfSets({}, previous, current, none, 1);
    EXPECT_EQ(BGR32, none.GetColorFormat());
    EXPECT_EQ(0, PixelBytes(none, 0, 0)[0]);
}
