#include "Toolkits/Audio/AudioTestSupport.h"
#include "Toolkits/Framework/Core/AudioInformation.h"
#include "Toolkits/Framework/Core/OutOfBandData.h"
#include "Toolkits/Framework/Core/ToolkitError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

namespace
{
using NmAudioTest::T0;
using NmChainTest::CmLibraryClock;
using NmChainTest::CmProbeService;
using NmChainTest::Probe;
using NmToolkit::ImAudioToolkit;

using states_t = std::vector<std::pair<uint32_t, uint32_t>>;

// What a handler heard of one package.
struct SmHeard
{
    int64_t time;
    std::string codec;
    uint64_t channels;
    uint64_t rate;
    uint64_t bits;
    std::string bytes;
};

// Waits in real time for what the toolkit's thread reports.
template <class Entry> class CmLog
{
public:
    void Add(Entry entry)
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_entries.push_back(std::move(entry));
        }
        m_changed.notify_all();
    }
    bool WaitFor(size_t count, int realMilliseconds = 10'000) const
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::milliseconds(realMilliseconds),
                                  [&] { return m_entries.size() >= count; });
    }
    std::vector<Entry> Entries() const
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_entries;
    }
    size_t Count() const { return Entries().size(); }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<Entry> m_entries;
};

class CmAudioRecorder : public ImAudioToolkit::ImAudioHandler
{
public:
    void HandleAudio(std::shared_ptr<ImAudioToolkit::ImAudioInformation> audio) override
    {
        m_heard.Add({audio->GetTimeStamp(), audio->GetCodecName(), audio->GetChannels(), audio->GetSamplingRate(),
                     audio->GetBitsPerSample(),
                     std::string(reinterpret_cast<const char*>(audio->GetData()), audio->GetDataSize())});
    }
    CmLog<SmHeard> m_heard;
};

class CmStateRecorder : public ImAudioToolkit::ImStateHandler
{
public:
    void StateChanged(uint32_t state, uint32_t code) override { m_states.Add({state, code}); }
    CmLog<std::pair<uint32_t, uint32_t>> m_states;
};

class CmOutOfBandCounter : public ImAudioToolkit::ImOutOfBandHandler
{
public:
    void HandleOutOfBandData(NmToolkit::ImOutOfBandData* data) override { m_times.Add(data->GetBeginTimeStamp()); }
    CmLog<int64_t> m_times;
};

// Fails every package with an error of no toolkit's family.
class CmFailingHandler : public ImAudioToolkit::ImAudioHandler
{
public:
    void HandleAudio(std::shared_ptr<ImAudioToolkit::ImAudioInformation>) override
    {
        m_calls.Add(1);
        throw std::runtime_error("handler failed");
    }
    CmLog<int> m_calls;
};

std::string AudioToolkit(const std::string& config)
{
    return "<toolkit type=\"audio\"><provider>aud</provider><config>" + config + "</config></toolkit>";
}

std::string PrebufferTime(int64_t milliseconds, const std::string& key = "Prebuffer")
{
    return "<prebuffer_time update_key=\"" + key + "\">" + std::to_string(milliseconds) + "</prebuffer_time>";
}

// An audio toolkit from the library's CreateInstance with its handlers set, over a probe whose
// script is `probe`, on the library's simulated clock.
class AudioToolkitTest : public ::testing::Test
{
protected:
    void Make(const std::string& config)
    {
        m_toolkit = m_factory.CreateToolkit(AudioToolkit(config));
        Audio().SetAudioHandler(m_audio);
        Audio().SetStateHandler(m_states);
        Audio().SetOutOfBandHandler(m_outOfBand);
    }
    void MakeOver(const std::string& probe, const std::string& more = "") { Make(Probe(probe) + more); }
    void TearDown() override
    {
        if (m_toolkit != nullptr)
            m_factory.DeleteToolkit(m_toolkit);
    }
    ImAudioToolkit& Audio() { return dynamic_cast<ImAudioToolkit&>(*m_toolkit); }
    void ConnectAndWait()
    {
        const size_t before = m_states->m_states.Count();
        Audio().Connect();
        ASSERT_TRUE(m_states->m_states.WaitFor(before + 2));
        ASSERT_EQ(m_states->m_states.Entries().back(), std::make_pair(2u, 0u));
    }
    // Steps the clock by `step` ms until `total` ms have passed; after a step that ends a wait the
    // toolkit gets the moment it needs to wait again, so that time does not run on while it works.
    void Run(int64_t total, int64_t step = 10)
    {
        for (int64_t done = 0; done < total; done += step)
            m_clock.Step(step, 50);
    }

