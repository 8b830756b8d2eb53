/*
 * Switches a table column between buffered and committed recording, tells the time of its last
 * record, and adds or stretches records on the column's own behalf. The runs in the storage data's
 * time slices are the shared state behind this, read and changed here under the column's lock.
 * Records without data go in through a write cursor, whereas an expansion edits the outer records
 * in place and has to change the indexes, the runs and the block together. Starting to buffer,
 * committing and expanding wrap a failure in an error with their own code, 16, 17 or 18.
 */
#include "Database/ColumnStore/TableColumn.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Records/Record.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <iterator>
#include <memory>
#include <vector>

namespace NmDatabase
{
namespace
{
constexpr NmTimeStamp::CmTimeSpan OneMillisecond = NmTimeStamp::CmTimeSpan::FromTicks(10'000);

// The secondary indexes and blocks an expansion works on, taken from the column's maps (shared
// with its cursors) and let go in reverse order; one object serves both ends when they are the
// same file.
class CmHeldFiles
{
public:
    explicit CmHeldFiles(SmColumnStorageData& storage)
        : m_storage(storage)
    {
    }
    // A copy would hold the same numbers and close each file a second time.
    CmHeldFiles(const CmHeldFiles&) = delete;
    CmHeldFiles& operator=(const CmHeldFiles&) = delete;
    // On the way out of a failure; the failure that got here is the one to report.
    ~CmHeldFiles()
    {
        // An exception leaving a destructor would end the program. After a successful expansion
        // the lists are already empty and this does nothing.
        try
        {
            Release();
        }
        catch (const NmError::CmError&)
        {
        }
    }

    // Opens the index and notes its number only once that has worked, so that Release closes just
    // what was opened here. The reference is good until Release, and must stay valid while a
    // second index is added to the map.
    CmSecondaryTable& Secondary(uint32_t number)
    {
        const auto found = m_storage.FindOrAddSecondary(number);
        try
        {
            found->second.Open();
        }
        catch (...)
        {
            // An entry that failed to open and that nobody else holds would otherwise stay in the
            // map; one that a cursor has open must remain.
            if (found->second.GetOpenCount() == 0)
                m_storage.m_secondaryTables.erase(found);
            throw;
        }
        m_secondaries.push_back(number);
        return found->second;
    }
    // Works as Secondary does, with the data size from the block's compound element handed to the
    // open.
    CmBlock& Block(uint32_t number, uint32_t dataSize)
    {
        const auto found = m_storage.FindOrAddBlock(number);
        try
        {
            found->second->Open(dataSize);
        }
        catch (...)
        {
            if (found->second->GetOpenCount() == 0)
                m_storage.m_blocks.erase(found);
            throw;
        }
        m_blocks.push_back(number);
        return *found->second;
    }
    // Blocks first, then the secondary indexes, the last taken first; each goes from its map
    // once nobody holds it.
    void Release()
    {
        while (!m_blocks.empty())
        {
            // The hold taken in Block still counts, so the entry is expected to be in the map. The
            // number is dropped before the close: should that throw, the destructor's second
            // Release goes on with the next file and does not close this one twice.
            const auto found = m_storage.m_blocks.find(m_blocks.back());
            m_blocks.pop_back();
            found->second->Close();
            if (found->second->GetOpenCount() == 0)
                m_storage.m_blocks.erase(found);
        }
        while (!m_secondaries.empty())
        {
            const auto found = m_storage.m_secondaryTables.find(m_secondaries.back());
            m_secondaries.pop_back();
            found->second.Close();
            if (found->second.GetOpenCount() == 0)
                m_storage.m_secondaryTables.erase(found);
        }
    }

private:
    SmColumnStorageData& m_storage;
    std::vector<uint32_t> m_secondaries;
    std::vector<uint32_t> m_blocks;
};
} // namespace

// The state check stands inside the try block so that its failure is wrapped in code 16 as well.
void CmTableColumn::BeginBufferingRecords()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        CheckState();
        m_storageData.m_timeSlices.BeginBuffering();
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableColumnError(QM_LOCATION, "Error buffering records of table column!", 16, error);
    }
}

// Buffered runs reaching past the limit become committed as a whole, the others stay buffered, and
// buffering ends either way. With a run from 200 to 450 and limit 420 the result is 200 to 250,
// the run's first record; if no run turns, it is not valid.
NmTimeStamp::CmTimeSlice CmTableColumn::CommitRecords(const NmTimeStamp::CmTimeStamp& limit)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        CheckState();
        // This has to come before the commit, which would turn a run reaching past the limit
        // together with its outdated records, and the removal takes buffered ones only.
        if (m_columnType == 2 || m_columnType == 3)
            RemoveOutdatedBufferedRecords(limit);
        return m_storageData.m_timeSlices.CommitFrom(limit);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableColumnError(QM_LOCATION, "Error committing records of table column!", 17, error);
    }
}

