// Region motion detection on scenes that ffmpeg draws at test time, whose changed pixels are
// known boxes; thresholds, regions and refusals on images made here; decisions of the motion
// checks over a blinking box.
#include "MediaProcessing/Utilities/MotionDetection/RegionMotionDetection.h"

#include "MediaProcessing/Utilities/MotionDetection/BaseMotionCheck.h"
#include "MediaProcessing/Utilities/MotionDetection/BasicMotionSourceInformation.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionSceneTestSupport.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmMediaProcessing::NmMotionTest;
using Position = CmSimpleImageRegion::CmPosition;

namespace
{
CmSimpleImageRegion Region(Position left, Position right, Position top, Position bottom)
{
    CmSimpleImageRegion region;
    region.SetLeft(left);
    region.SetRight(right);
    region.SetTop(top);
    region.SetBottom(bottom);
    return region;
}

} // namespace

// In every format the whole image holds the 216 changed pixels, the left half only the moved
// box's 96, also on a picture stored with a quarter turn; sensitivity 0 counts nothing.
TEST(RegionMotionDetection, ScenesGiveTheirBoxes)
{
    const CmSimpleImageRegion whole;
    const CmSimpleImageRegion left = Region(Position(0, 1), Position(1, 2), Position(0, 1), Position(1, 1));
    const uint64_t pixels = kSceneWidth * kSceneHeight;
    for (const SmPixelFormat& f : kFormats)
    {
        SCOPED_TRACE(f.name);
        const auto [previous, current] = BoxesPair(f);
        EXPECT_EQ((SmMotionPixelCount{kBoxesChangedPixels, pixels}),
                  CmSimpleRegionDetector(whole, 0.9).DetectExt(previous, current));
        EXPECT_EQ((SmMotionPixelCount{kMovedBoxChangedPixels, pixels / 2}),
                  CmSimpleRegionDetector(left, 0.9).DetectExt(previous, current));
        EXPECT_EQ((SmMotionPixelCount{0, pixels}), CmSimpleRegionDetector(whole, 0.0).DetectExt(previous, current));
        EXPECT_DOUBLE_EQ(double(kBoxesChangedPixels) / pixels,
                         CmSimpleRegionDetector(whole, 0.9).Detect(previous, current));
    }
    const auto [previous, current] = BoxesPair(kGray, true);
    EXPECT_EQ((SmMotionPixelCount{kMovedBoxChangedPixels, pixels / 2}),
              CmSimpleRegionDetector(left, 0.9).DetectExt(previous, current));
}

// Thresholds: at 0.9 a grey difference of 26 counts and 25 does not; 219 levels for video-range
// luma (sensitivity 0 still counts 220 and more there); the weighted colour kernels in the
// units of 255000000: blue alone changed by 255 (114000 x 255) counts from sensitivity 0.886 on.
TEST(RegionMotionDetection, ThresholdsOfTheSensitivity)
{
    const uint8_t differences[] = {0, 1, 21, 22, 25, 26, 219, 220, 255};
    const struct
    {
        color_subformat_t subformat;
        double sensitivity;
        uint64_t changed;
    } luma[] = {{FullRange, 0.9, 4}, {FullRange, 1.0, 8}, {FullRange, 0.0, 0},
                {BT601, 0.9, 6},     {BT601, 0.0, 2},     {JFIF, 0.9, 4}};
    for (const auto& c : luma)
    {
        CmImage previous = MakeImage(std::size(differences), 1, Gray, c.subformat, 0);
        CmImage current = MakeImage(std::size(differences), 1, Gray, c.subformat, 0);
        for (uint64_t i = 0; i < std::size(differences); ++i)
            SetPixel(current, i, [&](uint8_t* p) { *p = differences[i]; });
        EXPECT_EQ(c.changed,
                  CmSimpleRegionDetector(CmSimpleImageRegion(), c.sensitivity).DetectExt(previous, current).changed)
            << c.subformat << " " << c.sensitivity;
    }
    const struct
    {
        color_format_t format;
        uint64_t blue;
    } colours[] = {{RGB24, 2}, {BGR24, 0}, {RGB32, 2}, {RGBA, 2}, {BGR32, 0}, {BGRA, 0}};
    for (const auto& c : colours)
    {
        CmImage previous = MakeImage(2, 1, c.format, NotApplicable, 0);
        CmImage current = MakeImage(2, 1, c.format, NotApplicable, 0);
        SetPixel(current, 0, [&](uint8_t* p) { p[c.blue] = 255; });
        // The fourth byte carries no colour.
        SetPixel(current, 1, [&](uint8_t* p) { p[3] = 255; });
        const CmSimpleRegionDetector above(CmSimpleImageRegion(), 0.886);
        const CmSimpleRegionDetector below(CmSimpleImageRegion(), 0.885);
        EXPECT_EQ((SmMotionPixelCount{1, 2}), above.DetectExt(previous, current)) << c.format;
        EXPECT_EQ((SmMotionPixelCount{0, 2}), below.DetectExt(previous, current)) << c.format;
    }
}

