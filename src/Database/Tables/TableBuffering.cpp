/*
 * Manages the records a table holds back before they are committed: choosing the pre-buffer,
 * adding, committing and dropping records, and keeping the table open meanwhile. Added records go
 * to m_preBuffer, while CommitRecords and the removal methods work on the columns directly. A
 * committed or emptied buffer ends in ReleaseKeepOpen, which gives back the extra opening once no
 * column has buffered records. Most methods hold m_lock and call others that take it again, so the
 * lock must be re-entrant. Several of them wrap failures in a CmTableError with a code for the
 * operation.
 */
#include "Database/Tables/Table.h"

#include "Database/Banks/TableBank.h"
#include "Database/ColumnStore/DiskPrebuffer.h"
#include "Database/ColumnStore/MemoryPrebuffer.h"
#include "Database/ColumnStore/ReadCursor.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Tables/TableTime.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <vector>

namespace NmDatabase
{
namespace
{
constexpr uint32_t DiskPrebufferMode = 1;
constexpr uint32_t MemoryPrebufferMode = 2;

// The runs of the media column, each from its first record's begin to its last record's end.
std::vector<NmTimeStamp::CmTimeSlice> RunsOf(CmTableColumn& column)
{
    // The column's lock is held while the runs are copied, so the caller gets a consistent list
    // and can work on it without that lock.
    NmThread::CmCriticalSectionScope scope(column.GetCriticalSection(), true);
    std::vector<NmTimeStamp::CmTimeSlice> runs;
    for (const SmTableColumnSlice& run : column.GetTimeSlices().GetRuns())
        runs.emplace_back(run.m_firstRecord.GetBegin(), run.m_lastRecord.GetEnd());
    return runs;
}
} // namespace

// Takes no lock itself; SetPrebufferMode calls it under m_lock. Any mode other than disk or memory
// gets a CmNoPrebuffer, so callers can use m_preBuffer without asking for the mode.
void CmTable::CreatePrebuffer(uint32_t mode, const NmTimeStamp::CmTimeSpan& span)
{
    try
    {
        // The old pre-buffer is released and destroyed before the new one is built, so the two
        // never exist side by side on the same table.
        if (m_preBuffer != nullptr)
        {
            m_preBuffer->Release();
            m_preBuffer.reset();
        }
        if (mode == DiskPrebufferMode)
            m_preBuffer = std::make_unique<CmDiskPrebuffer>(*this, span);
        else if (mode == MemoryPrebufferMode)
            m_preBuffer = std::make_unique<CmMemoryPrebuffer>(*this, span);
        else
            m_preBuffer = std::make_unique<CmNoPrebuffer>(*this, span);
        // The stored mode names what was really built: a request for mode 7 is stored as 0.
        m_prebufferMode = mode == DiskPrebufferMode || mode == MemoryPrebufferMode ? mode : 0;
    }
    catch (const NmError::CmError&)
    {
        // A failed change still leaves a usable pre-buffer behind and a mode that matches it. The
        // caller learns of the failure from the rethrown error.
        m_preBuffer = std::make_unique<CmNoPrebuffer>(*this, span);
        m_prebufferMode = 0;
        throw;
    }
}

bool CmTable::SetPrebufferMode(uint32_t mode, const NmTimeStamp::CmTimeSpan& span)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Without buffering there is nothing to keep, so mode 0 ignores the given span and uses zero.
    const NmTimeStamp::CmTimeSpan kept = mode == 0 ? NmTimeStamp::CmTimeSpan() : span;
    if (mode == m_prebufferMode)
    {
        // False tells the caller that nothing changed. A different span in the same mode is set on
        // the existing pre-buffer, without building a new one.
        if (kept == m_preBuffer->GetTimeToKeep())
            return false;
        m_preBuffer->SetTimeToKeep(kept);
        return true;
    }
    CreatePrebuffer(mode, kept);
    return true;
}

uint32_t CmTable::GetPrebufferMode()
{
    return m_prebufferMode;
}

NmTimeStamp::CmTimeSpan CmTable::GetBufferedTimeSpan()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Before a pre-buffer exists the span is zero, which RemoveOutdatedBufferedRecords takes as no
    // age limit.
    return m_preBuffer != nullptr ? m_preBuffer->GetTimeToKeep() : NmTimeStamp::CmTimeSpan();
}

void CmTable::SetTimeToKeepOfColumns(const NmTimeStamp::CmTimeSpan& span)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const auto& [name, column] : m_columns)
        column->SetKeepSpan(span);
}