// The result covers the whole run and not just the record at the stamp; it is invalid if the stamp
// lies among committed records.
NmTimeStamp::CmTimeSlice CmTableColumn::GetBufferedTimeSliceContaining(const NmTimeStamp::CmTimeStamp& stamp)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return m_storageData.m_timeSlices.GetBufferedTimeSliceContaining(stamp);
}

NmTimeStamp::CmTimeSlice CmTableColumn::GetLastRecordTimeSlice()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return m_storageData.m_timeSlices.GetLastRecordTimeSlice();
}

// A column without records answers with the current time. The lock is held only while the last
// slice is read, so a writer may already have moved the end on when this returns.
NmTimeStamp::CmTimeStamp CmTableColumn::GetLatestEndTime()
{
    const NmTimeStamp::CmTimeSlice last = GetLastRecordTimeSlice();
    if (last.IsValid())
        return last.GetEnd();
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    return now;
}

// Exchanges the runs alone and leaves the files as they are. Only this column's lock is taken, so
// nobody else may be using the other object.
void CmTableColumn::SwapTimeSlices(CmTableColumnSlices& other)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    m_storageData.m_timeSlices.Swap(other);
}

void CmTableColumn::ExpandTimeSlice(const NmTimeStamp::CmTimeSlice& expansion)
{
    const char* const message = "Error expanding time slice of table column!";
    // Thrown outside the try block, so this error has code 18 and no cause beneath it.
    if (!expansion.IsValid())
        throw CmTableColumnError(QM_LOCATION, "Expansion timeslice is not valid!", 18);
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    auto& primary = m_storageData.m_primaryTable;
    auto& compound = m_storageData.m_compoundTable;
    // These tell the handler below which tables it still has to close.
    bool primaryOpen = false;
    bool compoundOpen = false;
    try
    {
        CheckState();
        NmTimeStamp::CmTimeSlice first = GetFirstTimeSliceAny();
        NmTimeStamp::CmTimeSlice last = GetLastTimeSliceAny();
        // An invalid slice means that there are no records, which counts as needing both ends. An
        // expansion inside the present range returns before any file is opened: 20 to 240 changes
        // nothing in a column from 0 to 250.
        const bool earlier = !first.IsValid() || expansion.GetBegin() < first.GetBegin();
        const bool later = !last.IsValid() || last.GetEnd() < expansion.GetEnd();
        if (!earlier && !later)
            return;
        primary.Open();
        primaryOpen = true;
        compound.Open();
        compoundOpen = true;
        const bool primaryEmpty = primary.GetElements().empty();
        const bool compoundEmpty = compound.GetElements().empty();
        // An empty column gets one record without data that spans the whole expansion.
        if (primaryEmpty && compoundEmpty)
            AddEmptyRecord(expansion, 0, true, false);
        else if (!primaryEmpty && !compoundEmpty)
        {
            // Declared inside this branch so that, on a failure, the blocks and secondary indexes
            // are let go before the handler closes the tables.
            CmHeldFiles held(m_storageData);
            const auto firstPrimary = primary.GetElements().begin();
            const auto lastPrimary = std::prev(primary.GetElements().end());
            const auto firstCompound = compound.GetElements().begin();
            const auto lastCompound = std::prev(compound.GetElements().end());
            CmSecondaryTable& firstSecondary = held.Secondary(firstPrimary->m_number);
            CmSecondaryTable& lastSecondary =
                lastPrimary == firstPrimary ? firstSecondary : held.Secondary(lastPrimary->m_number);
            CmBlock& firstBlock = held.Block(firstCompound->m_blockNumber, firstCompound->m_dataSize);
            CmBlock& lastBlock = lastCompound == firstCompound
                                     ? firstBlock
                                     : held.Block(lastCompound->m_blockNumber, lastCompound->m_dataSize);
            // One record's new time in both indexes, the runs, its secondary element and its block.
            const auto replace = [&](CmPrimaryTable::position_t p, CmCompoundTable::position_t c,
                                     SmSecondaryTableElement& element, CmBlock& block,
                                     const NmTimeStamp::CmTimeSlice& old, const NmTimeStamp::CmTimeSlice& slice)
            {
                primary.AdjustTimeSlice(p, old, slice);
                compound.AdjustTimeSlice(c, old, slice);
                // The runs find the record by its old begin, which is why the old slice is passed
                // along with the new one.
                m_storageData.m_timeSlices.ReplaceRecordTimeSlice(old.GetBegin(), slice);
                block.AdjustTimeSliceOfRecord(CmSecondaryTable::SetElementTimeSlice(element, slice), slice);
            };
            if (expansion.GetBegin() < first.GetBegin())
            {
                const NmTimeStamp::CmTimeSlice wider(expansion.GetBegin(), first.GetEnd());
                replace(firstPrimary, firstCompound, firstSecondary.GetElements().front(), firstBlock, first, wider);
                // With a single record the second step must start from the widened slice; the old
                // one would no longer match and would bring the old begin back. Expanding 0 to 50
                // by -500 to 900 gives -500 to 50 first and then -500 to 900.
                if (first == last)
                    last = wider;
            }
            if (last.GetEnd() < expansion.GetEnd())
            {
                const NmTimeStamp::CmTimeSlice wider(last.GetBegin(), expansion.GetEnd());
                replace(lastPrimary, lastCompound, lastSecondary.GetElements().back(), lastBlock, last, wider);
            }
            // Released here and not by the destructor, which would swallow a failed close.
            held.Release();
        }
        // Each flag is cleared before its close, so that the handler does not repeat a close that
        // threw.
        compoundOpen = false;
        compound.Close();
        primaryOpen = false;
        primary.Close();
    }
    catch (const NmError::CmError& error)
    {
        try
        {
            if (compoundOpen)
                compound.Close();
            if (primaryOpen)
                primary.Close();
        }
        catch (const NmError::CmError&)
        {
            // The first failure is the one the caller needs to see.
        }
        throw CmTableColumnError(QM_LOCATION, message, 18, error);
    }
}

