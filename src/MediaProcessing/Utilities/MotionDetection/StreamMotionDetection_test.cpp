/*
 * Runs CmStreamMotionDetection on encoded scenes and checks what it reports and what it decodes.
 * The first two tests use real decoding: a recording check logs each switch of motion by frame
 * number, and the drained level grids show how many pairs were analysed. The third replaces the
 * decoder back ends with scripted ones, so that the chosen settings, the packets fed and the
 * restart of a lagging decoder can be observed. The last covers a packet that is not video.
 */
#include "MediaProcessing/Utilities/MotionDetection/StreamMotionDetection.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Utilities/MotionDetection/BaseMotionCheck.h"
#include "MediaProcessing/Utilities/MotionDetection/MotionLevelGrid.h"
#include "MediaProcessing/Utilities/MotionDetection/CodedSceneTestSupport.h"
#include "MediaProcessing/Utilities/MotionDetection/RegionMotionDetection.h"
#include "MediaProcessing/Utilities/MotionDetection/SimpleRegionDetector.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/DecoderFrontEnd/ScriptedBackEndTestSupport.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "MediaProcessing/Video/VideoLoadBalancer/StreamDecoderSeam.h"
#include "Primitives/Common/Error.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace NmMediaProcessing;
using NmStreamAnalyzerTest::kStart;
using NmTimeStamp::CmTimeSpan;
using namespace NmCodedSceneTest;

// Records the switches of motion, by the frame number of the judged image.
class CmRecordingCheck : public CmBaseMotionCheck
{
public:
    // The log is shared because the detection works on clones of this check, and their entries
    // must reach the vector the test holds.
    explicit CmRecordingCheck(std::shared_ptr<std::vector<std::pair<bool, int64_t>>> log)
        : m_log(std::move(log))
    {
        // The off level is half the on level, so a share between the two does not switch motion
        // back and forth.
        SetOnAndOffLevel(0.01, 0.005);
    }
    ImMotionCheck* Clone() const override { return new CmRecordingCheck(*this); }

protected:
    void OnMotionOn(double, const ImBasicMotionSourceInformation& information) override { Log(true, information); }
    void OnMotionOff(double, const ImBasicMotionSourceInformation& information) override { Log(false, information); }

private:
    void Log(bool on, const ImBasicMotionSourceInformation& information)
    {
        // Frames are 40 ms apart, so an image 3000 ms after kStart is logged as frame 75.
        m_log->emplace_back(on, (information.GetTimeStamp().GetMilliseconds() - kStart) / 40);
    }
    std::shared_ptr<std::vector<std::pair<bool, int64_t>>> m_log;
};

// The check and the detector are temporaries here; AddRegionMotionDetection later clones the whole
// detection, and each copy still writes to the same log.
CmRegionMotionDetection WholePicture(const std::shared_ptr<std::vector<std::pair<bool, int64_t>>>& log)
{
    CmRegionMotionDetection detection;
    detection.AddRegionDetector(CmSimpleRegionDetector(CmSimpleImageRegion(), 0.9));
    detection.AddMotionCheck(CmRecordingCheck(log));
    return detection;
}

