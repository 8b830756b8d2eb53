#include "TestSupport/BackgroundCall.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace NmToolkit;
using namespace NmChainTest;

// Key frames, delta frames and audio at these offsets from T0.
CmItem K(int64_t offset)
{
    return CmItem(T0 + offset);
}

CmItem D(int64_t offset)
{
    return CmItem(T0 + offset).Delta();
}

CmItem A(int64_t offset)
{
    return CmItem(T0 + offset, "audio");
}

std::string Skipper(const std::string& attributes, const std::string& live)
{
    return Chain("<skip_to_catch_up " + attributes + ">" + Probe("<live>" + live + "</live>") + "</skip_to_catch_up>");
}

class SkipToCatchUpTest : public ::testing::Test
{
protected:
    void SetUp() override { m_service.Take(); }

    // The probe's calls since the last look, without the chain's start.
    size_t Polls()
    {
        size_t polls = 0;
        for (const std::string& call : m_service.Take())
            polls += call == "GetLiveData(0)" ? 1 : 0;
        return polls;
    }

    CmProbeService m_service;
};

// Each call drains what is ready, drops what came before the newest sync point and hands out the
// oldest item kept; every call is shown with the polls it made.
TEST_F(SkipToCatchUpTest, EachCallSkipsToTheNewestSyncPoint)
{
    struct SmCall
    {
        int64_t delivered;
        size_t polls;
    };
    const struct
    {
        std::string settings;
        std::vector<CmItem> live;
        std::vector<SmCall> calls;
    } cases[] = {
        // K2 drops K1 and both delta frames; the sixth poll finds nothing.
        {"lag_heuristic='false'", {K(0), D(40), D(80), K(120), D(160)}, {{120, 6}, {160, 1}}},
        // A limit of 0 hands out the first item polled.
        {"lag_heuristic='false' gop_queue_limit='0'", {K(0), D(40), K(80)}, {{0, 1}, {40, 1}, {80, 1}}},
        {"lag_heuristic='false' lookahead_limit='0'", {K(0), D(40), K(80)}, {{0, 1}, {40, 1}, {80, 1}}},
        {"lag_heuristic='false' gop_queue_limit='2'", {K(0), D(40), D(80), K(120)}, {{0, 2}, {40, 1}, {120, 2}}},
        {"lag_heuristic='false' lookahead_limit='-1'", {K(0), D(40), K(80)}, {{80, 4}}},
        // Audio drops the queue only while no video frame is in it: the frames after a dropped
        // key frame could not be decoded.
        {"lag_heuristic='false'", {K(0), D(40), A(50), D(80)}, {{0, 5}, {40, 1}, {50, 1}, {80, 1}}},
        {"lag_heuristic='false'", {A(0), A(20), A(40), K(60), A(80)}, {{60, 6}, {80, 1}}},
        {"lag_heuristic='false'", {A(0), A(20), D(40), A(60)}, {{20, 5}, {40, 1}, {60, 1}}},
        // The backlog read, items no closer to the present than the one before stop the drain.
        {"", {K(-100), D(-50), D(-50), K(-20)}, {{-100, 3}, {-20, 2}}},
        {"", {K(-100), D(-50), K(-20), D(-10)}, {{-20, 5}, {-10, 1}}},
    };
    const CmLibraryClock clock(m_service);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.settings + " over " + Xml(c.live));
        CmChainUnderTest chain(Skipper(c.settings, Xml(c.live)));
        chain.StartLive();
        m_service.Take();
        // Without time limit: with a time-out, a drain also stops once the time is up.
        for (const SmCall& call : c.calls)
        {
            EXPECT_EQ(T0 + call.delivered, chain.ReadLive(-1));
            EXPECT_EQ(call.polls, Polls());
        }
        EXPECT_EQ(std::nullopt, chain.ReadLive(0));
    }
}

TEST_F(SkipToCatchUpTest, WithNothingQueuedTheCallWaitsInTheInputForTheRestOfItsTime)
{
    const CmLibraryClock clock(m_service);
    CmChainUnderTest chain(Skipper("", K(30).At(T0 + 30).Xml()));
    chain.StartLive();
    EXPECT_EQ(std::nullopt, chain.ReadLive(0));
    EXPECT_EQ((calls_t{"Connect", "StartLiveStream", "GetLiveData(0)"}), m_service.Take());

    // What comes within the time goes straight to the caller.
    std::optional<int64_t> read;
    NmTestSupport::CmBackgroundCall waiting([&] { read = chain.ReadLive(100); });
    ASSERT_TRUE(m_service.Await("GetLiveData(100)"));
    ASSERT_TRUE(clock.WaitForWaiters());
    clock.Advance(30);
    ASSERT_TRUE(waiting.WaitForEnd());
    EXPECT_EQ(T0 + 30, read);
    EXPECT_EQ((calls_t{"GetLiveData(0)", "GetLiveData(100)"}), m_service.Take());

    NmTestSupport::CmBackgroundCall timingOut([&] { read = chain.ReadLive(100); });
    ASSERT_TRUE(m_service.Await("GetLiveData(100)"));
    ASSERT_TRUE(clock.WaitForWaiters());
    EXPECT_TRUE(NmTestSupport::EndsWhenClockReaches([&](int64_t step) { clock.Advance(step); }, timingOut, 100));
    EXPECT_EQ(std::nullopt, read);
}

TEST_F(SkipToCatchUpTest, QueuedItemsOutlastFailuresAndTheSwitchAndEndWithTheStream)
{
    std::string live = K(0).Xml() + D(40).Xml() + "<fail/>";
    for (const CmItem& item : {D(80), D(120), D(160), D(200), D(240), K(280), D(320), D(360)})
        live += item.Xml();
    CmChainUnderTest chain(Skipper("lag_heuristic='false' lookahead_limit='3' enable_update_key='on'", live));
    chain.StartLive();
    // A failing input leaves the drained items queued.
    EXPECT_THROW(chain.ReadLive(-1), CmStreamError<0>);
    EXPECT_EQ(T0, chain.ReadLive(-1));
    m_service.Take();

    // Switched off, the element hands out what it queued, then passes the input's items on.
    chain.Live().UpdateConfiguration("on", "false");
    for (const int64_t queued : {40, 80, 120, 160})
        EXPECT_EQ(T0 + queued, chain.ReadLive(-1));
    EXPECT_EQ(calls_t{"UpdateConfiguration(on=false)"}, m_service.Take());
    EXPECT_EQ(T0 + 200, chain.ReadLive(-1));
    EXPECT_EQ(calls_t{"GetLiveData(-1)"}, m_service.Take());

    // Switched on again it skips to K280 and keeps D320, which a new start forgets.
    chain.Live().UpdateConfiguration("on", "TRUE");
    EXPECT_EQ(T0 + 280, chain.ReadLive(-1));
    chain.Live().StopLiveStream();
    chain.Live().StartLiveStream(nullptr);
    EXPECT_EQ(T0 + 360, chain.ReadLive(-1));
    EXPECT_EQ(std::nullopt, chain.ReadLive(0));
}
} // namespace
