/*
 * Keeps account of which records of a table column are committed and which are still buffered, as
 * a list of runs in time order with a count, the first and last record and optional hashes for
 * each. Records enter at the back through AddRecord, CommitFrom turns buffered runs into committed
 * ones from the back, and the getters find the run covering a slice and look from there for
 * committed neighbours. The two record counters have to match the sums over the runs. Methods that
 * change the runs call NoteChange first; Absorb and MergeOldBufferedRuns leave that to their
 * callers.
 */
#include "Database/ColumnStore/TableColumnSlices.h"

#include "Database/Records/Record.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>
#include <iterator>

namespace NmDatabase
{
namespace
{
// Whether such a record counts as open-ended depends on the column type, which the callers check.
bool IsZeroLength(const NmTimeStamp::CmTimeSlice& slice)
{
    return slice.GetBegin() == slice.GetEnd();
}
} // namespace

// The keep span sets both the length of a buffered run and the age from which buffered runs are
// merged.
CmTableColumnSlices::CmTableColumnSlices(uint32_t columnType, const NmTimeStamp::CmTimeSpan& keepSpan)
    : m_columnType(columnType)
    , m_keepSpan(keepSpan)
{
}

// Only the runs and their counters change places. Column type, keep span and the buffering state
// stay with their object.
void CmTableColumnSlices::Swap(CmTableColumnSlices& other)
{
    NoteChange();
    other.NoteChange();
    std::swap(m_bufferedRecords, other.m_bufferedRecords);
    std::swap(m_committedRecords, other.m_committedRecords);
    m_runs.swap(other.m_runs);
}

NmTimeStamp::CmTimeSpan CmTableColumnSlices::GetBufferedRunLength() const
{
    // A 300th of the keep span, but at least a second: 10 minutes give 2 s, while 2 minutes would
    // give 0.4 s and are raised to 1 s.
    const NmTimeStamp::CmTimeSpan length = m_keepSpan / 300.0;
    const auto second = NmTimeStamp::CmTimeSpan::FromTicks(NmTimeStamp::CmTimeSpan::TicksPerSecond);
    return std::max(length, second);
}

// Expects `from` to follow `into` directly, as the first record of `into` stays and the last one
// is taken over. The hash lists are moved, not copied. The caller has to take `from` out of the
// list afterwards, or its records count twice; the column's counters do not change.
void CmTableColumnSlices::Absorb(SmTableColumnSlice& into, SmTableColumnSlice& from)
{
    into.m_numberOfRecords += from.m_numberOfRecords;
    into.m_lastRecord = from.m_lastRecord;
    into.m_recordHashes.splice(into.m_recordHashes.end(), from.m_recordHashes);
}

// Takes one record off the count of `run` during a walk and returns the run to go on with, which
// may be the end. `passed` is the number of that run's records already behind the walk. The run's
// first and last record are not adjusted here.
CmTableColumnSlices::runs_t::iterator CmTableColumnSlices::RemoveRecord(runs_t::iterator run, uint64_t& passed)
{
    NoteChange();
    --(run->m_committed ? m_committedRecords : m_bufferedRecords);
    if (--run->m_numberOfRecords > 0)
        return run;
    // The run was emptied, so the walk goes on at the start of its successor, with nothing passed
    // yet.
    run = m_runs.erase(run);
    passed = 0;
    // Taking out a buffered run can bring two committed ones together, and these are joined.
    // Neighbouring buffered runs stay apart, since their length is limited on purpose.
    if (run == m_runs.end() || run == m_runs.begin() || !run->m_committed || !std::prev(run)->m_committed)
        return run;
    // Every record of the earlier run lies before the walk's position.
    const auto earlier = std::prev(run);
    // Read before Absorb adds to the count. With 5 committed records before and 3 behind the
    // emptied run, the joined run has 8 and 5 of them are passed.
    passed = earlier->m_numberOfRecords;
    Absorb(*earlier, *run);
    m_runs.erase(run);
    return earlier;
}

// Expects records in time order, since a record is only ever added at the back.
void CmTableColumnSlices::AddRecord(const CmRecord& record, bool committed, uint32_t hashAlgorithm)
{
    NoteChange();
    const NmTimeStamp::CmTimeSlice slice = record.GetTimeSlice();
    // While buffering is off, a record counts as committed whatever the caller passes.
    const bool asCommitted = committed || m_buffering == 0;
    ++(asCommitted ? m_committedRecords : m_bufferedRecords);
    // A buffered run is cut by the time from its first record's begin to the new record's end.
    // With a limit of 2 s, a record ending exactly 2 s after that begin still joins, and a later
    // end starts a new run. Committed runs grow without limit.
    const bool newRun =
        m_runs.empty() || m_runs.back().m_committed != asCommitted ||
        (!asCommitted && slice.GetEnd() - m_runs.back().m_firstRecord.GetBegin() > GetBufferedRunLength());
    if (!newRun)
    {
        SmTableColumnSlice& last = m_runs.back();
        ++last.m_numberOfRecords;
        last.m_lastRecord = slice;
        // Each hashed record adds one list. Records added with algorithm 0 add none, so there can
        // be fewer lists than records.
        if (hashAlgorithm != 0)
            last.m_recordHashes.push_back(Signatures::CalculateRecordHashes(record, hashAlgorithm));
        return;
    }
    SmTableColumnSlice run{asCommitted, 1, slice, slice, {}};
    if (hashAlgorithm != 0)
        run.m_recordHashes.push_back(Signatures::CalculateRecordHashes(record, hashAlgorithm));
    m_runs.push_back(std::move(run));
    // Only a new run makes the list longer, so this is the one place where old runs need merging.
    MergeOldBufferedRuns();
}

// Keeps the list short by joining buffered runs older than the keep span in pairs. It needs at
// least one run, which AddRecord has just put in.
void CmTableColumnSlices::MergeOldBufferedRuns()
{
    const NmTimeStamp::CmTimeStamp newest = m_runs.back().m_lastRecord.GetEnd();
    // Ticks are unsigned: a negative span is taken as 0 here, and the subtraction below stops at 0
    // instead of wrapping round to a huge limit.
    const uint64_t keep = static_cast<uint64_t>(std::max<int64_t>(0, m_keepSpan.GetTicks()));
    const auto limit = NmTimeStamp::CmTimeStamp::FromTicks(newest.GetTicks() > keep ? newest.GetTicks() - keep : 0);
    auto a = m_runs.begin();
    while (a != m_runs.end())
    {
        auto b = std::next(a);
        // Runs are in time order, so once one reaches the limit the later ones do too and the pass
        // can end.
        if (b == m_runs.end() || !(b->m_lastRecord.GetEnd() < limit))
            return;
        if (!a->m_committed && !b->m_committed)
        {
            // Four old buffered runs A, B, C and D become AB and CD in one pass; a later pass can
            // join those again.
            Absorb(*a, *b);
            m_runs.erase(b);
            // The pass goes on with the run after the removed one and its successor.
            a = std::next(a);
        }
        else
            a = b;
    }
}

void CmTableColumnSlices::SetLastRecordEnd(const NmTimeStamp::CmTimeStamp& end)
{
    NoteChange();
    if (m_runs.empty())
        return;
    // A run of a single record holds it as both first and last, so both copies have to change.
    SmTableColumnSlice& last = m_runs.back();
    last.m_lastRecord.SetEnd(end);
    if (last.m_numberOfRecords == 1)
        last.m_firstRecord.SetEnd(end);
}

// The counterpart of SetLastRecordEnd at the front, with the same care for a run of one record.
void CmTableColumnSlices::SetFirstRecordBegin(const NmTimeStamp::CmTimeStamp& begin)
{
    NoteChange();
    if (m_runs.empty())
        return;
    SmTableColumnSlice& first = m_runs.front();
    first.m_firstRecord.SetBegin(begin);
    if (first.m_numberOfRecords == 1)
        first.m_lastRecord.SetBegin(begin);
}

// Finds the record by its begin, but only the first and last record of each run are stored. A
// record in the middle of a run has nothing to update here.
void CmTableColumnSlices::ReplaceRecordTimeSlice(const NmTimeStamp::CmTimeStamp& begin,
                                                 const NmTimeStamp::CmTimeSlice& slice)
{
    NoteChange();
    for (SmTableColumnSlice& run : m_runs)
    {
        if (run.m_firstRecord.GetBegin() == begin)
            run.m_firstRecord = slice;
        // Checked as well as the first record, because in a run of one record both are the same.
        if (run.m_lastRecord.GetBegin() == begin)
            run.m_lastRecord = slice;
    }
}

// Commits buffered runs from the back for as long as they reach the limit, joining everything
// behind into one run. Returns the first record of the earliest run it committed, or a default
// slice when there was none.
NmTimeStamp::CmTimeSlice CmTableColumnSlices::CommitFrom(const NmTimeStamp::CmTimeStamp& limit)
{
    NoteChange();
    NmTimeStamp::CmTimeStamp t = limit;
    // In a type-2 column a last record without length would be missed by a later limit. With [500,
    // 500] and a limit of 600, the limit moves back to 500 and the record is committed.
    if (m_columnType == 2 && !m_runs.empty() && IsZeroLength(m_runs.back().m_lastRecord) &&
        t > m_runs.back().m_lastRecord.GetBegin())
        t = m_runs.back().m_lastRecord.GetBegin();
    NmTimeStamp::CmTimeSlice result;
    auto run = m_runs.end();
    while (run != m_runs.begin())
    {
        auto previous = std::prev(run);
        if (!previous->m_committed)
        {
            // Runs are committed whole: with a limit of 60, a run from 0 to 100 is committed from
            // 0 on. The second condition catches a last record without length right at the limit,
            // whose end is not behind it.
            if (!(t < previous->m_lastRecord.GetEnd() || t == previous->m_lastRecord.GetBegin()))
                break;
            previous->m_committed = true;
            m_bufferedRecords -= previous->m_numberOfRecords;
            m_committedRecords += previous->m_numberOfRecords;
            result = previous->m_firstRecord;
        }
        // False only in the first round, when there is nothing behind yet to join.
        if (run != m_runs.end())
        {
            // Everything behind this run is one committed run by now.
            Absorb(*previous, m_runs.back());
            m_runs.pop_back();
        }
        run = previous;
    }
    // Buffering ends even if no run was committed, so records added from now on count as
    // committed. Runs before the limit remain buffered.
    m_buffering = 0;
    return result;
}

// Unlike Reset, this also ends buffering.
void CmTableColumnSlices::Clear()
{
    NoteChange();
    m_buffering = 0;
    m_bufferedRecords = 0;
    m_committedRecords = 0;
    m_runs.clear();
}

// Describes records already stored as one committed run without hashes. With 0 records no run is
// made, and `first` and `last` are ignored.
void CmTableColumnSlices::Reset(const NmTimeStamp::CmTimeSlice& first, const NmTimeStamp::CmTimeSlice& last,
                                uint64_t records)
{
    NoteChange();
    m_bufferedRecords = 0;
    m_committedRecords = records;
    m_runs.clear();
    if (records > 0)
        m_runs.push_back(SmTableColumnSlice{true, records, first, last, {}});
}

// Compares with the outer bounds of each run only, so a slice in a gap between two of its records
// is found too. Gives the end when no run covers the slice.
CmTableColumnSlices::runs_t::const_iterator CmTableColumnSlices::FindCovering(
    const NmTimeStamp::CmTimeSlice& slice) const
{
    const auto run = std::find_if(m_runs.begin(), m_runs.end(),
                                  [&](const SmTableColumnSlice& r) {
                                      return slice.GetBegin() >= r.m_firstRecord.GetBegin() &&
                                             slice.GetEnd() <= r.m_lastRecord.GetEnd();
                                  });
    // Touching runs both cover a zero-length record on their seam; it is the later run's when it
    // is that run's first record. Taking the earlier run sent committed readers round in circles.
    if (run == m_runs.end() || run->m_lastRecord == slice)
        return run;
    // With runs ending and beginning at 100, the slice [100, 100] first finds the earlier one. If
    // the later run's first record is [100, 100], that run is returned.
    const auto next = std::next(run);
    return next != m_runs.end() && next->m_firstRecord == slice ? next : run;
}

CmTableColumnSlices::runs_t::const_iterator CmTableColumnSlices::LastCommitted() const
{
    // The base of a reverse iterator lies one past its element, hence the step back.
    for (auto run = m_runs.rbegin(); run != m_runs.rend(); ++run)
        if (run->m_committed)
            return std::prev(run.base());
    return m_runs.end();
}

// A slice outside every run is an error here, whereas the getters for committed slices answer it
// with a default slice.
bool CmTableColumnSlices::IsBuffered(const NmTimeStamp::CmTimeSlice& slice) const
{
    const auto run = FindCovering(slice);
    if (run == m_runs.end())
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Error checking whether time slice is buffered. Given time slice was not "
                                        "found in table column time slices.",
                                        1);
    return !run->m_committed;
}

