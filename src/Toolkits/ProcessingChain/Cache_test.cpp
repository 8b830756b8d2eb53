/*
 * Drives a CmCache over a scripted source and checks two things together: the item handed out and
 * the exact calls that reached the inner source. TakeCalls returns the source's log and empties
 * it, so each test drains it after preparing and then compares what the next steps cost. An empty
 * list means the cache answered from the window of items it remembers. A search criterion appears
 * in the log as its number, as in MoveTo(1100,1) for search_before. Live calls, configuration and
 * breaks are expected to pass through.
 */
#include "Toolkits/ProcessingChain/Cache.h"

#include "TestSupport/ScriptedRecordingSource.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
using namespace NmToolkit;
using NmTestSupport::CmScriptedPlaybackSource;
using NmTestSupport::CmScriptedRecordingSource;
using NmTestSupport::ScriptedFrames;
using calls_t = std::vector<std::string>;

// A cache over frames at 1000, 1100, ... 1900; each single frame begins and ends at its time.
class CacheTest : public ::testing::Test
{
protected:
    // The begin time of the item the cache hands out; 0 for none.
    int64_t Current()
    {
        // GetData hands over ownership, so the item is freed once its time is read. The scripted
        // times start at 1000, so 0 cannot be mistaken for one.
        ImData* data = nullptr;
        if (m_cache.GetData(data) != ImPlaybackSourceToolkit::get_data_status_ok)
            return 0;
        const std::unique_ptr<ImData> item(data);
        return item->GetBeginTimeStamp();
    }

    // Remembers the frames at 1000, 1100 and 1200 and stands on 1200, the inner source too.
    void Remember3()
    {
        // A failed ASSERT leaves this helper but not the calling test. The log is drained last, so
        // the caller sees the calls of its own steps.
        ASSERT_EQ(ImPlaybackSourceToolkit::move_status_ok,
                  m_cache.MoveTo(1000, ImPlaybackSourceToolkit::search_nearest));
        ASSERT_EQ(ImPlaybackSourceToolkit::move_status_ok, m_cache.MoveNext());
        ASSERT_EQ(ImPlaybackSourceToolkit::move_status_ok, m_cache.MoveNext());
        m_source.TakeCalls();
    }

    // Declared before m_cache, which is built with its address and has to be destroyed first.
    CmScriptedRecordingSource m_source{ScriptedFrames(1000, 100, 10)};
    CmCache m_cache{&m_source};
};

// The source is moved directly, so the cache holds no item until the first read fetches one. The
// second read is served from that item, and the caller owns both results.
TEST_F(CacheTest, HandsOutCopiesOfOneFetchedItem)
{
    m_source.MoveFirst();
    m_source.TakeCalls();
    ImData* first = nullptr;
    ImData* second = nullptr;
    ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, m_cache.GetData(first));
    ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, m_cache.GetData(second));
    const std::unique_ptr<ImData> one(first);
    const std::unique_ptr<ImData> other(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(1000, first->GetBeginTimeStamp());
    EXPECT_EQ(1000, second->GetBeginTimeStamp());
    EXPECT_EQ(calls_t{"GetData"}, m_source.TakeCalls());
}

TEST_F(CacheTest, StepsWithinTheWindowCostNoInnerCall)
{
    m_source.MoveTo(1000, ImPlaybackSourceToolkit::search_nearest);
    EXPECT_EQ(1000, Current());
    m_source.TakeCalls();

    // The inner source stands on 1000: one step on, and the window holds 1000 and 1100.
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_ok, m_cache.MoveNext());
    EXPECT_EQ(1100, Current());
    EXPECT_EQ((calls_t{"MoveNext", "GetData"}), m_source.TakeCalls());
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_ok, m_cache.MovePrevious());
    EXPECT_EQ(1000, Current());
    EXPECT_EQ(calls_t{}, m_source.TakeCalls());

    // Three steps beyond the window keep the newest three: 1200 and 1100 from it, 1000 not.
    for (int i = 0; i < 3; ++i)
        m_cache.MoveNext();
    EXPECT_EQ(1300, Current());
    m_source.TakeCalls();
    m_cache.MovePrevious();
    m_cache.MovePrevious();
    EXPECT_EQ(1100, Current());
    EXPECT_EQ(calls_t{}, m_source.TakeCalls());
    m_cache.MovePrevious();
    EXPECT_EQ(1000, Current());
    // The window holds 1100, 1200 and 1300, and the inner source still stands on 1300, where a
    // plain MovePrevious would give 1200. The cache therefore searches before its own position,
    // 1100.
    EXPECT_EQ((calls_t{"MoveTo(1100,1)", "GetData"}), m_source.TakeCalls());
}