// The record has no data, just times and meta data. The cursor is opened for this one record and
// closed on both ways out, with the failure passed on unwrapped.
void CmTableColumn::AddEmptyRecord(const NmTimeStamp::CmTimeSlice& slice, uint64_t metaData, bool open,
                                   bool keepMetaData)
{
    CmRecord record(SmRecordDescription{slice.GetBegin(), slice.GetEnd(), metaData, 0, nullptr});
    CmWriteCursor* cursor = OpenWriteCursor();
    try
    {
        cursor->AddRecord(record, open, keepMetaData, 0, false);
    }
    catch (const NmError::CmError&)
    {
        CloseWriteCursor(cursor);
        throw;
    }
    CloseWriteCursor(cursor);
}

// Both callers hold the lock, so no other writer can get between reading the last end and adding
// the record.
void CmTableColumn::AddClosingRecord()
{
    // The closing record follows the adjusted end; a zero-length end is moved 1 ms on so that the
    // two records stay apart.
    const NmTimeStamp::CmTimeSlice last = GetAdjustedLastTimeSlice();
    NmTimeStamp::CmTimeStamp t = last.GetEnd();
    if (t == last.GetBegin())
        t = t + OneMillisecond;
    AddEmptyRecord(NmTimeStamp::CmTimeSlice(t, t), 0, false, false);
}

// Returns whether there was an open-ended record to close. Type 2 ignores the slice and ends at
// the adjusted end; otherwise the last record is extended to the slice's end, so that 100 to 100
// with a slice of 600 to 700 becomes 100 to 700.
bool CmTableColumn::CloseOpenEndedRecord(const NmTimeStamp::CmTimeSlice& slice)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    if (!m_storageData.m_timeSlices.IsLastRecordZeroLength())
        return false;
    if (m_columnType == 2)
    {
        AddClosingRecord();
        return true;
    }
    CmWriteCursor* cursor = OpenWriteCursor();
    try
    {
        cursor->ExtendRecord(slice.GetEnd());
    }
    catch (const NmError::CmError&)
    {
        CloseWriteCursor(cursor);
        throw;
    }
    CloseWriteCursor(cursor);
    return true;
}

// Does nothing on a column that is closed, of another type or without an open-ended record, so
// callers need not check first.
void CmTableColumn::AppendClosingRecord()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    if (IsOpen() && m_columnType == 2 && m_storageData.m_timeSlices.IsLastRecordZeroLength())
        AddClosingRecord();
}

void CmTableColumn::AddZeroLengthRecord(const NmTimeStamp::CmTimeStamp& stamp, uint64_t metaData)
{
    AddEmptyRecord(NmTimeStamp::CmTimeSlice(stamp, stamp), metaData, true, true);
}

void CmTableColumn::AddContinuationRecord(const NmTimeStamp::CmTimeStamp& stamp, uint64_t metaData)
{
    AddZeroLengthRecord(stamp, metaData);
}

// Writes through the caller's cursor, which stays open. A stamp on the last record's end is
// accepted, an earlier one is not, and a zero-length last record keeps a second marker from
// following the first.
void CmTableColumn::AppendMarkerRecord(const NmTimeStamp::CmTimeStamp& stamp, CmWriteCursor& cursor)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    const CmTableColumnSlices& slices = m_storageData.m_timeSlices;
    const NmTimeStamp::CmTimeSlice last = slices.GetLastRecordTimeSlice();
    if (last.IsValid() && (last.GetBegin() == last.GetEnd() || stamp < last.GetEnd()))
        return;
    CmRecord record(SmRecordDescription{stamp, stamp, static_cast<uint64_t>(stamp.GetMilliseconds()), 0, nullptr});
    cursor.AddRecord(record, false, false, 0, false);
    // The cursor is not closed here, so the marker is flushed at once instead of waiting for the
    // caller.
    cursor.Flush();
}
} // namespace NmDatabase
