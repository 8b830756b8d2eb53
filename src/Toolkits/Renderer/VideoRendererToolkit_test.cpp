#include "Toolkits/Renderer/VideoRendererToolkit.h"

#include "MediaProcessing/Video/DecoderFrontEnd/ScriptedBackEndTestSupport.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "MediaProcessing/Video/VideoLoadBalancer/StreamDecoderSeam.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "TestSupport/BackgroundCall.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"
#include "Toolkits/ProcessingChain/CodedVideoItemsTestSupport.h"
#include "Toolkits/Renderer/DigitalZoomController.h"
#include "Toolkits/Renderer/ImageDetails.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace NmToolkit
{
namespace
{
using NmChainTest::CmProbeService;
using NmChainTest::Probe;

struct SmReport
{
    uint32_t source;
    uint32_t state;
    uint32_t flags;
};

// What the toolkit's source threads report, shared with the test, which waits for it in real
// time.
class CmReports
{
public:
    void Add(const SmReport& report)
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_reports.push_back(report);
        }
        m_changed.notify_all();
    }
    // The states reported so far, once at least `count` were.
    std::vector<uint32_t> States(size_t count)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait_for(guard, std::chrono::seconds(10), [&] { return m_reports.size() >= count; });
        std::vector<uint32_t> states;
        for (const auto& report : m_reports)
            states.push_back(report.state);
        return states;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<SmReport> m_reports;
};

class CmStateHandler : public ImRendererToolkit::ImSourceStateHandler
{
public:
    explicit CmStateHandler(std::shared_ptr<CmReports> reports)
        : m_reports(std::move(reports))
    {
    }
    void HandleSourceState(uint32_t source, uint32_t state, uint32_t flags) override
    {
        m_reports->Add({source, state, flags});
    }

private:
    std::shared_ptr<CmReports> m_reports;
};

// Keeps the sources it is given and draws nothing, so that only the sources wait on the clock.
class CmIdleCompositeRenderer : public ImCompositeRenderer
{
public:
    ~CmIdleCompositeRenderer() override { Join(); }
    void AddSourceRenderers(const source_renderers_t& renderers) override
    {
        for (const auto& [id, entry] : renderers)
            m_sources[id] = entry.first;
    }
    void RemoveSourceRenderer(int32_t id) override { m_sources.erase(id); }
    void UpdateRenderingWindows(const window_extents_t&) override {}
    void SetRenderingHandler(ImRenderingHandler* handler) override { delete handler; }
    void SetDiagnosticsHandler(ImDiagnosticsHandler* handler) override { delete handler; }
    void Stop() override { m_sources.clear(); }
    // The test takes images in place of the frame loop.
    std::shared_ptr<ImSourceRenderer> Source(int32_t id) const { return m_sources.at(id); }

protected:
    bool ThreadFunction(uint64_t) override { return true; }

private:
    std::map<int32_t, std::shared_ptr<ImSourceRenderer>> m_sources;
};

std::shared_ptr<ImRendererToolkit::ImRenderingParameters> Parameters(int32_t width = 0, int32_t height = 0)
{
    auto parameters = std::make_shared<ImRendererToolkit::SmImageRenderingParameters>();
    parameters->windowWidth = width;
    parameters->windowHeight = height;
    return parameters;
}