void CmTable::AddRecordsBuffered(write_cursor_handle_t handle, const std::vector<NmCommon::cistring_t>& columnIds,
                                 const std::vector<SmRecordToAdd>& records, uint8_t batchFlag)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ThrowIfNotActive();
    m_preBuffer->AddRecords(handle, columnIds, records, batchFlag != 0);
}

void CmTable::BeginBufferingRecords()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        m_preBuffer->StartBuffering();
        for (const auto& [name, column] : m_columns)
            column->AppendClosingRecord();
        if (m_commitSequenceColumn != nullptr)
        {
            // The sequence is extended to the last media record. A table without a media column
            // uses the time slice of its bank instead, and with an empty bank the slice keeps its
            // default value.
            NmTimeStamp::CmTimeSlice last;
            if (m_mediaColumn != nullptr)
                last = m_mediaColumn->GetLastTimeSlice();
            else if (!m_bank->IsEmpty())
                last = m_bank->GetTimeSlice();
            m_commitSequenceColumn->ExtendOpenEndedRecord(last, nullptr);
        }
        // Set last, so a failure in any step above does not turn the flag on.
        m_buffering = true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error buffering records of table!", 11, error);
    }
}

void CmTable::BeginBufferingOfColumns()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const auto& [name, column] : m_columns)
        if (column->IsOpen() && IsDataColumn(column.get()))
            column->BeginBufferingRecords();
}

bool CmTable::Public_BeginBufferingRecords(const NmTimeStamp::CmTimeStamp& time)
{
    BeginBufferingRecords();
    return CommitThroughPrebuffer(time);
}

bool CmTable::IsBuffering()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_buffering;
}

// Finds the commit time t, commits the open data columns with it, then adjusts the commit
// sequence. Without `limitByBuffer`, t is `until` unchanged. Returns whether any column committed
// something. Buffering ends only on success; after an error the flag and the extra opening stay as
// they were.
bool CmTable::CommitRecords(const NmTimeStamp::CmTimeStamp& until, bool limitByBuffer, bool extendSequence)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        NmTimeStamp::CmTimeStamp t = until;
        const NmTimeStamp::CmTimeSpan span = GetBufferedTimeSpan();
        if (limitByBuffer && m_mediaColumn == nullptr)
        {
            // With now at 100 s, a span of 30 s and `until` at 50 s, t becomes 70 s. A zero span
            // leaves t alone.
            if (!span.IsZero())
                t = std::max(t, NmTableTime::Now() - span);
        }
        else if (limitByBuffer)
        {
            // Example with media runs 0-20 s and 40-100 s and `until` at 60 s: t first moves back
            // to 40 s, the begin of its run. A span of 80 s then leaves it there (100 - 80 = 20),
            // while a span of 30 s raises it to 70 s.
            const std::vector<NmTimeStamp::CmTimeSlice> runs = RunsOf(*m_mediaColumn);
            // Never split a run of the media column.
            for (const NmTimeStamp::CmTimeSlice& run : runs)
                if (run.IsValid() && run.Contains(t))
                {
                    t = run.GetBegin();
                    break;
                }
            if (!runs.empty() && runs.back().IsValid())
                t = std::max(t, runs.back().GetEnd() - span);
        }
        NmTimeStamp::CmTimeSlice earliest;
        NmTimeStamp::CmTimeSlice media;
        bool committed = false;
        for (const auto& [name, column] : m_columns)
        {
            if (!column->IsOpen() || !IsDataColumn(column.get()))
                continue;
            const NmTimeStamp::CmTimeSlice slice = column->CommitRecords(t);
            // An invalid slice means that the column committed nothing, so it must not count
            // towards `earliest` or the result.
            if (!slice.IsValid())
                continue;
            // `earliest` holds no real slice until the first commit, so `committed` is asked
            // before the begins are compared.
            if (!committed || slice.GetBegin() < earliest.GetBegin())
                earliest = slice;
            committed = true;
            if (column.get() == m_mediaColumn)
                media = slice;
        }
        if (!limitByBuffer)
        {
            if (extendSequence && m_commitSequenceColumn != nullptr)
                m_commitSequenceColumn->TruncateAndMarkFrom(t);
        }
        else
        {
            // With a media column, its slice alone decides. If the media column committed nothing,
            // the sequence stays untouched even when other columns did commit.
            const NmTimeStamp::CmTimeSlice x = m_mediaColumn != nullptr ? media : earliest;
            if (x.IsValid() && m_commitSequenceColumn != nullptr)
                m_commitSequenceColumn->TruncateAndMarkFrom(x.GetBegin());
        }
        EndBuffering();
        return committed;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error committing records of table!", 12, error);
    }
}

