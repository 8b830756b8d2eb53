#pragma once

#include "MediaProcessing/Utilities/MotionDetection/ByteDataHeaderAnalysis.h"
#include "Primitives/Common/CountedPtr.h"
#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/Mutex.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Toolkits/Framework/Core/MediaData.h"

#include <atomic>
#include <cstdint>
#include <deque>

namespace NmToolkit
{
// One queued item with what its packet header says (the initial record when it was not read).
struct SmLiveDataQueueEntry
{
    NmCountedPtr::CmCountedPtrTSFast<ImData> m_data;
    NmMediaProcessing::SmByteDataHeaderAnalysis m_analysis;
    // The item's media while its header waits to be read (m_data keeps it alive); null once
    // read, and for items without a header to read.
    const ImMediaData* m_unread = nullptr;
    // The item's data bytes, which the byte bound counts.
    uint64_t m_bytes = 0;
    // When it was queued, on the monotonic clock (nanoseconds).
    int64_t m_queuedAt = 0;
};

// The hand-over of live data from the thread that receives it to the threads that ask for it,
// oldest item first. Its length stays bounded in a way that suits video: beyond the capacity,
// once media has been seen, whole runs of old video go at a frame where decoding can start
// again, never single frames; audio, metadata and other items stay. Beyond 1000 items only the
// newest is kept. The data bytes of the queued items are bounded as well (by default
// DefaultMaximumBytes, 256 MiB): beyond the bound old video goes as beyond the capacity, and
// when that is not enough only the newest item is kept, so a consumer that stalls holds at most
// about that much, whatever the size of the items. Video that has waited in the queue for more
// than LateAfter goes as beyond the capacity, once a newer frame where decoding can start again
// has come: a consumer that fell behind (a core too busy to run it) resumes with current
// pictures instead of working through old ones, and the queue holds no more than about that
// much time. Every item a limit removes is counted.
//
// Any number of producers and consumers; every operation takes the queue's mutex, and waits
// release it. Items travel in thread-safe counted pointers, so a popped item may outlive the
// queue. The owner breaks the waits and joins its consumers before destroying the queue.
class CmLiveDataQueue
{
public:
    using data_ptr_t = NmCountedPtr::CmCountedPtrTSFast<ImData>;

    static constexpr uint64_t DefaultMaximumBytes = uint64_t{256} << 20;
    static constexpr int64_t LateAfterNanoseconds = 1'000'000'000;

    explicit CmLiveDataQueue(uint64_t capacity, uint64_t maximumBytes = DefaultMaximumBytes);
    CmLiveDataQueue(const CmLiveDataQueue&) = delete;
    CmLiveDataQueue& operator=(const CmLiveDataQueue&) = delete;

    // Appends the item, then applies the limits, and wakes one waiting consumer. The packet
    // headers of media items other than images are read in place, when a limit needs them:
    // while the consumers keep up, never.
    void Push(const data_ptr_t& data);
    // Push without the wake-up: true when a consumer must be woken, and the caller then calls
    // Wake once it has released its own locks, which a consumer woken earlier would only wait
    // for again.
    bool PushWithoutWaking(const data_ptr_t& data);
    void Wake();
    // True with the oldest item moved into `data`. False when `timeout` passes with the queue
    // empty (a zero time-out does not wait), and when a break ends the wait.
    bool Pop(data_ptr_t& data, const NmTimeStamp::CmTimeSpan& timeout);
    // Ends every wait in progress with false; with nobody waiting, the next Pop returns false
    // at once, a single time.
    void Break();
    // Takes back a break that no Pop has answered yet.
    void ResetBreak();
    // Drops every item and forgets that media was seen; a pending break stays.
    void Clear();
    // The data bytes of the queued items.
    uint64_t GetByteCount();
    // The items the limits have removed since construction; read without the lock.
    uint64_t GetDroppedCount() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    // What the entry's header says, read now if it has not been.
    const NmMediaProcessing::SmByteDataHeaderAnalysis& AnalysisOf(SmLiveDataQueueEntry& entry);
    // Pop under the lock; `passOn` when a sleeping consumer must be woken for the items left.
    bool Take(data_ptr_t& data, const NmTimeStamp::CmTimeSpan& timeout, bool& passOn);
    void EnforceLimits(int64_t now);
    // True when the oldest video has waited longer than LateAfter at `now`.
    bool HasLateVideo(int64_t now);
    void KeepOnlyNewest();
    // True when a sleeping consumer has no wake owed to it yet, and one is now owed.
    bool TakeWake();
    bool IsOverCapacity() const { return m_entries.size() > m_capacity || m_byteCount > m_maximumBytes; }
    void CountBytes();

    const uint64_t m_capacity;
    const uint64_t m_maximumBytes;
    std::deque<SmLiveDataQueueEntry> m_entries;
    uint64_t m_byteCount = 0;
    // Changed under the mutex.
    std::atomic<uint64_t> m_dropped{0};
    // A break that found nobody waiting, for the next Pop.
    bool m_breakPending = false;
    // Counts every break, so each waiter can tell whether one came while it slept.
    uint64_t m_breaks = 0;
    uint32_t m_waiters = 0;
    // Wakes given to sleepers that have not woken yet.
    uint32_t m_wakesOwed = 0;
    // Held briefly and never twice, by threads that end only outside the queue.
    NmThread::CmMutex m_mutex{NmThread::EmMutexKind::Plain};
    NmThread::CmConditionVariable m_changed;
    // A media item with a body to read has come since construction or the last Clear.
    bool m_analysed = false;
    // Used under the mutex.
    NmMediaProcessing::CmByteDataHeaderAnalyzer m_analyzer;
};
} // namespace NmToolkit
