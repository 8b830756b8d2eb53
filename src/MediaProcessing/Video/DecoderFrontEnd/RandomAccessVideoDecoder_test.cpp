#include "MediaProcessing/Video/DecoderFrontEnd/RandomAccessVideoDecoder.h"

#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DecoderFrontEnd/ScriptedBackEndTestSupport.h"
#include "MediaProcessing/Video/GenericVideo/VideoDataAccess.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterTestSupport.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCTestSupport.h"
#include "MediaProcessing/Video/VideoLoadBalancer/StreamDecoderSeam.h"
#include "TestSupport/EncodedVideo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using NmFrontEndTest::CmScriptedBackEnd;
using NmFrontEndTest::SmCalls;
using NmFrontEndTest::SmStep;
using NmStreamAnalyzerTest::kStart;
using NmTimeStamp::CmTimeStamp;

// A recording's index in stored (decoding) order; a frame's time is its presentation time, and
// the time matches compare times by value.
class CmRecording : public ImVideoDataAccess
{
public:
    struct SmFrame
    {
        CmTimeStamp time;
        bool key = false;
        std::vector<uint8_t> bytes; // a video stream packet
    };

    void Add(int64_t time, bool key, std::vector<uint8_t> payload = {0, 0, 1, 0x65})
    {
        m_frames.push_back(
            {CmTimeStamp(kStart + time), key,
             NmStreamAnalyzerTest::VideoPacket({.time = time, .key = key, .payload = std::move(payload)})});
    }

    void Reset() override {}
    bool GetVideoData(const CmTimeStamp& time, uint32_t match, bool keyFramesOnly,
                      NmGenericByteData::CmGenericByteData& data) override
    {
        const std::optional<size_t> frame = Find(time, match, keyFramesOnly);
        if (!frame)
            return false;
        const std::vector<uint8_t>& bytes = m_frames[*frame].bytes;
        data = NmGenericByteData::CmGenericByteData(bytes.data(), bytes.size());
        return true;
    }
    bool HasVideoData(const CmTimeStamp& time, uint32_t match, bool keyFramesOnly) override
    {
        return Find(time, match, keyFramesOnly).has_value();
    }
    bool FindVideoDataTime(const CmTimeStamp& time, uint32_t match, bool keyFramesOnly, CmTimeStamp& frameTime) override
    {
        const std::optional<size_t> frame = Find(time, match, keyFramesOnly);
        if (frame)
            frameTime = m_frames[*frame].time;
        return frame.has_value();
    }
    bool FindNextStoredFrameTime(const CmTimeStamp& time, CmTimeStamp& frameTime) override
    {
        const auto at =
            std::find_if(m_frames.begin(), m_frames.end(), [&](const SmFrame& f) { return f.time == time; });
        if (at == m_frames.end() || std::next(at) == m_frames.end())
            return false;
        frameTime = std::next(at)->time;
        return true;
    }

    std::vector<SmFrame> m_frames;

private:
    std::optional<size_t> Find(const CmTimeStamp& time, uint32_t match, bool keyFramesOnly) const
    {
        std::optional<size_t> found;
        for (size_t i = 0; i < m_frames.size(); ++i)
        {
            const SmFrame& f = m_frames[i];
            if (keyFramesOnly && !f.key)
                continue;
            const auto better = [&](bool later)
            { return !found || (later ? f.time > m_frames[*found].time : f.time < m_frames[*found].time); };
            switch (match)
            {
            case video_time_match_after:
                if (f.time > time && better(false))
                    found = i;
                break;
            case video_time_match_at_or_after:
                if (f.time >= time && better(false))
                    found = i;
                break;
            case video_time_match_at_or_before:
                if (f.time <= time && better(true))
                    found = i;
                break;
            case video_time_match_exact:
                if (f.time == time)
                    return i;
                break;
            default: ADD_FAILURE() << "match " << match;
            }
        }
        return found;
    }
};

