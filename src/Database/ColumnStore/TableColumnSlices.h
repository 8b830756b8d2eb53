#pragma once

#include "Database/Security/Hashing.h"
#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <atomic>
#include <cstdint>
#include <list>

namespace NmDatabase
{
class CmRecord;

// Consecutive records of a column that are all committed or all buffered.
struct SmTableColumnSlice
{
    using hashes_t = std::list<std::list<Signatures::SmTimeRangeEntry>>;

    bool m_committed = true;
    uint64_t m_numberOfRecords = 1;
    NmTimeStamp::CmTimeSlice m_firstRecord;
    NmTimeStamp::CmTimeSlice m_lastRecord;
    // One list per record added with a hash algorithm.
    hashes_t m_recordHashes;
};

// A column's records in time order as runs of committed and buffered records: what readers of
// committed records may see, what a commit turns visible and what the pre-buffer may drop.
// Columns of types 2 and 3 report an open-ended newest record as lasting to the table's end. No
// lock: used under the table column's. The runs are trusted to lie in time order.
//
// Every non-const member counts a change before it makes it, under the column's lock; the count
// is read without it. A reader that asks the count first and reads the runs after knows that
// they stay as it read them while the count stays.
class CmTableColumnSlices
{
public:
    using runs_t = std::list<SmTableColumnSlice>;
    using hashes_t = SmTableColumnSlice::hashes_t;

    CmTableColumnSlices(uint32_t columnType, const NmTimeStamp::CmTimeSpan& keepSpan);

    // Swaps the counts and runs only.
    void Swap(CmTableColumnSlices& other);

    // Hash algorithm 0 keeps no hashes, 1 MD5, 2 SHA-256.
    void AddRecord(const CmRecord& record, bool committed, uint32_t hashAlgorithm);
    void SetLastRecordEnd(const NmTimeStamp::CmTimeStamp& end);
    void SetFirstRecordBegin(const NmTimeStamp::CmTimeStamp& begin);
    void ReplaceRecordTimeSlice(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeSlice& slice);
    void BeginBuffering()
    {
        NoteChange();
        m_buffering = 1;
    }
    // Commits the buffered runs that reach past `limit` and ends buffering; the first record of
    // the oldest run that became committed, or an invalid slice.
    NmTimeStamp::CmTimeSlice CommitFrom(const NmTimeStamp::CmTimeStamp& limit);
    void Clear();
    void Reset(const NmTimeStamp::CmTimeSlice& first, const NmTimeStamp::CmTimeSlice& last, uint64_t records);
    void SetKeepSpan(const NmTimeStamp::CmTimeSpan& keepSpan)
    {
        NoteChange();
        m_keepSpan = keepSpan;
    }

    // Throws the integrity error 1 when no run covers the slice.
    bool IsBuffered(const NmTimeStamp::CmTimeSlice& slice) const;
    NmTimeStamp::CmTimeSlice AdjustTimeSlice(const NmTimeStamp::CmTimeSlice& slice,
                                             const NmTimeStamp::CmTimeStamp& tableEnd, bool includeBuffered) const;
    NmTimeStamp::CmTimeSlice GetFirstCommittedTimeSlice(const NmTimeStamp::CmTimeStamp& tableEnd) const;
    NmTimeStamp::CmTimeSlice GetLastCommittedTimeSlice(const NmTimeStamp::CmTimeStamp& tableEnd) const;
    NmTimeStamp::CmTimeSlice GetFirstTimeSliceAny(const NmTimeStamp::CmTimeStamp& tableEnd) const;
    NmTimeStamp::CmTimeSlice GetLastTimeSliceAny(const NmTimeStamp::CmTimeStamp& tableEnd) const;
    NmTimeStamp::CmTimeSlice GetNextCommittedTimeSlice(const NmTimeStamp::CmTimeSlice& slice,
                                                       const NmTimeStamp::CmTimeStamp& tableEnd) const;
    NmTimeStamp::CmTimeSlice GetPreviousCommittedTimeSlice(const NmTimeStamp::CmTimeSlice& slice,
                                                           const NmTimeStamp::CmTimeStamp& tableEnd) const;
    NmTimeStamp::CmTimeSlice GetLastRecordTimeSlice() const;
    NmTimeStamp::CmTimeSlice GetBufferedTimeSlice() const;
    NmTimeStamp::CmTimeSlice GetBufferedTimeSliceContaining(const NmTimeStamp::CmTimeStamp& stamp) const;
    bool HasBufferedSlices() const;
    bool IsLastRecordZeroLength() const;
    void GetRecordHashes(hashes_t& hashes) const;
    // Moves the first committed run's hash lists, all but its last `keep`, when they span at
    // least `minimumSpan`.
    void TakeRecordHashes(const NmTimeStamp::CmTimeSpan& minimumSpan, uint64_t keep, hashes_t& hashes);
    NmTimeStamp::CmTimeSpan GetBufferedRunLength() const;

    uint64_t GetBufferedRecords() const { return m_bufferedRecords; }
    uint64_t GetCommittedRecords() const { return m_committedRecords; }
    bool IsBuffering() const { return m_buffering != 0; }
    uint32_t GetColumnType() const { return m_columnType; }
    // Record removal edits the runs directly.
    runs_t& GetRuns()
    {
        NoteChange();
        return m_runs;
    }
    const runs_t& GetRuns() const { return m_runs; }
    // One record of `run` was cut out: the counts drop, an emptied run goes and committed runs
    // that meet across it become one. Returns the run that holds the records after the cut one;
    // `passed` counts the records of that run a walk in time order has already gone over.
    runs_t::iterator RemoveRecord(runs_t::iterator run, uint64_t& passed);

    // Whether a zero-length last record reaches on to the table's end; only then does
    // AdjustTimeSlice read the table end it is given.
    bool HasZeroLengthTreatment() const { return m_columnType == 2 || m_columnType == 3; }

    uint64_t GetChangeCount() const { return m_changes.m_count.load(std::memory_order_acquire); }

private:
    runs_t::const_iterator FindCovering(const NmTimeStamp::CmTimeSlice& slice) const;
    runs_t::const_iterator LastCommitted() const;
    void MergeOldBufferedRuns();
    static void Absorb(SmTableColumnSlice& into, SmTableColumnSlice& from);
    void NoteChange() { m_changes.m_count.fetch_add(1, std::memory_order_acq_rel); }

    // A copy goes on from the count it was made from; no assignment, which could take a count back.
    struct SmChangeCount
    {
        SmChangeCount() = default;
        SmChangeCount(const SmChangeCount& other)
            : m_count(other.m_count.load(std::memory_order_acquire))
        {
        }
        SmChangeCount& operator=(const SmChangeCount&) = delete;
        std::atomic<uint64_t> m_count{0};
    };

    uint32_t m_columnType;
    uint32_t m_buffering = 0;
    uint64_t m_bufferedRecords = 0;
    uint64_t m_committedRecords = 0;
    runs_t m_runs;
    NmTimeStamp::CmTimeSpan m_keepSpan;
    SmChangeCount m_changes;
};
} // namespace NmDatabase
