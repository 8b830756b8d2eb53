/*
 * Checks the playback cache against a scripted source that serves made-up frames and logs the
 * calls it gets. Most tests hand the frames to the fixture with Script, bring chosen begin times
 * into the cache with Cache, act on the cache, and then compare three things: the cached times,
 * the current item and the calls that reached the source. ScriptedFrames(1000, 100, 5) gives
 * frames that begin at 1000, 1100, 1200, 1300 and 1400, and the expected times and neighbour links
 * follow from that spacing. A current time of 0 means that there is no current item, which no
 * scripted frame can be mistaken for.
 */
#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"

#include "Toolkits/Framework/PlaybackCache/PlaybackCacheTestSupport.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "TestSupport/SlotOrder.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace NmToolkit;
using namespace NmTestSupport;
using namespace NmToolkitTest;
using NmTestSupport::CmScriptedPlaybackSource;
using NmTestSupport::ScriptedFrames;

using PlaybackCacheTest = CmPlaybackCacheTest;

// Callers built against the interface reach a virtual method by its slot, so a method put in
// between or moved would make them call the wrong one.
TEST(PlaybackCacheInterface, OperationsFollowTheLiveFaceInTheirOrder)
{
    ExpectConsecutive("ImPlaybackCache",
                      {SlotOf(&ImLiveSourceToolkit::StartLiveStream),
                       SlotOf(&ImLiveSourceToolkit::UpdateLiveStreamSelection),
                       SlotOf(&ImLiveSourceToolkit::StopLiveStream), SlotOf(&ImLiveSourceToolkit::GetLiveData),
                       SlotOf(&ImPlaybackCache::GetSourceToolkit), SlotOf(&ImPlaybackCache::InvalidateRange),
                       SlotOf(&ImPlaybackCache::Clear), SlotOf(&ImPlaybackCache::GetPrefetchSpeed),
                       SlotOf(&ImPlaybackCache::SetPrefetchSpeed), SlotOf(&ImPlaybackCache::GetFrameInterval),
                       SlotOf(&ImPlaybackCache::FindCachedPosition), SlotOf(&ImPlaybackCache::FindCachedItemPosition)});
}

TEST(PlaybackCacheInterface, RefusesSourcesWithoutPlaybackFace)
{
    // Null and a source of the wrong kind would both come out of a cast to the playback face as
    // null; the separate messages require the two to be told apart.
    CmLiveOnlySource liveOnly;
    const struct
    {
        ImSourceToolkit* source;
        const char* detail;
    } cases[] = {
        {nullptr, "Cannot create cache with null source toolkit"},
        {&liveOnly,
         "Cannot create cache with source toolkit that does not implement the playback source toolkit interface"},
    };
    for (const auto& c : cases)
    {
        try
        {
            CmPlaybackCache cache(c.source);
            ADD_FAILURE() << "no error for " << c.detail;
        }
        catch (const CmToolkitIntegrityError<0>& e)
        {
            EXPECT_EQ(c.detail, e.GetDetail());
        }
    }
}

