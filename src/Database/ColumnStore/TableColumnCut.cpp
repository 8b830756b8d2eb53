/*
 * Removes the records of a time span from a table column while keeping its time runs, primary and
 * compound tables, secondary index files and block files in step. RemoveRecordsInTimeSlice holds
 * the column's lock, suspends the cursors and opens both tables before anything is cut. CutRecords
 * then walks records in time order through the primary elements and their secondary indexes,
 * gathering byte ranges to drop per block and the stretches that stay. The blocks are compacted
 * after that walk, and FixMovedRecordOffsets corrects the indexes last, since it needs the shifts
 * the compaction reports. For column types 2 and 3, TrimBoundaryRecords finally adjusts the first
 * or last record left.
 */
#include "Database/ColumnStore/TableColumn.h"

#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/IndexFile.h"
#include "Database/ColumnStore/posix/ColumnFiles.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/ITable.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <cstddef>
#include <iterator>
#include <limits>
#include <utility>

namespace NmDatabase
{
namespace
{
const NmTimeStamp::CmTimeStamp MinimumTime = NmTimeStamp::CmTimeStamp::FromTicks(0);
const NmTimeStamp::CmTimeStamp MaximumTime = NmTimeStamp::CmTimeStamp::FromTicks(std::numeric_limits<uint64_t>::max());

// Both ends are inclusive, so touching counts as overlap: an element [10,20] overlaps the span
// [20,30]. An index that merely touches the span must be walked, because a zero-length record at
// 20 lies wholly inside it.
bool Overlaps(const SmPrimaryTableElement& element, const NmTimeStamp::CmTimeStamp& begin,
              const NmTimeStamp::CmTimeStamp& end)
{
    return !(element.GetEnd() < begin) && !(end < element.GetBegin());
}

// Inclusive at both ends as well, so a zero-length record where two runs meet lies in both. The
// walk in CutRecords needs a further test to choose between them.
bool LiesIn(const SmSecondaryTableElement& element, const SmTableColumnSlice& run)
{
    return !(element.GetBegin() < run.m_firstRecord.GetBegin()) && !(run.m_lastRecord.GetEnd() < element.GetEnd());
}

// Callers pass their own QM_LOCATION, so the error names the check that failed. Being noreturn, it
// lets the code after a check rely on the condition it tested.
[[noreturn]] void OutOfSync(const std::string& location, const char* message)
{
    throw NmError::CmIntegrityError(location, message, 1);
}

// A run whose first record went begins with its first kept one; the hash lists of the records
// cut from its front go with them.
void SetFirstRecord(SmTableColumnSlice& run, const NmTimeStamp::CmTimeSlice& first)
{
    run.m_firstRecord = first;
    auto& hashes = run.m_recordHashes;
    auto keep = hashes.begin();
    // A list goes whole as soon as its front record begins before the new first record, and empty
    // lists ahead of the first kept one go too. With lists starting at 10, 20 and 30 and a new
    // first record beginning at 20, the list at 10 is dropped.
    while (keep != hashes.end() && (keep->empty() || keep->front().slice.GetBegin() < first.GetBegin()))
        ++keep;
    hashes.erase(hashes.begin(), keep);
}

// The mirror of SetFirstRecord: the walk still starts at the front, and everything from the first
// list whose back record ends after the new last record is erased. With lists ending at 10, 20 and
// 30 and a last record ending at 20, the one ending at 30 goes. Empty lists before that point
// stay.
void SetLastRecord(SmTableColumnSlice& run, const NmTimeStamp::CmTimeSlice& last)
{
    run.m_lastRecord = last;
    auto& hashes = run.m_recordHashes;
    auto cut = hashes.begin();
    while (cut != hashes.end() && (cut->empty() || !(last.GetEnd() < cut->back().slice.GetEnd())))
        ++cut;
    hashes.erase(cut, hashes.end());
}
} // namespace

// A short-lived handle on one secondary index, built from its number and the column's shared
// allocator, storage and settings. It holds no elements for the caller to use until it is opened,
// and whoever asks for it opens and closes it.
CmSecondaryTable CmTableColumn::TemporarySecondary(uint32_t number)
{
    return CmSecondaryTable(*m_storageData.m_timeSpaceAllocator, number,
                            m_storageData.m_tableColumnStorage->GetSecondaryTableStorage(), *m_storageData.m_settings);
}

CmBlock CmTableColumn::TemporaryBlock(uint32_t number)
{
    return CmBlock(*m_storageData.m_timeSpaceAllocator, m_columnType, number, *m_storageData.m_settings,
                   m_storageData.m_tableColumnStorage->GetBlockFileStorage());
}

// A record goes when it lies wholly inside [begin, end], both ends included, and its run's state
// is selected: removeBuffered picks uncommitted runs, removeCommitted committed ones. A failure
// during the removal is recorded as fatal and reaches the caller as CmTableColumnError with the
// cause attached.
void CmTableColumn::RemoveRecordsInTimeSlice(NmTimeStamp::CmTimeStamp begin, NmTimeStamp::CmTimeStamp end,
                                             bool removeBuffered, bool removeCommitted, bool removeZeroLength)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    // A reversed span is a no-op, but begin equal to end is a valid span that can still match a
    // zero-length record at that time.
    if (end < begin)
        return;
    auto& primary = m_storageData.m_primaryTable;
    auto& compound = m_storageData.m_compoundTable;
    // These flags tell the outer handler which tables still need closing. Each is set after its
    // Open has returned and cleared before its Close is called, so a table whose Close throws is
    // not closed a second time.
    bool primaryOpen = false;
    bool compoundOpen = false;
    uint32_t removed = 0;
    try
    {
        CheckState();
        suspended_readers_t readers;
        suspended_writers_t writers;
        SuspendCursors(readers, writers);
        try
        {
            primary.Open();
            primaryOpen = true;
            const uint32_t before = primary.GetNumberOfRecords();
            compound.Open();
            compoundOpen = true;
            // CutRecords treats missing runs or blocks as corruption, so an empty column must not
            // reach it.
            if (!primary.GetElements().empty())
                CutRecords(begin, end, removeBuffered, removeCommitted, removeZeroLength);
            // Runs after the cut because it works on whichever records are then first and last.
            if (m_columnType == 2 || m_columnType == 3)
                TrimBoundaryRecords(begin, end, removeZeroLength);
            compoundOpen = false;
            compound.Close();
            removed = before - primary.GetNumberOfRecords();
            primaryOpen = false;
            primary.Close();
        }
        catch (const NmError::CmError&)
        {
            ResumeCursors(readers, writers);
            throw;
        }
        // Placed outside the inner try so that a throw from here does not resume the cursors
        // twice.
        ResumeCursors(readers, writers);
        if (removed > 0 && !m_table->IsLiveTable())
            RefreshFirstAndLastRecordInformation();
    }
    catch (const NmError::CmError& error)
    {
        try
        {
            if (compoundOpen)
                compound.Close();
            if (primaryOpen)
            {
                primary.Close();
                // Closing wrote "CLOS" over indexes that may name bytes a compaction already
                // moved; without the file the next open repairs, even after a crash that comes
                // before the column's last close.
                CmDatabaseStorage::RunWithRetry([&] { primary.Delete(); }, nullptr);
            }
        }
        catch (const NmError::CmError&)
        {
            // The failure that got here is the one to report; the fatal error forces the repair.
        }
        RecordFatalError(QM_LOCATION, "Fatal error occurred while removing records from table column!", error);
        throw CmTableColumnError(QM_LOCATION, "Error removing table column records!", 19, error);
    }
}