// Frames every 40 ms, a key frame every six, four groups; the back end gives each packet's picture at once.
class RandomAccessVideoDecoder : public testing::Test
{
protected:
    RandomAccessVideoDecoder()
    {
        for (int i = 0; i < 24; ++i)
            m_recording.Add(40 * i, i % 6 == 0);
        Run([](uint32_t, bool) { return SmStep{}; });
        m_decoder.SetDataAccess(&m_recording);
    }
    void Run(NmFrontEndTest::Script script)
    {
        m_calls = std::make_shared<SmCalls>();
        CmStreamDecoderSeam::Inject([this, script](uint32_t) -> std::shared_ptr<ImVideoDecoder>
                                    { return std::make_shared<CmScriptedBackEnd>(script, m_calls, m_device); });
    }
    static CmTimeStamp Frame(int i) { return CmTimeStamp(kStart + 40 * i); }
    // The frame number of the picture at frame i's time, counting the packets decoded for it.
    int64_t Get(int i, uint64_t& decoded)
    {
        const uint64_t before = CmStreamDecoderSeam::DecodedPackets();
        const std::shared_ptr<CmDxSurface> surface = m_decoder.GetSurface(Frame(i), video_time_match_exact);
        decoded = CmStreamDecoderSeam::DecodedPackets() - before;
        return (surface->TimeStamp().GetMilliseconds() - kStart) / 40;
    }

    CmStreamDecoderSeamScope m_seam;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device = NmDxSurfaceTest::Device();
    std::shared_ptr<SmCalls> m_calls;
    CmRecording m_recording;
    CmRandomAccessVideoDecoder m_decoder;
};

TEST_F(RandomAccessVideoDecoder, WithoutDataNothingIsDecoded)
{
    m_decoder.SetDataAccess(nullptr);
    std::shared_ptr<CmDxSurface> surface;
    NmVideoAdapterTest::ExpectIntegrityError([&] { m_decoder.FindSurface(Frame(1), video_time_match_exact, surface); },
                                             1, "No video data store specified");
}

// Requests in order go on decoding: each packet once, across the next key frame too; a request
// behind the position starts again at its key frame, and what was decoded on the way is cached.
TEST_F(RandomAccessVideoDecoder, RequestsDecodeForwardAndSeekOnlyWhenTheyMustGoBack)
{
    const struct
    {
        int frame;
        uint64_t decoded;
    } requests[] = {
        {1, 2},  {2, 1},  {3, 1}, {4, 1}, {5, 1}, // forward in one group
        {5, 0},  {4, 0},  {3, 0},                 // the three last pictures are cached
        {2, 3},                                   // back: the group again up to frame 2
        {7, 5},                                   // on into the next group
        {8, 1},  {20, 3},                         // a group skipped: from its key frame
        {14, 3},
    };
    for (const auto& r : requests)
    {
        SCOPED_TRACE(r.frame);
        uint64_t decoded = 0;
        EXPECT_EQ(r.frame, Get(r.frame, decoded));
        EXPECT_EQ(r.decoded, decoded);
    }
}

TEST_F(RandomAccessVideoDecoder, TimesWithoutAFrameFindNothing)
{
    std::shared_ptr<CmDxSurface> surface;
    EXPECT_EQ(0u, m_decoder.FindSurface(CmTimeStamp(kStart + 41), video_time_match_exact, surface));
    EXPECT_EQ(nullptr, surface);
    try
    {
        m_decoder.GetImage(CmTimeStamp(kStart + 41), video_time_match_exact);
        ADD_FAILURE() << "no error";
    }
    catch (const CmVideoProcessingError& e)
    {
        EXPECT_EQ("No image found that matches the given criteria", e.GetMessage());
    }
    CmImage image;
    EXPECT_EQ(1u, m_decoder.GetImage(CmTimeStamp(kStart + 41), video_time_match_at_or_after, image));
    EXPECT_EQ(16u, image.GetWidth());
}