// Levels over several regions add their pixels, each region its own; empty regions hold none.
TEST(RegionMotionDetection, RegionsAddTheirPixels)
{
    CmImage previous = MakeImage(20, 10, Gray, BT601, 0);
    CmImage current = MakeImage(20, 10, Gray, BT601, 0);
    // Ten changed pixels in row 4, columns 5 to 14.
    for (uint64_t x = 5; x < 15; ++x)
        SetPixel(current, 4 * 20 + x, [](uint8_t* p) { *p = 200; });
    CmRegionMotionDetection detection;
    EXPECT_EQ(0.0, detection.Detect(previous, current));
    // Columns 0 to 9 and 5 to 14 of rows 0 to 9: 100 pixels each, both holding the changes in
    // their overlap 5..9 and the second also in 10..14.
    detection.AddRegionDetector(
        CmSimpleRegionDetector(Region(Position(0, 2), Position(1, 2), Position(0, 1), Position(1, 1)), 0.9));
    detection.AddRegionDetector(
        CmSimpleRegionDetector(Region(Position(1, 4), Position(3, 4), Position(0, 1), Position(1, 1)), 0.9));
    EXPECT_DOUBLE_EQ(15.0 / 200, detection.Detect(previous, current));
    // Copies are deep and keep the regions.
    const std::unique_ptr<CmRegionMotionDetection> clone(detection.Clone());
    detection.SetNoiseSensitivity(0.0);
    EXPECT_DOUBLE_EQ(0.0, detection.Detect(previous, current));
    EXPECT_DOUBLE_EQ(15.0 / 200, clone->Detect(previous, current));

    const CmSimpleRegionDetector empty(Region(Position(1, 2), Position(1, 2), Position(0, 1), Position(1, 1)), 1.0);
    for (const SmPixelFormat& f : kFormats)
    {
        const CmImage image = MakeImage(20, 10, f.format, f.subformat);
        EXPECT_EQ(SmMotionPixelCount(), empty.DetectExt(image, image)) << f.name;
        EXPECT_EQ(0.0, empty.Detect(image, image)) << f.name;
    }
}

TEST(RegionMotionDetection, ImagesThatCannotBeComparedAreRefused)
{
    const CmSimpleRegionDetector detector(CmSimpleImageRegion(), 0.5);
    const struct
    {
        CmImage previous, current;
        std::pair<int32_t, std::string> error;
    } cases[] = {
        {MakeImage(4, 4, BGR24, NotApplicable),
         MakeImage(4, 4, BGR32, NotApplicable),
         {3, "Image color formats for motion detection must be identical"}},
        {MakeImage(4, 4, Gray, NotApplicable),
         MakeImage(4, 4, Gray, NotApplicable),
         {1, "Color sub-format not specified for greyscale motion detection"}},
        {MakeImage(4, 4, NV12, BT601),
         MakeImage(4, 4, NV12, BT601),
         {1, "Color sub-format 2 not supported for RGB motion detection"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error, IntegrityErrorOf([&] { detector.DetectExt(c.previous, c.current); }));
}

namespace
{
// Notes the frame number (40 ms apart) of every decision.
class CmFrameCheck final : public CmBaseMotionCheck
{
public:
    explicit CmFrameCheck(std::vector<std::string>& log)
        : m_log(&log)
    {
    }
    ImMotionCheck* Clone() const override { return new CmFrameCheck(*this); }

private:
    void OnMotionOn(double, const ImBasicMotionSourceInformation& i) override { Note("on", i); }
    void OnMotionOff(double, const ImBasicMotionSourceInformation& i) override { Note("off", i); }
    void Note(const char* what, const ImBasicMotionSourceInformation& information)
    {
        m_log->push_back(std::string(what) + "@" + std::to_string(information.GetTimeStamp().GetMilliseconds() / 40));
    }

    std::vector<std::string>* m_log;
};
} // namespace

// A box blinks on every other frame from frame 10 to 80, so each pair from frame 10 to 81
// changes. With a 2 s on delay motion begins 50 frames after frame 10; with a 1 s off delay it
// ends 25 frames after frame 82, the first still pair.
TEST(RegionMotionDetection, DecisionsOfABlinkingBoxFallAtTheirFrames)
{
    const std::vector<uint8_t> frames = SceneFrames(
        "[0]drawbox=x=40:y=6:w=12:h=10:color=white:t=fill:enable='between(n,10,80)*not(mod(n,2))'", 120, kGray.name);
    std::vector<std::string> log;
    CmFrameCheck check(log);
    check.SetOnAndOffLevel(0.01, 0.01);
    check.SetOnDelay(NmTimeStamp::CmTimeSpan(0, 0, 0, 2));
    check.SetOffDelay(NmTimeStamp::CmTimeSpan(0, 0, 0, 1));
    CmRegionMotionDetection detection;
    detection.AddRegionDetector(CmSimpleRegionDetector(CmSimpleImageRegion(), 0.9));
    detection.AddMotionCheck(check);
    size_t at = 0;
    CmImage previous = FromRaw(frames, at, kGray, kSceneWidth, kSceneHeight);
    for (int64_t n = 1; at < frames.size(); ++n)
    {
        CmImage current = FromRaw(frames, at, kGray, kSceneWidth, kSceneHeight);
        current.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(n * 40);
        detection.CheckMotion(previous, current);
        previous = current;
    }
    EXPECT_EQ((std::vector<std::string>{"on@60", "off@107"}), log);
    // A reset forgets the motion without a word, in the detection's own check.
    detection.Reset();
    EXPECT_EQ(2u, log.size());
}