void CmTable::BreakSequence(const NmTimeStamp::CmTimeStamp& time)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        // The next record marked after `time` finds the sequence ended and opens a new one.
        if (m_commitSequenceColumn != nullptr)
            m_commitSequenceColumn->ExtendOpenEndedRecord(NmTimeStamp::CmTimeSlice(time, time), nullptr);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error breaking sequence of table!", 12, error);
    }
}

void CmTable::Public_CommitRecordsOfTable(const NmTimeStamp::CmTimeStamp& until)
{
    CommitThroughPrebuffer(until);
}

bool CmTable::CommitThroughPrebuffer(const NmTimeStamp::CmTimeStamp& until)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        const bool committed = m_preBuffer->Commit(until);
        EndBuffering();
        return committed;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error committing records of table!", 12, error);
    }
}

// Clears the columns directly and passes them the span and `keepRecent`, unlike
// Public_ClearBuffer, which leaves the work to the pre-buffer.
void CmTable::ClearBuffer(bool keepRecent)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        const NmTimeStamp::CmTimeSpan span = GetBufferedTimeSpan();
        for (const auto& [name, column] : m_columns)
            column->ClearBufferIfOpen(span, keepRecent);
        ReleaseKeepOpen();
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error clearing buffer of table!", 22, error);
    }
}

void CmTable::Public_ClearBuffer(bool)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        // The pre-buffers decide themselves what a clear keeps.
        m_preBuffer->DropBuffer();
        ReleaseKeepOpen();
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error clearing buffer of table!", 22, error);
    }
}

// Holds at most one extra opening, however often it is called with the same value. It raises
// m_openCount directly instead of calling Open, so the table must already be open, as
// SetHasPendingRecords sees to.
void CmTable::KeepOpen(bool keepOpen)
{
    if (keepOpen && !m_keepOpen)
    {
        ++m_openCount;
        m_keepOpen = true;
    }
    else if (!keepOpen && m_keepOpen)
    {
        Close();
        m_keepOpen = false;
    }
}

bool CmTable::IsKeptOpen()
{
    return m_keepOpen;
}

void CmTable::SetHasPendingRecords(bool pending)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // False gives back the keep-open hold alone; the openings counted in m_pendingHolds are
    // returned one by one through ReleasePendingHold.
    if (!pending)
    {
        KeepOpen(false);
        return;
    }
    // Two calls make two openings and two pending holds, but a single keep-open hold. Open comes
    // first because KeepOpen relies on an open table.
    Open();
    ++m_pendingHolds;
    KeepOpen(true);
}

void CmTable::ReleasePendingHold()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // A surplus call returns here, so it cannot close an opening that belongs to someone else.
    if (m_pendingHolds == 0)
        return;
    --m_pendingHolds;
    // The last hold ends buffering before its own Close, so the check for buffered records runs
    // while the table is still held open.
    if (m_pendingHolds == 0)
        EndBuffering();
    Close();
}

// Does nothing while a column still has buffered records; a later commit, clear or removal tries
// again.
void CmTable::ReleaseKeepOpen()
{
    if (m_keepOpen && !HasBufferedRecords())
    {
        Close();
        m_keepOpen = false;
    }
}

// The flag goes off at once, even if buffered records keep the table open for longer.
void CmTable::EndBuffering()
{
    m_buffering = false;
    ReleaseKeepOpen();
}

bool CmTable::HasBufferedRecords()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (const auto& [name, column] : m_columns)
        if (column->HasBufferedRecords())
            return true;
    return false;
}

void CmTable::RemoveAllRecords()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        // Goes by name and opens each column, so columns that nobody has open are emptied too.
        for (const std::string& name : GetColumnNames())
        {
            CmTableColumn* column = OpenTableColumn(NmCommon::cistring_t(name));
            column->RemoveAllRecords();
            CloseTableColumn(*column);
        }
        // All columns are empty by now, so the hold is dropped without asking for buffered
        // records.
        if (m_keepOpen)
        {
            Close();
            m_keepOpen = false;
        }
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error removing records from table!", 13, error);
    }
}