// On the real road (libx264, the codec kit's decoder at reduced size, luma only), motion switches
// on and off at the analysed images the box predicts; each analysed pair queues one level grid.
// At 250 ms reference frames only are decoded: B pictures give no image, and the decoder that
// leaves them out does not fall behind.
TEST(StreamMotionDetection, MotionSwitchesWhereTheBoxMoves)
{
    const SmScene withoutB = Scene("320x240", 130, "-c:v libx264 -g 25 -bf 0");
    const SmScene withB = Scene("320x240", 130, "-c:v libx264 -g 25 -bf 2");
    // The flag bPictures tells Predicted whether B pictures yield images. It is false only for the
    // B stream at 250 ms, where the automatic scope picks reference frames; 100 ms decodes all
    // frames and 1000 ms key frames.
    const struct
    {
        const SmScene& scene;
        int64_t interval;
        bool bPictures;
    } cases[] = {{withoutB, 100, true}, {withoutB, 250, true}, {withoutB, 1000, true},
                 {withB, 100, true},    {withB, 250, false},   {withB, 1000, true}};
    for (const auto& [scene, interval, bPictures] : cases)
    {
        SCOPED_TRACE(std::to_string(interval) + (&scene == &withB ? " with B pictures" : ""));
        auto log = std::make_shared<std::vector<std::pair<bool, int64_t>>>();
        CmStreamMotionDetection detection;
        detection.AddRegionMotionDetection(WholePicture(log));
        SmStreamMotionDetectionParameters parameters;
        parameters.m_minimumInterval = CmTimeSpan::FromTicks(interval * CmTimeSpan::TicksPerMillisecond);
        // Non-zero columns and rows turn the level grids on. Each analysed pair queues one, so the
        // grids serve as a pair counter.
        parameters.m_levelGridColumns = 8;
        parameters.m_levelGridRows = 6;
        detection.SetParameters(parameters);

        CmImage mask;
        // The first packet goes through the mask call: a mask was asked for, but one picture makes
        // no pair, so it must come back empty.
        detection.CheckMotionLevelAndGetMask(mask, scene.packets.front(), 0);
        EXPECT_FALSE(mask.IsValid()) << "no pair yet";
        for (size_t i = 1; i < scene.packets.size(); ++i)
            detection.CheckMotionLevel(scene.packets[i]);
        size_t pairs = 0;
        // Predicted also fills in pairs, so it has to run before the grid counts are compared.
        EXPECT_EQ(Predicted(scene, interval, pairs, bPictures), *log);
        size_t grids = 0;
        // Must start as null, because each take deletes the grid it is handed. The loop thereby
        // frees every grid and ends with nothing to delete.
        CmMotionLevelGrid* grid = nullptr;
        for (detection.TakeMotionLevelGrid(grid); grid != nullptr; detection.TakeMotionLevelGrid(grid))
            ++grids;
        // The decoder's delay keeps the last pictures inside.
        EXPECT_LE(grids, pairs);
        // At most one pair may still be held back, as the test never flushes the decoder.
        EXPECT_GE(grids + 1, pairs);
        CmImage last;
        detection.GetLastImage(last);
        // The smaller side gives 240 / 50 = 4, hence divisor 4 and 320 / 4 = 80. Without the
        // colour option GetLastImage returns the reduced comparison image.
        EXPECT_EQ(80u, last.GetWidth()) << "320 x 240 decodes at a quarter";
    }
}

// Key frames one second apart fed in a chosen order: played backwards, each key frame a second
// before the last analysed one is compared with it, a later one is not decoded; played forwards, a
// jump back to an earlier key frame starts afresh from it.
TEST(StreamMotionDetection, KeyFramesComparedAlongThePlayingDirection)
{
    // With 25 frames to a group and 40 ms a frame, the key frames used here are the multiples of
    // 25, one second apart.
    const SmScene scene = Scene("320x240", 130, "-c:v libx264 -g 25 -bf 0");
    using switches_t = std::vector<std::pair<bool, int64_t>>;
    // Pairs are the comparisons expected. In the last case 50 and 100 make one, the jump to 25
    // makes none, and 50 and 75 make two more. The jump clears only the comparison image and not
    // the regions' motion state, so the motion switched on at 100 is still switched off at 50.
    const struct
    {
        int64_t interval;
        std::vector<int64_t> order; // frame numbers of key frames
        size_t pairs;
        switches_t switches;
    } cases[] = {
        {-1000, {125, 100, 75, 50, 25, 0}, 5, {{true, 75}, {false, 25}}},
        {-1000, {125, 100, 125, 75}, 2, {{true, 75}}}, // 125 again lies ahead: not decoded
        {1000, {25, 50, 75, 100, 125}, 4, {{true, 75}, {false, 125}}},
        {1000, {50, 100, 25, 50, 75}, 3, {{true, 100}, {false, 50}, {true, 75}}}, // back to 25: afresh
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.interval);
        auto log = std::make_shared<switches_t>();
        CmStreamMotionDetection detection;
        detection.AddRegionMotionDetection(WholePicture(log));
        SmStreamMotionDetectionParameters parameters;
        // The key frames scope is stated outright, as it accepts a negative interval.
        parameters.m_detectionScope = 2;
        parameters.m_minimumInterval = CmTimeSpan::FromTicks(c.interval * CmTimeSpan::TicksPerMillisecond);
        parameters.m_levelGridColumns = 4;
        parameters.m_levelGridRows = 3;
        detection.SetParameters(parameters);
        for (const int64_t frame : c.order)
        {
            // Looks up the packet by frame number, since the index of a packet and its frame
            // number are different things.
            const auto at = std::find(scene.frames.begin(), scene.frames.end(), frame);
            ASSERT_NE(scene.frames.end(), at);
            detection.CheckMotionLevel(scene.packets[static_cast<size_t>(at - scene.frames.begin())]);
        }
        size_t grids = 0;
        CmMotionLevelGrid* grid = nullptr;
        for (detection.TakeMotionLevelGrid(grid); grid != nullptr; detection.TakeMotionLevelGrid(grid))
            ++grids;
        // Exact here, unlike in the test above: with key frames only, the decoder is flushed after
        // each packet, so no picture stays inside.
        EXPECT_EQ(c.pairs, grids);
        EXPECT_EQ(c.switches, *log);
    }
}

