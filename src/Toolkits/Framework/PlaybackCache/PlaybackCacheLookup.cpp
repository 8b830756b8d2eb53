#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"

#include <algorithm>
#include <utility>
#include <vector>

// Where a MoveTo lands, decided from the cached entries alone. A rule may name a neighbour time
// that is not cached; MoveTo then asks the wrapped toolkit. Only links between neighbours tell
// that nothing lies between two entries, never the spacing of their times.
namespace NmToolkit
{
using NmThread::CmCriticalSectionScope;

namespace
{
struct SmAnswer
{
    ImPlaybackSourceToolkit::move_status_t& status;
    int64_t& position;

    bool operator()(ImPlaybackSourceToolkit::move_status_t answeredStatus, int64_t answeredPosition) const
    {
        status = answeredStatus;
        position = answeredPosition;
        return true;
    }
};

constexpr auto Ok = ImPlaybackSourceToolkit::move_status_ok;
constexpr auto NoData = ImPlaybackSourceToolkit::move_status_no_data;

// The begin of the item nearest to t among those on one side of it (`later`: after t, else before
// it; `inclusive` takes t itself), 0 for none. Items are stored in decoding order, which B frames
// take away from time order, so the nearest in time is not the first one met.
int64_t Nearest(const std::vector<ImMediaData*>& items, int64_t t, bool later, bool inclusive)
{
    int64_t best = 0;
    bool found = false;
    for (const ImMediaData* item : items)
    {
        const int64_t begin = item->GetBeginTimeStamp();
        const bool side = later ? (begin > t || (inclusive && begin == t)) : (begin < t || (inclusive && begin == t));
        if (side && (!found || (later ? begin < best : begin > best)))
        {
            best = begin;
            found = true;
        }
    }
    return found ? best : 0;
}

// The earliest and the latest begin of the items.
std::pair<int64_t, int64_t> FrameRange(const std::vector<ImMediaData*>& items)
{
    const auto [first, last] = std::minmax_element(items.begin(), items.end(),
                                                   [](const ImMediaData* a, const ImMediaData* b)
                                                   { return a->GetBeginTimeStamp() < b->GetBeginTimeStamp(); });
    return {(*first)->GetBeginTimeStamp(), (*last)->GetBeginTimeStamp()};
}
} // namespace

bool CmPlaybackCache::FindCachedPosition(int64_t time, search_criteria_t criterion, move_status_t& status,
                                         int64_t& position) const
{
    const CmCriticalSectionScope cache(m_cacheLock, true);
    if (m_entries.Empty())
        return false;
    const SmAnswer answer{status, position};
    const int64_t t = time;
    if (criterion == search_nearest)
    {
        const SmCacheEntry& first = m_entries.Front();
        const SmCacheEntry& last = m_entries.Back();
        const int64_t firstKey = first.Key();
        const int64_t lastKey = last.Key();
        if (first.m_prevBeginTime == 0 && t <= firstKey)
            return answer(Ok, firstKey);
        if (last.m_nextBeginTime == 0 && t >= lastKey)
            return answer(Ok, lastKey);
        if (!(firstKey <= t && t < last.m_nextBeginTime))
            return false;
        // The entry that contains t, else the nearest entry next to t across a gap that its link
        // shows to be empty; on equal distances the earlier entry. The gap must hold t itself: a
        // link elsewhere says nothing about the items around t.
        bool found = false;
        int64_t bestKey = 0;
        int64_t bestDistance = 0;
        for (const SmCacheEntry& entry : m_entries)
        {
            const int64_t key = entry.Key();
            const int64_t b = entry.Begin();
            const int64_t e = entry.End();
            const int64_t p = entry.m_prevBeginTime;
            const int64_t n = entry.m_nextBeginTime;
            if (b <= t && t <= e)
                return answer(Ok, key);
            int64_t distance = 0;
            if (t > e && t < n && m_entries.Contains(n))
                distance = t - e;
            else if (t <= b && p < t && m_entries.Contains(p))
                distance = b - t;
            else
                continue;
            if (!found || distance < bestDistance)
            {
                found = true;
                bestKey = key;
                bestDistance = distance;
            }
        }
        return found && answer(Ok, bestKey);
    }
    for (const SmCacheEntry& entry : m_entries)
    {
        const int64_t b = entry.Begin();
        const int64_t e = entry.End();
        const int64_t p = entry.m_prevBeginTime;
        const int64_t n = entry.m_nextBeginTime;
        switch (criterion)
        {
        case search_before: // the last item that ends before t
            if (t > e && n == 0)
                return answer(Ok, b);
            if (t <= e && p == 0)
                return answer(NoData, b);
            if (b <= t && t <= e)
                return answer(Ok, p);
            if (t > e && n != 0 && t <= n)
                return answer(Ok, b);
            break;
        case search_at_or_before: // the last item that begins at or before t
            if (t < b && p == 0)
                return answer(NoData, b);
            if (t < b && p <= t)
                return answer(Ok, p);
            if (t >= b && (n == 0 || t < n))
                return answer(Ok, b);
            if (t == n && n != 0)
                return answer(Ok, n);
            break;
        case search_after: // the first item that begins after t
            if (t < b && (p == 0 || p <= t))
                return answer(Ok, b);
            if (t >= b && n == 0)
                return answer(NoData, b);
            if (t >= b && t < n)
                return answer(Ok, n);
            break;
        case search_at_or_after: // the item that contains or begins at t, else the next one
            if (t > e && n == 0)
                return answer(NoData, b);
            if (t <= e && p == 0)
                return answer(Ok, b);
            if (t == p && p != 0)
                return answer(Ok, p);
            if (b <= t && t <= e)
                return answer(Ok, b);
            if (t > e && n != 0 && t < n)
                return answer(Ok, n);
            if (t == n && n != 0)
                return answer(Ok, n);
            break;
        default: return false;
        }
    }
    return false;
}

bool CmPlaybackCache::FindCachedItemPosition(int64_t time, search_criteria_t criterion, move_status_t& status,
                                             int64_t& position) const
{
    const CmCriticalSectionScope cache(m_cacheLock, true);
    const SmAnswer answer{status, position};
    const int64_t t = time;
    const bool later = criterion == search_after || criterion == search_at_or_after;
    if (!later && criterion != search_before && criterion != search_at_or_before)
        return false;
    const bool inclusive = criterion == search_at_or_before || criterion == search_at_or_after;
    // A group's frames need not lie within its span: with B frames its latest pictures come after
    // its last stored frame, and an open group's leading pictures come before its key frame. Only
    // the groups' frame ranges follow one another, so a frame found in one group is the answer
    // when t lies within the group's frames or the group examined before it (on the side of t)
    // is its linked neighbour; otherwise a group the cache does not hold may have a nearer one.
    const SmCacheEntry* examined = nullptr;
    const size_t count = m_entries.Size();
    for (size_t step = 0; step < count; ++step)
    {
        const SmCacheEntry& entry = m_entries[later ? step : count - 1 - step];
        const ImMediaDataVector* vector = entry.Vector();
        if (vector == nullptr)
            continue;
        const std::vector<ImMediaData*> items = vector->GetMediaData();
        if (items.empty())
            continue;
        const int64_t b = entry.Begin();
        const int64_t e = entry.End();
        const int64_t p = entry.m_prevBeginTime;
        const int64_t n = entry.m_nextBeginTime;
        // Only the newest vector can tell: t past it lies where the cache knows nothing.
        if (criterion == search_at_or_before && ((n != 0 && n <= t) || (n == 0 && t > e) || t < b))
            return false;
        // The key frame of the group before.
        if (criterion == search_at_or_after && t == p && p != 0)
            return answer(Ok, p);
        const int64_t found = Nearest(items, t, later, inclusive);
        if (found != 0)
        {
            const auto [first, last] = FrameRange(items);
            const bool linked = examined != nullptr && examined->Key() == (later ? p : n);
            const bool within = later ? first <= t : t <= last || n == 0;
            return (within || linked) && answer(Ok, found);
        }
        // The key frame of the group after.
        if (criterion == search_at_or_after && t == n && n != 0)
            return answer(Ok, n);
        examined = &entry;
    }
    return false;
}
} // namespace NmToolkit