    CmProbeService m_service;
    CmLibraryClock m_clock{m_service};
    NmToolkit::CmToolkitFactory m_factory;
    NmToolkit::ImToolkit* m_toolkit = nullptr;
    std::shared_ptr<CmAudioRecorder> m_audio = std::make_shared<CmAudioRecorder>();
    std::shared_ptr<CmStateRecorder> m_states = std::make_shared<CmStateRecorder>();
    std::shared_ptr<CmOutOfBandCounter> m_outOfBand = std::make_shared<CmOutOfBandCounter>();
};

void ExpectPackets(const std::vector<SmHeard>& heard, const std::string& kind, int64_t length, const SmHeard& format,
                   size_t count)
{
    ASSERT_EQ(heard.size(), count);
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(kind + " " + std::to_string(i));
        EXPECT_EQ(heard[i].time, T0 + static_cast<int64_t>(i) * length);
        EXPECT_EQ(heard[i].codec, format.codec);
        EXPECT_EQ(heard[i].channels, format.channels);
        EXPECT_EQ(heard[i].rate, format.rate);
        EXPECT_EQ(heard[i].bits, format.bits);
        EXPECT_EQ(heard[i].bytes, NmAudioTest::Payload(kind, i));
    }
}

const SmHeard G711{0, "G.711", 1, 8000, 8, {}};
const SmHeard Pcm{0, "PCM", 2, 8000, 16, {}};

TEST_F(AudioToolkitTest, LiveAudioWaitsForThePrebufferThenGoesOnAsItArrives)
{
    // Ten 100 ms packages, each ready once recorded, a live status report after the third; the
    // prebuffer time comes through the update key in other letter case, blanks around it.
    std::string live;
    for (size_t i = 0; i < 10; ++i)
    {
        const int64_t begin = T0 + static_cast<int64_t>(i) * 100;
        live += NmAudioTest::LiveItem("g711_100", i, begin, begin + 100, begin + 100);
        if (i == 2)
            live += "<item kind=\"status\" begin=\"" + std::to_string(begin) + "\"/>";
    }
    MakeOver("<faces>live</faces><live>" + live + "</live>", PrebufferTime(0));
    Audio().UpdateConfiguration({{"PREBUFFER", " 500 "}});
    ConnectAndWait();
    Audio().DoLive();
    for (size_t ready = 1; ready <= 10; ++ready)
    {
        // Each step reaches the time the next package is ready, which ends the waiting read.
        ASSERT_TRUE(m_clock.Step(100)) << ready;
        if (ready < 5)
            EXPECT_EQ(m_audio->m_heard.Count(), 0u) << ready << " packages ready";
        else
            EXPECT_TRUE(m_audio->m_heard.WaitFor(ready)) << ready << " packages ready";
        EXPECT_LE(m_audio->m_heard.Count(), ready < 5 ? 0 : ready);
    }
    ExpectPackets(m_audio->m_heard.Entries(), "g711_100", 100, G711, 10);
    EXPECT_EQ(m_outOfBand->m_times.Entries(), std::vector<int64_t>{T0 + 200});
}

TEST_F(AudioToolkitTest, ACodecNumberOutsideTheTableReadsUnknown)
{
    const std::string unknown = "<item kind=\"audio\" begin=\"" + std::to_string(T0) + "\" end=\"" +
                                std::to_string(T0 + 100) + "\" payload=\"" + NmAudioTest::PacketFile("g711_100", 0) +
                                "\" codec=\"14\"/>";
    MakeOver("<faces>live</faces><live>" + unknown + NmAudioTest::LiveItem("g711_100", 1, T0 + 100, T0 + 200, 0) +
             "</live>");
    ConnectAndWait();
    Audio().DoLive();
    ASSERT_TRUE(m_audio->m_heard.WaitFor(2));
    const auto heard = m_audio->m_heard.Entries();
    EXPECT_EQ(heard[0].codec, "Unknown");
    EXPECT_EQ(heard[0].bytes, NmAudioTest::Payload("g711_100", 0));
    EXPECT_EQ(heard[1].codec, "G.711");
}