// Moves over a window of 1000, 1100 and 1200 with the inner source standing on 1200.
TEST_F(CacheTest, MovesToATimeAreAnsweredFromTheWindowWhenItHoldsTheTarget)
{
    using S = ImPlaybackSourceToolkit;
    const calls_t none;
    // The window may answer when no item outside it could be a better match. Before 1201 nothing
    // can lie between 1200 and 1201, so 1200 is certain; at or before 1201, a frame at 1201 itself
    // is possible and the inner source is asked. After 999 and after 998 differ in the same way,
    // through a possible frame at 999. A nearest search for 1250 lies past the newest remembered
    // item, so it goes inwards too.
    const struct
    {
        int64_t time;
        S::search_criteria_t criterion;
        S::move_status_t status;
        int64_t current;
        calls_t calls;
    } cases[] = {
        {1100, S::search_nearest, S::move_status_ok, 1100, none},
        {1049, S::search_nearest, S::move_status_ok, 1000, none},
        {1051, S::search_nearest, S::move_status_ok, 1100, none},
        {1050, S::search_nearest, S::move_status_ok, 1100, none}, // a tie goes to the newer
        {1250, S::search_nearest, S::move_status_ok, 1200, {"MoveTo(1250,0)", "GetData"}},
        {1100, S::search_before, S::move_status_ok, 1000, none},
        {1201, S::search_before, S::move_status_ok, 1200, none},
        {1000, S::search_before, S::move_status_no_data, 0, {"MoveTo(1000,1)"}},
        {1150, S::search_at_or_before, S::move_status_ok, 1100, none},
        {1201, S::search_at_or_before, S::move_status_ok, 1200, {"MoveTo(1201,2)", "GetData"}},
        {1100, S::search_after, S::move_status_ok, 1200, none},
        {999, S::search_after, S::move_status_ok, 1000, none},
        {998, S::search_after, S::move_status_ok, 1000, {"MoveTo(998,3)", "GetData"}},
        // The inner source stands on the target's neighbour: one step.
        {1200, S::search_after, S::move_status_ok, 1300, {"MoveNext", "GetData"}},
        {1050, S::search_at_or_after, S::move_status_ok, 1100, none},
        {999, S::search_at_or_after, S::move_status_ok, 1000, {"MoveTo(999,4)", "GetData"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.time) + " by criterion " + std::to_string(c.criterion));
        Remember3();
        EXPECT_EQ(c.status, m_cache.MoveTo(c.time, c.criterion));
        EXPECT_EQ(c.calls, m_source.TakeCalls());
        if (c.current == 0)
            continue;
        EXPECT_EQ(c.current, Current());
        // The move has already fetched its item, so reading it adds no call.
        EXPECT_EQ(calls_t{}, m_source.TakeCalls());
    }
}

// 1700 does not adjoin the remembered items, and keeping them would hide the gap after 1200. The
// step back to 1600 therefore has to ask the inner source.
TEST_F(CacheTest, AnInnerMoveLeavesAWindowOfOneItem)
{
    Remember3();
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_ok, m_cache.MoveTo(1700, ImPlaybackSourceToolkit::search_nearest));
    EXPECT_EQ(1700, Current());
    m_source.TakeCalls();
    m_cache.MovePrevious();
    EXPECT_EQ(1600, Current());
    EXPECT_EQ((calls_t{"MovePrevious", "GetData"}), m_source.TakeCalls());
}

TEST_F(CacheTest, AFetchThatFindsNothingAfterAMoveStillReportsTheMove)
{
    m_source.SetWithoutData(1500);
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_ok, m_cache.MoveTo(1500, ImPlaybackSourceToolkit::search_nearest));
    EXPECT_EQ((calls_t{"MoveTo(1500,0)", "GetData"}), m_source.TakeCalls());
    // No item is remembered there: the next read asks the inner source again.
    EXPECT_EQ(0, Current());
    EXPECT_EQ(calls_t{"GetData"}, m_source.TakeCalls());
}