// What is decoded, on scripted back ends: the decoding mode and delay the scope and interval
// choose, the packets fed, and the divisor of the automatic resolution.
TEST(StreamMotionDetection, ScopeIntervalAndResolutionChooseWhatIsDecoded)
{
    const SmScene scene = Scene("320x240", 50, "-c:v libx264 -g 25 -bf 2");
    // The default step delivers pictures. The injected factory reads this variable whenever it
    // makes a back end, so assigning another script changes the back ends made afterwards.
    NmFrontEndTest::Script produce = [](uint32_t, bool) { return NmFrontEndTest::SmStep{}; };
    std::vector<std::shared_ptr<NmFrontEndTest::CmScriptedBackEnd>> backEnds;
    const auto device = NmDxSurfaceTest::Device();
    const auto calls = std::make_shared<NmFrontEndTest::SmCalls>();
    // Has to be a named object, so that the scope lasts to the end of the test.
    const CmStreamDecoderSeamScope seam;
    CmStreamDecoderSeam::Inject(
        [&](uint32_t) -> std::shared_ptr<ImVideoDecoder>
        {
            // Keeps every back end made: the last entry shows the settings in force, and the
            // number of entries shows how often a decoder was started.
            backEnds.push_back(std::make_shared<NmFrontEndTest::CmScriptedBackEnd>(produce, calls, device));
            return backEnds.back();
        });
    // The scene has key frames at 0 and 25. At 1000 ms both are fed, hence 2. At -1000 ms the
    // second lies in the wrong direction and is dropped before decoding, hence 1.
    const struct
    {
        uint32_t scope;
        int64_t interval;
        uint32_t mode;
        bool lowDelay;
        uint64_t fed; // 0: not counted (packets fed then depend on the back end's pictures)
    } cases[] = {
        {4, 100, 0, false, 0},  {4, 250, 1, false, 0},  {4, 1000, 2, true, 2},
        {4, -1000, 2, true, 1}, {2, -1000, 2, true, 1}, {3, 250, 0, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.scope) + " " + std::to_string(c.interval));
        backEnds.clear();
        CmStreamMotionDetection detection;
        SmStreamMotionDetectionParameters parameters;
        parameters.m_detectionScope = c.scope;
        parameters.m_minimumInterval = CmTimeSpan::FromTicks(c.interval * CmTimeSpan::TicksPerMillisecond);
        detection.SetParameters(parameters);
        // The counter runs on across the cases, so only the difference belongs to this one.
        const uint64_t before = CmStreamDecoderSeam::DecodedPackets();
        for (const auto& packet : scene.packets)
            detection.CheckMotionLevel(packet);
        if (c.fed != 0)
        {
            EXPECT_EQ(c.fed, CmStreamDecoderSeam::DecodedPackets() - before);
        }
        ASSERT_FALSE(backEnds.empty());
        const SmVideoDecoderSettings& settings = backEnds.back()->m_settings;
        EXPECT_EQ(c.mode, settings.m_decodingMode);
        EXPECT_EQ(c.lowDelay, settings.m_lowLatency);
        EXPECT_TRUE(settings.m_grayscale);
        // A height of 240 gives 240 / 50 = 4 and so divisor 4, whatever the scope.
        EXPECT_EQ(4u, settings.ScaleDivisor());
    }

    // A decoder that holds every picture falls more than a group behind by the third key frame,
    // and a new one starts there.
    {
        // This script takes packets and never returns a picture, so each packet fed stays
        // outstanding.
        produce = [](uint32_t, bool) { return NmFrontEndTest::SmStep{.produce = false}; };
        // Groups of 25 put key frames at packets 0, 25 and 50, the last of the 51.
        const SmScene groups = Scene("160x120", 51, "-c:v libx264 -g 25 -bf 0");
        backEnds.clear();
        CmStreamMotionDetection behind;
        for (size_t i = 0; i < 50; ++i)
            behind.CheckMotionLevel(groups.packets[i]);
        // The second key frame cannot trigger a restart, because no complete group had been
        // counted before it.
        EXPECT_EQ(1u, backEnds.size());
        // The first group was counted as 26, its closing key frame included. With this packet 51
        // are outstanding, and 51 > 26 makes the detection replace its decoder.
        behind.CheckMotionLevel(groups.packets[50]);
        EXPECT_EQ(2u, backEnds.size());
        produce = [](uint32_t, bool) { return NmFrontEndTest::SmStep{}; };
    }

    CmStreamMotionDetection detection;
    SmStreamMotionDetectionParameters reverse;
    // Scope 0 goes straight to a decoding mode and refuses a negative interval; the automatic
    // scope would have turned to key frames instead.
    reverse.m_detectionScope = 0;
    reverse.m_minimumInterval = CmTimeSpan::FromTicks(-1000 * CmTimeSpan::TicksPerMillisecond);
    try
    {
        detection.SetParameters(reverse);
        ADD_FAILURE() << "accepted";
    }
    catch (const NmError::CmError& e)
    {
        EXPECT_STREQ("Reverse motion detection can only be performed in key frame only scope", e.what());
    }

    const struct
    {
        const char* size;
        uint32_t divisor;
    } sizes[] = {{"1920x1080", 8}, {"640x480", 8}, {"160x120", 2}, {"98x98", 1}};
    // The smaller side decides: 1080 / 50 = 21 and 480 / 50 = 9 both give 8, 120 / 50 = 2 gives 2,
    // and 98 / 50 = 1 gives 1.
    for (const auto& s : sizes)
    {
        SCOPED_TRACE(s.size);
        backEnds.clear();
        // One frame is enough, because its packet is a key frame and the divisor is set before
        // that packet is fed.
        const SmScene still = Scene(s.size, 1, "-c:v libx264");
        CmStreamMotionDetection sized;
        sized.CheckMotionLevel(still.packets.front());
        ASSERT_FALSE(backEnds.empty());
        EXPECT_EQ(s.divisor, backEnds.back()->m_settings.ScaleDivisor());
    }
}

TEST(StreamMotionDetection, OnlyVideoPacketsAreAnalysed)
{
    CmStreamMotionDetection detection;
    const std::vector<uint8_t> audio = NmStreamAnalyzerTest::AudioPacket(1, 0);
    try
    {
        // The packet has no video payload, so the call throws before anything is stored or
        // decoded.
        detection.CheckMotionLevel(NmGenericByteData::CmGenericByteData(audio.data(), audio.size()));
        ADD_FAILURE() << "analysed";
    }
    catch (const NmError::CmError& e)
    {
        EXPECT_STREQ("Invalid byte data passed to motion detection", e.what());
    }
    CmMotionLevelGrid* grid = nullptr;
    // Nothing was analysed, so the queue is empty and the pointer stays null.
    detection.TakeMotionLevelGrid(grid);
    EXPECT_EQ(nullptr, grid);
}
} // namespace