TEST_F(AudioToolkitTest, RecordedAudioPlaysAtWallClockPaceToItsLastPackage)
{
    struct SmCase
    {
        const char* kind;
        int64_t length;
        size_t packets;
        SmHeard format;
    };
    for (const SmCase& entry : {SmCase{"pcm_100", 100, 20, Pcm}, SmCase{"g711_20", 20, 100, G711}})
    {
        SCOPED_TRACE(entry.kind);
        TearDown();
        m_audio = std::make_shared<CmAudioRecorder>();
        MakeOver("<faces>playback</faces><recording>" +
                 NmAudioTest::Recording(entry.kind, 0, entry.packets / 10, T0, entry.length) + "</recording>");
        ConnectAndWait();
        Audio().DoPlayback(T0, 1.0);
        // The prebuffer's two packages go out at once, before any time has passed.
        ASSERT_TRUE(m_audio->m_heard.WaitFor(2));
        Run(1000);
        // A second of audio and the two packages that the prebuffer had gathered at its release.
        // Never ahead of that; behind it only as far as a loaded machine lags.
        const size_t due = static_cast<size_t>(1000 / entry.length + 2);
        EXPECT_GE(m_audio->m_heard.Count(), due / 2);
        EXPECT_LE(m_audio->m_heard.Count(), due + 1);
        Run(static_cast<int64_t>(entry.packets) * entry.length - 800);
        ASSERT_TRUE(m_audio->m_heard.WaitFor(entry.packets));
        ExpectPackets(m_audio->m_heard.Entries(), entry.kind, entry.length, entry.format, entry.packets);
        m_toolkit = (m_factory.DeleteToolkit(m_toolkit), nullptr);
    }
}

TEST_F(AudioToolkitTest, PlaybackFromInsideAPackageLeavesThePlayedPartOut)
{
    MakeOver("<recording>" + NmAudioTest::Recording("pcm_100", 0, 2, T0, 100) + "</recording>");
    ConnectAndWait();
    Audio().DoPlayback(T0 + 10, 1.0);
    ASSERT_TRUE(m_audio->m_heard.WaitFor(2));
    const SmHeard first = m_audio->m_heard.Entries().front();
    EXPECT_EQ(first.time, T0) << "the package's own time";
    EXPECT_EQ(first.bytes, NmAudioTest::Payload("pcm_100", 0).substr(320)) << "10 ms of 16-bit stereo at 8 kHz";
}

TEST_F(AudioToolkitTest, AHoleInTheRecordingFillsThePrebufferAgain)
{
    // Packages 0-9 at T0, then 10-19 two seconds after their end.
    MakeOver("<recording>" + NmAudioTest::RecordedVector("pcm_100", 0, 10, T0, 100) +
             NmAudioTest::RecordedVector("pcm_100", 10, 10, T0 + 3000, 100) + "</recording>");
    ConnectAndWait();
    Audio().DoPlayback(T0, 1.0);
    // Each release is awaited before the clock moves on: a late one would drop what it is late for.
    ASSERT_TRUE(m_audio->m_heard.WaitFor(2));
    Run(2500, 100);
    EXPECT_EQ(m_audio->m_heard.Count(), 10u) << "the package before the hole goes out, nothing after it";
    Run(500, 100);
    ASSERT_TRUE(m_audio->m_heard.WaitFor(12)) << "the prebuffer fills again and goes out when due";
    Run(1200, 100);
    ASSERT_TRUE(m_audio->m_heard.WaitFor(20)) << m_audio->m_heard.Count();
    const auto heard = m_audio->m_heard.Entries();
    for (size_t i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i].bytes, NmAudioTest::Payload("pcm_100", i)) << i;
}

TEST_F(AudioToolkitTest, APackageAfterAGapWhileBufferingGoesOutAtItsTime)
{
    // Packages 0 and 1, then 2-9 from 50 ms after the end of 1: the gap ends the first run
    // before the 300 ms prebuffer is full.
    MakeOver("<recording>" + NmAudioTest::RecordedVector("pcm_100", 0, 2, T0, 100) +
                 NmAudioTest::RecordedVector("pcm_100", 2, 8, T0 + 250, 100) + "</recording>",
             PrebufferTime(300));
    ConnectAndWait();
    Audio().DoPlayback(T0, 1.0);
    ASSERT_TRUE(m_audio->m_heard.WaitFor(2));
    Run(1200, 50);
    ASSERT_TRUE(m_audio->m_heard.WaitFor(10)) << m_audio->m_heard.Count();
    const auto heard = m_audio->m_heard.Entries();
    for (size_t i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i].bytes, NmAudioTest::Payload("pcm_100", i)) << i;
}