// The wrapped toolkit must deliver both neighbour times, whatever the caller asks for; when it
// does not, it is disconnected again.
TEST_F(PlaybackCacheTest, ConnectRequiresBothNeighbourTimes)
{
    const std::string next = NmPropertyName::NextBeginTime;
    const std::string prev = NmPropertyName::PrevBeginTime;
    const std::string sequence = NmPropertyName::SequenceNumber;
    const struct
    {
        property_names_t supported;
        property_names_t requested;
        // When both neighbour times are missing, the next one is reported: the last row supports
        // nothing and expects Next_Begin_Time.
        const char* missing; // null: connected
        // Expected after a refusal too: the list is filled before the error is thrown, so the row
        // that supports only the next time still delivers that one name.
        property_names_t delivered;
    } cases[] = {
        {{next, prev}, {}, nullptr, {next, prev}},
        {{next, prev, sequence}, {sequence}, nullptr, {next, prev, sequence}},
        {{next}, {}, "Prev_Begin_Time", {next}},
        {{prev}, {}, "Next_Begin_Time", {prev}},
        {{}, {next, prev}, "Next_Begin_Time", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.missing != nullptr ? c.missing : "both");
        Script({});
        m_source->SetSupportedProperties(c.supported);
        property_names_t delivered;
        try
        {
            m_cache->Connect(c.requested, delivered, 1000);
            // Reached only when Connect returns, so a row that names a missing property fails here
            // if no error came.
            EXPECT_EQ(nullptr, c.missing);
            EXPECT_EQ((calls_t{"Connect"}), m_source->TakeCalls());
        }
        catch (const CmNotSupportedError<1>& e)
        {
            // Has to end the test when it fails, as the message below is built from this pointer
            // and a string cannot be joined with null.
            ASSERT_NE(nullptr, c.missing);
            EXPECT_EQ(std::string("Setting 'The underlying playback source toolkit does not support the ") + c.missing +
                          " property!' is not supported!",
                      e.GetMessage());
            EXPECT_EQ("", e.GetDetail());
            EXPECT_EQ((calls_t{"Connect", "Disconnect"}), m_source->TakeCalls());
        }
        EXPECT_EQ(c.delivered, delivered);
    }

    // The form without names asks for the neighbours too.
    Script({});
    // The previous time is the one missing here, and this form has no list of names through which
    // the caller could notice it.
    m_source->SetSupportedProperties({next});
    EXPECT_THROW(m_cache->Connect(1000), CmNotSupportedError<1>);
    EXPECT_EQ((calls_t{"Connect", "Disconnect"}), m_source->TakeCalls());
}

TEST_F(PlaybackCacheTest, ForwardsConnectionConfigurationAndLiveCalls)
{
    Script(ScriptedFrames(1000, 100, 3));
    EXPECT_EQ(m_source.get(), m_cache->GetSourceToolkit());
    m_cache->Break();
    m_cache->UpdateConfiguration("a", "1");
    // One call with two pairs gives two entries in the log, in the order of the list.
    m_cache->UpdateConfiguration(configuration_list_t{{"b", "2"}, {"c", "3"}});
    m_cache->StartLiveStream(nullptr);
    m_cache->UpdateLiveStreamSelection(nullptr);
    ImData* live = nullptr;
    ASSERT_TRUE(m_cache->GetLiveData(live, 10));
    EXPECT_EQ(1000, BeginOf(live));
    m_cache->StopLiveStream();
    EXPECT_EQ((calls_t{"Break", "UpdateConfiguration(a=1)", "UpdateConfiguration(b=2)", "UpdateConfiguration(c=3)",
                       "StartLiveStream", "UpdateLiveStreamSelection", "GetLiveData(10)", "StopLiveStream"}),
              m_source->TakeCalls());
    // Live data never enters the cache.
    EXPECT_TRUE(m_cache->GetCachedTimes().empty());
    EXPECT_EQ(0, Current());
}

TEST_F(PlaybackCacheTest, LiveCallsWithoutLiveFaceAreNotSupported)
{
    // Built without the fixture, whose source has a live face as the test above shows; this one
    // offers playback alone.
    CmScriptedPlaybackSource playbackOnly(ScriptedFrames(1000, 100, 3));
    CmPlaybackCache cache(&playbackOnly);
    ImData* data = nullptr;
    const std::function<void()> calls[] = {
        [&] { cache.StartLiveStream(nullptr); },
        [&] { cache.UpdateLiveStreamSelection(nullptr); },
        [&] { cache.StopLiveStream(); },
        [&] { cache.GetLiveData(data, 10); },
    };
    for (const auto& call : calls)
    {
        try
        {
            call();
            ADD_FAILURE() << "no error";
        }
        catch (const CmNotSupportedError<0>& e)
        {
            EXPECT_EQ("Method 'The underlying source toolkit does not support live!' is not implemented!",
                      e.GetMessage());
            EXPECT_EQ("", e.GetDetail());
        }
    }
    // The refused live calls must leave the playback side usable: the first frame can still be
    // reached and read.
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_ok, cache.MoveFirst());
    ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, cache.GetData(data));
    EXPECT_EQ(1000, BeginOf(data));
}

