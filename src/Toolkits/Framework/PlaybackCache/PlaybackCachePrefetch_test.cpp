#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"

#include "Platform/DebugOutput/DebugOutput.h"
#include "TestSupport/BackgroundCall.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCacheTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace
{
using namespace NmToolkit;
using namespace NmToolkitTest;
using NmTestSupport::CmBackgroundCall;
using NmTestSupport::CmScriptedPlaybackSource;
using NmTestSupport::ScriptedFrames;
using NmTestSupport::ScriptedGroups;

constexpr auto Ok = ImPlaybackSourceToolkit::move_status_ok;

class PlaybackCachePrefetchTest : public CmPlaybackCacheTest
{
protected:
    // Waits until the read-ahead has fetched `last` as its `count`th item and the cache has taken
    // it in, then stops the thread; returns the calls the thread made.
    calls_t StopAfterFetching(int64_t last, size_t count)
    {
        EXPECT_TRUE(m_source->WaitForCall("GetData", count));
        EXPECT_TRUE(m_source->WaitForNeighbourReads(last, 2));
        // The cache reads the neighbours under its lock; taking the lock waits for the read to end.
        m_cache->GetCachedTimes();
        m_cache->SetPrefetchSpeed(0);
        return m_source->TakeCalls();
    }

    static calls_t Fetches(const std::vector<int64_t>& times, uint32_t criterion)
    {
        calls_t calls;
        for (const int64_t time : times)
        {
            calls.push_back(MoveToCall(time, criterion));
            calls.push_back("GetData");
        }
        return calls;
    }
};

TEST_F(PlaybackCachePrefetchTest, SpeedStartsAndStopsOneThread)
{
    Script(ScriptedFrames(1000, 100, 3));
    m_cache->SetPrefetchSpeed(0);
    EXPECT_EQ(0.0, m_cache->GetPrefetchSpeed());
    m_cache->SetPrefetchSpeed(1.0);
    m_cache->SetPrefetchSpeed(2.5); // the running thread only learns the new speed
    EXPECT_EQ(2.5, m_cache->GetPrefetchSpeed());
    m_cache->SetPrefetchSpeed(0);
    EXPECT_EQ(0.0, m_cache->GetPrefetchSpeed());
    // Joined: a position with an uncached neighbour makes nobody fetch it.
    Cache({1000});
    EXPECT_EQ(calls_t{}, m_source->TakeCalls());
    m_cache->SetPrefetchSpeed(-1.0);
    m_cache->SetPrefetchSpeed(1.0);
    EXPECT_EQ(Fetches({1100, 1200}, 4), StopAfterFetching(1200, 2));
}

// The thread keeps 16 frames ahead cached in linked entries, a group counting with its frames.
TEST_F(PlaybackCachePrefetchTest, FillsSixteenFramesAheadInThePlayingDirection)
{
    const struct
    {
        const char* name;
        std::vector<SmScriptedItem> recording;
        int64_t position;
        double speed;
        std::vector<int64_t> fetched;
        uint32_t criterion;
    } cases[] = {
        {"forwards", ScriptedFrames(1000, 100, 30), 1000, 1.0, Times(1100, 100, 16), 4},
        {"backwards", ScriptedFrames(1000, 100, 30), 3900, -0.5, Times(3800, -100, 16), 2},
        {"groups of four", ScriptedGroups(1000, 40, 4, 10), 1000, 2.0, Times(1160, 160, 4), 4},
        {"to the end", ScriptedFrames(1000, 100, 5), 1000, 1.0, Times(1100, 100, 4), 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Script(c.recording);
        Cache({c.position});
        m_cache->SetPrefetchSpeed(c.speed);
        EXPECT_EQ(Fetches(c.fetched, c.criterion), StopAfterFetching(c.fetched.back(), c.fetched.size()));
        std::set<int64_t> cached(c.fetched.begin(), c.fetched.end());
        cached.insert(c.position);
        const std::vector<int64_t> times = m_cache->GetCachedTimes();
        EXPECT_EQ(cached, std::set<int64_t>(times.begin(), times.end()));
        // The step into what was fetched needs the wrapped toolkit no more.
        EXPECT_EQ(Ok, c.speed > 0 ? m_cache->MoveNext() : m_cache->MovePrevious());
        EXPECT_EQ(c.fetched.front(), Current());
        EXPECT_EQ(calls_t{}, m_source->TakeCalls());
    }
}

// A reported neighbour that no longer exists gives another item; it is asked for once, not
// again after every read.
TEST_F(PlaybackCachePrefetchTest, VanishedNeighbourIsAskedForOnce)
{
    std::vector<SmScriptedItem> recording = ScriptedFrames(1000, 100, 10);
    recording.erase(recording.begin() + 5); // 1500 is gone, but 1400 still names it
    recording[4].m_reportedNext = 1500;
    Script(recording);
    Cache({1000});
    m_cache->SetPrefetchSpeed(1.0);
    EXPECT_EQ(Fetches({1100, 1200, 1300, 1400, 1500}, 4), StopAfterFetching(1600, 5));
    EXPECT_EQ(1600, m_source->GetCursor());
}

// Stopping waits for a wrapped call in progress; the wrapped toolkit stays usable.
TEST_F(PlaybackCachePrefetchTest, DisconnectAndDestructionJoinTheThread)
{
    for (const bool destroy : {false, true})
    {
        SCOPED_TRACE(destroy ? "destruction" : "Disconnect");
        Script(ScriptedFrames(1000, 100, 5));
        Cache({1000});
        m_source->HoldCalls("MoveTo");
        m_cache->SetPrefetchSpeed(1.0);
        ASSERT_TRUE(m_source->WaitUntilHeld());
        CmBackgroundCall stop([&] { destroy ? m_cache.reset() : m_cache->Disconnect(); });
        EXPECT_FALSE(stop.HasEnded());
        m_source->ReleaseCalls();
        ASSERT_TRUE(stop.WaitForEnd());
        // The held fetch ends before the stop; the thread may fetch on until it sees the stop.
        calls_t calls = m_source->TakeCalls();
        if (!destroy)
        {
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ("Disconnect", calls.back());
            calls.pop_back();
        }
        const calls_t fetches = Fetches(Times(1100, 100, 4), 4);
        ASSERT_GE(calls.size(), 2u);
        ASSERT_LE(calls.size(), fetches.size());
        EXPECT_EQ(calls_t(fetches.begin(), fetches.begin() + static_cast<ptrdiff_t>(calls.size())), calls);
        EXPECT_EQ(Ok, m_source->MoveFirst());
    }
}

// An error of the wrapped toolkit ends the thread on the debug output; a new one starts only
// after the ended one was joined.
TEST_F(PlaybackCachePrefetchTest, ErrorEndsTheThread)
{
    for (const auto failure :
         {CmScriptedPlaybackSource::EmFailure::ToolkitError, CmScriptedPlaybackSource::EmFailure::PrimitiveError})
    {
        const NmPlatform::CmDebugOutputCapture output;
        Script(ScriptedFrames(1000, 100, 5));
        Cache({1000});
        m_source->FailNext("MoveTo", failure);
        m_cache->SetPrefetchSpeed(1.0);
        ASSERT_TRUE(m_source->WaitForCall(MoveToCall(1100, 4)));
        // The thread has ended, or is ending: neither a new speed nor a move wakes a new one.
        m_cache->SetPrefetchSpeed(2.0);
        EXPECT_EQ(Ok, m_cache->MoveTo(1200, ImPlaybackSourceToolkit::search_at_or_after));
        m_cache->SetPrefetchSpeed(0);
        EXPECT_EQ((calls_t{MoveToCall(1100, 4), MoveToCall(1200, 4), "GetData"}), m_source->TakeCalls());
        EXPECT_NE(std::string::npos, output.GetText().find("The playback cache stops reading ahead: "));
        EXPECT_NE(std::string::npos, output.GetText().find("scripted failure of MoveTo"));

        m_cache->SetPrefetchSpeed(1.0);
        EXPECT_EQ(Fetches({1300, 1400}, 4), StopAfterFetching(1400, 2));
    }
}

// Owners move and read on two threads while the thread reads ahead and speeds change.
TEST_F(PlaybackCachePrefetchTest, OwnersUseTheCacheWhileItReadsAhead)
{
    Script(ScriptedGroups(1000, 40, 3, 60));
    std::set<int64_t> begins;
    for (int64_t time = 1000; time < 1000 + 60 * 120; time += 120)
        begins.insert(time);
    Cache({1000});
    m_cache->SetPrefetchSpeed(1.0);
    std::atomic<bool> done{false};
    std::atomic<size_t> foreign{0};
    std::thread reader(
        [&]
        {
            while (!done)
            {
                ImData* data = nullptr;
                if (m_cache->GetData(data) == ImPlaybackSourceToolkit::get_data_status_ok &&
                    begins.count(BeginOf(data)) == 0)
                    ++foreign;
                ImPlaybackSourceToolkit::move_status_t status = Ok;
                int64_t position = 0;
                m_cache->FindCachedPosition(3000, ImPlaybackSourceToolkit::search_nearest, status, position);
                m_cache->FindCachedItemPosition(3000, ImPlaybackSourceToolkit::search_after, status, position);
                m_cache->GetFrameInterval(NmTimeStamp::CmTimeStamp(3000));
                m_cache->GetCachedTimes();
            }
        });
    for (int round = 0; round < 200; ++round)
    {
        switch (round % 7)
        {
        case 0: m_cache->MoveTo(1000 + round * 30, ImPlaybackSourceToolkit::search_at_or_after); break;
        case 3: m_cache->SetPrefetchSpeed(round % 2 == 0 ? -1.0 : 1.0); break;
        case 5: m_cache->MovePrevious(); break;
        default: m_cache->MoveNext(); break;
        }
        if (round % 50 == 49)
            m_clock.AdvanceMilliseconds(100);
        EXPECT_NE(0, Current());
    }
    done = true;
    reader.join();
    m_cache->SetPrefetchSpeed(0);
    EXPECT_EQ(0u, foreign.load());
}
} // namespace