// A frame whose picture never comes with its own time is searched four times from its key frame.
TEST_F(RandomAccessVideoDecoder, AFrameThatNeverComesFailsAfterFourAttempts)
{
    Run([](uint32_t, bool) { return SmStep{.shift = 1}; });
    m_decoder.Reset();
    const uint64_t before = CmStreamDecoderSeam::DecodedPackets();
    std::shared_ptr<CmDxSurface> surface;
    EXPECT_EQ(2u, m_decoder.FindSurface(Frame(2), video_time_match_exact, surface));
    EXPECT_EQ(4u * 3u, CmStreamDecoderSeam::DecodedPackets() - before);
    try
    {
        m_decoder.GetSurface(Frame(2), video_time_match_exact);
        ADD_FAILURE() << "no error";
    }
    catch (const CmVideoProcessingError& e)
    {
        EXPECT_EQ("Decoding failed", e.GetMessage());
    }
}

// A stream that never yields the wanted picture ends the search with "Decoding failed" after a
// bounded number of fruitless steps: a back end that only asks to be called again, and a
// recording whose stored order does not move on from the key frame.
TEST_F(RandomAccessVideoDecoder, AStreamThatNeverYieldsThePictureEndsTheSearch)
{
    class CmStuckRecording : public CmRecording
    {
    public:
        bool FindNextStoredFrameTime(const CmTimeStamp& time, CmTimeStamp& frameTime) override
        {
            frameTime = time;
            return true;
        }
    };
    CmStuckRecording stuck;
    stuck.m_frames = m_recording.m_frames;
    const struct
    {
        const char* name;
        NmFrontEndTest::Script script;
        ImVideoDataAccess* recording;
    } cases[] = {
        {"called again for good", [](uint32_t, bool) { return SmStep{.produce = false, .callAgain = true}; },
         &m_recording},
        {"stored order stuck", [](uint32_t, bool) { return SmStep{}; }, &stuck},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Run(c.script);
        m_decoder.SetDataAccess(c.recording);
        std::shared_ptr<CmDxSurface> surface;
        EXPECT_EQ(ImRandomAccessVideoDecoder::find_decoding_failed,
                  m_decoder.FindSurface(Frame(4), video_time_match_exact, surface));
        try
        {
            m_decoder.GetSurface(Frame(4), video_time_match_exact);
            ADD_FAILURE() << "no error";
        }
        catch (const CmVideoProcessingError& e)
        {
            EXPECT_EQ("Decoding failed", e.GetMessage());
        }
    }
}

TEST_F(RandomAccessVideoDecoder, AFailingBackEndFailsTheRequest)
{
    Run([](uint32_t call, bool) { return SmStep{.fail = call == 1}; });
    m_decoder.Reset();
    std::shared_ptr<CmDxSurface> surface;
    EXPECT_EQ(2u, m_decoder.FindSurface(Frame(3), video_time_match_exact, surface));
    uint64_t decoded = 0;
    EXPECT_EQ(3, Get(3, decoded)) << "the next request starts again";
}

// The frames found are those the data access gives when asked for key frames only.
TEST_F(RandomAccessVideoDecoder, InKeyFrameModeEveryRequestLandsOnAKeyFrame)
{
    SmVideoDecoderSettings settings = m_decoder.GetSettings();
    settings.m_decodingMode = 2;
    m_decoder.SetSettings(settings);
    const struct
    {
        int asked;
        uint32_t match;
        int frame;
    } cases[] = {{1, video_time_match_at_or_after, 6},
                 {13, video_time_match_at_or_before, 12},
                 {11, video_time_match_after, 12}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        const std::shared_ptr<CmDxSurface> surface = m_decoder.GetSurface(Frame(c.asked), c.match);
        EXPECT_EQ(kStart + 40 * c.frame, surface->TimeStamp().GetMilliseconds());
    }
}
// A back end that gives its pictures only when drained holds the last group's pictures when the
// recording ends, as a decoder does with a group that begins at a recovery point: each request
// after the first takes the next of them without decoding the group again, which would not give
// them back.
TEST_F(RandomAccessVideoDecoder, PicturesHeldAtTheRecordingsEndComeOutOfTheDrain)
{
    Run([](uint32_t, bool draining) { return SmStep{.produce = draining}; });
    m_decoder.Reset();
    const struct
    {
        int frame;
        uint64_t decoded;
    } requests[] = {{18, 6}, {19, 0}, {20, 0}, {21, 0}, {22, 0}, {23, 0}};
    for (const auto& r : requests)
    {
        SCOPED_TRACE(r.frame);
        uint64_t decoded = 0;
        EXPECT_EQ(r.frame, Get(r.frame, decoded));
        EXPECT_EQ(r.decoded, decoded);
    }
    EXPECT_EQ(6u, m_calls->data);
}

