/*
 * Runs the provider on a real playback cache over scripted recordings and checks what it finds,
 * moves to and decodes. Tests that need a recording call Serve first, which builds the source, the
 * cache and the provider on top of each other. Times in the tests are milliseconds after kStart.
 * Decoded pictures are compared with ffmpeg's output for the same stream, and a codec change is
 * observed through the codec number the decoder reports.
 */
#include "Toolkits/Renderer/VideoDataProvider.h"

#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "MediaProcessing/Video/Transformation/TransformationTestSupport.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/FfmpegBytes.h"
#include "TestSupport/ScriptedRecordingSource.h"
#include "Toolkits/Renderer/RecordingTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace NmToolkit
{
namespace
{
using NmMediaProcessing::CmDxSurface;
using NmRecordingTest::Recorded;
using NmStreamAnalyzerTest::kStart;
using NmTestSupport::SmScriptedItem;
using NmTimeStamp::CmTimeStamp;

// Members are destroyed from the last to the first: the picture, the provider, the cache, then the
// source the cache points to, with the clock and the fault scope outliving them all.
class VideoDataProviderTest : public testing::Test
{
protected:
    void Serve(std::vector<SmScriptedItem> recording)
    {
        // The cache holds a plain pointer to the source, so the provider and the cache must go
        // before the source is replaced. A test may therefore call this repeatedly.
        m_provider.reset();
        m_cache.reset();
        m_source = std::make_unique<NmTestSupport::CmScriptedRecordingSource>(std::move(recording));
        m_cache = std::make_shared<CmPlaybackCache>(m_source.get());
        m_provider = std::make_unique<CmVideoDataProvider>(m_cache, 7, 0);
    }
    // The time of the picture found, -1 for none.
    int64_t Found(int64_t time, uint32_t criteria, uint32_t expectedStatus = 1)
    {
        // Starts empty, so that m_last becomes null when this search finds nothing and never keeps
        // the picture of an earlier one.
        std::shared_ptr<CmDxSurface> surface;
        std::shared_ptr<ImPrivacyMaskProperty> mask;
        EXPECT_EQ(expectedStatus, m_provider->GetSurface(CmTimeStamp(kStart + time), criteria, surface, mask));
        m_last = surface;
        return surface ? surface->TimeStamp().GetMilliseconds() - kStart : -1;
    }

    NmPlatform::CmSimulatedClock m_clock;
    NmPlatform::CmD3D11FaultScope m_faults;
    std::unique_ptr<NmTestSupport::CmScriptedRecordingSource> m_source;
    std::shared_ptr<CmPlaybackCache> m_cache;
    std::unique_ptr<CmVideoDataProvider> m_provider;
    std::shared_ptr<CmDxSurface> m_last;
};

TEST_F(VideoDataProviderTest, CriteriaBecomeTheDecodersTimeMatches)
{
    // The index is the criterion; 0, 5 and 6 all expect the default match 4.
    const uint32_t expected[] = {4, 1, 3, 0, 2, 4, 4};
    for (uint32_t criteria = 0; criteria < std::size(expected); ++criteria)
        EXPECT_EQ(expected[criteria], CmVideoDataProvider::TimeMatchFor(criteria)) << criteria;
}

// Frames of a recorded H.264 stream (two groups) found by time in each direction, each
// ffmpeg's decode of that frame.
TEST_F(VideoDataProviderTest, PicturesAreFoundByTimeAndAreFfmpegs)
{
    // The 24 frames lie 40 ms apart, from 0 to 920, and the second group of 12 starts at 480.
    // Without B-frames the stream order is the display order.
    const auto stream = NmTestSupport::EncodeTestStream("320x240", 24, "-c:v libx264 -g 12 -bf 0", "h264");
    Serve(Recorded(*stream, 0, 10));
    const std::vector<uint8_t> decoded =
        NmTestSupport::FfmpegBytes(stream->m_bytes, "-f h264", "-pix_fmt bgra -f rawvideo");
    // Four bytes for each BGRA pixel make 307,200 bytes a frame and 7,372,800 for the stream.
    const size_t frameBytes = size_t{320} * 240 * 4;
    ASSERT_EQ(24 * frameBytes, decoded.size());
    const struct
    {
        // Nothing lies before 0 or after 920, hence the two cases of -1. The times 500 and 900 are
        // halfway between two pictures, and the earlier one is expected.
        int64_t time;
        uint32_t criteria;
        int64_t found;
    } cases[] = {
        {400, 1, 360}, {400, 2, 400}, {400, 3, 440}, {400, 4, 400}, {401, 2, 400}, {401, 4, 440},
        {40, 1, 0},    {0, 1, -1},    {920, 3, -1},  {500, 0, 480}, {10, 4, 40},   {900, 9, 880},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.time) + " criteria " + std::to_string(c.criteria));
        // Stops at a wrong time, since comparing pixels with another frame would say nothing more.
        ASSERT_EQ(c.found, Found(c.time, c.criteria, c.found < 0 ? 0 : 1));
        if (!m_last)
            continue;
        // Display order is time order: the picture of time t is ffmpeg's frame t / 40.
        const auto from = decoded.begin() + static_cast<std::ptrdiff_t>(c.found / 40 * frameBytes);
        // A picture found at 400 is compared with frame 10, which starts at byte 3,072,000. The
        // measure asks for close pixels, not identical ones.
        EXPECT_GT(NmMediaProcessing::NmFfmpegTest::Psnr(std::vector<uint8_t>(from, from + frameBytes),
                                                        NmMediaProcessing::NmTransformationTest::ReadRaw(*m_last)),
                  35.0);
    }
    EXPECT_EQ(10u, m_provider->GetCodec());
}
} // namespace
} // namespace NmToolkit
namespace NmToolkit
{
namespace
{
// Single frames `spacing` ms apart, five before a hole and five after it; the hole is the
// distance between the frames on either side.
std::vector<SmScriptedItem> Holed(int64_t spacing, int64_t hole)
{
    std::vector<SmScriptedItem> items;
    for (int64_t k = 0; k < 10; ++k)
    {
        SmScriptedItem item;
        // The hole takes the place of one spacing. With 40 and 3000, frame 4 is at 160 and frame 5
        // at 200 + 2960 = 3160, exactly 3000 later.
        item.m_begin = item.m_end = kStart + k * spacing + (k >= 5 ? hole - spacing : 0);
        item.m_sequenceStart = k == 0 || k == 5;
        items.push_back(item);
    }
    return items;
}

// A time between frames further apart than four frame spans, at least 2 s and at most 59 s,
// lies in a gap.
TEST_F(VideoDataProviderTest, GapsAreFourFrameSpansBetween2And59Seconds)
{
    // The holes lie on either side of the three limits: 2 s for frames 40 ms apart, 4 s for 1 s,
    // and 59 s for 20 s.
    const struct
    {
        int64_t spacing, hole;
        bool gap;
    } cases[] = {
        {40, 3000, true},   {40, 1900, false},    {1000, 3000, false},
        {1000, 4100, true}, {20000, 70000, true}, {20000, 58000, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.spacing) + " ms apart, hole " + std::to_string(c.hole));
        // Each case gets a new cache, so no frame spans carry over from the case before.
        Serve(Holed(c.spacing, c.hole));
        // The cache tells frame spans from the items it has read.
        for (bool moved = m_provider->MoveFirst(); moved; moved = m_provider->MoveNext())
        {
        }
        // This is the fifth frame, the last before the hole. The three queries are the middle of
        // the hole, that frame itself, and a time past the last frame, which is at 8 spacings plus
        // the hole.
        const int64_t before = 4 * c.spacing;
        EXPECT_EQ(c.gap, m_provider->HasGapAt(CmTimeStamp(kStart + before + c.hole / 2)));
        EXPECT_FALSE(m_provider->HasGapAt(CmTimeStamp(kStart + before)));
        EXPECT_FALSE(m_provider->HasGapAt(CmTimeStamp(kStart + 20 * c.spacing + c.hole)));
    }
}

TEST_F(VideoDataProviderTest, MovesAndReadsGoToTheCache)
{
    // Groups of four frames 40 ms apart: 1000-1120, 1160-1280, 1320-1440, 1480-1600.
    Serve(NmTestSupport::ScriptedGroups(kStart + 1000, 40, 4, 4));
    CmTimeStamp time;
    const auto current = [&]
    {
        // Cleared first, so a read that leaves the time unset cannot pass with the value of the
        // previous one.
        time = CmTimeStamp(0);
        EXPECT_TRUE(m_provider->GetCurrentDataTime(time));
        return time.GetMilliseconds() - kStart;
    };
    EXPECT_TRUE(m_provider->MoveFirst());
    EXPECT_EQ(1000, current());
    EXPECT_TRUE(m_provider->MoveLast());
    // Positions are groups, not frames: the last one reports its begin, 1480, and not its last
    // frame at 1600.
    EXPECT_EQ(1480, current());
    EXPECT_FALSE(m_provider->MoveNext());
    // The failed move before this left the position on the last group, so one step back is 1320.
    EXPECT_TRUE(m_provider->MovePrevious());
    EXPECT_EQ(1320, current());
    EXPECT_TRUE(m_provider->MoveTo(CmTimeStamp(kStart + 1200), 2));
    EXPECT_EQ(1160, current());

    std::unique_ptr<ImData> data;
    std::shared_ptr<ImPrivacyMaskProperty> mask;
    // 1300 falls between the groups ending at 1280 and starting at 1320, and the later one is
    // returned. 1700 is past the last frame, and the group still held in data is dropped.
    m_provider->GetDataAt(data, CmTimeStamp(kStart + 1300), mask);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(kStart + 1320, data->GetBeginTimeStamp());
    m_provider->GetDataAt(data, CmTimeStamp(kStart + 1700), mask);
    EXPECT_EQ(nullptr, data);

    m_provider->SetPrefetchSpeed(2.0);
    EXPECT_EQ(2.0, m_provider->GetPrefetchSpeed());
    m_provider->SetPrefetchSpeed(0.0);
}

// The first check only learns the codec; a later change makes the decoder anew, which then
// decodes the new codec from its key frame.
TEST_F(VideoDataProviderTest, ACodecChangeMakesTheDecoderAnew)
{
    const auto h264 = NmTestSupport::EncodeTestStream("320x240", 12, "-c:v libx264 -g 12 -bf 0", "h264");
    const auto h265 =
        NmTestSupport::EncodeTestStream("320x240", 12, "-c:v libx265 -x265-params log-level=none -bf 0", "hevc");
    std::vector<SmScriptedItem> recording = Recorded(*h264, 0, 10);
    for (SmScriptedItem& item : Recorded(*h265, 2000, 14))
        recording.push_back(std::move(item));
    Serve(std::move(recording));
    m_provider->CheckCodecChange();
    // Nothing has been decoded yet, so the decoder reports 0, and a remembered 0 never causes a
    // new decoder.
    EXPECT_EQ(0u, m_provider->GetCodec());
    EXPECT_EQ(200, Found(200, 2));
    // Learns codec 10 and keeps the decoder, which then moves on to the second stream by itself.
    m_provider->CheckCodecChange();
    EXPECT_EQ(10u, m_provider->GetCodec());
    EXPECT_EQ(2080, Found(2080, 2));
    EXPECT_EQ(14u, m_provider->GetCodec());
    // Now 10 is remembered and 14 reported, so the decoder is replaced; the new one shows itself
    // by reporting 0 until its first picture.
    m_provider->CheckCodecChange();
    EXPECT_EQ(0u, m_provider->GetCodec());
    EXPECT_EQ(2120, Found(2120, 2));
    EXPECT_EQ(14u, m_provider->GetCodec());
}
} // namespace
} // namespace NmToolkit