// Stretches an open-ended last record to the table's end: [500, 500] with the table ending at 900
// becomes [500, 900]. Other slices come back unchanged, as does one that begins behind the table's
// end, which would otherwise end before it begins.
NmTimeStamp::CmTimeSlice CmTableColumnSlices::AdjustTimeSlice(const NmTimeStamp::CmTimeSlice& slice,
                                                              const NmTimeStamp::CmTimeStamp& tableEnd,
                                                              bool includeBuffered) const
{
    if (!HasZeroLengthTreatment() || !IsZeroLength(slice) || m_runs.empty())
        return slice;
    // Someone reading committed records only sees the last committed one as open-ended, even when
    // buffered records follow it.
    const auto reference = includeBuffered ? std::prev(m_runs.end()) : LastCommitted();
    if (reference == m_runs.end() || !(slice == reference->m_lastRecord) || tableEnd < slice.GetBegin())
        return slice;
    return NmTimeStamp::CmTimeSlice(slice.GetBegin(), tableEnd);
}

NmTimeStamp::CmTimeSlice CmTableColumnSlices::GetFirstCommittedTimeSlice(const NmTimeStamp::CmTimeStamp& tableEnd) const
{
    const auto run = std::find_if(m_runs.begin(), m_runs.end(), [](const auto& r) { return r.m_committed; });
    return run == m_runs.end() ? NmTimeStamp::CmTimeSlice() : AdjustTimeSlice(run->m_firstRecord, tableEnd, false);
}