// Leading pictures of the recording's first group come before its key frame in time and need a
// group the recording does not hold: decoding starts at that key frame. A request for a frame
// at or after a time takes the first picture that comes, though it is not the frame's own; one
// for the frame itself finds its picture never comes.
TEST_F(RandomAccessVideoDecoder, ALeadingPictureWithoutTheGroupBeforeGivesWayToTheNextPicture)
{
    CmRecording open;
    open.Add(200, true);
    open.Add(120, false);
    open.Add(160, false);
    open.Add(240, false);
    const struct
    {
        int64_t time;
        uint32_t match;
        uint32_t status;
        int64_t picture;
    } cases[] = {
        {120, video_time_match_at_or_after, ImRandomAccessVideoDecoder::find_found, 200},
        {100, video_time_match_after, ImRandomAccessVideoDecoder::find_found, 200},
        {160, video_time_match_exact, ImRandomAccessVideoDecoder::find_decoding_failed, 0},
        {170, video_time_match_at_or_before, ImRandomAccessVideoDecoder::find_decoding_failed, 0},
        {200, video_time_match_exact, ImRandomAccessVideoDecoder::find_found, 200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        m_decoder.SetDataAccess(&open);
        std::shared_ptr<CmDxSurface> surface;
        ASSERT_EQ(c.status, m_decoder.FindSurface(CmTimeStamp(kStart + c.time), c.match, surface));
        if (c.status == ImRandomAccessVideoDecoder::find_found)
        {
            EXPECT_EQ(c.picture, surface->TimeStamp().GetMilliseconds() - kStart);
        }
    }
}

// A recorded stream with B frames, decoded by the codec kit on this machine's software adapter:
// every frame's time gives ffmpeg's picture of that presentation time, forwards and backwards.
TEST(RandomAccessVideoDecoderRoad, EveryFrameTimeGivesFfmpegsPictureOfThatTime)
{
    const auto stream = NmTestSupport::EncodeTestStream("320x240", 30, "-c:v libx264 -bf 2 -g 12", "h264");
    const std::vector<std::string> expected = NmTestSupport::FrameMd5s(stream->m_path, "yuv420p");
    ASSERT_EQ(stream->m_packets.size(), expected.size());
    std::vector<int64_t> shown(stream->m_packets.size());
    for (size_t d = 0; d < stream->m_displayOrder.size(); ++d)
        shown.at(stream->m_displayOrder[d]) = static_cast<int64_t>(d);
    CmRecording recording;
    for (size_t i = 0; i < stream->m_packets.size(); ++i)
        recording.Add(40 * shown[i], stream->m_packets[i].key,
                      std::vector<uint8_t>(stream->Data(i), stream->Data(i) + stream->Size(i)));
    CmRandomAccessVideoDecoder decoder;
    decoder.SetDataAccess(&recording);
    std::vector<int> order(expected.size());
    for (size_t d = 0; d < order.size(); ++d)
        order[d] = static_cast<int>(d);
    std::vector<int> backwards(order.rbegin(), order.rend());
    order.insert(order.end(), backwards.begin(), backwards.end());
    for (const int d : order)
    {
        SCOPED_TRACE(d);
        const CmImage image = decoder.GetImage(CmTimeStamp(kStart + 40 * d), video_time_match_exact);
        EXPECT_EQ(expected[static_cast<size_t>(d)], NmUMCTest::PlanesMd5(image));
    }
    EXPECT_EQ(10u, decoder.GetCodec());
}
} // namespace
} // namespace NmMediaProcessing
