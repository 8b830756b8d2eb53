/*
 * Writes batches of records into several columns of a table at once, through one column write
 * cursor per column, and keeps the commit sequence and signature columns in step with them. Open
 * fills m_columns, AddRecords checks a batch, writes it and flushes if that is due, and Close
 * closes the column cursors and empties the map. The lock comes from the owner and is entered
 * again by nested calls, as from AddRecords through FlushIfDue to Flush, so it must allow the same
 * thread in twice. Deactivate stops further writing but leaves the cursor open, so it still has to
 * be closed.
 */
#include "Database/Tables/TableWriteCursor.h"

#include "Database/Tasks/BackgroundMonitors.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/ColumnStore/WriteCursor.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/Record.h"
#include "Database/Security/SignatureRecord.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <exception>

namespace NmDatabase
{
namespace
{
using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;

// Column types whose own records do not mark the commit sequence in AddRecord.
constexpr uint32_t SequenceColumn = 2;
constexpr uint32_t CommitSequenceColumn = 3;
} // namespace

// The buffering flag and the three columns come as pointers to the owner's variables and are read
// at each use, so a change there takes effect with the next call. Those variables and the lock
// must outlive the cursor.
CmTableWriteCursor::CmTableWriteCursor(const Signatures::CmCertificate& signingContext, uint32_t signatureInterval,
                                       NmThread::CmCriticalSection* lock, const bool* buffering,
                                       CmTableColumn* const* mediaColumn, CmTableColumn* const* commitSequenceColumn,
                                       CmTableColumn* const* signatureColumn, bool integrity)
    : m_signingContext(signingContext)
    , m_signatureInterval(signatureInterval)
    , m_lock(lock)
    , m_buffering(buffering)
    , m_mediaColumn(mediaColumn)
    , m_commitSequenceColumn(commitSequenceColumn)
    , m_signatureColumn(signatureColumn)
    , m_integrity(integrity)
{
}

// Deactivation is tested first, so a cursor that is both deactivated and closed reports code 0.
// The lock is left to the caller.
void CmTableWriteCursor::CheckIsOpenActive() const
{
    if (!m_active)
        throw CmTableWriteCursorError(QM_LOCATION, "Table write cursor has been deactivated!", 0);
    if (!m_open)
        throw CmTableWriteCursorError(QM_LOCATION, "Table write cursor is not open!", 1);
}

// Returns a reference into m_columns, usable until the map is cleared. An unknown name raises code
// 3 inside the try, so the caller sees code 8 with 3 as its cause.
CmTableWriteCursor::SmEntry& CmTableWriteCursor::GetColumnIdInternal(const NmCommon::cistring_t& name)
{
    try
    {
        const auto found = m_columns.find(name);
        if (found == m_columns.end())
            throw CmTableWriteCursorError(QM_LOCATION, "Specified column name '" + name.str() + "' does not exist!", 3);
        return found->second;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableWriteCursorError(QM_LOCATION, "Error getting column id for table column of table write cursor!", 8,
                                      error);
    }
}

// Keeps the order of the ids, so entry i belongs to record i. The batch is resolved before its
// first write: one bad id refuses it whole.
std::vector<CmTableWriteCursor::SmEntry*> CmTableWriteCursor::ExternalToInternal(
    const std::vector<NmCommon::cistring_t>& columnIds)
{
    std::vector<SmEntry*> entries;
    entries.reserve(columnIds.size());
    for (const NmCommon::cistring_t& id : columnIds)
    {
        SmEntry& entry = GetColumnIdInternal(id);
        // An entry can outlive its column with null pointers in it; that is told apart from an
        // unknown name by code 4.
        if (entry.m_writeCursor == nullptr || entry.m_column == nullptr)
            throw CmTableWriteCursorError(QM_LOCATION, "One of the given columns has been removed!", 4);
        entries.push_back(&entry);
    }
    return entries;
}

// Unlike GetColumnIdInternal, this treats a removed column as one that does not exist. It returns
// the key stored in the map, not the caller's argument.
NmCommon::cistring_t CmTableWriteCursor::GetColumnId(const NmCommon::cistring_t& name)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    try
    {
        CheckIsOpenActive();
        const auto found = m_columns.find(name);
        if (found == m_columns.end() || found->second.m_writeCursor == nullptr || found->second.m_column == nullptr)
            throw CmTableWriteCursorError(QM_LOCATION, "Specified column name '" + name.str() + "' does not exist!", 3);
        return found->first;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableWriteCursorError(QM_LOCATION, "Error getting column id for table column of table write cursor!", 8,
                                      error);
    }
}

// Searches by address, not by name. The result is null when the column has no entry or its entry
// has lost its cursor, so callers test it.
CmWriteCursor* CmTableWriteCursor::FindWriteCursor(const CmTableColumn* column)
{
    for (const auto& [name, entry] : m_columns)
        if (entry.m_column == column)
            return entry.m_writeCursor;
    return nullptr;
}