// A renderer toolkit over probe sources of the test copy of the library, on the simulated clock.
class VideoRendererToolkitTest : public ::testing::Test
{
protected:
    VideoRendererToolkitTest()
    {
        // The adapter register may still hold the machine an earlier test of this program made.
        NmHardwareInformation::CmDX11Information::Instance()->RequestFactoryRecreation();
        NmHardwareInformation::CmDX11Information::Instance()->RefreshAdapters();
    }
    void SetUp() override
    {
        m_toolkit = new CmVideoRendererToolkit("<config/>", std::make_shared<CmSourceRendererFactory>(),
                                               [this]
                                               {
                                                   m_composite = std::make_shared<CmIdleCompositeRenderer>();
                                                   return m_composite;
                                               });
        Renderer().SetSourceStateHandler(new CmStateHandler(m_reports));
    }
    void TearDown() override
    {
        if (m_toolkit != nullptr)
            DeleteBounded();
    }
    ImRendererToolkit& Renderer() { return dynamic_cast<ImRendererToolkit&>(*m_toolkit); }
    int32_t Add(const std::string& script, int32_t width = 0, int32_t height = 0)
    {
        return Renderer().AddSources({{Probe(script), Parameters(width, height)}}).at(0);
    }
    // Takes the source's images as the composite renderer would, in real time, until one is an
    // ordinary picture (of `time`, when given) or `step` gives up.
    // Whether the source hands out a recorded picture now (of that time, when one is given).
    bool TakesPicture(int32_t id, std::optional<int64_t> time = std::nullopt)
    {
        CmImageDetails image;
        return m_composite->Source(id)->GetImage(image) && image.m_surface &&
               image.m_positionStatus == CmImageDetails::InRecording &&
               (!time || image.m_surface->TimeStamp().GetMilliseconds() == *time);
    }
    bool AwaitPicture(int32_t id, std::optional<int64_t> time = std::nullopt)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end)
        {
            if (TakesPicture(id, time))
                return true;
            std::this_thread::yield();
        }
        return false;
    }
    // Moves the clock on in steps of 10 ms until `reached`, giving the other threads their turn
    // after each step. The bound is not real time, which a loaded machine runs out of first, but
    // steps in a row without `progress` changing: 1,000 s of the clock in which nothing happened.
    bool StepClockUntil(const std::function<bool()>& reached, const std::function<uint64_t()>& progress)
    {
        uint64_t last = progress();
        for (int idle = 0; idle < 100'000; ++idle)
        {
            if (reached())
                return true;
            if (const uint64_t now = progress(); now != last)
            {
                last = now;
                idle = 0;
            }
            m_clock.AdvanceMilliseconds(10);
            std::this_thread::yield();
        }
        return reached();
    }
    // The toolkit goes whatever its sources wait for, in real time and without moving the clock.
    void DeleteBounded()
    {
        NmTestSupport::CmBackgroundCall deletion([toolkit = std::exchange(m_toolkit, nullptr)] { delete toolkit; });
        EXPECT_TRUE(deletion.WaitForEnd());
    }

    NmPlatform::CmD3D11FaultScope m_faults;
    CmProbeService m_service;
    NmPlatform::CmSimulatedClock m_clock;
    std::shared_ptr<CmIdleCompositeRenderer> m_composite;
    ImToolkit* m_toolkit = nullptr;
    std::shared_ptr<CmReports> m_reports = std::make_shared<CmReports>();
};

std::string DescriptionOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const ImToolkitError& error)
    {
        return error.GetDescription();
    }
    catch (const std::out_of_range&)
    {
        return "out of range";
    }
    return "no error";
}

TEST(VideoRendererToolkitIdTest, IdsRunUpToTheLargestPositiveValueAndStartAgainAtOne)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 1}, {1, 2}, {0x7FFFFFFE, 0x7FFFFFFF}, {0x7FFFFFFF, 1}};
    for (const auto& [last, next] : cases)
        EXPECT_EQ(CmVideoRendererToolkit::NextId(last), next) << last;
}

