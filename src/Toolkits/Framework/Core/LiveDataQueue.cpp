#include "Toolkits/Framework/Core/LiveDataQueue.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Toolkits/Framework/Core/Image.h"

#include <algorithm>
#include <iterator>
#include <typeinfo>

namespace NmToolkit
{
namespace
{
constexpr uint64_t LargestLength = 1000;

using Analysis = NmMediaProcessing::SmByteDataHeaderAnalysis;

// Counts a consumer as waiting for as long as it sleeps on the condition.
class CmWaiting
{
public:
    explicit CmWaiting(uint32_t& waiters)
        : m_waiters(waiters)
    {
        ++m_waiters;
    }
    ~CmWaiting() { --m_waiters; }
    CmWaiting(const CmWaiting&) = delete;
    CmWaiting& operator=(const CmWaiting&) = delete;

private:
    uint32_t& m_waiters;
};

// Images carry no header to read. A producer pushes items of one class over and over, so the
// answer for the class seen last on its thread spares the failing cast, the dearest step of a
// push.
bool IsImage(const ImMediaData& media)
{
    thread_local const std::type_info* lastClass = nullptr;
    thread_local bool lastIsImage = false;
    const std::type_info& itemClass = typeid(media);
    if (lastClass != &itemClass && (lastClass == nullptr || *lastClass != itemClass))
    {
        lastIsImage = dynamic_cast<const ImImage*>(&media) != nullptr;
        lastClass = &itemClass;
    }
    return lastIsImage;
}
} // namespace

CmLiveDataQueue::CmLiveDataQueue(uint64_t capacity, uint64_t maximumBytes)
    : m_capacity(capacity)
    , m_maximumBytes(maximumBytes)
{
}

void CmLiveDataQueue::Push(const data_ptr_t& data)
{
    if (PushWithoutWaking(data))
        Wake();
}

bool CmLiveDataQueue::PushWithoutWaking(const data_ptr_t& data)
{
    const auto* media = dynamic_cast<const ImMediaData*>(data.Get());
    const int64_t now = NmPlatform::CmClock::MonotonicNanoseconds();
    const bool readable = media != nullptr && !IsImage(*media) && media->GetDataSize() != 0;
    SmLiveDataQueueEntry entry{data, Analysis(), readable ? media : nullptr,
                               media != nullptr ? media->GetDataSize() : 0, now};
    NmThread::CmMutexGuard guard(m_mutex, true);
    m_analysed = m_analysed || readable;
    m_byteCount += entry.m_bytes;
    const bool wasEmpty = m_entries.empty();
    m_entries.push_back(std::move(entry));
    EnforceLimits(now);
    // Consumers sleep only on an empty queue, so only the first item wakes one; the consumer
    // that takes it passes the wake on while items and sleepers remain.
    return wasEmpty && TakeWake();
}

bool CmLiveDataQueue::TakeWake()
{
    if (m_waiters <= m_wakesOwed)
        return false;
    ++m_wakesOwed;
    return true;
}

void CmLiveDataQueue::Wake()
{
    // Outside the lock: the consumer woken takes the item without waiting for the mutex.
    m_changed.Signal();
}

const Analysis& CmLiveDataQueue::AnalysisOf(SmLiveDataQueueEntry& entry)
{
    if (entry.m_unread == nullptr)
        return entry.m_analysis;
    const ImMediaData& media = *entry.m_unread;
    entry.m_unread = nullptr;
    // Bytes that hold no packet, or a packet whose times no stamp can hold, still go to the
    // consumer; they only count as nothing decoding could start at.
    try
    {
        m_analyzer.Analyze(media.GetDataPointer(), media.GetDataSize(), entry.m_analysis);
    }
    catch (const NmError::CmError&)
    {
        entry.m_analysis = Analysis();
    }
    return entry.m_analysis;
}

void CmLiveDataQueue::EnforceLimits(int64_t now)
{
    const uint64_t before = m_entries.size();
    if (IsOverCapacity() && !m_analysed)
    {
        while (m_entries.size() > 1 && IsOverCapacity())
        {
            m_byteCount -= m_entries.front().m_bytes;
            m_entries.pop_front();
        }
    }
    // The headers are read only when a limit may apply: nothing can be late while the oldest
    // item is not.
    else if (m_analysed && (IsOverCapacity() || now - m_entries.front().m_queuedAt > LateAfterNanoseconds))
    {
        // Old video is dropped only where decoding can start again with the newest item.
        const Analysis& newest = AnalysisOf(m_entries.back());
        const bool startPoint = newest.m_mediaType == Analysis::MediaVideo && newest.m_syncPoint;
        if (IsOverCapacity() || (startPoint && HasLateVideo(now)))
        {
            if (startPoint)
            {
                for (SmLiveDataQueueEntry& entry : m_entries)
                    AnalysisOf(entry);
                const auto last = std::prev(m_entries.end());
                const auto kept = std::remove_if(m_entries.begin(), last,
                                                 [](const SmLiveDataQueueEntry& e)
                                                 { return e.m_analysis.m_mediaType == Analysis::MediaVideo; });
                m_entries.erase(kept, last);
                CountBytes();
                if (m_entries.size() > m_capacity)
                    KeepOnlyNewest();
            }
            // Without a point to start at, the item count may wait for one; the bytes may not.
            if (m_byteCount > m_maximumBytes)
                KeepOnlyNewest();
        }
    }
    if (m_entries.size() > LargestLength)
        KeepOnlyNewest();
    if (const uint64_t dropped = before - m_entries.size(); dropped != 0)
        m_dropped.store(m_dropped.load(std::memory_order_relaxed) + dropped, std::memory_order_relaxed);
}

bool CmLiveDataQueue::HasLateVideo(int64_t now)
{
    // Video before the newest item; the newest itself has just come.
    for (auto entry = m_entries.begin(); entry + 1 < m_entries.end(); ++entry)
        if (AnalysisOf(*entry).m_mediaType == Analysis::MediaVideo)
            return now - entry->m_queuedAt > LateAfterNanoseconds;
    return false;
}

void CmLiveDataQueue::KeepOnlyNewest()
{
    m_entries.erase(m_entries.begin(), std::prev(m_entries.end()));
    CountBytes();
}

void CmLiveDataQueue::CountBytes()
{
    m_byteCount = 0;
    for (const SmLiveDataQueueEntry& entry : m_entries)
        m_byteCount += entry.m_bytes;
}

uint64_t CmLiveDataQueue::GetByteCount()
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    return m_byteCount;
}