NmTimeStamp::CmTimeSlice CmTableColumnSlices::GetLastCommittedTimeSlice(const NmTimeStamp::CmTimeStamp& tableEnd) const
{
    const auto run = LastCommitted();
    return run == m_runs.end() ? NmTimeStamp::CmTimeSlice() : AdjustTimeSlice(run->m_lastRecord, tableEnd, false);
}

// The forms with Any take buffered runs into account as well, so an open-ended record has to be
// the last of all to be stretched.
NmTimeStamp::CmTimeSlice CmTableColumnSlices::GetFirstTimeSliceAny(const NmTimeStamp::CmTimeStamp& tableEnd) const
{
    return m_runs.empty() ? NmTimeStamp::CmTimeSlice() : AdjustTimeSlice(m_runs.front().m_firstRecord, tableEnd, true);
}

NmTimeStamp::CmTimeSlice CmTableColumnSlices::GetLastTimeSliceAny(const NmTimeStamp::CmTimeStamp& tableEnd) const
{
    return m_runs.empty() ? NmTimeStamp::CmTimeSlice() : AdjustTimeSlice(m_runs.back().m_lastRecord, tableEnd, true);
}

// A slice in a committed run is its own answer. From a buffered run it goes on to the first record
// of the next committed one. A default slice means that there is none, or that no run covers the
// slice.
NmTimeStamp::CmTimeSlice CmTableColumnSlices::GetNextCommittedTimeSlice(const NmTimeStamp::CmTimeSlice& slice,
                                                                        const NmTimeStamp::CmTimeStamp& tableEnd) const
{
    const auto run = FindCovering(slice);
    if (run == m_runs.end())
        return NmTimeStamp::CmTimeSlice();
    if (run->m_committed)
        return AdjustTimeSlice(slice, tableEnd, false);
    const auto next = std::find_if(run, m_runs.end(), [](const auto& r) { return r.m_committed; });
    return next == m_runs.end() ? NmTimeStamp::CmTimeSlice() : AdjustTimeSlice(next->m_firstRecord, tableEnd, false);
}

