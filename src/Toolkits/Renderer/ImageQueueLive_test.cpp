#include "Toolkits/Renderer/ImageQueueLive.h"

#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollectorTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/DecoderFrontEnd/ScriptedBackEndTestSupport.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "MediaProcessing/Video/Transformation/TransformationTestSupport.h"
#include "MediaProcessing/Video/VideoLoadBalancer/StreamDecoderSeam.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "TestSupport/FfmpegBytes.h"
#include "Toolkits/Framework/Core/MediaDataTestSupport.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Renderer/ImageQueueTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace NmToolkit
{
namespace
{
using NmFrontEndTest::CmScriptedBackEnd;
using NmFrontEndTest::SmCalls;
using NmFrontEndTest::SmStep;
using NmMediaProcessing::CmDxSurface;
using NmMediaProcessing::CmStreamDecoderSeam;
using NmStreamAnalyzerTest::kStart;
using NmTimeStamp::CmTimeStamp;
using parameters_t = CmImageQueue::parameters_t;
using NmImageQueueTest::CmRecordingObserver;

parameters_t Parameters(int64_t bufferLength, int32_t width = -1, int32_t height = -1)
{
    parameters_t parameters;
    parameters.windowWidth = width;
    parameters.windowHeight = height;
    parameters.bufferLength = bufferLength;
    return parameters;
}

// A frame of a live camera, times in ms after kStart, as the live mode hands it on.
std::unique_ptr<ImData> Frame(int64_t time, bool key, int64_t sequenceBegin,
                              std::vector<uint8_t> payload = {0, 0, 1, 0x65})
{
    const std::vector<uint8_t> bytes = NmStreamAnalyzerTest::VideoPacket(
        {.time = time, .sequenceBegin = sequenceBegin, .key = key, .payload = std::move(payload)});
    return NmToolkitTest::MediaDataOver(bytes, nullptr, CmTimeStamp(kStart + time), CmTimeStamp(kStart + time));
}

// A clock that stands where the test puts it; the controller's settings do not move it.
class CmStandingClock : public ImFlexibleClock
{
public:
    int64_t GetTime() const override { return kStart + at; }
    int64_t GetWallTime() const override { return GetTime(); }
    CmTimeStamp GetTimeStamp() const override { return CmTimeStamp(GetTime()); }
    CmTimeStamp GetWallTimeStamp() const override { return GetTimeStamp(); }
    void SetTime(int64_t) override {}
    void SetTimeAndRate(int64_t, double) override {}
    void SetTimeStamp(const CmTimeStamp&) override {}
    void SetTimeStampAndRate(const CmTimeStamp&, double) override {}
    void SetRate(double) override {}
    double GetRate() const override { return 1.0; }

    std::atomic<int64_t> at{0};
};

// The live queue with its image list in view.
class CmLiveQueue : public CmImageQueueLive
{
public:
    using CmImageQueueLive::CmImageQueueLive;

    std::vector<int64_t> Times()
    {
        NmThread::CmCriticalSectionScope guard(m_queueLock, true);
        std::vector<int64_t> times;
        for (const CmImageDetails& image : m_images)
            times.push_back(image.m_surface->TimeStamp().GetMilliseconds() - kStart);
        return times;
    }
};

int Count(const std::vector<std::string>& events, const std::string& event)
{
    return static_cast<int>(std::count(events.begin(), events.end(), event));
}

// Live frames decoded by the scripted back end: one 16 x 16 picture per frame, of its time.
class LiveQueueTest : public testing::Test
{
protected:
    LiveQueueTest()
    {
        Script([](uint32_t, bool) { return SmStep{}; });
    }

    void Script(NmFrontEndTest::Script script)
    {
        CmStreamDecoderSeam::Inject(
            [script, device = m_device](uint32_t)
            { return std::make_shared<CmScriptedBackEnd>(script, std::make_shared<SmCalls>(), device); });
    }
    std::unique_ptr<CmLiveQueue> Queue(const parameters_t& parameters, int32_t frameRate = CmImageQueueLive::EveryFrame)
    {
        auto queue = std::make_unique<CmLiveQueue>(parameters, 3, nullptr, frameRate);
        queue->AddObserver(&m_observer);
        queue->SetClock(m_clock);
        return queue;
    }

    NmPlatform::CmD3D11FaultScope m_faults;
    NmMediaProcessing::CmStreamDecoderSeamScope m_seam;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device = NmMediaProcessing::NmDxSurfaceTest::Device();
    std::shared_ptr<CmStandingClock> m_clock = std::make_shared<CmStandingClock>();
    CmRecordingObserver m_observer;
};

// Frames every `spacing` ms from 0 to 400, the first a key frame: what stays queued and how many
// images the 1.25 x buffer rule removes. The first key frame is decoded twice, so its picture
// comes twice unless the frame rate drops the second.
TEST_F(LiveQueueTest, TheBufferRuleAndTheFrameRateLimitWhatIsQueued)
{
    const struct
    {
        const char* name;
        int64_t buffer;
        int32_t rate;
        int64_t spacing;
        std::vector<int64_t> queued;
        int overflows;
    } cases[] = {
        {"200 ms keeps 250 ms after the first", 200, -1, 40, {120, 160, 200, 240, 280, 320, 360, 400}, 4},
        {"0 ms keeps one span of 0", 0, -1, 40, {360, 400}, 10},
        {"10 a second", 100000, 10, 40, {0, 120, 240, 360}, 0},
        {"1000 a second", 100000, 1000, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"1500 a second", 100000, 1500, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto queue = Queue(Parameters(c.buffer), c.rate);
        for (int64_t i = 0; i <= 10; ++i)
            queue->AddLiveData(Frame(i * c.spacing, i == 0, 0));
        const auto events = m_observer.Take();
        EXPECT_EQ(c.queued, queue->Times());
        EXPECT_EQ(c.overflows, Count(events, "overflow 1"));
        EXPECT_EQ(11, Count(events, "frame") + Count(events, "key frame"));
    }
}

// The first key frame is decoded on its own and again as the start of its group; the composite
// renderer skips the first of the two equal pictures. A frame of a group whose key frame was
// never seen is neither decoded nor kept.
TEST_F(LiveQueueTest, TheFirstKeyFrameIsDecodedTwiceAndOrphansNotAtAll)
{
    auto queue = Queue(Parameters(200));
    queue->AddLiveData(Frame(0, true, 0));
    EXPECT_EQ(2u, CmStreamDecoderSeam::DecodedPackets());
    EXPECT_EQ((std::vector<int64_t>{0, 0}), queue->Times());
    queue->AddLiveData(Frame(40, false, 1000));
    EXPECT_EQ(2u, CmStreamDecoderSeam::DecodedPackets());
    queue->AddLiveData(Frame(80, false, 0));
    EXPECT_EQ(3u, CmStreamDecoderSeam::DecodedPackets());
    queue->AddLiveData(Frame(120, true, 120));
    EXPECT_EQ(4u, CmStreamDecoderSeam::DecodedPackets());
    m_observer.Take();

    CmImageDetails image;
    ASSERT_TRUE(queue->GetImage(image));
    EXPECT_EQ(CmTimeStamp(kStart), image.m_surface->TimeStamp());
    EXPECT_EQ(3u, image.m_imageSyncTag);
    EXPECT_EQ(CmImageDetails::DecodedOtherwise, image.m_decoderKind);
    EXPECT_EQ(10u, image.m_codec);
    EXPECT_EQ(CmTimeStamp(kStart + 80), image.m_endTime);
    EXPECT_EQ((std::vector<std::string>{"overflow 1", "size 2", "gpu"}), m_observer.Take());
    EXPECT_FALSE(queue->GetImage(image)); // 80 is not due at 0
    m_clock->at = 1000;
    ASSERT_TRUE(queue->GetImage(image));
    EXPECT_EQ(CmTimeStamp(kStart + 120), image.m_surface->TimeStamp());
    EXPECT_EQ(CmTimeStamp(kStart + 80), image.m_beginTime);
    EXPECT_FALSE(queue->GetImage(image));
    EXPECT_EQ((std::vector<std::string>{"overflow 1", "size 0", "gpu", "underflow"}), m_observer.Take());
}

// A decoding failure: the pictures already queued are shown, then one placeholder, then nothing
// until the next frame resets the decoder and is decoded itself (a key frame: the decoder starts
// again from one).
TEST_F(LiveQueueTest, AFailureGivesOnePlaceholderUntilNewDataResets)
{
    Script([](uint32_t call, bool draining) { return SmStep{.fail = !draining && call == 2}; });
    auto queue = Queue(Parameters(200));
    CmImageDetails image;
    ASSERT_TRUE(queue->GetImage(image)); // nothing yet: a blank image, once
    EXPECT_EQ(CmImageDetails::NoImageYet, image.m_positionStatus);
    EXPECT_FALSE(queue->GetImage(image));

    queue->AddLiveData(Frame(0, true, 0));
    queue->AddLiveData(Frame(40, false, 0)); // fails
    queue->AddLiveData(Frame(80, false, 0)); // dropped unread
    EXPECT_EQ(3u, CmStreamDecoderSeam::DecodedPackets());
    m_clock->at = 1000;
    ASSERT_TRUE(queue->GetImage(image));
    EXPECT_EQ(CmTimeStamp(kStart), image.m_surface->TimeStamp());
    ASSERT_TRUE(queue->GetImage(image));
    EXPECT_EQ(CmImageDetails::DecodingFailed, image.m_positionStatus);
    EXPECT_EQ(10u, image.m_codec);
    EXPECT_FALSE(queue->GetImage(image));
    EXPECT_FALSE(queue->GetImage(image));

    queue->AddLiveData(Frame(120, true, 120));
    EXPECT_EQ(4u, CmStreamDecoderSeam::DecodedPackets());
    ASSERT_TRUE(queue->GetImage(image));
    EXPECT_EQ(CmTimeStamp(kStart + 120), image.m_surface->TimeStamp());
    EXPECT_EQ(0u, image.m_positionStatus);
}

// A group is let go once a newer key frame comes and its last frame is older than the image
// shown before the current one.
TEST_F(LiveQueueTest, GroupsAreReleasedAfterNewerKeyFramesAndShownImages)
{
    auto queue = Queue(Parameters(100000));
    std::shared_ptr<CmDxSurface> snapshot;
    queue->GetCurrentSurface(snapshot);
    EXPECT_EQ((NmMediaProcessing::SmDxSurfaceDisplaySize{2, 2}), snapshot->DisplaySize());

    for (int64_t t : {0, 40, 80})
        queue->AddLiveData(Frame(t, t == 0, 0));
    queue->AddLiveData(Frame(120, true, 120));
    EXPECT_EQ(2u, queue->BufferedGroups());
    CmImageDetails image;
    m_clock->at = 80;
    ASSERT_TRUE(queue->GetImage(image));
    queue->AddLiveData(Frame(240, true, 240));
    EXPECT_EQ(3u, queue->BufferedGroups());
    m_clock->at = 120;
    ASSERT_TRUE(queue->GetImage(image)); // 80 shown before: the first group ends at 80, not before
    queue->AddLiveData(Frame(360, true, 360));
    EXPECT_EQ(4u, queue->BufferedGroups());
    m_clock->at = 240;
    ASSERT_TRUE(queue->GetImage(image));
    queue->AddLiveData(Frame(480, true, 480));
    EXPECT_EQ(4u, queue->BufferedGroups());

    // The shown image, 240, decoded again from its group.
    queue->GetCurrentSurface(snapshot);
    EXPECT_EQ(CmTimeStamp(kStart + 240), snapshot->TimeStamp());
    EXPECT_EQ((NmMediaProcessing::SmDxSurfaceSize{16, 16}), snapshot->Size());
    EXPECT_EQ(static_cast<uint32_t>(DXGI_FORMAT_B8G8R8A8_UNORM), snapshot->DXGIFormat());
}

// A frame carrying a mask that paints the whole picture, with `identifier`.
std::unique_ptr<ImData> MaskedFrame(uint64_t identifier)
{
    NmMediaProcessing::CmPrivacyMaskGridDefinition grid(1, 1);
    grid.AddSolidMethod(1, false, 0, 0, 200);
    grid.SetCell(0, 0, 1);
    auto* properties = new CmPropertySet;
    properties->SetProperty(NmPropertyName::PrivacyMask, new CmPrivacyMaskProperty(identifier, grid));
    return NmToolkitTest::MediaDataOver(NmStreamAnalyzerTest::VideoPacket({.key = true}), properties);
}

// A mask of the same identifier is kept; one without an identifier is taken anew each time.
TEST_F(LiveQueueTest, PrivacyMasksAreKeptByTheirIdentifier)
{
    auto queue = Queue(Parameters(200));
    const struct
    {
        bool masked;
        uint64_t identifier;
        bool kept;
    } steps[] = {{true, 3, false},
                 {true, 3, true},
                 {true, 4, false},
                 {true, CmPrivacyMaskProperty::NoIdentifier, false},
                 {true, CmPrivacyMaskProperty::NoIdentifier, false},
                 {false, 0, false}};
    std::shared_ptr<ImPrivacyMaskProperty> before;
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.identifier);
        queue->UpdatePrivacyMask(*(step.masked ? MaskedFrame(step.identifier) : Frame(0, true, 0)));
        const std::shared_ptr<ImPrivacyMaskProperty> mask = queue->GetPrivacyMask();
        EXPECT_EQ(step.masked, mask != nullptr);
        if (mask)
        {
            EXPECT_EQ(step.identifier, mask->GetMaskIdentifier());
        }
        EXPECT_EQ(step.kept, mask == before && mask);
        before = mask;
    }
}

// The mask covers both the picture shown and the snapshot of it.
TEST_F(LiveQueueTest, TheMaskCoversShownPicturesAndSnapshots)
{
    std::vector<uint8_t> plain;
    for (const bool masked : {false, true})
    {
        SCOPED_TRACE(masked);
        auto queue = Queue(Parameters(200));
        if (masked)
            queue->UpdatePrivacyMask(*MaskedFrame(3));
        queue->AddLiveData(Frame(0, true, 0));
        CmImageDetails image;
        ASSERT_TRUE(queue->GetImage(image));
        const std::vector<uint8_t> shown = NmMediaProcessing::NmTransformationTest::ReadRaw(*image.m_surface);
        std::shared_ptr<CmDxSurface> snapshot;
        queue->GetCurrentSurface(snapshot);
        EXPECT_EQ(shown, NmMediaProcessing::NmTransformationTest::ReadRaw(*snapshot));
        if (!masked)
            plain = shown;
        else
            EXPECT_NE(plain, shown);
    }
}

// The composite renderer takes images and the caller snapshots while the source renderer's
// thread decodes, changes its parameters and tag and resets.
TEST_F(LiveQueueTest, ThreadsShareTheQueue)
{
    auto queue = std::make_unique<CmImageQueueLive>(Parameters(200), 1, nullptr, CmImageQueueLive::EveryFrame);
    EXPECT_GT(NmImageQueueTest::ShareBetweenThreads(*queue,
                                                    [&]
                                                    {
                                                        for (int64_t i = 0; i < 400; ++i)
                                                        {
                                                            queue->AddLiveData(
                                                                Frame(i * 40, i % 10 == 0, i / 10 * 400));
                                                            queue->SetImageSynchronizationTag(static_cast<uint32_t>(i));
                                                            if (i % 97 == 96)
                                                                queue->Reset();
                                                            if (i % 50 == 49)
                                                                queue->UpdateRenderingParameters(Parameters(200 + i));
                                                        }
                                                    }),
              0);
}

// Live H.264 from ffmpeg, 1280 x 720 with a key frame every second, arriving 60 to 109 ms late
// with jitter on a simulated clock, shown in a 640 x 360 window with a 200 ms buffer. The
// composite renderer asks for an image every 5 ms.
TEST(LiveQueueRealStreamTest, LivePicturesAreFfmpegsInTimeOrder)
{
    const NmVideoStreamCollectorTest::SmProbedStream& stream =
        NmVideoStreamCollectorTest::MakeStream("h264", "-c:v libx264 -g 25 -bf 0 -s 1280x720");
    ASSERT_EQ(60u, stream.frames.size());
    const size_t frameBytes = size_t{640} * 360 * 4;
    const std::vector<uint8_t> scaled =
        NmTestSupport::FfmpegBytes(stream.raw, "-f h264", "-vf scale=640:360 -pix_fmt bgra -f rawvideo");
    ASSERT_EQ(frameBytes * 60, scaled.size());
    std::map<int64_t, size_t> index; // frame time to its place in the stream
    for (size_t i = 0; i < stream.frames.size(); ++i)
        index[stream.frames[i].time] = i;

    NmPlatform::CmD3D11FaultScope faults;
    NmPlatform::CmSimulatedClock simulated;
    const int64_t first = stream.frames.front().time;
    simulated.SetRealTimeNanoseconds(first * 1'000'000);
    CmImageQueueLive queue(Parameters(200, 640, 360), 1, nullptr, CmImageQueueLive::EveryFrame);
    CmRecordingObserver observer;
    queue.AddObserver(&observer);

    std::vector<int64_t> arrivals;
    for (size_t i = 0; i < stream.frames.size(); ++i)
        arrivals.push_back(std::max(arrivals.empty() ? 0 : arrivals.back(),
                                    stream.frames[i].time + 60 + static_cast<int64_t>(i * 37 % 50)));
    std::vector<CmImageDetails> shown;
    std::shared_ptr<CmDxSurface> snapshot;
    int64_t snapshotTime = 0;
    size_t next = 0;
    for (int64_t now = first; now < arrivals.back() + 1000; now += 5)
    {
        simulated.SetRealTimeNanoseconds(now * 1'000'000);
        for (; next < arrivals.size() && arrivals[next] <= now; ++next)
            queue.AddLiveData(NmToolkitTest::MediaDataOver(stream.packets[next], nullptr,
                                                           CmTimeStamp(stream.frames[next].time),
                                                           CmTimeStamp(stream.frames[next].time)));
        queue.Pump();
        CmImageDetails image;
        if (queue.GetImage(image) && image.m_positionStatus == 0)
        {
            shown.push_back(image);
            // A picture inside the second group, from its key frame on.
            if (shown.size() == 37)
            {
                queue.GetCurrentSurface(snapshot);
                snapshotTime = image.m_surface->TimeStamp().GetMilliseconds();
            }
        }
    }

    ASSERT_GE(shown.size(), 55u);
    for (size_t i = 0; i < shown.size(); ++i)
    {
        const int64_t time = shown[i].m_surface->TimeStamp().GetMilliseconds();
        SCOPED_TRACE(time);
        if (i > 0)
        {
            EXPECT_LT(shown[i - 1].m_surface->TimeStamp().GetMilliseconds(), time);
        }
        ASSERT_TRUE(index.contains(time));
        EXPECT_EQ((NmMediaProcessing::SmDxSurfaceSize{640, 360}), shown[i].m_surface->Size());
        const auto from = scaled.begin() + static_cast<std::ptrdiff_t>(index[time] * frameBytes);
        EXPECT_GT(NmMediaProcessing::NmFfmpegTest::Psnr(
                      std::vector<uint8_t>(from, from + frameBytes),
                      NmMediaProcessing::NmTransformationTest::ReadRaw(*shown[i].m_surface)),
                  35.0);
    }
    const auto events = observer.Take();
    for (const std::string& event : events)
        if (event.rfind("size ", 0) == 0)
        {
            EXPECT_LE(std::stoi(event.substr(5)), 8) << "more than 250 ms queued";
        }

    ASSERT_NE(nullptr, snapshot);
    const std::vector<uint8_t> full =
        NmTestSupport::FfmpegBytes(stream.raw, "-f h264",
                                   "-vf 'select=eq(n\\," + std::to_string(index[snapshotTime]) +
                                       ")' -vsync 0 -frames:v 1 -pix_fmt bgra -f rawvideo");
    EXPECT_EQ((NmMediaProcessing::SmDxSurfaceSize{1280, 720}), snapshot->Size());
    EXPECT_GT(NmMediaProcessing::NmFfmpegTest::Psnr(full, NmMediaProcessing::NmTransformationTest::ReadRaw(*snapshot)),
              40.0);
}
} // namespace
} // namespace NmToolkit