// Cached reads hand out new views of the one item the source gave: nothing is copied.
TEST_F(PlaybackCacheTest, GetDataHandsOutViewsOfTheCachedItem)
{
    Script(ScriptedFrames(1000, 100, 3));
    // A marker address that is compared but never dereferenced. It shows that a read without a
    // current item leaves the caller's pointer as it was, instead of setting it to null.
    ImData* untouched = reinterpret_cast<ImData*>(0x1);
    ImData* data = untouched;
    EXPECT_EQ(ImPlaybackSourceToolkit::get_data_status_no_data, m_cache->GetData(data));
    EXPECT_EQ(untouched, data);

    ASSERT_EQ(ImPlaybackSourceToolkit::move_status_ok, m_cache->MoveTo(1100, ImPlaybackSourceToolkit::search_nearest));
    ImData* first = nullptr;
    ImData* second = nullptr;
    ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, m_cache->GetData(first));
    ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, m_cache->GetData(second));
    // The caller owns each view, so two reads need two deletions, while the data behind them is
    // shared.
    const std::unique_ptr<ImData> a(first);
    const std::unique_ptr<ImData> b(second);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->GetDataPointer(), b->GetDataPointer());
    EXPECT_EQ(dynamic_cast<ImMediaData&>(*a).GetMediaBodyPointer(),
              dynamic_cast<ImMediaData&>(*b).GetMediaBodyPointer());
    EXPECT_EQ(1100, a->GetBeginTimeStamp());
    EXPECT_EQ(1u, m_source->GetItemsHandedOut());
    // Two reads of the cache cost one read of the source: MoveTo fetches the item itself, and
    // GetData then serves it from the entry.
    EXPECT_EQ((calls_t{MoveToCall(1100, 0), "GetData"}), m_source->TakeCalls());

    // What was handed out outlives the entry and the cache.
    m_cache->Clear();
    EXPECT_EQ(1100, b->GetBeginTimeStamp());
    m_cache.reset();
    EXPECT_EQ(1100, a->GetBeginTimeStamp());
    EXPECT_EQ(a->GetDataPointer(), b->GetDataPointer());
}

TEST_F(PlaybackCacheTest, ReadWithoutDataLeavesNoCurrentItem)
{
    Script(ScriptedFrames(1000, 100, 5));
    Cache({1100});
    // The source can still move to 1300 but has nothing to give there. The move reports success,
    // yet the current item is gone, while the entry for 1100 stays.
    m_source->SetWithoutData(1300);
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_ok,
              m_cache->MoveTo(1300, ImPlaybackSourceToolkit::search_at_or_after));
    EXPECT_EQ(0, Current());
    EXPECT_EQ((std::vector<int64_t>{1100}), m_cache->GetCachedTimes());
}

// A second read of an item refreshes its one entry with the neighbours it reports now.
TEST_F(PlaybackCacheTest, ReadingAnItemAgainRefreshesItsEntry)
{
    Script(ScriptedFrames(1000, 100, 1));
    ASSERT_EQ(ImPlaybackSourceToolkit::move_status_ok, m_cache->MoveFirst());
    ImPlaybackSourceToolkit::move_status_t status = ImPlaybackSourceToolkit::move_status_ok;
    int64_t position = 0;
    // The return value says whether the cache can answer at all, and the status carries the
    // answer. Here it can: the entry for 1000 has no next time, so nothing lies after 1050.
    ASSERT_TRUE(m_cache->FindCachedPosition(1050, ImPlaybackSourceToolkit::search_after, status, position));
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_no_data, status); // no next item yet

    // The entry does not learn of the new frame by itself; the MoveFirst below reads the item
    // again and brings in its new next time.
    m_source->Append(ScriptedFrames(1100, 100, 1)[0]);
    ASSERT_EQ(ImPlaybackSourceToolkit::move_status_ok, m_cache->MoveFirst());
    EXPECT_EQ((std::vector<int64_t>{1000}), m_cache->GetCachedTimes());
    ASSERT_TRUE(m_cache->FindCachedPosition(1050, ImPlaybackSourceToolkit::search_after, status, position));
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_ok, status);
    // 1100 is not cached. The position comes from the next time kept in the entry for 1000.
    EXPECT_EQ(1100, position);
}