NmTimeStamp::CmTimeSlice CmTableColumnSlices::GetPreviousCommittedTimeSlice(
    const NmTimeStamp::CmTimeSlice& slice, const NmTimeStamp::CmTimeStamp& tableEnd) const
{
    const auto run = FindCovering(slice);
    if (run == m_runs.end())
        return NmTimeStamp::CmTimeSlice();
    if (run->m_committed)
        return AdjustTimeSlice(slice, tableEnd, false);
    // A reverse iterator made from `run` begins at the run before it, so the buffered run itself
    // is not looked at.
    for (auto previous = std::make_reverse_iterator(run); previous != m_runs.rend(); ++previous)
        if (previous->m_committed)
            return AdjustTimeSlice(previous->m_lastRecord, tableEnd, false);
    return NmTimeStamp::CmTimeSlice();
}

// Gives the slice as stored, not stretched to the table's end, so callers can still tell an
// open-ended record by its missing length.
NmTimeStamp::CmTimeSlice CmTableColumnSlices::GetLastRecordTimeSlice() const
{
    return m_runs.empty() ? NmTimeStamp::CmTimeSlice() : m_runs.back().m_lastRecord;
}

NmTimeStamp::CmTimeSlice CmTableColumnSlices::GetBufferedTimeSlice() const
{
    const auto first = std::find_if(m_runs.begin(), m_runs.end(), [](const auto& r) { return !r.m_committed; });
    if (first == m_runs.end())
        return NmTimeStamp::CmTimeSlice();
    // Cannot fail, as a buffered run was found above. Committed runs lying between the first and
    // the last buffered one are inside the returned slice.
    const auto last = std::find_if(m_runs.rbegin(), m_runs.rend(), [](const auto& r) { return !r.m_committed; });
    return NmTimeStamp::CmTimeSlice(first->m_firstRecord.GetBegin(), last->m_lastRecord.GetEnd());
}