void CmTableColumn::CutRecords(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                               bool removeBuffered, bool removeCommitted, bool removeZeroLength)
{
    auto& primary = m_storageData.m_primaryTable;
    auto& compound = m_storageData.m_compoundTable;
    CmTableColumnSlices& slices = m_storageData.m_timeSlices;
    CmTableColumnSlices::runs_t& runs = slices.GetRuns();
    // The primary table has elements at this point, so runs and blocks must exist too. The front()
    // and back() calls below also depend on it.
    if (runs.empty() || compound.GetElements().empty())
        OutOfSync(QM_LOCATION, "Time slice data out of synchronization!");
    const bool openEnded = m_columnType == 2 || m_columnType == 3;

    // Starts as one stretch covering the whole column. Removing records 4 and 5 out of 1 to 9
    // turns it into 1 to 3 and 6 to 9.
    std::list<SmKeptStretch> stretches{
        SmKeptStretch{compound.GetElements().front().m_blockNumber, runs.front().m_firstRecord,
                      compound.GetElements().back().m_blockNumber, runs.back().m_lastRecord}};
    // True from a removed record until the next kept one, which then becomes the start of the last
    // stretch.
    bool inGap = false;
    // Block number and time of the newest kept record. An invalid time means it has to be looked
    // up, as at the start or after an index was passed over.
    std::pair<uint32_t, NmTimeStamp::CmTimeSlice> lastKept;
    std::map<uint32_t, CmBlock::ranges_t> ranges;
    // The ranges of the block the last removed record lay in: records come block by block.
    CmBlock::ranges_t* blockRanges = nullptr;
    uint32_t blockRangesNumber = 0;
    // The walk gives each record its run by time and by the run's first and last record: a
    // zero-length record where two runs touch is the later run's when it is that run's first.
    // Once the walk has met a run's last record, the next record is another run's.
    auto run = runs.begin();
    bool metLast = false;
    // A run whose first record went and whose first kept record the walk has still to meet.
    auto firstPending = runs.end();
    // The newest kept record behind the walk; when it lies in a secondary index the walk passed
    // over, that index's number, read only if a run's last record goes.
    NmTimeStamp::CmTimeSlice keptBehind;
    // (A number and a flag rather than an optional: some optimised builds warn it may be unset.)
    bool keptBehindInIndex = false;
    uint32_t keptBehindIn = 0;
    // Reading the passed-over index is put off until here, so skipping indexes outside the span
    // normally costs no file access.
    const auto lastKeptBehind = [&]
    {
        if (!keptBehind.IsValid() && keptBehindInIndex)
        {
            CmSecondaryTable index = TemporarySecondary(keptBehindIn);
            index.OpenReadOnly();
            if (!index.GetElements().empty())
                keptBehind = index.GetElements().back().GetTimeSlice();
            index.CloseReadOnly();
        }
        if (!keptBehind.IsValid())
            OutOfSync(QM_LOCATION, "Time slice data out of synchronization!");
        return keptBehind;
    };
    // RemoveRecord's count of passed records; the walk does not rely on it.
    uint64_t passed = 0;
    // Whether a secondary index or block file went.
    bool deleted = false;

    auto& elements = primary.GetElements();
    for (auto p = elements.begin(); p != elements.end();)
    {
        // No record of this index can lie inside the span, so it stays unopened unless a run or a
        // stretch is still waiting for its first kept record, which is then this index's first
        // element.
        if (!Overlaps(*p, begin, end))
        {
            lastKept = {};
            keptBehind = NmTimeStamp::CmTimeSlice();
            keptBehindIn = p->m_number;
            keptBehindInIndex = true;
            if (firstPending != runs.end())
            {
                CmSecondaryTable index = TemporarySecondary(p->m_number);
                index.OpenReadOnly();
                if (!index.GetElements().empty())
                {
                    SetFirstRecord(*firstPending, index.GetElements().front().GetTimeSlice());
                    firstPending = runs.end();
                }
                index.CloseReadOnly();
            }
            if (inGap)
            {
                CmSecondaryTable index = TemporarySecondary(p->m_number);
                index.OpenReadOnly();
                if (!index.GetElements().empty())
                {
                    stretches.back().m_firstBlock = index.GetElements().front().m_blockNumber;
                    stretches.back().m_firstRecord = index.GetElements().front().GetTimeSlice();
                    inGap = false;
                }
                index.CloseReadOnly();
                if (inGap)
                    OutOfSync(QM_LOCATION, "Time slice data out of synchronization!");
            }
            ++p;
            continue;
        }
        // The index is read first and marked open only once the walk knows it is rewritten: one
        // the cut empties goes from "CLOS" to absent in one unlink, and one the cut leaves whole is
        // not written at all. A missing or unreadable file takes the read/write load's way.
        CmSecondaryTable index = TemporarySecondary(p->m_number);
        bool readFirst = true;
        // The size of a file read whole: its count, its elements and the marker.
        uint64_t readBytes = 0;
        try
        {
            index.OpenReadOnly();
            // Measured before the walk, because removing elements shrinks the list this size is
            // taken from.
            readBytes = sizeof(uint32_t) + index.GetElements().size() * sizeof(SmSecondaryTableElement) +
                        CmIndexFile::MarkerSize;
        }
        catch (const NmError::CmError&)
        {
            readFirst = false;
            index.Open();
        }
        uint32_t removedHere = 0;
        auto& records = index.GetElements();
        // Removed elements leave the index a streak at a time, not one by one.
        constexpr size_t NoStreak = ~size_t{0};
        // Position of the first element in the current streak of removed ones. For elements 0 to 5
        // with 2, 3 and 4 going, it is 2 until element 5 is kept; then [2, 5) is erased at once.
        size_t streak = NoStreak;
        for (auto e = records.begin(); e != records.end();)
        {
            const NmTimeStamp::CmTimeSlice slice = e->GetTimeSlice();
            // If one run ends at 20 and the next has [20,20] as its first record, a record [20,20]
            // lies in both and is given to the later one.
            const auto holds = [&]
            {
                const auto next = std::next(run);
                return !metLast && LiesIn(*e, *run) && !(next != runs.end() && next->m_firstRecord == slice);
            };
            // Runs and records are both in time order, so the run moves forward and does not go
            // back. This also catches up on runs whose records lay in passed-over indexes.
            while (run != runs.end() && !holds())
            {
                // A run left with its first record unknown holds records the files do not.
                if (firstPending == run)
                    OutOfSync(QM_LOCATION, "Time slice data out of synchronization!");
                ++run;
                metLast = false;
            }
            if (run == runs.end())
                OutOfSync(QM_LOCATION, "Time slice data out of synchronization!");
            // A record that sticks out of the span on either side stays: for [100,200], [90,110]
            // is kept and [100,200] itself goes. In column types 2 and 3 a zero-length record also
            // stays unless removeZeroLength is set.
            const bool remove = !(e->GetBegin() < begin) && !(end < e->GetEnd()) &&
                                ((removeBuffered && !run->m_committed) || (removeCommitted && run->m_committed)) &&
                                (!openEnded || removeZeroLength || e->m_begin != e->m_end);
            if (!remove)
            {
                if (streak != NoStreak)
                {
                    // Erasing invalidates e, so the returned iterator replaces it. It points at
                    // the same kept record in its new place, which the lines below read.
                    e = index.RemoveElements(records.begin() + static_cast<std::ptrdiff_t>(streak), e);
                    streak = NoStreak;
                }
                lastKept = {e->m_blockNumber, slice};
                keptBehind = slice;
                keptBehindInIndex = false;
                if (firstPending == run)
                {
                    SetFirstRecord(*run, slice);
                    firstPending = runs.end();
                }
                metLast = slice == run->m_lastRecord;
                if (inGap)
                {
                    stretches.back().m_firstBlock = e->m_blockNumber;
                    stretches.back().m_firstRecord = slice;
                    inGap = false;
                }
                ++passed;
                ++e;
                continue;
            }
            if (!inGap)
            {
                // The gap needs the record before it as the end of the stretch it cuts. After a
                // passed-over index that is the previous index's last element; before the column's
                // first record there is none and the time stays invalid.
                if (!lastKept.second.IsValid())
                {
                    if (e != records.begin())
                        lastKept = {std::prev(e)->m_blockNumber, std::prev(e)->GetTimeSlice()};
                    else if (p != elements.begin())
                    {
                        CmSecondaryTable previous = TemporarySecondary(std::prev(p)->m_number);
                        previous.OpenReadOnly();
                        if (!previous.GetElements().empty())
                            lastKept = {previous.GetElements().back().m_blockNumber,
                                        previous.GetElements().back().GetTimeSlice()};
                        previous.CloseReadOnly();
                    }
                }
                SmKeptStretch& last = stretches.back();
                // A cut inside the stretch splits it. The new second half takes over the old end
                // and leaves its start invalid until a kept record supplies it. A cut at the
                // stretch's first or last record needs no split and just moves that side.
                if (last.m_firstRecord != slice && last.m_lastRecord != slice)
                {
                    SmKeptStretch after{0, NmTimeStamp::CmTimeSlice(), last.m_lastBlock, last.m_lastRecord};
                    last.m_lastBlock = lastKept.first;
                    last.m_lastRecord = lastKept.second;
                    stretches.push_back(after);
                }
                else
                {
                    if (last.m_firstRecord == slice)
                    {
                        last.m_firstBlock = 0;
                        last.m_firstRecord = NmTimeStamp::CmTimeSlice();
                    }
                    if (last.m_lastRecord == slice)
                    {
                        last.m_lastBlock = lastKept.first;
                        last.m_lastRecord = lastKept.second;
                    }
                }
                inGap = true;
            }
            if (blockRanges == nullptr || blockRangesNumber != e->m_blockNumber)
            {
                // The pointer stays good while other blocks are added, because inserting into a
                // std::map does not move its existing entries.
                blockRanges = &ranges[e->m_blockNumber];
                blockRangesNumber = e->m_blockNumber;
            }
            blockRanges->push({e->m_startOffset, e->m_endOffset});
            // The run outlives this removal, so its edges may need replacing. A lost first record
            // can be replaced only when the next kept record turns up; a lost last record is
            // replaced by the newest kept one already behind the walk.
            if (run->m_numberOfRecords > 1)
            {
                if (firstPending != run && slice == run->m_firstRecord)
                    firstPending = run;
                if (slice == run->m_lastRecord)
                {
                    // The run still counts more than one record, yet the walk has passed from its
                    // first to its last without keeping one, so counts and files disagree.
                    if (firstPending == run)
                        OutOfSync(QM_LOCATION, "Time slice data out of synchronization!");
                    SetLastRecord(*run, lastKeptBehind());
                    metLast = true;
                }
                slices.RemoveRecord(run, passed);
            }
            else
            {
                if (firstPending == run)
                    firstPending = runs.end();
                // The run goes; committed runs on either side may become one.
                run = slices.RemoveRecord(run, passed);
                metLast = false;
            }
            ++removedHere;
            if (streak == NoStreak)
                streak = static_cast<size_t>(e - records.begin());
            ++e;
        }
        if (streak != NoStreak)
            index.RemoveElements(records.begin() + static_cast<std::ptrdiff_t>(streak), records.end());
        const bool emptied = records.empty();
        if (!emptied)
        {
            // The primary element shrinks to the time from the first to the last record its index
            // still holds.
            const NmTimeStamp::CmTimeSlice kept(records.front().GetBegin(), records.back().GetEnd());
            if (!kept.IsValid())
                OutOfSync(QM_LOCATION, "Time slice data out of synchronization!");
            primary.RemoveRecordsFromElement(p, kept, removedHere);
            ++p;
        }
        else
        {
            // An invalid time takes the element out of the primary table, and the returned
            // iterator is already the next one, so p is not advanced here.
            p = primary.RemoveRecordsFromElement(p, NmTimeStamp::CmTimeSlice(), removedHere);
            deleted = true;
        }
        if (!readFirst)
        {
            // An emptied index deletes its file here.
            index.Close();
        }
        else if (emptied)
        {
            index.CloseReadOnly();
            // Each removed element freed its bytes as it left: the file keeps only its count and
            // marker charged.
            index.Delete(readBytes - uint64_t{removedHere} * sizeof(SmSecondaryTableElement));
        }
        else if (removedHere > 0)
        {
            // Marks the kept elements' file "OPEN" durably, then rewrites it closed.
            index.Open();
            index.Close();
            index.CloseReadOnly();
        }
        else
            index.CloseReadOnly();
    }
    // A run that still counts records but met no kept one by the end of the walk does not match
    // the files.
    if (firstPending != runs.end())
        OutOfSync(QM_LOCATION, "Time slice data out of synchronization!");
    // The cut reached the column's end, so the last stretch never got a start. If nothing at all
    // was kept, the list becomes empty and so do the bounds.
    if (!stretches.back().m_firstRecord.IsValid())
        stretches.pop_back();

    // What each block keeps at its front and back; an invalid side keeps the block's own time.
    std::map<uint32_t, std::pair<NmTimeStamp::CmTimeSlice, NmTimeStamp::CmTimeSlice>> bounds;
    // Several stretches can share a block. With stretches over blocks 3 to 5, 5 to 5 and 5 to 8,
    // block 5 first gets the back of the first stretch, then that of the second, and then an
    // invalid back, because the third runs on past its end. Its front stays invalid throughout, as
    // the first stretch entered from block 3.
    for (const SmKeptStretch& stretch : stretches)
    {
        if (stretch.m_firstBlock == stretch.m_lastBlock)
        {
            const auto found = bounds.find(stretch.m_firstBlock);
            if (found == bounds.end())
                bounds.emplace(stretch.m_firstBlock, std::make_pair(stretch.m_firstRecord, stretch.m_lastRecord));
            else
                found->second.second = stretch.m_lastRecord;
            continue;
        }
        const auto first = bounds.find(stretch.m_firstBlock);
        if (first == bounds.end())
            bounds.emplace(stretch.m_firstBlock, std::make_pair(stretch.m_firstRecord, NmTimeStamp::CmTimeSlice()));
        else
            first->second.second = NmTimeStamp::CmTimeSlice();
        bounds[stretch.m_lastBlock] = std::make_pair(NmTimeStamp::CmTimeSlice(), stretch.m_lastRecord);
    }

    moves_t moves;
    // Deliberately reversed, and so invalid, until RemoveRecords reports moved records. If it
    // stays that way, FixMovedRecordOffsets returns at once.
    NmTimeStamp::CmTimeSlice moved(MaximumTime, MinimumTime);
    auto& blocks = compound.GetElements();
    for (auto c = blocks.begin(); c != blocks.end();)
    {
        const auto cut = ranges.find(c->m_blockNumber);
        if (cut == ranges.end())
        {
            ++c;
            continue;
        }
        CmBlock block = TemporaryBlock(c->m_blockNumber);
        const auto bound = bounds.find(c->m_blockNumber);
        // A block that loses some records and keeps others holds the edge of a stretch. One with
        // ranges but no bounds therefore keeps nothing, and its remaining size must come out as 0.
        if (bound == bounds.end())
        {
            if (block.RemoveRecords(c->m_dataSize, std::move(cut->second), moves[c->m_blockNumber], moved) != 0)
                OutOfSync(QM_LOCATION, "Index files out of sync!");
            c = compound.UpdateOrRemoveElement(c, 0, NmTimeStamp::CmTimeSlice());
            deleted = true;
            continue;
        }
        const auto& [front, back] = bound->second;
        const NmTimeStamp::CmTimeSlice kept(front.IsValid() ? front.GetBegin() : c->GetBegin(),
                                            back.IsValid() ? back.GetEnd() : c->GetEnd());
        // Checked before RemoveRecords, so that a mismatch is found before this block's bytes are
        // touched.
        if (!kept.IsValid())
            OutOfSync(QM_LOCATION, "Primary table and compound table out of sync!");
        const uint32_t size =
            block.RemoveRecords(c->m_dataSize, std::move(cut->second), moves[c->m_blockNumber], moved);
        if (size == 0)
            OutOfSync(QM_LOCATION, "Index files out of sync!");
        c = std::next(compound.UpdateOrRemoveElement(c, size, kept));
    }

    // Writing an index file fails quietly and leaves it to repair; a deleted file that a power cut
    // brought back would then return its records.
    if (deleted)
        SyncDirectory(GetPath());
    FixMovedRecordOffsets(moved, moves);
}

