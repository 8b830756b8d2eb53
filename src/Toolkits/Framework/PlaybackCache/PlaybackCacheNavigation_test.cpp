#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCacheTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace
{
using namespace NmToolkit;
using namespace NmToolkitTest;
using NmTestSupport::CmScriptedPlaybackSource;
using NmTestSupport::ScriptedFrames;
using NmTestSupport::ScriptedGroups;

constexpr auto Ok = ImPlaybackSourceToolkit::move_status_ok;
constexpr auto NoData = ImPlaybackSourceToolkit::move_status_no_data;

enum class EmMove
{
    First,
    Last,
    Next,
    Previous,
    NextSequence,
    PreviousSequence,
    To
};

struct SmStep
{
    EmMove move;
    int64_t time;
    uint32_t criterion;
    ImPlaybackSourceToolkit::move_status_t status;
    int64_t current; // read through GetData after the move
    calls_t calls;   // what the move asked of the wrapped toolkit
};

class PlaybackCacheNavigationTest : public CmPlaybackCacheTest
{
protected:
    ImPlaybackSourceToolkit::move_status_t Move(EmMove move, int64_t time = 0, uint32_t criterion = 0)
    {
        switch (move)
        {
        case EmMove::First: return m_cache->MoveFirst();
        case EmMove::Last: return m_cache->MoveLast();
        case EmMove::Next: return m_cache->MoveNext();
        case EmMove::Previous: return m_cache->MovePrevious();
        case EmMove::NextSequence: return m_cache->MoveNextSequence();
        case EmMove::PreviousSequence: return m_cache->MovePreviousSequence();
        default: return m_cache->MoveTo(time, static_cast<ImPlaybackSourceToolkit::search_criteria_t>(criterion));
        }
    }

    void Run(const std::vector<SmStep>& steps)
    {
        for (size_t i = 0; i < steps.size(); ++i)
        {
            SCOPED_TRACE("step " + std::to_string(i));
            const SmStep& step = steps[i];
            EXPECT_EQ(step.status, Move(step.move, step.time, step.criterion));
            EXPECT_EQ(step.calls, m_source->TakeCalls());
            EXPECT_EQ(step.current, Current());
        }
    }

    // Every item begins a stretch of its own, so the sequence moves fill the cache one item at a
    // time without trimming it; the position ends at `position`.
    void CacheWhole(std::vector<SmScriptedItem> recording, int64_t position)
    {
        for (SmScriptedItem& item : recording)
            item.m_sequenceStart = true;
        Script(recording);
        ASSERT_EQ(Ok, m_cache->MoveFirst());
        while (m_cache->MoveNextSequence() == Ok)
        {
        }
        while (Current() != position)
            ASSERT_EQ(Ok, m_cache->MovePreviousSequence());
        ASSERT_EQ(recording.size(), m_cache->GetCachedTimes().size());
        m_source->TakeCalls();
    }
};

// Steps between linked cached items need no wrapped call; a step that leaves the cache first
// puts the wrapped cursor back on the current item.
TEST_F(PlaybackCacheNavigationTest, StepsAreServedFromLinkedEntries)
{
    Script(ScriptedFrames(1000, 100, 10));
    Run({
        {EmMove::To, 1100, 4, Ok, 1100, {MoveToCall(1100, 4), "GetData"}},
        {EmMove::Next, 0, 0, Ok, 1200, {"MoveNext", "GetData"}},
        {EmMove::Previous, 0, 0, Ok, 1100, {}},
        {EmMove::Next, 0, 0, Ok, 1200, {}},
        {EmMove::Next, 0, 0, Ok, 1300, {MoveToCall(1200, 0), "MoveNext", "GetData"}},
        {EmMove::Previous, 0, 0, Ok, 1200, {}},
        {EmMove::Previous, 0, 0, Ok, 1100, {}},
        {EmMove::Previous, 0, 0, Ok, 1000, {MoveToCall(1100, 0), "MovePrevious", "GetData"}},
        {EmMove::Previous, 0, 0, NoData, 1000, {"MovePrevious"}},
        {EmMove::Last, 0, 0, Ok, 1900, {"MoveLast", "GetData"}},
        {EmMove::Next, 0, 0, NoData, 1900, {"MoveNext"}},
        {EmMove::First, 0, 0, Ok, 1000, {"MoveFirst", "GetData"}},
        {EmMove::Next, 0, 0, Ok, 1100, {}},
        {EmMove::NextSequence, 0, 0, NoData, 1100, {MoveToCall(1100, 0), "MoveNextSequence"}},
    });
}

TEST_F(PlaybackCacheNavigationTest, MoveToIsServedWhereTheLinksDecide)
{
    const struct
    {
        const char* name;
        std::vector<int64_t> cached;
        SmStep step;
    } cases[] = {
        {"the item ending before t, linked to the next", {1100, 1200}, {EmMove::To, 1150, 1, Ok, 1100, {}}},
        {"after the newest item, which has no next", {1800, 1900}, {EmMove::To, 1950, 3, NoData, 1900, {}}},
        {"halfway between linked items: the earlier", {1100, 1200, 1300}, {EmMove::To, 1150, 0, Ok, 1100, {}}},
        {"nearest inside an open-ended stretch",
         {1800, 1900},
         {EmMove::To, 1850, 0, Ok, 1800, {MoveToCall(1850, 0), "GetData"}}},
        {"inside an item, the one before is not cached",
         {1100, 1300},
         {EmMove::To, 1100, 1, Ok, 1000, {MoveToCall(1000, 2), "GetData"}}},
        {"after an item, the next is not cached",
         {1100},
         {EmMove::To, 1150, 3, Ok, 1200, {MoveToCall(1200, 4), "GetData"}}},
        {"nothing decides: as asked", {1100}, {EmMove::To, 1250, 3, Ok, 1300, {MoveToCall(1250, 3), "GetData"}}},
        {"at a cached begin", {1100, 1200, 1300}, {EmMove::To, 1200, 2, Ok, 1200, {}}},
        {"before the first item", {1000, 1100}, {EmMove::To, 900, 2, NoData, 1000, {}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Script(ScriptedFrames(1000, 100, 10));
        Cache(c.cached);
        Run({c.step});
    }
}

// A strict criterion that the entries cannot narrow is asked for an item next to the one the
// links name; for groups of pictures that is the group around t.
TEST_F(PlaybackCacheNavigationTest, StrictCriterionIsNarrowedToTheBeginOfACachedItem)
{
    // Groups 1000-1120, 1160-1280, 1320-1440, 1480-1600.
    Script(ScriptedGroups(1000, 40, 4, 4));
    Cache({1160});
    Run({{EmMove::To, 1200, 1, Ok, 1160, {MoveToCall(1160, 2), "GetData"}}});
}

// The put-back lands on the item at the position itself: a strict criterion would find its
// neighbour, so the next step would skip or repeat an item.
TEST_F(PlaybackCacheNavigationTest, PutBackLandsOnTheCurrentItem)
{
    Script(ScriptedFrames(1000, 100, 6));
    Run({{EmMove::To, 1450, 3, Ok, 1500, {MoveToCall(1450, 3), "GetData"}}});
    // The open end, handed out and 100 ms old, is read again before the step, which takes the
    // wrapped cursor away from it.
    m_source->Append(ScriptedFrames(1600, 100, 1)[0]);
    m_clock.AdvanceMilliseconds(100);
    Run({{EmMove::Next, 0, 0, Ok, 1600, {MoveToCall(1500, 0), "GetData", MoveToCall(1500, 2), "MoveNext", "GetData"}}});
}

// A move of the wrapped toolkit that finds nothing, or whose read fails, may still have taken
// its cursor away from the current item.
TEST_F(PlaybackCacheNavigationTest, FailedMovesPutTheCursorBackBeforeTheNextStep)
{
    Script(ScriptedFrames(1000, 100, 5));
    Run({
        {EmMove::To, 1100, 4, Ok, 1100, {MoveToCall(1100, 4), "GetData"}},
        {EmMove::To, 5000, 3, NoData, 1100, {MoveToCall(5000, 3)}},
        {EmMove::Next, 0, 0, Ok, 1200, {MoveToCall(1100, 4), "MoveNext", "GetData"}},
    });
    m_source->FailNext("GetData");
    EXPECT_THROW(m_cache->MoveNext(), CmStreamError<0>);
    EXPECT_EQ(1200, Current());
    m_source->TakeCalls();
    Run({{EmMove::Next, 0, 0, Ok, 1300, {MoveToCall(1200, 4), "MoveNext", "GetData"}}});
}

TEST_F(PlaybackCacheNavigationTest, TrimmingKeepsTheNeighboursOfThePosition)
{
    const std::vector<int64_t> all = Times(1000, 100, 20);
    const struct
    {
        double speed;
        std::vector<int64_t> kept;
    } cases[] = {
        {1.0, std::vector<int64_t>(all.begin() + 4, all.end())},
        {-1.0, std::vector<int64_t>(all.begin(), all.begin() + 16)},
        {0.0, std::vector<int64_t>(all.begin() + 2, all.begin() + 18)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.speed);
        CacheWhole(ScriptedFrames(1000, 100, 20), 2000);
        // Every neighbour in the playing direction is cached: the read-ahead has nothing to do.
        m_cache->SetPrefetchSpeed(c.speed);
        Run({{EmMove::Next, 0, 0, Ok, 2100, {}}});
        EXPECT_EQ(c.kept, m_cache->GetCachedTimes());
        m_cache->SetPrefetchSpeed(0);
        EXPECT_EQ(calls_t{}, m_source->TakeCalls());
    }
}

// Backwards the fifth entry after the position goes when it is the newest and lasts beyond its
// begin; the entries before it never do.
TEST_F(PlaybackCacheNavigationTest, TrimmingBackwardsWeighsTheDurationOfTheNewestEntry)
{
    std::vector<SmScriptedItem> recording = ScriptedFrames(1000, 100, 16);
    const std::vector<int64_t> first16 = Times(1000, 100, 16);
    std::vector<int64_t> all17 = first16;
    all17.push_back(2600);
    SmScriptedItem group = ScriptedGroups(2600, 40, 3, 1)[0];
    SmScriptedItem single = ScriptedFrames(2600, 100, 1)[0];
    const struct
    {
        const char* name;
        SmScriptedItem newest;
        std::vector<int64_t> kept;
    } cases[] = {{"group", group, first16}, {"single frame", single, all17}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<SmScriptedItem> items = recording;
        items.push_back(c.newest);
        CacheWhole(items, 2100);
        m_cache->SetPrefetchSpeed(-1.0);
        Run({{EmMove::To, 2100, 2, Ok, 2100, {}}});
        EXPECT_EQ(c.kept, m_cache->GetCachedTimes());
        m_cache->SetPrefetchSpeed(0);
        EXPECT_EQ(calls_t{}, m_source->TakeCalls());
    }
}

// An entry at the open end of the recording is read again once it is 100 ms old and somebody
// has seen it, so that a next item reported by then is found; one nobody has seen just goes.
TEST_F(PlaybackCacheNavigationTest, OpenEndsExpireAndAreReadAgain)
{
    Script(ScriptedFrames(1000, 100, 5));
    Run({{EmMove::Last, 0, 0, Ok, 1400, {"MoveLast", "GetData"}}});
    m_clock.AdvanceMilliseconds(99);
    Run({{EmMove::Previous, 0, 0, Ok, 1300, {"MovePrevious", "GetData"}}});
    m_source->Append(ScriptedFrames(1500, 100, 1)[0]);
    m_clock.AdvanceMilliseconds(1);
    Run({
        {EmMove::Next, 0, 0, Ok, 1400, {MoveToCall(1400, 0), "GetData"}},
        {EmMove::Next, 0, 0, Ok, 1500, {MoveToCall(1400, 0), "MoveNext", "GetData"}},
    });

    // Read into the cache but never handed out: it goes without a read.
    Script(ScriptedFrames(1000, 100, 5));
    ASSERT_EQ(Ok, m_cache->MoveLast());
    ASSERT_EQ(Ok, m_cache->MovePrevious());
    m_source->TakeCalls();
    m_clock.AdvanceMilliseconds(100);
    Run({{EmMove::Next, 0, 0, Ok, 1400, {"MoveNext", "GetData"}}});
}

// Which open ends expire follows the playing direction; a refilled entry counts as not seen.
TEST_F(PlaybackCacheNavigationTest, ExpiryFollowsThePlayingDirection)
{
    const struct
    {
        double speed;
        calls_t rereads; // of the entries without previous (1000) or next item (1100)
        calls_t later;   // at speed 0, 100 ms on, where only the entry not refilled was seen
    } cases[] = {
        {-1.0,
         {MoveToCall(1000, 0), "GetData"},
         {MoveToCall(1100, 0), "GetData", MoveToCall(1000, 0), "MoveNext", "GetData"}},
        {1.0,
         {MoveToCall(1100, 0), "GetData"},
         {MoveToCall(1000, 0), "GetData", MoveToCall(1000, 0), "MoveNext", "GetData"}},
        {0.0,
         {MoveToCall(1000, 0), "GetData", MoveToCall(1100, 0), "GetData"},
         {MoveToCall(1000, 0), "MoveNext", "GetData"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.speed);
        // 1000 has no previous item, 1100 no next: the read-ahead finds nothing to fetch.
        Script(ScriptedFrames(1000, 100, 2));
        Run({{EmMove::First, 0, 0, Ok, 1000, {"MoveFirst", "GetData"}},
             {EmMove::Next, 0, 0, Ok, 1100, {"MoveNext", "GetData"}}});
        m_cache->SetPrefetchSpeed(c.speed);
        m_clock.AdvanceMilliseconds(100);
        EXPECT_EQ(Ok, m_cache->MovePrevious());
        EXPECT_EQ(c.rereads, m_source->TakeCalls());
        m_cache->SetPrefetchSpeed(0);
        m_clock.AdvanceMilliseconds(100);
        EXPECT_EQ(Ok, m_cache->MoveNext());
        EXPECT_EQ(c.later, m_source->TakeCalls());
    }
}

// Each open end expires on its own age: re-reading the older one leaves the younger one due
// when its own 100 ms are up, not when the re-read item's are.
TEST_F(PlaybackCacheNavigationTest, EachOpenEndExpiresOnItsOwnAge)
{
    std::vector<SmScriptedItem> recording = ScriptedFrames(1000, 100, 4);
    recording[1].m_reportedNext = 0;
    Script(recording);
    Run({{EmMove::To, 1100, 4, Ok, 1100, {MoveToCall(1100, 4), "GetData"}}});
    m_clock.AdvanceMilliseconds(50);
    Run({{EmMove::Last, 0, 0, Ok, 1300, {"MoveLast", "GetData"}}});
    m_clock.AdvanceMilliseconds(50);
    Run({{EmMove::To, 1100, 2, Ok, 1100, {MoveToCall(1100, 0), "GetData"}}});
    m_clock.AdvanceMilliseconds(49);
    Run({{EmMove::To, 1100, 2, Ok, 1100, {}}});
    m_clock.AdvanceMilliseconds(1);
    Run({{EmMove::To, 1100, 2, Ok, 1100, {MoveToCall(1300, 0), "GetData"}}});
}

// Whenever the entries decide where a MoveTo lands, a search through the whole recording finds
// the same item: random recordings with gaps, random cached items, times and criteria.
TEST_F(PlaybackCacheNavigationTest, LookUpsAgreeWithASearchOfTheWholeRecording)
{
    std::mt19937 random(2024);
    size_t answered = 0;
    size_t answeredInside = 0;
    for (int round = 0; round < 200; ++round)
    {
        // Groups of 1 to 4 frames (a single frame is an item of its own), gaps of 1 to 300 ms.
        std::vector<SmScriptedItem> recording;
        std::vector<SmScriptedItem> frames;
        int64_t time = 1'000'000;
        const size_t count = std::uniform_int_distribution<size_t>(1, 24)(random);
        for (size_t i = 0; i < count; ++i)
        {
            SmScriptedItem item;
            item.m_begin = time;
            const size_t frameCount = std::uniform_int_distribution<size_t>(round % 2 == 0 ? 2 : 1, 4)(random);
            for (size_t f = 0; f < frameCount; ++f)
            {
                if (frameCount > 1)
                    item.m_frames.push_back(time);
                frames.push_back(ScriptedFrames(time, 1, 1)[0]);
                item.m_end = time;
                time += std::uniform_int_distribution<int64_t>(1, 40)(random);
            }
            recording.push_back(item);
            time += std::uniform_int_distribution<int64_t>(1, 300)(random);
        }
        Script(recording);
        std::vector<int64_t> begins;
        for (const SmScriptedItem& item : recording)
            begins.push_back(item.m_begin);
        std::shuffle(begins.begin(), begins.end(), random);
        begins.resize(std::uniform_int_distribution<size_t>(1, std::min<size_t>(16, begins.size()))(random));
        Cache(begins);

        CmScriptedPlaybackSource wholeRecording(recording);
        CmScriptedPlaybackSource everyFrame(frames);
        const bool groupsOnly = std::all_of(recording.begin(), recording.end(),
                                            [](const SmScriptedItem& item) { return !item.m_frames.empty(); });
        for (int query = 0; query < 60; ++query)
        {
            const int64_t t = std::uniform_int_distribution<int64_t>(recording.front().m_begin - 50, time + 50)(random);
            const auto criterion = static_cast<ImPlaybackSourceToolkit::search_criteria_t>(
                std::uniform_int_distribution<int>(0, 4)(random));
            SCOPED_TRACE("t " + std::to_string(t) + " criterion " + std::to_string(criterion));
            ImPlaybackSourceToolkit::move_status_t status = Ok;
            int64_t position = 0;
            if (m_cache->FindCachedPosition(t, criterion, status, position))
            {
                ++answered;
                EXPECT_EQ(wholeRecording.MoveTo(t, criterion), status);
                EXPECT_EQ(wholeRecording.GetCursor(), position);
            }
            // Items inside groups are found only while every item is a group.
            if (groupsOnly && m_cache->FindCachedItemPosition(t, criterion, status, position))
            {
                ++answeredInside;
                EXPECT_EQ(Ok, status);
                EXPECT_EQ(Ok, everyFrame.MoveTo(t, criterion));
                EXPECT_EQ(everyFrame.GetCursor(), position);
            }
        }
    }
    EXPECT_GT(answered, 1000u);
    EXPECT_GT(answeredInside, 100u);
}

TEST_F(PlaybackCacheNavigationTest, ItemLookUpsNeedVectorsAndTheNewestOneDecidesBefore)
{
    // Groups 1000-1120, 1160-1280, 1320-1440.
    Script(ScriptedGroups(1000, 40, 4, 3));
    Cache({1000, 1160, 1320});
    ImPlaybackSourceToolkit::move_status_t status = Ok;
    int64_t position = 0;
    EXPECT_FALSE(m_cache->FindCachedItemPosition(1050, ImPlaybackSourceToolkit::search_nearest, status, position));
    EXPECT_FALSE(m_cache->FindCachedItemPosition(1050, ImPlaybackSourceToolkit::search_at_or_before, status, position));
    ASSERT_TRUE(m_cache->FindCachedItemPosition(1350, ImPlaybackSourceToolkit::search_at_or_before, status, position));
    EXPECT_EQ(1320, position);
    ASSERT_TRUE(m_cache->FindCachedItemPosition(1050, ImPlaybackSourceToolkit::search_before, status, position));
    EXPECT_EQ(1040, position);
    ASSERT_TRUE(m_cache->FindCachedItemPosition(1130, ImPlaybackSourceToolkit::search_after, status, position));
    EXPECT_EQ(1160, position);

    // Single frames are no vectors.
    Script(ScriptedFrames(1000, 40, 3));
    Cache({1000, 1040, 1080});
    EXPECT_FALSE(m_cache->FindCachedItemPosition(1040, ImPlaybackSourceToolkit::search_at_or_after, status, position));
}
// Items stored out of time order, as B frames are, are found by their times: the nearest one on
// the asked side, not the first one stored there.
TEST_F(PlaybackCacheNavigationTest, ItemsStoredOutOfTimeOrderAreFoundByTime)
{
    Script(StoredOutOfTimeOrder());
    Cache({1000, 1280});
    const struct
    {
        int64_t time;
        ImPlaybackSourceToolkit::search_criteria_t criterion;
        int64_t position;
    } cases[] = {
        {1000, ImPlaybackSourceToolkit::search_after, 1040},
        {1120, ImPlaybackSourceToolkit::search_after, 1160},
        {1300, ImPlaybackSourceToolkit::search_after, 1320},
        {1160, ImPlaybackSourceToolkit::search_before, 1120},
        {1400, ImPlaybackSourceToolkit::search_at_or_before, 1400},
        {1130, ImPlaybackSourceToolkit::search_at_or_after, 1160},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.time) + " criterion " + std::to_string(c.criterion));
        ImPlaybackSourceToolkit::move_status_t status = ImPlaybackSourceToolkit::move_status_no_data;
        int64_t position = 0;
        ASSERT_TRUE(m_cache->FindCachedItemPosition(c.time, c.criterion, status, position));
        EXPECT_EQ(Ok, status);
        EXPECT_EQ(c.position, position);
    }
}

// Frames that lie outside their group's span, as in open groups with B frames, are found by
// their own times; where a group the cache does not hold may hold a nearer frame, the cache does
// not answer (0 below).
TEST_F(PlaybackCacheNavigationTest, ItemsOutsideTheirGroupsSpanAreFoundOrLeftToTheSource)
{
    using C = ImPlaybackSourceToolkit;
    const struct
    {
        std::vector<int64_t> cached;
        int64_t time;
        ImPlaybackSourceToolkit::search_criteria_t criterion;
        int64_t position;
    } cases[] = {
        {{1000, 1400, 1800}, 1210, C::search_at_or_after, 1240},
        {{1000, 1400, 1800}, 1250, C::search_after, 1280},
        {{1000, 1400, 1800}, 1580, C::search_after, 1600},
        {{1000, 1400, 1800}, 1580, C::search_at_or_after, 1600},
        {{1000, 1400, 1800}, 1400, C::search_at_or_after, 1400},
        {{1000, 1400, 1800}, 1850, C::search_after, 1880},
        {{1000, 1400, 1800}, 1300, C::search_before, 1280},
        {{1000, 1400, 1800}, 1390, C::search_before, 1360},
        {{1000, 1400, 1800}, 1280, C::search_before, 1240},
        {{1000, 1400, 1800}, 1245, C::search_before, 1240},
        {{1000, 1400, 1800}, 1870, C::search_at_or_before, 0},
        {{1000}, 1210, C::search_at_or_after, 1240},
        {{1000}, 1250, C::search_after, 0},
        {{1000}, 1250, C::search_at_or_after, 0},
        {{1000}, 1400, C::search_at_or_after, 1400},
        {{1400}, 1290, C::search_before, 1280},
        {{1400}, 1250, C::search_after, 0},
        {{1400}, 1600, C::search_before, 0},
        {{1400}, 1570, C::search_at_or_before, 0},
        {{1000, 1800}, 1580, C::search_after, 0},
        {{1000, 1800}, 1230, C::search_before, 1200},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.cached.size()) + " groups, " + std::to_string(c.time) + " criterion " +
                     std::to_string(c.criterion));
        Script(OpenGroups());
        Cache(c.cached);
        ImPlaybackSourceToolkit::move_status_t status = NoData;
        int64_t position = 0;
        const bool answered = m_cache->FindCachedItemPosition(c.time, c.criterion, status, position);
        EXPECT_EQ(c.position != 0, answered);
        if (answered)
        {
            EXPECT_EQ(Ok, status);
            EXPECT_EQ(c.position, position);
        }
    }
}
} // namespace