// Both bounds belong to a run, so on the seam of two touching buffered runs the earlier one is
// returned.
NmTimeStamp::CmTimeSlice CmTableColumnSlices::GetBufferedTimeSliceContaining(
    const NmTimeStamp::CmTimeStamp& stamp) const
{
    for (const SmTableColumnSlice& run : m_runs)
        if (!run.m_committed && run.m_firstRecord.GetBegin() <= stamp && stamp <= run.m_lastRecord.GetEnd())
            return NmTimeStamp::CmTimeSlice(run.m_firstRecord.GetBegin(), run.m_lastRecord.GetEnd());
    return NmTimeStamp::CmTimeSlice();
}

bool CmTableColumnSlices::HasBufferedSlices() const
{
    return std::any_of(m_runs.begin(), m_runs.end(), [](const auto& r) { return !r.m_committed; });
}

bool CmTableColumnSlices::IsLastRecordZeroLength() const
{
    return HasZeroLengthTreatment() && !m_runs.empty() && IsZeroLength(m_runs.back().m_lastRecord);
}

// Replaces what `hashes` held with copies and leaves the runs their own, while TakeRecordHashes
// moves them out and appends.
void CmTableColumnSlices::GetRecordHashes(hashes_t& hashes) const
{
    hashes.clear();
    for (const SmTableColumnSlice& run : m_runs)
        hashes.insert(hashes.end(), run.m_recordHashes.begin(), run.m_recordHashes.end());
}

// Hands out hash lists of the first run, if that is committed, and holds back the latest `keep` of
// them.
void CmTableColumnSlices::TakeRecordHashes(const NmTimeStamp::CmTimeSpan& minimumSpan, uint64_t keep, hashes_t& hashes)
{
    NoteChange();
    if (m_runs.empty() || !m_runs.front().m_committed)
        return;
    hashes_t& lists = m_runs.front().m_recordHashes;
    // Past this check at least one list is to be taken, so the first and last of them exist. With
    // 5 lists and a keep of 1, the first 4 are.
    if (keep > lists.size() || keep == lists.size())
        return;
    // Counted from the back: the table asks after every media record, with a keep of one.
    const auto end = std::prev(lists.end(), static_cast<std::ptrdiff_t>(keep));
    const auto& firstList = lists.front();
    const auto& lastList = *std::prev(end);
    // An empty list has no slice to measure the span with, so nothing is taken.
    if (firstList.empty() || lastList.empty())
        return;
    // Lists are held until they span the minimum together; until then they stay for a later call.
    if (lastList.back().slice.GetEnd() - firstList.front().slice.GetBegin() < minimumSpan)
        return;
    hashes.splice(hashes.end(), lists, lists.begin(), end);
}
} // namespace NmDatabase