TEST_F(AudioToolkitTest, StopLiveStopsTheSourcesLiveStream)
{
    MakeOver("<live>" + NmAudioTest::LiveItem("g711_100", 0, T0, T0 + 100, 0) +
             NmAudioTest::LiveItem("g711_100", 1, T0 + 100, T0 + 200, 0) + "</live>");
    ConnectAndWait();
    Audio().DoLive();
    ASSERT_TRUE(m_audio->m_heard.WaitFor(2));
    Audio().StopLive();
    // The waiting read ends at its time-out; the stop runs after it.
    Run(1100, 100);
    EXPECT_TRUE(m_service.Await("StopLiveStream")) << "the source still streams live";
}

TEST_F(AudioToolkitTest, AForeignErrorInDeliveryLeavesTheLoopFreeToStartAgain)
{
    MakeOver("<recording>" + NmAudioTest::Recording("pcm_100", 0, 1, T0, 100) + "</recording><live>" +
             NmAudioTest::LiveItem("g711_100", 0, T0, T0 + 100, 0) +
             NmAudioTest::LiveItem("g711_100", 1, T0 + 100, T0 + 200, 0) + "</live>");
    const auto failing = std::make_shared<CmFailingHandler>();
    Audio().SetAudioHandler(failing);
    ConnectAndWait();
    Audio().DoPlayback(T0, 1.0);
    ASSERT_TRUE(failing->m_calls.WaitFor(1));
    Audio().SetAudioHandler(m_audio);
    Audio().DoLive();
    EXPECT_TRUE(m_audio->m_heard.WaitFor(2)) << "live audio after the failed playback step";
}

TEST_F(AudioToolkitTest, AStartNearTheRunningPositionLeavesPlaybackUndisturbed)
{
    MakeOver("<recording>" + NmAudioTest::Recording("pcm_100", 0, 2, T0, 100) + "</recording>");
    ConnectAndWait();
    Audio().DoPlayback(T0, 1.0);
    ASSERT_TRUE(m_audio->m_heard.WaitFor(2));
    Run(600, 100);
    Audio().DoPlayback(T0 + 650, 1.0);
    Run(1600, 100);
    ASSERT_TRUE(m_audio->m_heard.WaitFor(20));
    ExpectPackets(m_audio->m_heard.Entries(), "pcm_100", 100, Pcm, 20);
    // A start far from it repositions: the audio from there comes again.
    Audio().DoPlayback(T0 + 1500, 1.0);
    ASSERT_TRUE(m_audio->m_heard.WaitFor(22));
    EXPECT_EQ(m_audio->m_heard.Entries()[20].time, T0 + 1500);
}

TEST_F(AudioToolkitTest, PlaybackAfterTheRecordingWaitsForDataWithoutSpinning)
{
    MakeOver("<recording>" + NmAudioTest::Recording("pcm_100", 0, 1, T0, 100) + "</recording>");
    ConnectAndWait();
    Audio().DoPlayback(T0 + 60'000, 1.0);
    EXPECT_TRUE(m_clock.WaitForWaiters(1)) << "the toolkit's thread looks again later instead of at once";
    Run(100);
    EXPECT_EQ(m_audio->m_heard.Count(), 0u);
    Audio().Disconnect();
    ASSERT_TRUE(m_states->m_states.WaitFor(3));
    EXPECT_EQ(m_states->m_states.Entries().back(), std::make_pair(0u, 0u));
}

TEST_F(AudioToolkitTest, ConnectionOutcomesBecomeStates)
{
    struct SmCase
    {
        const char* label;
        std::string config;
        states_t states;
    };
    const std::string connect = "<failnext operation=\"Connect\" kind=\"";
    const SmCase cases[] = {
        {"connected", Probe(""), {{1, 0}, {2, 0}}},
        {"without a source", "", {{1, 0}, {2, 0}}},
        {"authorization refused", Probe(connect + "unauthorized\"/>"), {{1, 0}, {3, 4}}},
        {"another toolkit error", Probe(connect + "toolkit\"/>"), {{1, 0}, {3, 0}}},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.label);
        TearDown();
        m_states = std::make_shared<CmStateRecorder>();
        Make(entry.config);
        Audio().Connect();
        ASSERT_TRUE(m_states->m_states.WaitFor(entry.states.size()));
        EXPECT_EQ(m_states->m_states.Entries(), entry.states);
        m_toolkit = (m_factory.DeleteToolkit(m_toolkit), nullptr);
    }
}

