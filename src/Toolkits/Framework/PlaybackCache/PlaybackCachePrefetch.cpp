#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// The read-ahead thread of the playback cache and the frame-interval estimate.
namespace NmToolkit
{
using NmThread::CmCriticalSectionScope;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

namespace
{
// Items the thread keeps cached beyond the current one, counted in frames.
constexpr uint64_t ItemsAhead = 16;
// How long an estimate of the frame interval is reused, and the number of samples from which a
// spacing around the time is trusted over the median.
constexpr int64_t EstimateReuseMilliseconds = 100;
constexpr size_t TrustedSampleCount = 10;

// Entry times as stamps; a time out of the stamps' range wraps instead of failing the estimate.
CmTimeStamp StampOf(int64_t milliseconds)
{
    return CmTimeStamp::FromTicks((static_cast<uint64_t>(milliseconds) + CmTimeStamp::MillisecondsFrom1601To1970) *
                                  10'000u);
}

// The spacings are kept as the 32-bit millisecond counts they always fit in.
CmTimeSpan SpanOf(int64_t milliseconds)
{
    return CmTimeSpan::FromTicks(int64_t{static_cast<int32_t>(milliseconds)} * CmTimeSpan::TicksPerMillisecond);
}

void ReportEnd(const std::string& description)
{
    NmPlatform::OutputDebugStringA(("The playback cache stops reading ahead: " + description + "\n").c_str());
}
} // namespace

double CmPlaybackCache::GetPrefetchSpeed() const
{
    const CmCriticalSectionScope cache(m_cacheLock, true);
    return m_prefetchSpeed;
}

void CmPlaybackCache::SetPrefetchSpeed(double speed)
{
    if (speed == 0)
    {
        StopPrefetchThread();
        const CmCriticalSectionScope cache(m_cacheLock, true);
        m_prefetchSpeed = 0;
        return;
    }
    {
        const CmCriticalSectionScope cache(m_cacheLock, true);
        m_prefetchSpeed = speed;
    }
    if (!m_threadRunning.IsSet())
    {
        m_stopRequested.Reset();
        m_workAvailable.Reset();
        Run(0);
        m_threadRunning.Set();
    }
    m_workAvailable.Set();
}

void CmPlaybackCache::StopPrefetchThread()
{
    if (!m_threadRunning.IsSet())
        return;
    m_stopRequested.Set();
    m_workAvailable.Set();
    Join();
    m_threadRunning.Reset();
}

bool CmPlaybackCache::ThreadFunction(uint64_t)
{
    try
    {
        // The stop request is seen around the wait only, never in the middle of a wrapped call.
        for (;;)
        {
            if (m_stopRequested.IsSet())
                return false;
            m_workAvailable.Wait();
            if (m_stopRequested.IsSet())
                return false;
            int64_t target = 0;
            search_criteria_t criterion = search_nearest;
            bool found = false;
            {
                const CmCriticalSectionScope cache(m_cacheLock, true);
                m_workAvailable.Reset();
                found = FindPrefetchTarget(target, criterion);
            }
            // The cache lock is left for the fetch, so look-ups and cached moves go on meanwhile.
            if (found)
                Prefetch(target, criterion);
        }
    }
    catch (const ImToolkitError& error)
    {
        ReportEnd(error.GetDescription());
    }
    catch (const NmError::CmError& error)
    {
        ReportEnd(error.GetDescription());
    }
    return false;
}

bool CmPlaybackCache::FindPrefetchTarget(int64_t& target, search_criteria_t& criterion) const
{
    target = 0;
    if (m_position == 0 || !(m_prefetchSpeed > 0 || m_prefetchSpeed < 0))
        return false;
    size_t entry = m_entries.Find(m_position);
    if (entry == entries_t::Npos)
        return false;
    // Along the run of linked entries to the first neighbour that is not cached.
    uint64_t ahead = 0;
    if (m_prefetchSpeed > 0)
    {
        criterion = search_at_or_after;
        for (;;)
        {
            const size_t next = entry + 1;
            if (next == m_entries.Size() || m_entries[entry].m_nextBeginTime != m_entries[next].Key())
            {
                target = m_entries[entry].m_nextBeginTime;
                break;
            }
            ahead += m_entries[next].m_itemCount;
            if (ahead >= ItemsAhead)
                return false;
            entry = next;
        }
    }
    else
    {
        criterion = search_at_or_before;
        for (;;)
        {
            if (entry == 0 || m_entries[entry].m_prevBeginTime != m_entries[entry - 1].Key())
            {
                target = m_entries[entry].m_prevBeginTime;
                break;
            }
            ahead += m_entries[entry - 1].m_itemCount;
            if (ahead >= ItemsAhead)
                return false;
            --entry;
        }
    }
    if (target != 0 && m_unavailableTargets.count(target) != 0)
        target = 0;
    return target != 0;
}

void CmPlaybackCache::Prefetch(int64_t target, search_criteria_t criterion)
{
    const CmCriticalSectionScope source(m_sourceLock, true);
    {
        const CmCriticalSectionScope cache(m_cacheLock, true);
        if (m_entries.Contains(target))
            return;
        m_sourceAtPosition = false;
    }
    if (m_playbackSourceToolkit->MoveTo(target, criterion) != move_status_ok)
        return;
    // Only the wrapped read keeps the cache lock free: GetData and the look-ups go on meanwhile.
    std::unique_ptr<ImData> read = ReadSource();
    const CmCriticalSectionScope cache(m_cacheLock, true);
    KeepRead(std::move(read), true, target);
}

NmTimeStamp::CmTimeSpan CmPlaybackCache::GetFrameInterval(const NmTimeStamp::CmTimeStamp& time)
{
    const CmCriticalSectionScope cache(m_cacheLock, true);
    const CmTimeStamp now = Now();
    if (!m_frameInterval.IsZero() && now - m_frameIntervalTime <= CmTimeSpan(0, 0, 0, 0, EstimateReuseMilliseconds))
        return m_frameInterval;
    const int mode = ClassifyGap(time);

    // Spacings between the begins of consecutive items of linked entries. A spacing that
    // brackets the time inside a group of pictures, or between entries in a regular run, is the
    // answer itself.
    // A flag beside the stamp rather than an optional stamp, which the optimiser takes for unset.
    bool hasPrevious = false;
    CmTimeStamp previous;
    int64_t lastKey = 0;
    CmTimeSpan special;
    std::vector<CmTimeSpan> samples;
    const auto sample = [&](const CmTimeStamp& current, bool firstOfEntry) -> std::optional<CmTimeSpan>
    {
        if (hasPrevious && current > previous)
        {
            const CmTimeSpan spacing = current - previous;
            if (spacing > CmTimeSpan())
            {
                if (current > time && previous <= time)
                {
                    if (!firstOfEntry || mode == 0)
                        return spacing;
                    if (mode == 2)
                        special = spacing;
                }
                samples.push_back(spacing);
            }
        }
        previous = current;
        hasPrevious = true;
        return std::nullopt;
    };
    for (const SmCacheEntry& entry : m_entries)
    {
        const int64_t key = entry.Key();
        if (entry.m_prevBeginTime != lastKey)
            hasPrevious = false;
        lastKey = key;
        if (const ImMediaDataVector* vector = entry.Vector())
        {
            bool first = true;
            for (const ImMediaData* item : vector->GetMediaData())
            {
                if (const auto spacing = sample(StampOf(item->GetBeginTimeStamp()), first))
                    return *spacing;
                first = false;
            }
        }
        else if (const auto spacing = sample(StampOf(key), true))
            return *spacing;
    }

    if (samples.size() < 2)
        m_frameInterval = {};
    else
    {
        std::sort(samples.begin(), samples.end());
        const CmTimeSpan median = samples[samples.size() / 2];
        m_frameInterval =
            !special.IsZero() && samples.size() >= TrustedSampleCount && special < samples.back() ? special : median;
    }
    m_frameIntervalTime = now;
    return m_frameInterval;
}

int CmPlaybackCache::ClassifyGap(const NmTimeStamp::CmTimeStamp& time) const
{
    // 0: the time lies in a regular spacing; 1: in a gap at least twice as long as the spacings
    // on both sides; 2: elsewhere.
    const CmCriticalSectionScope cache(m_cacheLock, true);
    bool hasPrevious = false;
    CmTimeStamp previous;
    int64_t lastKey = 0;
    const SmCacheEntry* previousEntry = nullptr;
    for (const SmCacheEntry& entry : m_entries)
    {
        const int64_t key = entry.Key();
        if (entry.m_prevBeginTime != lastKey)
            hasPrevious = false;
        lastKey = key;
        const CmTimeStamp begin = StampOf(key);
        const ImMediaDataVector* vector = entry.Vector();
        const std::vector<ImMediaData*> items =
            vector != nullptr ? vector->GetMediaData() : std::vector<ImMediaData*>();
        if (!items.empty())
        {
            if (begin <= time && time <= StampOf(items.back()->GetBeginTimeStamp()))
                return 0;
            if (hasPrevious && previous <= time && time <= begin)
            {
                const CmTimeSpan half = (begin - previous) / 2.0;
                const CmTimeSpan after = GetSpacingAfter(entry);
                const CmTimeSpan before = GetSpacingBefore(*previousEntry);
                return before <= half && after <= half ? 1 : 0;
            }
        }
        else if (hasPrevious && begin > previous)
        {
            const CmTimeSpan half = (begin - previous) / 2.0;
            if (previous <= time && time <= begin)
            {
                const CmTimeSpan before = GetSpacingBefore(*previousEntry);
                if (entry.m_nextBeginTime == 0)
                    return before <= half ? 1 : 0;
                const CmTimeSpan after = SpanOf(entry.m_nextBeginTime - entry.End());
                return before <= half && after <= half ? 1 : 0;
            }
        }
        previous = begin;
        hasPrevious = true;
        previousEntry = &entry;
    }
    return 2;
}

NmTimeStamp::CmTimeSpan CmPlaybackCache::GetSpacingAfter(const SmCacheEntry& entry)
{
    const ImMediaDataVector* vector = entry.Vector();
    const std::vector<ImMediaData*> items = vector != nullptr ? vector->GetMediaData() : std::vector<ImMediaData*>();
    if (items.size() >= 2)
        return SpanOf(items[1]->GetBeginTimeStamp() - items[0]->GetBeginTimeStamp());
    if (entry.m_nextBeginTime != 0)
        return SpanOf(entry.m_nextBeginTime - entry.Begin());
    return {};
}

NmTimeStamp::CmTimeSpan CmPlaybackCache::GetSpacingBefore(const SmCacheEntry& entry)
{
    const ImMediaDataVector* vector = entry.Vector();
    const std::vector<ImMediaData*> items = vector != nullptr ? vector->GetMediaData() : std::vector<ImMediaData*>();
    if (items.size() >= 2)
        return SpanOf(items.back()->GetBeginTimeStamp() - items[items.size() - 2]->GetBeginTimeStamp());
    if (entry.m_prevBeginTime != 0)
        return SpanOf(entry.Begin() - entry.m_prevBeginTime);
    return {};
}
} // namespace NmToolkit
