#pragma once

#include "MediaProcessing/Utilities/MotionDetection/ByteDataHeaderAnalysis.h"
#include "Primitives/Common/CountedPtr.h"
#include "Primitives/Thread/Mutex.h"
#include "Primitives/Thread/WakeWord.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Toolkits/Framework/Core/MediaData.h"

#include <atomic>
#include <cstdint>
#include <vector>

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
// Any number of producers and consumers. Producers append under one mutex and consumers take
// under another, so a push and a pop do not wait for each other; a push that a limit may apply
// to, and Clear, hold both (consumers' first). Items travel in thread-safe counted pointers, so
// a popped item may outlive the queue. The owner breaks the waits and joins its consumers
// before destroying the queue.
class CmLiveDataQueue
{
public:
    using data_ptr_t = NmCountedPtr::CmCountedPtrTSFast<ImData>;

    static constexpr uint64_t DefaultMaximumBytes = uint64_t{256} << 20;
    static constexpr int64_t LateAfterNanoseconds = 1'000'000'000;
    static constexpr size_t CacheLine = 64;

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
    SmLiveDataQueueEntry& At(uint64_t index) { return m_slots[index & (m_slots.size() - 1)]; }
    uint64_t Length() const { return m_tail.load() - m_head.load(); }
    // What the entry's header says, read now if it has not been.
    const NmMediaProcessing::SmByteDataHeaderAnalysis& AnalysisOf(SmLiveDataQueueEntry& entry);
    // True when a limit may apply once `entry` is in, so the push needs both locks.
    bool MayLimit(const SmLiveDataQueueEntry& entry, int64_t now);
    // Under the producers' lock; with `grow` also the consumers', making room when full.
    void Append(SmLiveDataQueueEntry&& entry, bool grow);
    // Brings what the producers know of the consumers' progress up to date.
    void SeeTaken();
    // After an append: true when no consumer waits awake, and a sleeping one has no wake owed
    // to it yet.
    bool WakeNeeded() const;
    // Pop under the consumers' lock; `passOn` when a sleeping consumer must be woken for the
    // items left.
    bool Take(data_ptr_t& data, const NmTimeStamp::CmTimeSpan& timeout, bool& passOn);
    // Under the consumers' lock: true once an item is there, false on a time-out or break.
    bool WaitForItem(const NmTimeStamp::CmTimeSpan& timeout);
    // Waits a moment for an item with the consumers' lock released, when waits have lately
    // been that short: a sleep and a wake-up cost more than the gap between items.
    void SpinForItem(uint64_t breaks);
    // The limits, under both locks.
    void EnforceLimits(int64_t now);
    // True when the oldest video has waited longer than LateAfter at `now`.
    bool HasLateVideo(int64_t now);
    void KeepOnlyNewest();
    // Ends the queue at `end`, releasing the items from there on.
    void CutAt(uint64_t end);
    // True when a sleeping consumer has no wake owed to it yet, and one is now owed.
    bool TakeWake();
    bool IsOverCapacity() const { return Length() > m_capacity || ByteCount() > m_maximumBytes; }
    uint64_t ByteCount() const { return m_putBytes - m_takenBytes.load(std::memory_order_relaxed); }
    void CountBytes();

    const uint64_t m_capacity;
    const uint64_t m_maximumBytes;
    // A ring of a power of two slots; the items are those from m_head to m_tail. Consumers
    // move items out and advance m_head under the consumers' lock; producers fill slots and
    // advance m_tail under the producers' lock; growing and the limits' removals hold both.
    std::vector<SmLiveDataQueueEntry> m_slots;

    // The consumers' side, apart from the producers' so that neither side's writes move the
    // other's cache line.
    alignas(CacheLine) std::atomic<uint64_t> m_head{0};
    // The bytes of the items taken since the last count under both locks.
    std::atomic<uint64_t> m_takenBytes{0};
    // Held briefly and never twice, by threads that end only outside the queue; so is the
    // producers' mutex.
    NmThread::CmMutex m_takeMutex{NmThread::EmMutexKind::Plain};
    // A break that found nobody waiting, for the next Pop.
    bool m_breakPending = false;
    // The last waits were short enough for a consumer to wait awake.
    bool m_waitsAreShort = false;

    // The producers' side.
    alignas(CacheLine) std::atomic<uint64_t> m_tail{0};
    // The bytes of the items appended since the last count under both locks.
    uint64_t m_putBytes = 0;
    // The position and taken bytes of the consumers as producers last looked.
    uint64_t m_seenHead = 0;
    uint64_t m_seenTakenBytes = 0;
    NmThread::CmMutex m_putMutex{NmThread::EmMutexKind::Plain};
    // A media item with a body to read has come since construction or the last Clear.
    bool m_analysed = false;
    // Used under both locks.
    NmMediaProcessing::CmByteDataHeaderAnalyzer m_analyzer;

    // The waits: changed under the consumers' lock, read by producers after they append.
    alignas(CacheLine) std::atomic<uint32_t> m_sleepers{0};
    // Wakes given to sleepers that have not woken yet.
    std::atomic<uint32_t> m_wakesOwed{0};
    // A consumer waits awake with the lock released (at most one at a time).
    std::atomic<bool> m_spinning{false};
    // Counts every break, so each waiter can tell whether one came while it waited.
    std::atomic<uint64_t> m_breaks{0};
    // Sleepers read it under the consumers' lock and sleep with the lock released, so a
    // consumer woken for an item takes the lock back as a plain lock.
    NmThread::CmWakeWord m_changed;
    // Changed under both locks.
    std::atomic<uint64_t> m_dropped{0};
};
} // namespace NmToolkit
