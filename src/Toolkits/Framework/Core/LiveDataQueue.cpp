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
    if (lastClass == nullptr || *lastClass != itemClass)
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
    SmLiveDataQueueEntry entry{data, Analysis(), media != nullptr ? media->GetDataSize() : 0, now};
    const bool readable = media != nullptr && !IsImage(*media) && media->GetDataSize() != 0;
    if (readable)
        Analyse(*media, entry.m_analysis);
    NmThread::CmMutexGuard guard(m_mutex, true);
    m_analysed = m_analysed || readable;
    m_byteCount += entry.m_bytes;
    m_entries.push_back(std::move(entry));
    EnforceLimits(now);
    // Every item wakes a waiting consumer: waking only on the first would leave a second
    // consumer asleep beside a queued item.
    return m_waiters > 0;
}

void CmLiveDataQueue::Wake()
{
    // Outside the lock: the consumer woken takes the item without waiting for the mutex.
    m_changed.Signal();
}

void CmLiveDataQueue::Analyse(const ImMediaData& media, Analysis& analysis)
{
    // The header is read outside the queue's lock, so consumers can take items meanwhile; the
    // analyzer's own lock keeps its block numbers for producers that push at the same time.
    NmThread::CmMutexGuard guard(m_analyzerMutex, true);
    // Bytes that hold no packet, or a packet whose times no stamp can hold, still go to the
    // consumer; they only count as nothing decoding could start at.
    try
    {
        m_analyzer.Analyze(media.GetDataPointer(), media.GetDataSize(), analysis);
    }
    catch (const NmError::CmError&)
    {
        analysis = Analysis();
    }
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
    else if (m_analysed)
    {
        // Old video is dropped only where decoding can start again with the newest item.
        const Analysis& newest = m_entries.back().m_analysis;
        const bool startPoint = newest.m_mediaType == Analysis::MediaVideo && newest.m_syncPoint;
        if (IsOverCapacity() || (startPoint && HasLateVideo(now)))
        {
            if (startPoint)
            {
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
    m_dropped += before - m_entries.size();
}

bool CmLiveDataQueue::HasLateVideo(int64_t now) const
{
    // Video before the newest item; the newest itself has just come.
    for (auto entry = m_entries.begin(); entry + 1 < m_entries.end(); ++entry)
        if (entry->m_analysis.m_mediaType == Analysis::MediaVideo)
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

uint64_t CmLiveDataQueue::GetDroppedCount()
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    return m_dropped;
}

bool CmLiveDataQueue::Pop(data_ptr_t& data, const NmTimeStamp::CmTimeSpan& timeout)
{
    NmThread::CmMutexGuard guard(m_mutex, true);
    if (m_breakPending)
    {
        m_breakPending = false;
        return false;
    }
    const uint64_t breaks = m_breaks;
    NmTimeStamp::CmTimeSpan remaining = timeout;
    // The clock is read only once a wait is needed.
    bool timing = false;
    int64_t noted = 0;
    while (m_entries.empty())
    {
        if (remaining <= NmTimeStamp::CmTimeSpan())
            return false;
        if (!timing)
        {
            noted = NmPlatform::CmClock::MonotonicNanoseconds();
            timing = true;
        }
        bool woken = false;
        {
            const CmWaiting waiting(m_waiters);
            woken = m_changed.Wait(m_mutex, remaining);
        }
        if (m_breaks != breaks)
            return false;
        // A time-out that crossed an arrival takes the item rather than leave it queued.
        if (!woken && m_entries.empty())
            return false;
        const int64_t now = NmPlatform::CmClock::MonotonicNanoseconds();
        remaining -= NmTimeStamp::CmTimeSpan::FromTicks((now - noted) / 100);
        noted = now;
    }
    data = std::move(m_entries.front().m_data);
    m_byteCount -= m_entries.front().m_bytes;
    m_entries.pop_front();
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
