#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"

#include <algorithm>
#include <vector>

// The moves of the playback cache, and the trimming that runs before them.
namespace NmToolkit
{
using NmThread::CmCriticalSectionScope;

namespace
{
// Entries the cache keeps, and those it never evicts on either side of the current one.
constexpr size_t KeptEntries = 16;
constexpr int EntriesAroundPosition = 5;
// An entry at the open end of a recording that goes on is read again after this age, so that
// the neighbour the source reports by then becomes known.
constexpr int64_t OpenEndAgeMilliseconds = 100;
} // namespace

void CmPlaybackCache::ForgetUnavailableTargets()
{
    const CmCriticalSectionScope cache(m_cacheLock, true);
    m_unavailableTargets.clear();
}

ImPlaybackSourceToolkit::move_status_t CmPlaybackCache::MoveThroughSource(
    move_status_t (ImPlaybackSourceToolkit::*move)())
{
    if (!m_sourceAtPosition)
    {
        // The put-back has to land on the item that begins at the position itself: a strict
        // criterion would look for its neighbour, and the move after it would then repeat or skip
        // an item.
        const bool strict = m_positionCriterion == search_before || m_positionCriterion == search_after;
        m_playbackSourceToolkit->MoveTo(m_position, strict ? search_at_or_before : m_positionCriterion);
    }
    const move_status_t status = (m_playbackSourceToolkit->*move)();
    if (status == move_status_ok)
        ReadFromMovedSource();
    return status;
}

void CmPlaybackCache::ReadFromMovedSource()
{
    // The wrapped cursor has left the current item; should the read fail, the next move has to
    // put it back.
    m_sourceAtPosition = false;
    ReadCurrentData(false);
}

ImPlaybackSourceToolkit::move_status_t CmPlaybackCache::MoveFirst()
{
    return MoveToEnd(&ImPlaybackSourceToolkit::MoveFirst);
}

ImPlaybackSourceToolkit::move_status_t CmPlaybackCache::MoveLast()
{
    return MoveToEnd(&ImPlaybackSourceToolkit::MoveLast);
}

ImPlaybackSourceToolkit::move_status_t CmPlaybackCache::MoveToEnd(move_status_t (ImPlaybackSourceToolkit::*move)())
{
    ForgetUnavailableTargets();
    const CmCriticalSectionScope source(m_sourceLock, true);
    const CmCriticalSectionScope cache(m_cacheLock, true);
    // No put-back: the move does not start from the current item. An empty recording leaves
    // nothing worth keeping.
    const move_status_t status = (m_playbackSourceToolkit->*move)();
    if (status == move_status_no_data)
        ClearLocked();
    else
        ReadFromMovedSource();
    return status;
}

ImPlaybackSourceToolkit::move_status_t CmPlaybackCache::MoveNext()
{
    return MoveNeighbour(true);
}

ImPlaybackSourceToolkit::move_status_t CmPlaybackCache::MovePrevious()
{
    return MoveNeighbour(false);
}

ImPlaybackSourceToolkit::move_status_t CmPlaybackCache::MoveNextSequence()
{
    ForgetUnavailableTargets();
    const CmCriticalSectionScope source(m_sourceLock, true);
    const CmCriticalSectionScope cache(m_cacheLock, true);
    return MoveThroughSource(&ImPlaybackSourceToolkit::MoveNextSequence);
}

ImPlaybackSourceToolkit::move_status_t CmPlaybackCache::MovePreviousSequence()
{
    ForgetUnavailableTargets();
    const CmCriticalSectionScope source(m_sourceLock, true);
    const CmCriticalSectionScope cache(m_cacheLock, true);
    return MoveThroughSource(&ImPlaybackSourceToolkit::MovePreviousSequence);
}

bool CmPlaybackCache::TryMoveInCache(bool forward, move_status_t& status)
{
    if (m_position == 0)
        return false;
    const size_t current = m_entries.Find(m_position);
    if (current == entries_t::Npos)
        return false;
    const int64_t neighbour = forward ? m_entries[current].m_nextBeginTime : m_entries[current].m_prevBeginTime;
    // Linked neighbours are next to each other, unless the item between was read since.
    const size_t beside = forward ? current + 1 : current - 1;
    if (neighbour == 0 ||
        !((beside < m_entries.Size() && m_entries[beside].Key() == neighbour) || m_entries.Contains(neighbour)))
        return false;
    m_sourceAtPosition = false;
    m_positionCriterion = search_nearest;
    m_position = neighbour;
    status = move_status_ok;
    WakePrefetch();
    return true;
}

ImPlaybackSourceToolkit::move_status_t CmPlaybackCache::MoveNeighbour(bool forward)
{
    const auto move = forward ? &ImPlaybackSourceToolkit::MoveNext : &ImPlaybackSourceToolkit::MovePrevious;
    move_status_t status = move_status_ok;
    bool due = false;
    {
        // Eviction, forgetting and the step from the entries under one hold of the cache lock. A
        // step that needs the wrapped toolkit goes on under it when the source lock is free: taken
        // without waiting, it cannot stand against the order of the two locks.
        const CmCriticalSectionScope cache(m_cacheLock, true);
        due = EvictLocked();
        m_unavailableTargets.clear();
        if (!due)
        {
            if (TryMoveInCache(forward, status))
                return status;
            NmThread::CmCriticalSectionLocker source(m_sourceLock, false, true);
            if (source.TryLock())
                return MoveThroughSource(move);
        }
    }
    // An open end to read again first.
    if (due)
    {
        TrimCache();
        const CmCriticalSectionScope cache(m_cacheLock, true);
        if (TryMoveInCache(forward, status))
            return status;
    }
    const CmCriticalSectionScope source(m_sourceLock, true);
    const CmCriticalSectionScope cache(m_cacheLock, true);
    // The prefetch thread may have brought the neighbour while this thread waited.
    if (TryMoveInCache(forward, status))
        return status;
    return MoveThroughSource(move);
}

bool CmPlaybackCache::TryMoveToInCache(int64_t time, search_criteria_t criterion, move_status_t& status)
{
    const CmCriticalSectionScope cache(m_cacheLock, true);
    int64_t position = 0;
    if (!FindCachedPosition(time, criterion, status, position) || !m_entries.Contains(position))
        return false;
    m_sourceAtPosition = false;
    m_positionCriterion = search_nearest;
    m_position = position;
    WakePrefetch();
    return true;
}

ImPlaybackSourceToolkit::move_status_t CmPlaybackCache::MoveTo(int64_t time, search_criteria_t criteria)
{
    TrimCache();
    ForgetUnavailableTargets();
    move_status_t status = move_status_ok;
    if (TryMoveToInCache(time, criteria, status))
        return status;
    const CmCriticalSectionScope source(m_sourceLock, true);
    const CmCriticalSectionScope cache(m_cacheLock, true);
    if (TryMoveToInCache(time, criteria, status))
        return status;
    int64_t narrowedTime = time;
    search_criteria_t narrowedCriterion = criteria;
    NarrowSearchCriterion(narrowedTime, narrowedCriterion);
    // Even a move that finds nothing may leave the wrapped cursor on the first or last item.
    m_sourceAtPosition = false;
    status = m_playbackSourceToolkit->MoveTo(narrowedTime, narrowedCriterion);
    if (status == move_status_ok)
    {
        ReadCurrentData(false);
        m_positionCriterion = narrowedCriterion;
    }
    return status;
}

void CmPlaybackCache::NarrowSearchCriterion(int64_t& time, search_criteria_t& criterion) const
{
    const CmCriticalSectionScope cache(m_cacheLock, true);
    if (criterion != search_before && criterion != search_after)
        return;
    for (const SmCacheEntry& entry : m_entries)
    {
        const int64_t key = entry.Key();
        const int64_t previous = entry.m_prevBeginTime;
        const int64_t next = entry.m_nextBeginTime;
        if (criterion == search_before)
        {
            if (previous < time && time <= key)
                time = previous;
            else if (key < time && time <= next)
                time = key;
            else
                continue;
            criterion = search_at_or_before;
            return;
        }
        if (previous <= time && time < key)
            time = key;
        else if (key <= time && time < next)
            time = next;
        else
            continue;
        criterion = search_at_or_after;
        return;
    }
}

void CmPlaybackCache::TrimCache()
{
    {
        const CmCriticalSectionScope cache(m_cacheLock, true);
        if (!EvictLocked())
            return;
    }
    // Expiring and reading again happen under the source lock as one step, so the read-ahead
    // cannot fetch an expired entry in between.
    const CmCriticalSectionScope source(m_sourceLock, true);
    const CmCriticalSectionScope cache(m_cacheLock, true);
    std::vector<int64_t> reread;
    ExpireOpenEnds(reread);
    for (const int64_t key : reread)
    {
        m_sourceAtPosition = false;
        if (m_playbackSourceToolkit->MoveTo(key, search_nearest) == move_status_ok)
            ReadCurrentData(true);
    }
}

bool CmPlaybackCache::EvictLocked()
{
    EvictAroundPosition();
    return OpenEndMayBeDue();
}

bool CmPlaybackCache::OpenEndMayBeDue() const
{
    // Which open end expires follows the direction of play; in the middle of a recording no entry
    // has one, and the clock is not read at all.
    const bool forward = m_prefetchSpeed >= 0 && m_openNext.m_count > 0;
    const bool backward = m_prefetchSpeed <= 0 && m_openPrev.m_count > 0;
    if (!forward && !backward)
        return false;
    const NmTimeStamp::CmTimeStamp earliest = !forward    ? m_openPrev.m_earliest
                                              : !backward ? m_openNext.m_earliest
                                                          : std::min(m_openNext.m_earliest, m_openPrev.m_earliest);
    const NmTimeStamp::CmTimeSpan age = NmTimeStamp::CmTimeSpan(0, 0, 0, 0, OpenEndAgeMilliseconds);
    return earliest + age <= Now();
}

void CmPlaybackCache::ExpireOpenEnds(std::vector<int64_t>& reread)
{
    if (!OpenEndMayBeDue())
        return;
    const NmTimeStamp::CmTimeStamp now = Now();
    const NmTimeStamp::CmTimeSpan age = NmTimeStamp::CmTimeSpan(0, 0, 0, 0, OpenEndAgeMilliseconds);
    m_openNext = {};
    m_openPrev = {};
    for (size_t index = 0; index < m_entries.Size();)
    {
        const SmCacheEntry& entry = m_entries[index];
        const bool openEnd = (m_prefetchSpeed >= 0 && entry.m_nextBeginTime == 0) ||
                             (m_prefetchSpeed <= 0 && entry.m_prevBeginTime == 0);
        if (!openEnd || entry.m_cachedAt + age > now)
        {
            CountOpenEnds(entry);
            ++index;
            continue;
        }
        // Only an item somebody has seen is worth reading again.
        if (entry.m_readCount > 0)
            reread.push_back(entry.Key());
        m_entries.Erase(index);
    }
}

void CmPlaybackCache::CountOpenEnds(const SmCacheEntry& entry)
{
    const auto count = [&entry](SmOpenEnds& ends)
    {
        if (ends.m_count++ == 0 || entry.m_cachedAt < ends.m_earliest)
            ends.m_earliest = entry.m_cachedAt;
    };
    if (entry.m_nextBeginTime == 0)
        count(m_openNext);
    if (entry.m_prevBeginTime == 0)
        count(m_openPrev);
}

void CmPlaybackCache::UncountOpenEnds(const SmCacheEntry& entry)
{
    // The earliest time stays: too early a time costs one scan, which sets it right.
    if (entry.m_nextBeginTime == 0)
        --m_openNext.m_count;
    if (entry.m_prevBeginTime == 0)
        --m_openPrev.m_count;
}

void CmPlaybackCache::EvictAroundPosition()
{
    if (m_position == 0 || m_entries.Size() <= KeptEntries)
        return;
    size_t current = m_entries.Find(m_position);
    if (current == entries_t::Npos)
        return;
    const auto around = static_cast<size_t>(EntriesAroundPosition);
    while (m_entries.Size() > KeptEntries)
    {
        const size_t older = current >= around ? current - around : 0;
        const size_t newer = std::min(current + around, m_entries.Size());
        const int64_t leftSpan = older == 0 ? 0 : m_entries[older].Begin() - m_entries.Front().Key();
        // An item that ends before it begins counts as no span, so that the entries around the
        // position are never evicted.
        const int64_t rightSpan =
            newer == m_entries.Size() ? 0 : std::max<int64_t>(0, m_entries.Back().End() - m_entries[newer].Key());
        if (leftSpan == 0 && rightSpan == 0)
            return;
        bool eraseOldest = leftSpan > rightSpan;
        if (m_prefetchSpeed > 0)
        {
            if (leftSpan <= 0)
                return;
            eraseOldest = true;
        }
        else if (m_prefetchSpeed < 0)
        {
            if (rightSpan <= 0)
                return;
            eraseOldest = false;
        }
        const size_t evicted = eraseOldest ? 0 : m_entries.Size() - 1;
        UncountOpenEnds(m_entries[evicted]);
        m_entries.Erase(evicted);
        if (eraseOldest)
            --current;
    }
}
} // namespace NmToolkit
