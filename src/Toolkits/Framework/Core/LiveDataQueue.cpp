#include "Toolkits/Framework/Core/LiveDataQueue.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Thread/MutexGuard.h"
#include "Toolkits/Framework/Core/Image.h"

#include <algorithm>
#include <iterator>
#include <thread>
#include <typeinfo>

namespace NmToolkit
{
namespace
{
constexpr uint64_t LargestLength = 1000;
constexpr size_t InitialSlots = 16;
// A consumer woken this soon after it fell asleep next waits up to SpinNanoseconds without
// sleeping; one that waits longer sleeps again.
constexpr int64_t ShortWaitNanoseconds = 100'000;
constexpr int64_t SpinNanoseconds = 20'000;

using Analysis = NmMediaProcessing::SmByteDataHeaderAnalysis;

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
    , m_slots(InitialSlots)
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
    {
        NmThread::CmMutexGuard put(m_putMutex, true);
        m_analysed = m_analysed || readable;
        if (!MayLimit(entry, now))
        {
            Append(std::move(entry), false);
            return WakeNeeded();
        }
    }
    NmThread::CmMutexGuard take(m_takeMutex, true);
    NmThread::CmMutexGuard put(m_putMutex, true);
    Append(std::move(entry), true);
    EnforceLimits(now);
    SeeTaken();
    return WakeNeeded();
}

bool CmLiveDataQueue::MayLimit(const SmLiveDataQueueEntry& entry, int64_t now)
{
    // Judged on what consumers had taken when last looked at, which only overstates the
    // queue; looked at again before a limit is taken to apply.
    const auto mayLimit = [&]
    {
        const uint64_t length = m_tail.load(std::memory_order_relaxed) + 1 - m_seenHead;
        if (length > m_slots.size() || length > m_capacity || length > LargestLength ||
            m_putBytes - m_seenTakenBytes + entry.m_bytes > m_maximumBytes)
            return true;
        // Nothing can be late while the oldest item is not. Consumers move only the data out
        // of a slot, never its time, and the slots from m_seenHead on keep their items' times.
        return m_analysed && length > 1 && now - At(m_seenHead).m_queuedAt > LateAfterNanoseconds;
    };
    if (!mayLimit())
        return false;
    SeeTaken();
    return mayLimit();
}

void CmLiveDataQueue::SeeTaken()
{
    m_seenHead = m_head.load();
    m_seenTakenBytes = m_takenBytes.load();
}

void CmLiveDataQueue::Append(SmLiveDataQueueEntry&& entry, bool grow)
{
    const uint64_t tail = m_tail.load(std::memory_order_relaxed);
    if (grow && tail - m_head.load(std::memory_order_relaxed) == m_slots.size())
    {
        std::vector<SmLiveDataQueueEntry> slots(m_slots.size() * 2);
        for (uint64_t index = m_head.load(std::memory_order_relaxed); index != tail; ++index)
            slots[index & (slots.size() - 1)] = std::move(At(index));
        m_slots.swap(slots);
    }
    m_putBytes += entry.m_bytes;
    At(tail) = std::move(entry);
    m_tail.store(tail + 1);
}

bool CmLiveDataQueue::WakeNeeded() const
{
    // Read after the item is in, as consumers count themselves before they look: either a
    // consumer going to sleep sees the item, or this sees the consumer.
    return !m_spinning.load() && m_sleepers.load() > m_wakesOwed.load();
}

bool CmLiveDataQueue::TakeWake()
{
    if (m_sleepers.load() <= m_wakesOwed.load())
        return false;
    m_wakesOwed.fetch_add(1);
    return true;
}

void CmLiveDataQueue::Wake()
{
    bool wake = false;
    {
        // A consumer that counted itself asleep holds this lock until it has read the wake word,
        // which the wake then changes.
        NmThread::CmMutexGuard take(m_takeMutex, true);
        wake = m_head.load() != m_tail.load() && TakeWake();
    }
    // Outside the lock: the consumer woken takes the item without waiting for the mutex.
    if (wake)
        m_changed.WakeOne();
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
    const uint64_t before = Length();
    const uint64_t head = m_head.load();
    if (IsOverCapacity() && !m_analysed)
    {
        uint64_t front = head;
        while (m_tail.load() - front > 1 && (m_tail.load() - front > m_capacity || ByteCount() > m_maximumBytes))
        {
            m_putBytes -= At(front).m_bytes;
            At(front++) = SmLiveDataQueueEntry();
        }
        m_head.store(front);
    }
    // The headers are read only when a limit may apply: nothing can be late while the oldest
    // item is not.
    else if (m_analysed && (IsOverCapacity() || now - At(head).m_queuedAt > LateAfterNanoseconds))
    {
        // Old video is dropped only where decoding can start again with the newest item.
        const uint64_t last = m_tail.load() - 1;
        const Analysis& newest = AnalysisOf(At(last));
        const bool startPoint = newest.m_mediaType == Analysis::MediaVideo && newest.m_syncPoint;
        if (IsOverCapacity() || (startPoint && HasLateVideo(now)))
        {
            if (startPoint)
            {
                uint64_t kept = head;
                for (uint64_t index = head; index != last; ++index)
                    if (AnalysisOf(At(index)).m_mediaType != Analysis::MediaVideo)
                    {
                        if (kept != index)
                            At(kept) = std::move(At(index));
                        ++kept;
                    }
                if (kept != last)
                    At(kept) = std::move(At(last));
                CutAt(kept + 1);
                if (Length() > m_capacity)
                    KeepOnlyNewest();
            }
            // Without a point to start at, the item count may wait for one; the bytes may not.
            if (ByteCount() > m_maximumBytes)
                KeepOnlyNewest();
        }
    }
    if (Length() > LargestLength)
        KeepOnlyNewest();
    if (const uint64_t dropped = before - Length(); dropped != 0)
        m_dropped.store(m_dropped.load(std::memory_order_relaxed) + dropped, std::memory_order_relaxed);
}

bool CmLiveDataQueue::HasLateVideo(int64_t now)
{
    // Video before the newest item; the newest itself has just come.
    for (uint64_t index = m_head.load(); index + 1 < m_tail.load(); ++index)
        if (AnalysisOf(At(index)).m_mediaType == Analysis::MediaVideo)
            return now - At(index).m_queuedAt > LateAfterNanoseconds;
    return false;
}

void CmLiveDataQueue::KeepOnlyNewest()
{
    const uint64_t head = m_head.load();
    const uint64_t last = m_tail.load() - 1;
    if (last != head)
        At(head) = std::move(At(last));
    CutAt(head + 1);
}

void CmLiveDataQueue::CutAt(uint64_t end)
{
    for (uint64_t index = end; index != m_tail.load(); ++index)
        At(index) = SmLiveDataQueueEntry();
    m_tail.store(end);
    CountBytes();
}

void CmLiveDataQueue::CountBytes()
{
    m_putBytes = 0;
    m_takenBytes.store(0, std::memory_order_relaxed);
    for (uint64_t index = m_head.load(); index != m_tail.load(); ++index)
        m_putBytes += At(index).m_bytes;
}

uint64_t CmLiveDataQueue::GetByteCount()
{
    NmThread::CmMutexGuard take(m_takeMutex, true);
    NmThread::CmMutexGuard put(m_putMutex, true);
    return ByteCount();
}

bool CmLiveDataQueue::Pop(data_ptr_t& data, const NmTimeStamp::CmTimeSpan& timeout)
{
    bool passOn = false;
    const bool taken = Take(data, timeout, passOn);
    // Outside the lock, as for a push.
    if (passOn)
        m_changed.WakeOne();
    return taken;
}

bool CmLiveDataQueue::Take(data_ptr_t& data, const NmTimeStamp::CmTimeSpan& timeout, bool& passOn)
{
    NmThread::CmMutexGuard guard(m_takeMutex, true);
    if (m_breakPending)
    {
        m_breakPending = false;
        return false;
    }
    if (!WaitForItem(timeout))
        return false;
    const uint64_t head = m_head.load(std::memory_order_relaxed);
    SmLiveDataQueueEntry& entry = At(head);
    data = std::move(entry.m_data);
    entry.m_unread = nullptr;
    m_takenBytes.store(m_takenBytes.load(std::memory_order_relaxed) + entry.m_bytes);
    m_head.store(head + 1);
    passOn = m_head.load() != m_tail.load() && !m_spinning.load() && TakeWake();
    return true;
}

bool CmLiveDataQueue::WaitForItem(const NmTimeStamp::CmTimeSpan& timeout)
{
    const uint64_t breaks = m_breaks.load(std::memory_order_relaxed);
    NmTimeStamp::CmTimeSpan remaining = timeout;
    // The clock is read only when a wait is needed, and again only when one ended without an
    // item, so a consumer woken for an item takes it without another reading under the lock.
    bool timing = false;
    int64_t noted = 0;
    while (m_head.load() == m_tail.load())
    {
        const int64_t now = NmPlatform::CmClock::MonotonicNanoseconds();
        if (!timing)
        {
            if (remaining <= NmTimeStamp::CmTimeSpan())
                return false;
            timing = true;
        }
        else
        {
            remaining -= NmTimeStamp::CmTimeSpan::FromTicks((now - noted) / 100);
            if (remaining <= NmTimeStamp::CmTimeSpan())
                return false;
        }
        noted = now;
        if (m_waitsAreShort && !m_spinning.load(std::memory_order_relaxed))
        {
            SpinForItem(breaks);
            if (m_breaks.load(std::memory_order_relaxed) != breaks)
                return false;
            continue;
        }
        // Counted asleep before the last look: either it sees an item a producer appended, or
        // the producer, looking after it appends, sees the sleeper.
        m_sleepers.fetch_add(1);
        if (m_head.load() != m_tail.load())
        {
            m_sleepers.fetch_sub(1);
            break;
        }
        const uint32_t seen = m_changed.Read();
        bool woken = false;
        {
            const NmThread::CmMutexGuard released(m_takeMutex, false);
            woken = m_changed.Wait(seen, remaining);
        }
        m_sleepers.fetch_sub(1);
        // Whatever ended the sleep, one wake fewer is owed to the sleepers.
        if (m_wakesOwed.load() > 0)
            m_wakesOwed.fetch_sub(1);
        if (m_breaks.load(std::memory_order_relaxed) != breaks)
            return false;
        const bool arrived = m_head.load() != m_tail.load();
        // A time-out that crossed an arrival takes the item rather than leave it queued.
        if (!woken && !arrived)
            return false;
        // A consumer woken soon after it fell asleep waits the next time without sleeping.
        m_waitsAreShort = arrived && !NmPlatform::CmClock::IsSimulated() &&
                          NmPlatform::CmClock::MonotonicNanoseconds() - noted < ShortWaitNanoseconds;
    }
    return true;
}

void CmLiveDataQueue::SpinForItem(uint64_t breaks)
{
    // Set before the lock is released and cleared after it is back, so a producer that sees
    // it clear finds a sleeper counted or has its item seen.
    m_spinning.store(true);
    {
        const NmThread::CmMutexGuard released(m_takeMutex, false);
        const int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
        for (int turn = 1; m_head.load() == m_tail.load() && m_breaks.load(std::memory_order_relaxed) == breaks; ++turn)
        {
            // A producer on the same core gets it meanwhile.
            std::this_thread::yield();
            if (turn % 8 == 0 && NmPlatform::CmClock::MonotonicNanoseconds() - start > SpinNanoseconds)
                break;
        }
    }
    m_spinning.store(false);
    m_waitsAreShort = m_head.load() != m_tail.load();
}

void CmLiveDataQueue::Break()
{
    NmThread::CmMutexGuard guard(m_takeMutex, true);
    m_breaks.fetch_add(1);
    if (m_sleepers.load() == 0 && !m_spinning.load())
        m_breakPending = true;
    m_changed.WakeAll();
}

void CmLiveDataQueue::ResetBreak()
{
    NmThread::CmMutexGuard guard(m_takeMutex, true);
    m_breakPending = false;
}

void CmLiveDataQueue::Clear()
{
    NmThread::CmMutexGuard take(m_takeMutex, true);
    NmThread::CmMutexGuard put(m_putMutex, true);
    CutAt(m_head.load());
    SeeTaken();
    m_analysed = false;
}
} // namespace NmToolkit