TEST_F(PlaybackCacheTest, ClearingMovesOfTheSourceEmptyTheCache)
{
    const std::function<void(CmPlaybackCache&)> clearing[] = {
        [](CmPlaybackCache& cache) { cache.Clear(); },
        [](CmPlaybackCache& cache) { cache.UpdatePlaybackStreamSelection(nullptr); },
        [](CmPlaybackCache& cache) { cache.Disconnect(); },
    };
    for (const auto& clear : clearing)
    {
        Script(ScriptedFrames(1000, 100, 5));
        Cache({1100, 1200});
        clear(*m_cache);
        EXPECT_TRUE(m_cache->GetCachedTimes().empty());
        EXPECT_EQ(0, Current());
    }
    // Only the last round's Disconnect is in the log, so neither the earlier rounds nor the moves
    // that filled the cache may show up here.
    EXPECT_EQ((calls_t{"Disconnect"}), m_source->TakeCalls());

    // An empty recording at either end leaves nothing cached either.
    Script({});
    Cache({});
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_no_data, m_cache->MoveFirst());
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_no_data, m_cache->MoveLast());
    EXPECT_EQ(0, Current());
}

TEST_F(PlaybackCacheTest, InvalidateRangeClearsWhatMayTouchTheCachedStretch)
{
    // Cached 1100 to 1300: their outer links reach from 1000 to 1400.
    const struct
    {
        // The two bounds may come in either order and both belong to the range: 999 to 1000
        // touches the link at 1000 and clears, while 0 to 999 does not.
        int64_t a;
        int64_t b;
        bool cleared;
    } linked[] = {
        {0, 999, false},   {999, 0, false},    {1401, 5000, false}, {5000, 1401, false}, {1000, 1000, true},
        {999, 1000, true}, {1400, 1401, true}, {1401, 1400, true},  {1150, 1160, true},  {5000, 0, true},
    };
    for (const auto& c : linked)
    {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        Script(ScriptedFrames(1000, 100, 5));
        Cache({1100, 1200, 1300});
        m_cache->InvalidateRange(c.a, c.b);
        EXPECT_EQ(c.cleared, m_cache->GetCachedTimes().empty());
        // A range that misses leaves the position alone too: 1300 was cached last and stays
        // current.
        EXPECT_EQ(c.cleared ? 0 : 1300, Current());
    }

    // Without a next item the cached stretch is open towards the future.
    const struct
    {
        int64_t a;
        int64_t b;
        // 1300 links back to 1200, so a range that ends at 1199 misses and one that ends at 1200
        // clears. 1400 is the last frame and has no next time to bound the stretch.
        bool cleared;
    } open[] = {{0, 1199, false}, {0, 1200, true}, {1'000'000'000'000'000, 1'000'000'000'000'001, true}};
    for (const auto& c : open)
    {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        Script(ScriptedFrames(1000, 100, 5));
        Cache({1300, 1400});
        // The bounds are handed over in reverse, so this table covers the swapped order as well.
        m_cache->InvalidateRange(c.b, c.a);
        EXPECT_EQ(c.cleared, m_cache->GetCachedTimes().empty());
    }
}

TEST_F(PlaybackCacheTest, ErrorsOfTheSourcePassAndLeaveThePosition)
{
    Script(ScriptedFrames(1000, 100, 5));
    Cache({1100});
    // Fails a single call: the same MoveNext goes through at the end of the test.
    m_source->FailNext("MoveNext");
    EXPECT_THROW(m_cache->MoveNext(), CmStreamError<0>);
    EXPECT_EQ(1100, Current());
    // This error comes later than the one above: the source has already moved to 1300 when the
    // read of the item fails.
    m_source->FailNext("GetData");
    EXPECT_THROW(m_cache->MoveTo(1300, ImPlaybackSourceToolkit::search_at_or_after), CmStreamError<0>);
    EXPECT_EQ(1100, Current());
    m_source->FailNext("Connect");
    property_names_t delivered;
    EXPECT_THROW(m_cache->Connect({}, delivered, 10), CmStreamError<0>);
    // The locks were left on the way out.
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_ok, m_cache->MoveNext());
    // 1200 follows 1100, the item that stayed current. Had the walk gone on from 1300, where the
    // failed read left the source, it would have reached 1400.
    EXPECT_EQ(1200, Current());
}
} // namespace