// MoveFirst puts the inner source on 1000, and the search for 1100 is then answered from the
// window without moving it. That is why the sequence move must first send it to 1100.
TEST_F(CacheTest, FirstLastAndSequenceMovesForgetThePosition)
{
    Remember3();
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_ok, m_cache.MoveFirst());
    EXPECT_EQ(calls_t{"MoveFirst"}, m_source.TakeCalls());
    // The window stays for moves to a time.
    m_cache.MoveTo(1100, ImPlaybackSourceToolkit::search_at_or_after);
    EXPECT_EQ(1100, Current());
    EXPECT_EQ(calls_t{}, m_source.TakeCalls());

    // From a remembered position the inner source is put there first.
    m_cache.MoveNextSequence();
    EXPECT_EQ((calls_t{"MoveTo(1100,2)", "MoveNextSequence"}), m_source.TakeCalls());
    // No position is remembered after the sequence move or after MoveLast, so MovePreviousSequence
    // goes in without a MoveTo before it.
    m_cache.MoveLast();
    m_cache.MovePreviousSequence();
    EXPECT_EQ((calls_t{"MoveLast", "MovePreviousSequence"}), m_source.TakeCalls());
}

TEST_F(CacheTest, ConnectionAndLiveStartForgetTheWindowAndTheRestPassesThrough)
{
    // Remember3 fills the window again for each entry. A search for 1100 that the window would
    // answer for nothing then shows up as MoveTo and GetData.
    const std::function<void()> forgetting[] = {
        [&] { m_cache.Connect(100); },
        [&]
        {
            property_names_t supported;
            m_cache.Connect({}, supported, 100);
        },
        [&] { m_cache.Disconnect(); },
        [&] { m_cache.StartLiveStream(nullptr); },
    };
    for (const auto& forget : forgetting)
    {
        Remember3();
        forget();
        m_source.TakeCalls();
        m_cache.MoveTo(1100, ImPlaybackSourceToolkit::search_nearest);
        EXPECT_EQ((calls_t{"MoveTo(1100,0)", "GetData"}), m_source.TakeCalls());
    }

    m_cache.UpdateConfiguration("a", "1");
    m_cache.UpdateConfiguration(configuration_list_t{{"b", "2"}});
    m_cache.UpdatePlaybackStreamSelection(nullptr);
    m_cache.UpdateLiveStreamSelection(nullptr);
    ImData* live = nullptr;
    EXPECT_TRUE(m_cache.GetLiveData(live, 10));
    delete live;
    m_cache.Break();
    EXPECT_THROW(m_cache.GetLiveData(live, 10), CmBreakError<0>);
    m_cache.StopLiveStream();
    EXPECT_EQ((calls_t{"UpdateConfiguration(a=1)", "UpdateConfiguration(b=2)", "UpdatePlaybackStreamSelection",
                       "UpdateLiveStreamSelection", "GetLiveData(10)", "Break", "GetLiveData(10)", "StopLiveStream"}),
              m_source.TakeCalls());
    EXPECT_THROW(m_cache.MoveTo(1000, static_cast<ImPlaybackSourceToolkit::search_criteria_t>(5)),
                 CmInvalidArgumentError<1>);
}

// The errors are caught by hand because the message has to name the operation. StopLiveStream is
// the exception: without a live face it does nothing and raises no error.
TEST(Cache, LiveCallsWithoutAnInnerLiveFaceFailNamingTheOperation)
{
    CmScriptedPlaybackSource playbackOnly(ScriptedFrames(1000, 100, 3));
    CmCache cache(&playbackOnly);
    ImData* data = nullptr;
    const struct
    {
        const char* operation;
        std::function<void()> call;
    } calls[] = {
        {"StartLiveStream", [&] { cache.StartLiveStream(nullptr); }},
        {"UpdateLiveStreamSelection", [&] { cache.UpdateLiveStreamSelection(nullptr); }},
        {"GetLiveData", [&] { cache.GetLiveData(data, 10); }},
    };
    for (const auto& c : calls)
    {
        try
        {
            c.call();
            ADD_FAILURE() << c.operation << ": no error";
        }
        catch (const CmInvalidOperationError<0>& error)
        {
            EXPECT_EQ(std::string("Operation '") + c.operation + "' could not be performed!", error.GetMessage());
            EXPECT_EQ("", error.GetDetail());
        }
    }
    cache.StopLiveStream();
    EXPECT_EQ(calls_t{}, playbackOnly.TakeCalls());
}
} // namespace
