#pragma once

#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/Thread.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/DataItems/SharedData.h"
#include "Toolkits/Framework/PlaybackCache/SortedRing.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace NmToolkit
{
// A source that answers playback from the items it read recently, standing in front of the
// source toolkit it wraps. Times are milliseconds since 1970; 0 stands for no time.
class ImPlaybackCache : public ImLiveSourceToolkit, public ImPlaybackSourceToolkit
{
public:
    // The wrapped toolkit; the cache never deletes it.
    virtual ImSourceToolkit* GetSourceToolkit() = 0;
    // Empties the cache when the range (ends in either order) may touch the stretch of recording
    // it describes: from the previous item of its oldest entry to the next item of its newest.
    virtual void InvalidateRange(int64_t a, int64_t b) = 0;
    // Forgets every entry and the current item.
    virtual void Clear() = 0;
    virtual double GetPrefetchSpeed() const = 0;
    // The playback speed: its sign is the direction in which the cache reads ahead on a thread of
    // its own, 0 stops that thread. Called from one thread at a time.
    virtual void SetPrefetchSpeed(double speed) = 0;
    // The spacing of frames around the media time, estimated from the entries; zero when they do
    // not tell.
    virtual NmTimeStamp::CmTimeSpan GetFrameInterval(const NmTimeStamp::CmTimeStamp& time) = 0;
    // Where MoveTo (time, criterion) lands, decided from the entries alone: true with the status
    // and the begin time of the item (which need not be cached), false when they cannot tell.
    virtual bool FindCachedPosition(int64_t time, search_criteria_t criterion, move_status_t& status,
                                    int64_t& position) const = 0;
    // The same question about the frames inside cached media data vectors: the position is the
    // begin time of a frame. Never answers search_nearest.
    virtual bool FindCachedItemPosition(int64_t time, search_criteria_t criterion, move_status_t& status,
                                        int64_t& position) const = 0;
};

// The playback cache over one source toolkit with a playback face (a live face is optional).
// Connection, configuration and live calls are forwarded; moves are answered from the entries
// when they hold the item and its neighbours ("Next_Begin_Time", "Prev_Begin_Time"), else from
// the wrapped toolkit, whose new item is then kept. Items are kept by shared pointer and handed
// out as views of them, so handing one out copies nothing. Callers may use the cache from several threads.
//
// Two re-entrant locks: the source lock serialises everything that moves or reads the wrapped
// cursor (and the live and configuration calls), the cache lock guards the entries and the
// position. Whoever holds both took the source lock first, or took it without waiting; a step
// retried under both leaves the cache lock before it takes the source lock.
class CmPlaybackCache final : public ImPlaybackCache, private NmThread::CmThread
{
public:
    // Null: CmToolkitIntegrityError<0>; no playback face: the same error. No thread starts yet.
    explicit CmPlaybackCache(ImSourceToolkit* sourceToolkit);
    CmPlaybackCache(const CmPlaybackCache&) = delete;
    CmPlaybackCache& operator=(const CmPlaybackCache&) = delete;
    // Stops and joins the prefetch thread; the wrapped toolkit stays connected and alive.
    ~CmPlaybackCache() override;

    // Without locks.
    void Break() override;
    // Asks for both neighbour properties too; when the wrapped toolkit does not deliver them it
    // is disconnected again and CmNotSupportedError<1> names the missing one.
    void Connect(const property_names_t& requested, property_names_t& delivered, int64_t timeout) override;
    void Connect(int64_t timeout) override;
    // Stops the prefetch thread and empties the cache first.
    void Disconnect() override;
    void UpdateConfiguration(const configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;

    // Forwarded; live data never enters the cache. Without a live face: CmNotSupportedError<0>.
    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    void StopLiveStream() override;
    bool GetLiveData(ImData*& data, int64_t timeout) override;

    // Empties the cache: its items belong to the old selection.
    void UpdatePlaybackStreamSelection(stream_selection_t selection) override;
    // Through the wrapped toolkit always; no data empties the cache.
    move_status_t MoveFirst() override;
    move_status_t MoveLast() override;
    // From the entries when the current item and its neighbour are cached.
    move_status_t MoveNext() override;
    move_status_t MovePrevious() override;
    move_status_t MoveNextSequence() override;
    move_status_t MovePreviousSequence() override;
    // From the entries when FindCachedPosition names a cached item; otherwise the wrapped toolkit
    // is asked, with a strict criterion turned into an inclusive one at an exact begin time where
    // the entries know it.
    move_status_t MoveTo(int64_t time, search_criteria_t criteria) override;
    // A new view of the current item, which every successful move has cached; never asks the
    // wrapped toolkit.
    get_data_status_t GetData(ImData*& data) override;

    ImSourceToolkit* GetSourceToolkit() override { return m_sourceToolkit; }
    void InvalidateRange(int64_t a, int64_t b) override;
    void Clear() override;
    double GetPrefetchSpeed() const override;
    void SetPrefetchSpeed(double speed) override;
    NmTimeStamp::CmTimeSpan GetFrameInterval(const NmTimeStamp::CmTimeStamp& time) override;
    bool FindCachedPosition(int64_t time, search_criteria_t criterion, move_status_t& status,
                            int64_t& position) const override;
    bool FindCachedItemPosition(int64_t time, search_criteria_t criterion, move_status_t& status,
                                int64_t& position) const override;

    // The begin times of the cached items, oldest first: what a diagnostic view shows of the cache.
    std::vector<int64_t> GetCachedTimes() const;

private:
    struct SmCacheEntry
    {
        // The item's begin and end times, kept beside it: trimming and look-ups read them for
        // every entry they pass.
        int64_t m_begin = 0;
        int64_t m_end = 0;
        uint64_t m_itemCount = 0; // items of a media data vector, else 1
        uint64_t m_readCount = 0; // hand-outs by GetData since the entry was last filled
        // When the item was read; only an entry at an open end expires, so only such an entry
        // reads the clock.
        NmTimeStamp::CmTimeStamp m_cachedAt;
        int64_t m_nextBeginTime = 0;
        int64_t m_prevBeginTime = 0;
        // The item as the wrapped toolkit gave it, shared with the views handed out.
        std::shared_ptr<ImData> m_item;
        const ImMediaDataVector* m_vector = nullptr; // the item as a media data vector, if it is one
        // The class of the views handed out, decided when the item is read.
        EmSharedViewKind m_viewKind = EmSharedViewKind::Plain;
        // Room for the first view handed out, in the block that counts the item; null once used.
        void* m_viewRoom = nullptr;

        int64_t Key() const { return m_begin; }
        int64_t Begin() const { return m_begin; }
        int64_t End() const { return m_end; }
        // The view as a media data vector; null for other items.
        const ImMediaDataVector* Vector() const { return m_vector; }
    };
    // In the order of their begin times, which are their keys.
    using entries_t = CmSortedRing<SmCacheEntry>;

    // The entries without a next (previous) item, and a time no later than the earliest at which
    // one of them was read: until that time is old enough, no entry can have expired and the
    // trim need not look. Links are fixed when an entry is filled, so this is kept as entries come
    // and go, and made exact again by each scan.
    struct SmOpenEnds
    {
        size_t m_count = 0;
        NmTimeStamp::CmTimeStamp m_earliest;
    };

    // With the source lock held: the item under the wrapped cursor, null when there is none.
    std::unique_ptr<ImData> ReadSource();
    // With both locks held: reads the item under the wrapped cursor into its entry.
    void ReadCurrentData(bool keepPosition);
    // With the cache lock held: keeps a read item in its entry; without an item the cache is left
    // without a current item. keepPosition false makes the item current. A prefetch names the
    // neighbour it asked for, which is remembered as gone when another item came.
    void KeepRead(std::unique_ptr<ImData> read, bool keepPosition, int64_t prefetchTarget = 0);
    void ClearLocked();
    ImLiveSourceToolkit& LiveFace() const;
    static NmTimeStamp::CmTimeStamp Now();

    // Navigation.
    // With both locks held: the wrapped cursor put back on the current item, then the move.
    move_status_t MoveThroughSource(move_status_t (ImPlaybackSourceToolkit::*move)());
    void ReadFromMovedSource();
    move_status_t MoveToEnd(move_status_t (ImPlaybackSourceToolkit::*move)());
    // With the cache lock held.
    bool TryMoveInCache(bool forward, move_status_t& status);
    move_status_t MoveNeighbour(bool forward);
    bool TryMoveToInCache(int64_t time, search_criteria_t criterion, move_status_t& status);
    void NarrowSearchCriterion(int64_t& time, search_criteria_t& criterion) const;
    void TrimCache();
    // TrimCache's eviction, with the cache lock held: true when an open end may be due.
    bool EvictLocked();
    void EvictAroundPosition();
    // Wakes the read-ahead, if it runs (under the cache lock).
    void WakePrefetch();
    // Whether an open end in the direction of play may have outlived its age (reads the clock).
    bool OpenEndMayBeDue() const;
    void ExpireOpenEnds(std::vector<int64_t>& reread);
    void CountOpenEnds(const SmCacheEntry& entry);
    void UncountOpenEnds(const SmCacheEntry& entry);
    void ForgetUnavailableTargets();

    // Prefetch and frame interval.
    bool ThreadFunction(uint64_t argument) override;
    void StopPrefetchThread();
    bool FindPrefetchTarget(int64_t& target, search_criteria_t& criterion) const;
    void Prefetch(int64_t target, search_criteria_t criterion);
    int ClassifyGap(const NmTimeStamp::CmTimeStamp& time) const;
    static NmTimeStamp::CmTimeSpan GetSpacingAfter(const SmCacheEntry& entry);
    static NmTimeStamp::CmTimeSpan GetSpacingBefore(const SmCacheEntry& entry);

    ImSourceToolkit* m_sourceToolkit;
    ImLiveSourceToolkit* m_liveSourceToolkit;
    ImPlaybackSourceToolkit* m_playbackSourceToolkit;
    mutable NmThread::CmCriticalSection m_sourceLock;
    bool m_sourceAtPosition = false;
    int64_t m_position = 0;
    search_criteria_t m_positionCriterion = search_nearest;
    mutable NmThread::CmCriticalSection m_cacheLock;
    entries_t m_entries;
    SmOpenEnds m_openNext;
    SmOpenEnds m_openPrev;
    // Neighbours that the wrapped toolkit answered with another item, so they no longer exist;
    // not fetched again before the owner's next move.
    std::set<int64_t> m_unavailableTargets;
    double m_prefetchSpeed = 0;
    NmThread::CmCondition m_threadRunning;
    NmThread::CmCondition m_stopRequested;
    NmThread::CmCondition m_workAvailable;
    NmTimeStamp::CmTimeSpan m_frameInterval;
    NmTimeStamp::CmTimeStamp m_frameIntervalTime;
};
} // namespace NmToolkit