// Rewrites the byte offsets of kept records that compaction shifted. Indexes outside the moved
// time span are left unopened. It expects records of a block in ascending offset order within an
// index, and the block's moves in the same order.
void CmTableColumn::FixMovedRecordOffsets(const NmTimeStamp::CmTimeSlice& moved, const moves_t& moves)
{
    if (!moved.IsValid())
        return;
    for (const SmPrimaryTableElement& p : m_storageData.m_primaryTable.GetElements())
    {
        if (!Overlaps(p, moved.GetBegin(), moved.GetEnd()))
            continue;
        CmSecondaryTable index = TemporarySecondary(p.m_number);
        index.Open();
        // Reset for each index, so the search through a block's moves starts from its first one
        // again. Within an index the position just advances, which makes one pass enough.
        auto block = moves.end();
        std::list<SmBlockMove>::const_iterator position;
        for (SmSecondaryTableElement& e : index.GetElements())
        {
            if (block == moves.end() || block->first != e.m_blockNumber)
            {
                block = moves.find(e.m_blockNumber);
                if (block == moves.end())
                    continue;
                position = block->second.begin();
            }
            // Passes over moves that end at or before the record. Both sides are compared in old
            // offsets, so this has to come before the record's own are changed.
            while (position != block->second.end() && !(e.m_startOffset < position->m_end))
                ++position;
            if (position != block->second.end() && position->m_start <= e.m_startOffset &&
                e.m_endOffset <= position->m_end)
            {
                // With a move covering 100 to 300 and a shift of 40, a record at 120 to 180 ends
                // up at 80 to 140. Records outside the moved ranges keep their offsets.
                e.m_startOffset -= position->m_shift;
                e.m_endOffset -= position->m_shift;
            }
        }
        index.Close();
    }
}