void CmTable::RemoveBufferedRecordsInTimeSlice(const NmTimeStamp::CmTimeStamp& begin,
                                               const NmTimeStamp::CmTimeStamp& end)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // All columns are opened before anything is removed, and noted here so the catch block can
    // close those opened before a failure.
    std::vector<CmTableColumn*> opened;
    try
    {
        for (const std::string& name : GetColumnNames())
            opened.push_back(OpenTableColumn(NmCommon::cistring_t(name)));
        NmTimeStamp::CmTimeStamp from = begin;
        NmTimeStamp::CmTimeStamp to = end;
        if (m_mediaColumn != nullptr)
        {
            // A media record across either edge stays whole, with what belongs to it.
            CmReadCursor* cursor = m_mediaColumn->OpenReadCursor(true);
            try
            {
                NmTimeStamp::CmTimeSlice slice;
                // The nearest record need not contain the time, hence the Contains check; the
                // comma operator fills `slice` just before it. With media records 10-20 s and
                // 30-40 s, a request for 15 to 35 s shrinks to 20 to 30 s.
                if (cursor->MoveTo(from, Nearest) && (cursor->GetTimeSlice(slice), slice.Contains(from)))
                    from = slice.GetEnd();
                if (cursor->MoveTo(to, Nearest) && (cursor->GetTimeSlice(slice), slice.Contains(to)))
                    to = slice.GetBegin();
            }
            catch (const NmError::CmError&)
            {
                // The cursor is closed here, before the outer handler closes the column it belongs
                // to.
                m_mediaColumn->CloseReadCursor(cursor);
                throw;
            }
            m_mediaColumn->CloseReadCursor(cursor);
        }
        for (CmTableColumn* column : opened)
            column->RemoveRecordsInTimeSlice(from, to, true, false, true);
        for (CmTableColumn* column : opened)
            CloseTableColumn(*column);
        // Emptied so that a failure in ReleaseKeepOpen does not make the handler close the columns
        // a second time.
        opened.clear();
        ReleaseKeepOpen();
    }
    catch (const NmError::CmError& error)
    {
        for (CmTableColumn* column : opened)
            CloseTableColumn(*column);
        throw CmTableError(QM_LOCATION, "Error removing records from table!", 13, error);
    }
}

void CmTable::RemoveOutdatedBufferedRecordsTS(const NmTimeStamp::CmTimeStamp& limit)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        NmTimeStamp::CmTimeStamp t = limit;
        // The media column goes first and returns the time that the other columns then use, so
        // they are cut to match it. Without one, `limit` applies as given.
        if (m_mediaColumn != nullptr)
            t = m_mediaColumn->RemoveOutdatedBufferedRecordsOnMaster(t);
        for (const auto& [name, column] : m_columns)
            if (column.get() != m_mediaColumn)
                column->RemoveOutdatedBufferedRecordsOnNonMaster(t);
        ReleaseKeepOpen();
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error removing records from table!", 13, error);
    }
}

void CmTable::RemoveOutdatedBufferedRecords()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ThrowIfNotActive();
    const NmTimeStamp::CmTimeSpan span = GetBufferedTimeSpan();
    // A zero span would put the limit at the present moment, so it is skipped rather than treated
    // as an age.
    if (!span.IsZero())
        RemoveOutdatedBufferedRecordsTS(NmTableTime::Now() - span);
}

void CmTable::RemoveBufferedAndOutdatedRecords(bool removeAll, const NmTimeStamp::CmTimeSpan& span)
{
    if (removeAll)
        RemoveBufferedRecordsInTimeSlice(NmTableTime::Earliest(), NmTableTime::Latest());
    // Runs after a full removal as well, not just as the alternative to it.
    RemoveOutdatedBufferedRecordsTS(NmTableTime::Now() - span);
}

void CmTable::RemoveBufferedRecords()
{
    // Gives up the keep-open hold before looking for records, so the caller needs an opening of
    // its own, as RemoveBufferedRecordsOfTable has.
    KeepOpen(false);
    if (HasBufferedRecords())
        RemoveBufferedRecordsInTimeSlice(NmTableTime::Earliest(), NmTableTime::Latest());
}

void CmTable::RemoveBufferedRecordsOfTable()
{
    // This opening keeps the table open when RemoveBufferedRecords drops the keep-open hold. It is
    // returned on both paths, so the number of openings stays balanced after an error.
    Open();
    try
    {
        RemoveBufferedRecords();
    }
    catch (const NmError::CmError&)
    {
        Close();
        throw;
    }
    Close();
}
} // namespace NmDatabase
