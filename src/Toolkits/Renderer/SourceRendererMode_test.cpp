#include "Toolkits/Renderer/SourceRendererLiveMode.h"
#include "Toolkits/Renderer/SourceRendererPauseMode.h"

#include "MediaProcessing/Video/DecoderFrontEnd/ScriptedBackEndTestSupport.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "MediaProcessing/Video/VideoLoadBalancer/StreamDecoderSeam.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/Direct3D11/D3D11Faults.h"
#include "Toolkits/Framework/Core/MediaDataTestSupport.h"
#include "Toolkits/Framework/Core/LiveDataQueueTestSupport.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCacheTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NmToolkit
{
namespace
{
using NmStreamAnalyzerTest::kStart;
using parameters_t = CmSourceRendererMode::parameters_t;

// Writes down what the modes tell the source renderer.
class CmRecordingStateMachine : public ImStateMachine
{
public:
    void OnOutOfBandData(ImData* data) override
    {
        // This machine takes ownership of the data. Null, which the connected state sends when
        // live display ends, is harmless to delete and is still written down.
        delete data;
        calls.push_back("out of band");
    }
    void OnConnectionLost() override { calls.push_back("lost"); }
    void OnConnected() override { calls.push_back("connected"); }
    void OnConnectionFailed() override { calls.push_back("failed"); }
    void OnReconnect() override { calls.push_back("reconnect"); }
    void SetAuthorized(bool) override {}
    void AddLostFrames(uint32_t count) override { calls.push_back("lost frames " + std::to_string(count)); }

    std::vector<std::string> calls;
};

// A live face whose reads a test scripts one by one: a step hands out data, throws, or (empty)
// times out. Starts and stops are counted.
class CmStubLiveSource : public NmToolkitTest::CmLiveOnlySource
{
public:
    using step_t = std::function<ImData*()>;

    void StartLiveStream(stream_selection_t) override
    {
        // Counted before the scripted failure can throw, so an attempt that fails is a start too.
        ++starts;
        if (startFails)
            startFails();
    }
    void StopLiveStream() override { ++stops; }
    bool GetLiveData(ImData*& data, int64_t timeout) override
    {
        // Pins the read time-out: 100 ms a read, a hundred times in a row, makes the ten seconds
        // of a lost connection.
        EXPECT_EQ(100, timeout);
        // A used-up script and an empty step both report a time-out at once, so tests with
        // hundreds of time-outs do no real waiting.
        if (steps.empty())
            return false;
        // Taken off the script before it runs, so a step that throws is spent and the next read
        // goes on to the one after it.
        const step_t step = std::move(steps.front());
        steps.pop_front();
        if (!step)
            return false;
        data = step();
        return true;
    }

    std::deque<step_t> steps;
    // Called on each start while set, and expected to throw; it stays in force until a test
    // replaces it.
    std::function<void()> startFails;
    int starts = 0;
    int stops = 0;
};

// `time` is in ms after kStart and goes into both the packet and the stamps around it. The packet
// is built when the step is read, and release() leaves the reader to own it.
CmStubLiveSource::step_t Packet(uint16_t sequenceNumber, int64_t time = 0, bool key = true)
{
    return [=]
    {
        const NmTimeStamp::CmTimeStamp at(kStart + time);
        return NmToolkitTest::MediaDataOver(
                   NmStreamAnalyzerTest::VideoPacket({.sequenceNumber = sequenceNumber, .time = time, .key = key}),
                   nullptr, at, at)
            .release();
    };
}

class LiveModeTest : public testing::Test
{
protected:
    LiveModeTest()
    {
        // Gives the modes scripted decoder back ends whose steps are all default ones, so the
        // packets need no real picture in them. The device is captured by value, so the factory
        // does not refer back to the fixture.
        NmMediaProcessing::CmStreamDecoderSeam::Inject(
            [device = m_device](uint32_t)
            {
                return std::make_shared<NmFrontEndTest::CmScriptedBackEnd>(
                    [](uint32_t, bool) { return NmFrontEndTest::SmStep{}; },
                    std::make_shared<NmFrontEndTest::SmCalls>(), device);
            });
    }
    // Making the mode already starts the stream, so anything the start should meet, such as
    // startFails, must be set on m_live before this call.
    std::unique_ptr<CmSourceRendererLiveMode> Mode(ImLiveSourceToolkit* live)
    {
        parameters_t parameters;
        parameters.windowWidth = -1;
        parameters.windowHeight = -1;
        return std::make_unique<CmSourceRendererLiveMode>(&m_machine, live, parameters, 1, nullptr);
    }

    NmPlatform::CmD3D11FaultScope m_faults;
    NmMediaProcessing::CmStreamDecoderSeamScope m_seam;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device = NmMediaProcessing::NmDxSurfaceTest::Device();
    // The modes get plain pointers to these two. As fixture members they outlive the modes, which
    // are local to each test.
    CmRecordingStateMachine m_machine;
    CmStubLiveSource m_live;
};

TEST_F(LiveModeTest, WithoutALiveFaceNothingIsRead)
{
    auto mode = Mode(nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(10u, mode->Step());
    mode->SetLiveFrameRate(0);
    mode->SetLiveFrameRate(5);
    EXPECT_TRUE(m_machine.calls.empty());
}

// Sequence numbers in the order received and the losses reported for them.
TEST_F(LiveModeTest, LostFramesAreCountedFromSequenceNumbers)
{
    // From 65534 to 1 the numbers 65535 and 0 are missing, hence 2 across the wrap. A repeated 5
    // loses nothing. From 5 back to 0 would be 65530 lost numbers if taken as a wrap, but no loss
    // is expected there; 0 to 3 then loses 1 and 2.
    const struct
    {
        std::vector<uint16_t> numbers;
        std::vector<std::string> calls;
    } cases[] = {
        {{65534, 1}, {"lost frames 2"}}, {{5, 7}, {"lost frames 1"}}, {{5, 6}, {}}, {{5, 5}, {}},
        {{5, 0, 3}, {"lost frames 2"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.numbers));
        m_machine.calls.clear();
        // A new mode has no last sequence number, so the first packet of a case is not compared
        // with the last one of the case before.
        auto mode = Mode(&m_live);
        int64_t time = 0;
        for (const uint16_t number : c.numbers)
        {
            m_live.steps.push_back(Packet(number, time, time == 0));
            time += 40;
        }
        for (size_t i = 0; i < c.numbers.size(); ++i)
            EXPECT_EQ(0u, mode->Step());
        EXPECT_EQ(c.calls, m_machine.calls);
    }
    // Data without a sequence number skips the check for the one after it.
    m_machine.calls.clear();
    auto mode = Mode(&m_live);
    // Going straight from 5 to 9 would report 3 lost frames. The audio in between clears the last
    // number, so 9 is compared with nothing.
    m_live.steps = {Packet(5),
                    []
                    {
                        const NmTimeStamp::CmTimeStamp at(kStart + 20);
                        return NmToolkitTest::MediaDataOver<NmGenericByteData::CmGenericAudioStreamDataPacket>(
                                   NmStreamAnalyzerTest::AudioPacket(9, 20), nullptr, at, at)
                            .release();
                    },
                    Packet(9, 40, false)};
    for (int i = 0; i < 3; ++i)
        mode->Step();
    EXPECT_TRUE(m_machine.calls.empty());
}

// One hundred reads in a row without data are ten seconds without live data: the connection is
// lost. Data in between starts the count again.
TEST_F(LiveModeTest, TheHundredthTimeOutInARowLosesTheConnection)
{
    auto mode = Mode(&m_live);
    for (int i = 0; i < 99; ++i)
        m_live.steps.push_back(nullptr);
    m_live.steps.push_back(Packet(1));
    for (int i = 0; i < 99; ++i)
        m_live.steps.push_back(nullptr);
    // These are 99 time-outs, the packet and 99 more time-outs. The script is then empty, so the
    // single step below is the hundredth time-out in a row.
    for (int i = 0; i < 199; ++i)
        mode->Step();
    EXPECT_TRUE(m_machine.calls.empty());
    mode->Step();
    EXPECT_EQ(std::vector<std::string>{"lost"}, m_machine.calls);
}

TEST_F(LiveModeTest, TheFrameRateStartsAndStopsTheStream)
{
    {
        auto mode = Mode(&m_live);
        EXPECT_EQ(1, m_live.starts);
        mode->SetLiveFrameRate(0);
        EXPECT_EQ(1, m_live.stops);
        mode->SetLiveFrameRate(0); // not started: nothing to stop
        EXPECT_EQ(1, m_live.stops);
        // The script is empty, so a mode that still read would time out and return 0; the 10 shows
        // that reading has ended.
        EXPECT_EQ(10u, mode->Step());
        mode->SetLiveFrameRate(25);
        EXPECT_EQ(2, m_live.starts);
    }
    EXPECT_EQ(2, m_live.stops); // the mode stops its stream as it goes
}

// What the live reads and the start of the stream throw, and what the mode makes of it.
TEST_F(LiveModeTest, ToolkitErrorsEndTheStreamOrTheConnection)
{
    // Of these, only the break stops the stream, which leaves the next step idle at 10. After the
    // others the stream stays started: the next read finds the script empty, times out and returns
    // 0.
    const struct
    {
        const char* name;
        CmStubLiveSource::step_t step;
        std::vector<std::string> calls;
        int stops;
        uint64_t next; // what the step after returns
    } cases[] = {
        {"break", []() -> ImData* { throw CmBreakError<0>(); }, {}, 1, 10},
        {"not connected", []() -> ImData* { throw CmNotConnectedError<1>(); }, {"lost"}, 0, 0},
        {"invalid operation", []() -> ImData* { throw CmInvalidOperationError<2>("GetLiveData"); }, {}, 0, 0},
        {"out of band", []() -> ImData* { return new NmToolkitTest::CmNumberedOutOfBand(1); }, {"out of band"}, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_machine.calls.clear();
        m_live.stops = 0;
        auto mode = Mode(&m_live);
        m_live.steps = {c.step};
        EXPECT_EQ(0u, mode->Step());
        EXPECT_EQ(c.calls, m_machine.calls);
        // Compared while the mode is alive, because its end stops a stream that is still started
        // and would add to the count.
        EXPECT_EQ(c.stops, m_live.stops);
        EXPECT_EQ(c.next, mode->Step());
        mode.reset();
        m_live.stops = 0;
    }

    m_machine.calls.clear();
    m_live.startFails = [] { throw CmNotConnectedError<1>(); };
    // The constructor reports the failed start instead of throwing. "Not connected" counts as a
    // failed connection here, and the stream error on the later start as a lost one. Neither start
    // succeeded, so the last step is idle.
    auto failed = Mode(&m_live);
    m_live.startFails = [] { throw CmStreamError<2>(); };
    failed->SetLiveFrameRate(5);
    EXPECT_EQ((std::vector<std::string>{"failed", "lost"}), m_machine.calls);
    EXPECT_EQ(10u, failed->Step());
}

// A pause mode reads the shared cache through a provider of its own; one made from live shows
// a blank until its first picture.
TEST(PauseModeTest, StartsAtItsPosition)
{
    NmPlatform::CmSimulatedClock clock;
    NmPlatform::CmD3D11FaultScope faults;
    // The cache gets a plain pointer to the source and the mode one to the machine, so both are
    // declared before the mode and outlive it.
    NmTestSupport::CmScriptedRecordingSource source(NmTestSupport::ScriptedFrames(kStart, 40, 10));
    auto cache = std::make_shared<CmPlaybackCache>(&source);
    CmRecordingStateMachine machine;
    parameters_t parameters;
    parameters.windowWidth = 64;
    parameters.windowHeight = 64;
    CmSourceRendererPauseMode mode(&machine, cache, NmTimeStamp::CmTimeStamp(kStart + 120), parameters, 2, nullptr,
                                   true);
    EXPECT_EQ(kStart + 120, mode.GetQueue().GetRequestedPosition().GetMilliseconds());
    CmImageDetails image;
    // No step has run yet, so this can only be the blank asked for by the last constructor
    // argument.
    ASSERT_TRUE(mode.GetImage(image));
    EXPECT_EQ(CmImageDetails::NoImageYet, image.m_positionStatus);
    EXPECT_EQ(2u, image.m_imageSyncTag);
    mode.SetImageSynchronizationTag(3);
    // The blank has been handed out already, and a new tag alone does not make another image.
    EXPECT_FALSE(mode.GetImage(image));

    mode.UpdateRenderingParameters(
        [&]
        {
            parameters_t wider = parameters;
            wider.windowWidth = 128;
            return wider;
        }());
    EXPECT_EQ(10u, mode.Step());
    EXPECT_TRUE(machine.calls.empty());
}
} // namespace
} // namespace NmToolkit