// Moves a boundary record that the cut left partly or wholly inside the span out to the span's
// end. The new time must reach the compound table, the primary table, the secondary index, the
// block and the runs alike, or they no longer agree on the column's edge.
void CmTableColumn::TrimBoundaryRecords(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                                        bool removeZeroLength)
{
    auto& primary = m_storageData.m_primaryTable;
    auto& compound = m_storageData.m_compoundTable;
    CmTableColumnSlices& slices = m_storageData.m_timeSlices;
    if (primary.GetElements().empty() || compound.GetElements().empty() || slices.GetRuns().empty())
        return;
    const NmTimeStamp::CmTimeSlice first = slices.GetRuns().front().m_firstRecord;
    const NmTimeStamp::CmTimeSlice last = slices.GetRuns().back().m_lastRecord;
    // A zero-length last record kept inside the span slides to its end: for [100,200], [150,150]
    // becomes [200,200]. One already at 200 needs no change.
    if (!removeZeroLength && last.GetBegin() == last.GetEnd() && !(last.GetBegin() < begin) && last.GetEnd() < end)
    {
        const NmTimeStamp::CmTimeSlice moved(end, end);
        const auto p = std::prev(primary.GetElements().end());
        const auto c = std::prev(compound.GetElements().end());
        CmSecondaryTable index = TemporarySecondary(p->m_number);
        index.Open();
        CmBlock block = TemporaryBlock(c->m_blockNumber);
        // Index and block are both open before the first table changes, so a failure to open
        // either leaves the times as they were.
        block.Open(c->m_dataSize);
        compound.AdjustTimeSlice(c, last, moved);
        primary.AdjustTimeSlice(p, last, moved);
        if (index.GetElements().empty())
            OutOfSync(QM_LOCATION, "Time slice data out of synchronization!");
        block.AdjustTimeSliceOfRecord(CmSecondaryTable::SetElementTimeSlice(index.GetElements().back(), moved), moved);
        // The run's record is looked up by its old end time, which is why last was copied before
        // the changes.
        slices.ReplaceRecordTimeSlice(last.GetEnd(), moved);
        block.Close();
        index.Close();
        // With records in time order, none can reach past the span's end when the last one ended
        // before it, so the case below cannot apply as well.
        return;
    }
    // A first record that starts inside the span and outlasts it loses the covered part: for
    // [100,200], [150,260] becomes [200,260]. One that starts before the span is left alone.
    if (!(first.GetBegin() < begin) && first.GetBegin() < end && end < first.GetEnd())
    {
        const auto p = primary.GetElements().begin();
        const auto c = compound.GetElements().begin();
        CmSecondaryTable index = TemporarySecondary(p->m_number);
        index.Open();
        CmBlock block = TemporaryBlock(c->m_blockNumber);
        block.Open(c->m_dataSize);
        compound.SetFirstElementBegin(end);
        primary.ShrinkFirstElement(end);
        block.ShrinkFirstRecord(index.SetFirstElementBegin(end), end);
        slices.SetFirstRecordBegin(end);
        block.Close();
        index.Close();
    }
}

} // namespace NmDatabase