// Does nothing unless the cursor keeps integrity, the table has a commit sequence column and this
// cursor holds a write cursor for it.
void CmTableWriteCursor::AlignCommitSequence(const NmTimeStamp::CmTimeSlice& slice)
{
    CmTableColumn* sequence = *m_commitSequenceColumn;
    if (!m_integrity || sequence == nullptr)
        return;
    if (CmWriteCursor* cursor = FindWriteCursor(sequence))
        sequence->ExtendOpenEndedRecord(slice, cursor);
}

void CmTableWriteCursor::AddRecords(const std::vector<NmCommon::cistring_t>& columnIds,
                                    const std::vector<SmRecordToAdd>& records, uint8_t batchFlag)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    try
    {
        CheckIsOpenActive();
        // The loop below indexes records by the number of ids, so fewer records than ids would
        // read past the end.
        if (columnIds.size() != records.size())
            throw CmIntegrityError(QM_LOCATION, "Array of column ids and records must match in size!", 1);
        const std::vector<SmEntry*> entries = ExternalToInternal(columnIds);
        // Set before the first write, so that records written ahead of a failing one still get
        // flushed. The monitor is told on the change from false to true, not for every batch.
        if (!entries.empty() && !m_unflushed)
        {
            m_unflushed = true;
            // The server's monitor flushes what the next batches do not.
            CmRecordFlushMonitor::RecordsWaiting();
        }
        // A failure ends the loop without undoing anything: if the second of three records throws,
        // the first stays written and the third is not tried.
        for (size_t i = 0; i < entries.size(); ++i)
            AddRecord(*entries[i], records[i], batchFlag);
        // A batch acknowledged while the checkpoint is due is on the disk when it returns.
        FlushIfDue(RecordFlushInterval);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableWriteCursorError(QM_LOCATION, "Error adding records of table write cursor!", 9, error);
    }
}

void CmTableWriteCursor::AddRecord(SmEntry& entry, const SmRecordToAdd& toAdd, uint8_t batchFlag)
{
    CmTableColumn& column = *entry.m_column;
    CmTableColumn* const media = *m_mediaColumn;
    const bool isMedia = &column == media;
    // Without integrity the algorithm is 0, which switches off both the hashing and the signing
    // below.
    const uint32_t algorithm = m_integrity ? column.GetSigningAlgorithm() : 0;
    CmTableColumn* const sequence = *m_commitSequenceColumn;
    const uint32_t type = column.GetColumnType();
    // With a media column, its records alone mark the sequence: a batch for media and one plain
    // column marks once. Without a media column, records of every type but 2 and 3 do. Nothing is
    // marked while the table is buffering.
    const bool marks = m_integrity && !*m_buffering && sequence != nullptr && type != SequenceColumn &&
                       type != CommitSequenceColumn && (media == nullptr || isMedia) &&
                       FindWriteCursor(sequence) != nullptr;
    // A record the column refused for its time was not written: the sequence stays. A written
    // one becomes the column's latest, which it cannot have been: a record that equals the
    // latest begins before its end or at the end of an empty one, and is refused.
    const NmTimeStamp::CmTimeSlice before = marks ? column.GetLastRecordTimeSlice() : NmTimeStamp::CmTimeSlice();
    // A non-zero algorithm is passed for the media column alone, so other columns' records are
    // written with 0.
    entry.m_writeCursor->AddRecord(*toAdd.m_record, toAdd.m_flag != 0, false, isMedia ? algorithm : 0, batchFlag != 0);
    // With a latest record of [10, 20), a refused one leaves that slice as it was and nothing is
    // marked, while an accepted [20, 30) changes it and the sequence is marked from 20.
    if (marks && column.GetLastRecordTimeSlice() != before)
        sequence->TruncateAndMarkFrom(toAdd.m_record->GetBeginTime());

    // Runs after the write, so the new record can count towards what is due.
    if (isMedia && *m_signatureColumn != nullptr && algorithm != 0)
        SignDueHashes(*media, algorithm);
}

// Takes the hashes that are due, builds a signature linked to the last one, writes it through this
// cursor and then moves the chain on.
void CmTableWriteCursor::SignDueHashes(CmTableColumn& media, uint32_t algorithm)
{
    std::list<std::list<Signatures::SmTimeRangeEntry>> due;
    // The interval counts seconds; widening it before the multiplication keeps the tick count in
    // 64 bits.
    media.TakeRecordHashes(
        NmTimeStamp::CmTimeSpan::FromTicks(int64_t{m_signatureInterval} * NmTimeStamp::CmTimeSpan::TicksPerSecond), 1,
        due);
    // The usual case, since this is called for each signed media record and a signature is due
    // just once per interval.
    if (due.empty())
        return;
    Signatures::SmSignatureRecord signature =
        Signatures::BuildSignatureRecord(algorithm, media.GetLastSignature(), due, false, m_signingContext);
    CmWriteCursor* cursor = FindWriteCursor(*m_signatureColumn);
    if (cursor == nullptr)
        return;
    try
    {
        // Passed algorithm 0, so the signature record is not itself hashed for signing.
        cursor->AddRecord(signature.record, false, false, 0, false);
    }
    catch (const NmError::CmError&)
    {
        // The due hashes are lost; the chain stays on the last signature written, so that the
        // next one links to a record that exists.
        return;
    }
    media.SetLastSignature(signature.lastHash);
}