bool CmLiveDataQueue::Pop(data_ptr_t& data, const NmTimeStamp::CmTimeSpan& timeout)
{
    bool passOn = false;
    const bool taken = Take(data, timeout, passOn);
    // Outside the lock, as for a push.
    if (passOn)
        Wake();
    return taken;
}

bool CmLiveDataQueue::Take(data_ptr_t& data, const NmTimeStamp::CmTimeSpan& timeout, bool& passOn)
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    if (m_breakPending)
    {
        m_breakPending = false;
        return false;
    }
    const uint64_t breaks = m_breaks;
    NmTimeStamp::CmTimeSpan remaining = timeout;
    // The clock is read only when a wait is needed, and again only when one ended without an
    // item, so a consumer woken for an item takes it without another reading under the lock.
    bool timing = false;
    int64_t noted = 0;
    while (m_entries.empty())
    {
        if (!timing)
        {
            if (remaining <= NmTimeStamp::CmTimeSpan())
                return false;
            noted = NmPlatform::CmClock::MonotonicNanoseconds();
            timing = true;
        }
        else
        {
            const int64_t now = NmPlatform::CmClock::MonotonicNanoseconds();
            remaining -= NmTimeStamp::CmTimeSpan::FromTicks((now - noted) / 100);
            noted = now;
            if (remaining <= NmTimeStamp::CmTimeSpan())
                return false;
        }
        bool woken = false;
        {
            const CmWaiting waiting(m_waiters);
            woken = m_changed.Wait(m_mutex, remaining);
        }
        // Whatever ended the sleep, one wake fewer is owed to the sleepers.
        if (m_wakesOwed > 0)
            --m_wakesOwed;
        if (m_breaks != breaks)
            return false;
        // A time-out that crossed an arrival takes the item rather than leave it queued.
        if (!woken && m_entries.empty())
            return false;
    }
    data = std::move(m_entries.front().m_data);
    m_byteCount -= m_entries.front().m_bytes;
    m_entries.pop_front();
    passOn = !m_entries.empty() && TakeWake();
    return true;
}

void CmLiveDataQueue::Break()
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    ++m_breaks;
    if (m_waiters == 0)
        m_breakPending = true;
    m_changed.Broadcast();
}

void CmLiveDataQueue::ResetBreak()
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    m_breakPending = false;
}

void CmLiveDataQueue::Clear()
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    m_entries.clear();
    m_byteCount = 0;
    m_analysed = false;
}
} // namespace NmToolkit