TEST_F(AudioToolkitTest, AnUnreachableSourceIsRetriedUntilDisconnect)
{
    MakeOver("<failnext operation=\"Connect\" kind=\"unreachable\" count=\"100\"/>");
    m_service.Take();
    Audio().Connect();
    ASSERT_TRUE(m_states->m_states.WaitFor(2));
    ASSERT_TRUE(m_clock.WaitForWaiters(1)) << "the retry is scheduled before the clock moves";
    // The wall clock goes back to its start for each test; when an earlier test of this process
    // left the time stamp up to 100 ms further on, the time stamp holds there and the retry falls
    // due that much later. The next retry would be 5 s after this one.
    Run(5200, 100);
    ASSERT_TRUE(m_states->m_states.WaitFor(4));
    Audio().Disconnect();
    ASSERT_TRUE(m_states->m_states.WaitFor(5));
    Run(20000, 1000);
    EXPECT_EQ(m_states->m_states.Entries(), (states_t{{1, 0}, {5, 0}, {1, 0}, {5, 0}, {0, 0}}));
    const auto calls = m_service.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Connect"), 2) << "no retry after Disconnect";
}

TEST_F(AudioToolkitTest, ModesTheSourceLacksAndErrorsDuringDeliveryBecomeStates)
{
    struct SmCase
    {
        const char* label;
        std::string probe;
        bool live;
        states_t after;
    };
    const std::string item = NmAudioTest::LiveItem("g711_100", 0, T0, T0 + 100, 0);
    const SmCase cases[] = {
        {"live from a playback-only source", "<faces>playback</faces>", true, {{2, 1}}},
        {"playback from a live-only source", "<faces>live</faces>", false, {{2, 2}}},
        {"a stream error loses the connection", "<live>" + item + "<fail/></live>", true, {{4, 0}}},
        {"a lost connection reconnects", "<live>" + item + "<lost/></live>", true, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(entry.label);
        TearDown();
        m_states = std::make_shared<CmStateRecorder>();
        MakeOver(entry.probe);
        ConnectAndWait();
        if (entry.live)
            Audio().DoLive();
        else
            Audio().DoPlayback(T0, 1.0);
        ASSERT_TRUE(m_states->m_states.WaitFor(2 + entry.after.size()));
        const auto states = m_states->m_states.Entries();
        EXPECT_EQ(states_t(states.begin() + 2, states.end()), entry.after);
        m_toolkit = (m_factory.DeleteToolkit(m_toolkit), nullptr);
    }
}

TEST_F(AudioToolkitTest, UpdatesOutsideTheKeyGoToTheSourceAndBadPrebufferTimesAreRefused)
{
    struct SmCase
    {
        const char* key;
        const char* name;
        const char* value;
        bool refused;
        const char* forwarded;
    };
    const SmCase cases[] = {
        {"Prebuffer", "prebuffer", "abc", true, nullptr},
        {"Prebuffer", "PREBUFFER", "12 13", true, nullptr},
        {"Prebuffer", "Prebuffer", "\t250 ", false, nullptr},
        {"", "", "30", false, nullptr},
        {"", "gain", "3", false, "UpdateConfiguration(gain=3)"},
        {"Prebuffer", "", "3", false, "UpdateConfiguration(=3)"},
    };
    for (const SmCase& entry : cases)
    {
        SCOPED_TRACE(std::string(entry.key) + "/" + entry.name + "=" + entry.value);
        TearDown();
        MakeOver("", PrebufferTime(0, entry.key));
        m_service.Take();
        if (entry.refused)
        {
            try
            {
                Audio().UpdateConfiguration(entry.name, entry.value);
                ADD_FAILURE() << "accepted";
            }
            catch (const NmToolkit::ImInvalidArgumentError& error)
            {
                EXPECT_NE(std::string(error.what()).find("/toolkit/config/prebuffer_time"), std::string::npos);
            }
        }
        else
            EXPECT_NO_THROW(Audio().UpdateConfiguration(entry.name, entry.value));
        const auto calls = m_service.Take();
        EXPECT_EQ(calls, entry.forwarded != nullptr ? NmChainTest::calls_t{entry.forwarded} : NmChainTest::calls_t{});
        m_toolkit = (m_factory.DeleteToolkit(m_toolkit), nullptr);
    }
}

TEST_F(AudioToolkitTest, ConfigurationsThatCannotBeReadAreRefusedAndANestedNonSourceIsDeleted)
{
    struct SmCase
    {
        const char* label;
        std::string configuration;
    };
    const SmCase cases[] = {
        {"not XML", "<toolkit type=\"audio\"><provider>aud</provider><config>"},
        {"prebuffer time no integer", AudioToolkit("<prebuffer_time>12ms</prebuffer_time>")},
        {"nested service toolkit", AudioToolkit(Probe("", "generic"))},
    };
    for (const SmCase& entry : cases)
    {
        EXPECT_ANY_THROW(m_factory.DeleteToolkit(m_factory.CreateToolkit(entry.configuration))) << entry.label;
        EXPECT_EQ(m_service.LiveProbes(), 0) << entry.label;
    }
}

TEST_F(AudioToolkitTest, AfterBreakOnlyDisconnectAndStopLiveComplain)
{
    MakeOver("");
    ConnectAndWait();
    Audio().Break();
    EXPECT_NO_THROW(Audio().Connect());
    EXPECT_NO_THROW(Audio().DoLive());
    EXPECT_NO_THROW(Audio().DoPlayback(T0, 1.0));
    EXPECT_ANY_THROW(Audio().Disconnect());
    EXPECT_ANY_THROW(Audio().StopLive());
    EXPECT_ANY_THROW(Audio().UpdateConfiguration("x", "y"));
}

TEST_F(AudioToolkitTest, CallsBeforeConnectDoNothingOrRefuse)
{
    MakeOver("");
    Audio().DoPlayback(T0, 1.0);
    Audio().DoPlayback(T0, 0.0);
    EXPECT_THROW(Audio().DoLive(), NmToolkit::ImNotConnectedError);
    ConnectAndWait();
    EXPECT_EQ(m_states->m_states.Count(), 2u) << "nothing but the connection";
}

TEST_F(AudioToolkitTest, BreakEndsAWaitingLiveRead)
{
    MakeOver("<live></live>");
    ConnectAndWait();
    Audio().DoLive();
    ASSERT_TRUE(m_service.Await("GetLiveData(1000)"));
    ASSERT_TRUE(m_clock.WaitForWaiters(1));
    // The simulated clock never ends the read by itself: only the break can.
    std::thread breaker([this] { Audio().Break(); });
    breaker.join();
    EXPECT_EQ(m_audio->m_heard.Count(), 0u);
}

TEST_F(AudioToolkitTest, HandlersMayBeReplacedWhileAudioIsDelivered)
{
    // The first two packages are ready at once, the others each 100 ms later.
    std::string live;
    for (size_t i = 0; i < 20; ++i)
    {
        const int64_t begin = T0 + static_cast<int64_t>(i) * 100;
        live += NmAudioTest::LiveItem("g711_100", i, begin, begin + 100, i < 2 ? 0 : begin - 100);
    }
    MakeOver("<faces>live</faces><live>" + live + "</live>");
    ConnectAndWait();
    Audio().DoLive();
    ASSERT_TRUE(m_audio->m_heard.WaitFor(2)) << "the live mode has taken its handler";
    std::atomic<bool> done{false};
    std::thread replacer(
        [&]
        {
            while (!done)
            {
                Audio().SetAudioHandler(std::make_shared<CmAudioRecorder>());
                Audio().SetStateHandler(std::make_shared<CmStateRecorder>());
                Audio().SetOutOfBandHandler(std::make_shared<CmOutOfBandCounter>());
            }
        });
    for (size_t ready = 3; ready <= 20; ++ready)
        EXPECT_TRUE(m_clock.Step(100)) << ready;
    EXPECT_TRUE(m_audio->m_heard.WaitFor(20)) << "the live mode keeps the handler it started with";
    done = true;
    replacer.join();
}
} // namespace