TEST_F(VideoRendererToolkitTest, SourceOperationsBeforeRenderingStartsFailCleanly)
{
    const std::string notStarted = "Rendering has not been started.";
    const std::function<void()> calls[] = {
        [&] {
            Renderer().AddSources({{Probe(""), Parameters()}});
        },
        [&] { Renderer().RemoveSources({1}); },
        [&] {
            Renderer().UpdateRenderingParameters({{1, Parameters()}});
        },
    };
    for (const auto& call : calls)
        EXPECT_NE(DescriptionOf(call).find(notStarted), std::string::npos) << DescriptionOf(call);
    // Handlers given now are kept for the composite renderer; removing everything is harmless.
    EXPECT_EQ(DescriptionOf([&] { Renderer().SetOutOfBandHandler(nullptr); }), "no error");
    EXPECT_EQ(DescriptionOf([&] { Renderer().RemoveAllSources(); }), "no error");
    EXPECT_EQ(DescriptionOf([&] { Renderer().MoveTo(1, 0); }),
              DescriptionOf([] { throw CmInvalidArgumentError<1>("source id", "1"); }));
    Renderer().StartRendering();
    EXPECT_EQ(Renderer().AddSources({{Probe(""), Parameters()}}), std::vector<int32_t>{1});
}

TEST_F(VideoRendererToolkitTest, UnknownIdsFailBeforeAnythingIsApplied)
{
    Renderer().StartRendering();
    const int32_t known = Add("");
    const std::string invalid = DescriptionOf([] { throw CmInvalidArgumentError<1>("source id", "9"); });
    const struct
    {
        std::function<void()> call;
        std::string error;
    } cases[] = {
        {[&] { Renderer().UpdateSourceConfiguration(9, "a", "b"); }, "out of range"},
        {[&] {
             Renderer().UpdateSourceConfigurationList(9, {{"a", "b"}});
         },
         "out of range"},
        {[&] {
             Renderer().UpdateRenderingParameters({{known, Parameters(4, 4)}, {9, Parameters()}});
         },
         "out of range"},
        {[&] { Renderer().MoveTo(9, 0); }, invalid},
        {[&] { Renderer().DoLive(9, 1); }, invalid},
        {[&] { Renderer().ConnectSources({9}); }, invalid},
        {[&] { Renderer().SetImageSynchronizationTag(9, 1); }, invalid},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(DescriptionOf(entry.call), entry.error);
    // The known source got no configuration from the failed calls.
    Renderer().UpdateSourceConfiguration(known, "marker", "1");
    ASSERT_TRUE(m_service.Await("UpdateConfiguration(marker=1)"));
    for (const auto& call : m_service.Journal())
        EXPECT_EQ(call.find("UpdateConfiguration(a"), std::string::npos) << call;
}

TEST_F(VideoRendererToolkitTest, RemovingStopsAtTheFirstUnknownId)
{
    Renderer().StartRendering();
    const auto ids = Renderer().AddSources({{Probe(""), Parameters()}, {Probe(""), Parameters()}});
    ASSERT_EQ(ids, (std::vector<int32_t>{1, 2}));
    EXPECT_NE(DescriptionOf([&] { Renderer().RemoveSources({1, 5}); }), "no error");
    EXPECT_NE(DescriptionOf([&] { Renderer().MoveNext(1); }), "no error");
    EXPECT_EQ(DescriptionOf([&] { Renderer().MoveNext(2); }), "no error");
}

TEST_F(VideoRendererToolkitTest, AnUnreachableSourceRetriesEveryFiveSecondsUntilDisconnected)
{
    Renderer().StartRendering();
    const int32_t id = Add("<failnext operation=\"Connect\" kind=\"unreachable\" count=\"100\"/>");
    const int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
    Renderer().ConnectSources({id});
    // Each connection attempt also reports the authorization it clears.
    ASSERT_EQ(m_reports->States(3), (std::vector<uint32_t>{1, 1, 3}));
    // The retry wait is told by its end: other threads of the process (the video adapters'
    // watcher) wait on the clock too, so a count of waiters could let the advance below come
    // before the retry wait begins.
    constexpr int64_t Retry = 5'000'000'000;
    ASSERT_TRUE(m_clock.WaitForWaitersUntil(start + Retry, 1));
    // Just before the retry wait ends nothing happens; at its end the source tries again.
    m_clock.AdvanceMilliseconds(4999);
    EXPECT_EQ(m_reports->States(3).size(), 3u);
    m_clock.AdvanceMilliseconds(1);
    ASSERT_EQ(m_reports->States(6), (std::vector<uint32_t>{1, 1, 3, 5, 5, 3}));
    // A disconnect ends the next wait at once.
    ASSERT_TRUE(m_clock.WaitForWaitersUntil(start + 2 * Retry, 1));
    Renderer().DisconnectSources({id});
    EXPECT_EQ(m_reports->States(7), (std::vector<uint32_t>{1, 1, 3, 5, 5, 3, 0}));
}

TEST_F(VideoRendererToolkitTest, ALiveRequestMadeBeforeTheConnectionTakesEffectOnConnecting)
{
    Renderer().StartRendering();
    const int32_t id = Add("<faces>both</faces>");
    Renderer().DoLive(id, 0xFFFFFFFF);
    Renderer().ConnectSources({id});
    EXPECT_EQ(m_reports->States(3), (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_TRUE(m_service.Await("StartLiveStream"));
}

// Every state a source can be left in still lets the toolkit go promptly.
TEST_F(VideoRendererToolkitTest, TheToolkitGoesPromptlyWhateverItsSourcesDo)
{
    Renderer().StartRendering();
    Add(""); // disconnected
    const int32_t failing = Add("<failnext operation=\"Connect\" kind=\"unreachable\" count=\"9\"/>");
    const int32_t live = Add("");
    const int32_t paused = Add("");
    const int32_t removed = Add("");
    Renderer().ConnectSources({failing, live, paused, removed});
    Renderer().DoLive(live, 0xFFFFFFFF);
    ASSERT_TRUE(m_service.Await("StartLiveStream"));
    Renderer().RemoveSources({removed});
    DeleteBounded();
}

TEST_F(VideoRendererToolkitTest, HandlersReplacedWhileSourcesReportStayAliveForThem)
{
    Renderer().StartRendering();
    std::vector<int32_t> ids;
    for (int i = 0; i < 3; ++i)
        ids.push_back(Add("<failnext operation=\"Connect\" kind=\"unauthorized\" count=\"100\"/>"));
    Renderer().ConnectSources({ids.begin(), ids.end()});
    for (int i = 0; i < 50; ++i)
    {
        Renderer().SetSourceStateHandler(new CmStateHandler(m_reports));
        Renderer().SetOutOfBandHandler(nullptr);
        if (i % 10 == 0)
            m_clock.AdvanceMilliseconds(5000);
    }
    // Unauthorized attempts carry their flag.
    EXPECT_GE(m_reports->States(6).size(), 6u);
}
TEST_F(VideoRendererToolkitTest, ASourceWithoutAPictureGivesOneBlankImageEachTimeItLosesIt)
{
    Renderer().StartRendering();
    const int32_t id = Add("<faces>both</faces>");
    const auto source = m_composite->Source(id);
    // The first blank clears the window; later asks draw nothing until the picture is lost again.
    const auto blanks = [&]
    {
        int count = 0;
        for (int i = 0; i < 3; ++i)
        {
            CmImageDetails image;
            if (source->GetImage(image))
            {
                ++count;
                EXPECT_TRUE(image.m_live);
                EXPECT_TRUE(image.m_surface);
                EXPECT_EQ(image.m_positionStatus, CmImageDetails::NoImageYet);
            }
        }
        return count;
    };
    EXPECT_EQ(blanks(), 1);
    Renderer().ConnectSources({id});
    ASSERT_EQ(m_reports->States(3), (std::vector<uint32_t>{1, 1, 2}));
    Renderer().DisconnectSources({id});
    ASSERT_EQ(m_reports->States(4), (std::vector<uint32_t>{1, 1, 2, 0}));
    EXPECT_EQ(blanks(), 1);
}

// Controllers made on the caller's thread while the source shows live pictures reach its mode on
// the source's own thread (tsan sees any swap made under a running step).
TEST_F(VideoRendererToolkitTest, ZoomControllersMadeDuringLiveDisplayAreHandedOverOnTheSourceThread)
{
    const std::string lens =
        "<panoramiclens><enabled>yes</enabled><cameramount>ceiling</cameramount><type>immervision</type><immervision>"
        "<lensprofile><rpl>A0IFV</rpl><name>Fisheye</name><fovangle>180</fovangle></lensprofile></immervision>"
        "</panoramiclens>";
    // Pictures to zoom into: ffmpeg's H.264, every picture a key picture.
    const auto coded = NmChainTest::EncodeItems("160x120", 30, "-c:v libx264 -bf 0 -g 1", "h264", 10);
    Renderer().StartRendering();
    const int32_t id =
        Renderer()
            .AddSources({{Probe("<live>" + coded.Items(0, coded.files.size()) + "</live>"), Parameters(320, 240)}})
            .at(0);
    Renderer().ConnectSources({id});
    Renderer().DoLive(id, 0xFFFFFFFF);
    ASSERT_TRUE(m_service.Await("StartLiveStream"));
    std::shared_ptr<CmDigitalZoomController> last;
    for (int i = 0; i < 20; ++i)
    {
        auto zoom = Renderer().CreateDigitalZoomController(id, lens);
        ASSERT_TRUE(zoom);
        EXPECT_NE(zoom, last);
        last = zoom;
        m_clock.AdvanceMilliseconds(40);
    }
    DeleteBounded();
}

// Once its picture is queued, playback at speed 0 waits for the next command without limit; the
// removal itself must end that wait, long before the toolkit goes.
TEST_F(VideoRendererToolkitTest, ASourcePlayedAtSpeedZeroEndsAsSoonAsItIsRemoved)
{
    const auto coded = NmChainTest::EncodeItems("160x120", 5, "-c:v libx264 -bf 0 -g 1", "h264", 10);
    Renderer().StartRendering();
    const int32_t id = Add("<recording>" + coded.Items(0, coded.files.size()) + "</recording>", 160, 120);
    Renderer().ConnectSources({id});
    ASSERT_EQ(m_reports->States(3), (std::vector<uint32_t>{1, 1, 2}));
    Renderer().DoPlayback(id, coded.times[2], 0.0);
    ASSERT_TRUE(AwaitPicture(id, coded.times[2]));
    Renderer().RemoveSources({id});
    // The source's own thread disconnects the inner toolkit as it ends.
    EXPECT_TRUE(m_service.Await("Disconnect"));
}

// A back end that throws on the first packets it is given, over every back end of the seam, as a
// decoder that breaks does; after those every packet comes out as a picture.
class CmBreakingBackEnd final : public NmFrontEndTest::CmScriptedBackEnd
{
public:
    struct SmBreaks
    {
        std::atomic<int> remaining{0};
        std::atomic<int> thrown{0};
        // The clock at each throw, read by the decoding thread itself.
        std::mutex lock;
        std::vector<int64_t> thrownAtNanoseconds;

        int64_t ShortestMillisecondsBetweenThrows()
        {
            std::lock_guard<std::mutex> guard(lock);
            int64_t shortest = std::numeric_limits<int64_t>::max();
            for (size_t i = 1; i < thrownAtNanoseconds.size(); ++i)
                shortest = std::min(shortest, (thrownAtNanoseconds[i] - thrownAtNanoseconds[i - 1]) / 1'000'000);
            return shortest;
        }
    };

    CmBreakingBackEnd(std::shared_ptr<SmBreaks> breaks, std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device)
        : CmScriptedBackEnd([](uint32_t, bool) { return NmFrontEndTest::SmStep{}; },
                            std::make_shared<NmFrontEndTest::SmCalls>(), std::move(device))
        , m_breaks(std::move(breaks))
    {
    }

    using CmScriptedBackEnd::Decode;
    bool Decode(const uint8_t* data, uint64_t size, NmMediaProcessing::SmFrameInfo frame,
                std::shared_ptr<NmMediaProcessing::CmDxSurface>& surface,
                NmMediaProcessing::SmVideoDecodingResult& result) override
    {
        if (data != nullptr && m_breaks->remaining.fetch_sub(1) > 0)
        {
            {
                std::lock_guard<std::mutex> guard(m_breaks->lock);
                m_breaks->thrownAtNanoseconds.push_back(NmPlatform::CmClock::MonotonicNanoseconds());
            }
            ++m_breaks->thrown;
            throw NmError::CmError(QM_LOCATION, "the decoder broke");
        }
        return CmScriptedBackEnd::Decode(data, size, frame, surface, result);
    }

private:
    const std::shared_ptr<SmBreaks> m_breaks;
};

// A live source whose decoder breaks on the first GetParam() packets in a row.
class VideoErrorsTest : public VideoRendererToolkitTest, public ::testing::WithParamInterface<int>
{
protected:
    VideoErrorsTest()
    {
        m_breaks->remaining = GetParam();
        NmMediaProcessing::CmStreamDecoderSeam::Inject([breaks = m_breaks, device = m_device](uint32_t)
                                                       { return std::make_shared<CmBreakingBackEnd>(breaks, device); });
    }

    void TearDown() override
    {
        if (!HasFailure())
            return VideoRendererToolkitTest::TearDown();
        // A failed check may leave the source in one of its pauses, which only the clock ends.
        NmTestSupport::CmBackgroundCall deletion([toolkit = std::exchange(m_toolkit, nullptr)] { delete toolkit; });
        for (int i = 0; i < 100'000 && !deletion.HasEnded(); ++i)
        {
            m_clock.AdvanceMilliseconds(100);
            std::this_thread::yield();
        }
        EXPECT_TRUE(deletion.WaitForEnd());
    }

    NmMediaProcessing::CmStreamDecoderSeamScope m_seam;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device = NmMediaProcessing::NmDxSurfaceTest::Device();
    std::shared_ptr<CmBreakingBackEnd::SmBreaks> m_breaks = std::make_shared<CmBreakingBackEnd::SmBreaks>();
};

// Each of 31 errors is waited out for a second and the source goes on; the 32nd loses the
// connection. The clock moves on in small steps for as long as the source takes.
TEST_P(VideoErrorsTest, ThirtyOneInARowArePausedOverAndTheThirtySecondLosesTheConnection)
{
    const int errors = GetParam();
    const auto coded = NmChainTest::EncodeItems("160x120", 40, "-c:v libx264 -bf 0 -g 1", "h264", 10);
    Renderer().StartRendering();
    const int32_t id = Add("<live>" + coded.Items(0, coded.files.size()) + "</live>", 160, 120);
    Renderer().DoLive(id, 0xFFFFFFFF);
    Renderer().ConnectSources({id});
    ASSERT_EQ(m_reports->States(3), (std::vector<uint32_t>{1, 1, 2}));
    // Each error thrown, and each state reported, is the source getting on.
    const auto progress = [&] { return static_cast<uint64_t>(m_breaks->thrown.load()) + m_reports->States(0).size(); };
    if (errors <= 31)
    {
        EXPECT_TRUE(StepClockUntil([&] { return TakesPicture(id); }, progress));
        EXPECT_EQ(m_reports->States(3), (std::vector<uint32_t>{1, 1, 2}));
    }
    else
    {
        EXPECT_TRUE(StepClockUntil([&] { return m_reports->States(0).size() >= 4; }, progress));
        EXPECT_EQ(m_reports->States(4), (std::vector<uint32_t>{1, 1, 2, 4}));
    }
    EXPECT_EQ(m_breaks->thrown.load(), errors);
    EXPECT_GE(m_breaks->ShortestMillisecondsBetweenThrows(), 1000) << "ms of the clock from one error to the next";
}

INSTANTIATE_TEST_SUITE_P(ConsecutiveErrors, VideoErrorsTest, ::testing::Values(31, 32));
} // namespace
} // namespace NmToolkit