// Cleans up after a failed Open by closing the column cursors the map holds. Entries without a
// column or cursor have nothing to close.
void CmTableWriteCursor::ReleaseColumns()
{
    for (auto& [name, entry] : m_columns)
        if (entry.m_column != nullptr && entry.m_writeCursor != nullptr)
            entry.m_column->CloseWriteCursor(entry.m_writeCursor);
    m_columns.clear();
}

void CmTableWriteCursor::Open(const columns_t& columns, const NmTimeStamp::CmTimeSlice& slice)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    try
    {
        if (!m_active)
            throw CmTableWriteCursorError(QM_LOCATION, "Table write cursor has been deactivated!", 0);
        if (m_open)
            throw CmTableWriteCursorError(QM_LOCATION, "Table write cursor is already open!", 2);
        for (const auto& [name, column] : columns)
            m_columns.emplace(name, SmEntry{column->OpenWriteCursor(), column});
        // Set ahead of the alignment; if that throws, the handler closes the columns and takes the
        // flag back.
        m_open = true;
        // The flush interval counts from here. Left at an old value, it would make the first batch
        // look overdue.
        m_lastFlush = NmPlatform::CmClock::GetTickCount64();
        AlignCommitSequence(slice);
    }
    catch (const NmError::CmError& error)
    {
        ReleaseColumns();
        m_open = false;
        throw CmTableWriteCursorError(QM_LOCATION, "Error opening table write cursor!", 5, error);
    }
}

// On a cursor that is not open this returns an empty list, so a repeated Close does no harm. It
// does not look at m_active, so a deactivated cursor can still be closed.
std::list<CmTableColumn*> CmTableWriteCursor::Close(const NmTimeStamp::CmTimeSlice& slice)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    std::list<CmTableColumn*> closed;
    if (!m_open)
        return closed;
    // Aligning needs the commit sequence's write cursor, so it comes before the loop that closes
    // the cursors. An invalid slice skips it.
    if (slice.IsValid())
    {
        try
        {
            AlignCommitSequence(slice);
        }
        catch (const NmError::CmError&)
        {
            // The records are written; a commit sequence left open-ended is aligned at the next
            // open.
        }
    }
    // Every column is closed even when one fails; the first failure then goes to the caller,
    // since the records it had are not known to be on disk.
    std::exception_ptr failure;
    for (auto& [name, entry] : m_columns)
        if (entry.m_column != nullptr && entry.m_writeCursor != nullptr)
        {
            try
            {
                entry.m_column->CloseWriteCursor(entry.m_writeCursor);
            }
            catch (const NmError::CmError&)
            {
                if (!failure)
                    failure = std::current_exception();
            }
            closed.push_back(entry.m_column);
        }
    // Cleared before the rethrow, so the cursor counts as closed even when a column failed.
    m_columns.clear();
    m_open = false;
    if (failure)
        std::rethrow_exception(failure);
    return closed;
}

// Reaches the column cursors on the first call alone, since m_active is false afterwards. The map
// and m_open stay for Close; from then on AddRecords throws code 0 and Flush returns quietly.
void CmTableWriteCursor::Deactivate()
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    if (m_active && m_open)
        for (auto& [name, entry] : m_columns)
            if (entry.m_writeCursor != nullptr)
                entry.m_writeCursor->Deactivate();
    m_active = false;
}

void CmTableWriteCursor::Flush()
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    if (!m_open || !m_active)
        return;
    // Reset before the columns are flushed, so the next interval counts from the start of this
    // flush and the next batch reports to the monitor again.
    m_unflushed = false;
    m_lastFlush = NmPlatform::CmClock::GetTickCount64();
    std::exception_ptr failure;
    // One failing column does not keep the others from being flushed; the first failure is kept
    // for the caller.
    for (auto& [name, entry] : m_columns)
        if (entry.m_writeCursor != nullptr)
        {
            try
            {
                entry.m_writeCursor->Flush();
            }
            catch (const NmError::CmError&)
            {
                if (!failure)
                    failure = std::current_exception();
            }
        }
    if (!failure)
        return;
    try
    {
        // Rethrown so that the stored exception can be caught as an object and passed on as the
        // cause of code 10.
        std::rethrow_exception(failure);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableWriteCursorError(QM_LOCATION, "Error flushing records of table write cursor!", 10, error);
    }
}

// With the last flush at tick 5000 and 1000 milliseconds given, tick 5999 does nothing and 6000
// flushes. Zero flushes whenever records are waiting.
void CmTableWriteCursor::FlushIfDue(uint64_t milliseconds)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    if (m_unflushed && NmPlatform::CmClock::GetTickCount64() - m_lastFlush >= milliseconds)
        Flush();
}

// Stays true after Deactivate, until Close resets it.
bool CmTableWriteCursor::IsOpen()
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    return m_open;
}
} // namespace NmDatabase
