/*
 * Reads the columns of a table side by side at one shared current time. Open gives each column an
 * id and a read cursor. A successful move on one column sets the shared time and marks the others
 * as out of step; they catch up only when they are next used. GetRecords places the requested
 * columns at that time and does any planned file reads with the locks released. Close gives the
 * column cursors back, while Deactivate makes the cursor refuse further moves and reads.
 */
#include "Database/Tables/TableReadCursor.h"

#include "Database/ColumnStore/ReadCursor.h"
#include "Database/ColumnStore/RecordPrefetch.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/Record.h"
#include "Database/Core/ITableColumn.h"
#include "Database/Security/Hashing.h"
#include "Database/Security/SignatureRecord.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <memory>

namespace NmDatabase
{
namespace
{
using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;

// Compared with what a column's GetColumnType returns. The media column supplies the hashes for
// signatures not yet written, and both sequence types count as sequence columns.
constexpr uint32_t MediaColumn = 1;
constexpr uint32_t SequenceColumn = 2;
constexpr uint32_t CommitSequenceColumn = 3;
constexpr uint32_t SignatureColumn = 4;
} // namespace

// The lock must not be null: the methods lock it without a check, and so does the destructor
// through Close.
CmTableReadCursor::CmTableReadCursor(const Signatures::CmCertificate& signingContext,
                                     std::shared_ptr<NmThread::CmCriticalSection> lock)
    : m_signingContext(signingContext)
    , m_lock(std::move(lock))
{
}

// Gives the column cursors back if Close was not called. A CmError is swallowed, because an
// exception leaving a destructor ends the program.
CmTableReadCursor::~CmTableReadCursor()
{
    try
    {
        Close();
    }
    catch (const NmError::CmError&)
    {
    }
}

// The begin of the record that the last successful move landed on. Reading a slice or a record
// does not assign a new time.
NmTimeStamp::CmTimeStamp CmTableReadCursor::GetCurrentTimeStamp()
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    return m_currentTime;
}

// Deactivation is tested first, so a cursor that is both deactivated and closed reports code 0 and
// not code 1.
void CmTableReadCursor::CheckStateIsOpenActive() const
{
    if (!m_active)
        throw CmTableReadCursorError(QM_LOCATION, "Table read cursor has been deactivated!", 0);
    if (!m_open)
        throw CmTableReadCursorError(QM_LOCATION, "Table read cursor is not open!", 1);
}

// An id is the position in m_byId: with three columns 0 to 2 are valid, and 3 throws code 8. After
// Close the list is empty and every id is refused.
CmTableReadCursor::SmTableReadCursorColumn& CmTableReadCursor::GetColumnById(uint32_t columnId)
{
    if (columnId >= m_byId.size())
        throw CmTableReadCursorError(QM_LOCATION,
                                     "Error getting column id for archive table column of table read cursor!", 8);
    return *m_byId[columnId];
}

// Callers that only ask the column itself pass false for needsCursor; those that use its read
// cursor pass true. The open state is not tested, but after Close the map is empty, so the lookup
// fails with code 3.
CmTableReadCursor::SmTableReadCursorColumn& CmTableReadCursor::GetColumnInfo(const NmCommon::cistring_t& name,
                                                                             bool needsCursor)
{
    auto found = m_columns.find(name);
    if (found == m_columns.end() || found->second.m_column == nullptr ||
        (needsCursor && found->second.m_readCursor == nullptr))
        throw CmTableReadCursorError(QM_LOCATION, "Could not look up table column!", 3);
    return found->second;
}

uint32_t CmTableReadCursor::GetColumnIdInternal(const NmCommon::cistring_t& name)
{
    auto found = m_columns.find(name);
    if (found == m_columns.end())
        throw CmTableReadCursorError(QM_LOCATION, "Specified column name '" + name.str() + "' does not exist!", 3);
    return found->second.m_columnId;
}

// The caller sees code 8; the inner error, code 3, carries the name that was not found.
uint32_t CmTableReadCursor::GetColumnId(const NmCommon::cistring_t& columnName)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    try
    {
        return GetColumnIdInternal(columnName);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableReadCursorError(QM_LOCATION, "Error getting column id for table column of table read cursor!", 8,
                                     error);
    }
}

// The common part of all moves. The given function makes the actual move and is told whether the
// column still stands at the shared time, so that it can choose between a step and a search.
// Message and code are used only to wrap a failure.
template <class Move>
bool CmTableReadCursor::MoveInternal(uint32_t columnId, const char* message, uint32_t code, const Move& move)
{
    SmTableReadCursorColumn& entry = GetColumnById(columnId);
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    try
    {
        CheckStateIsOpenActive();
        NmTimeStamp::CmTimeSlice slice;
        // Copied before the move, because the flag is changed below while the move needs the state
        // from before it.
        const bool synchronized = entry.m_synchronized;
        if (!entry.m_readCursor->MoveAndGetTimeSlice([&](CmReadCursor& cursor) { return move(cursor, synchronized); },
                                                     slice))
        {
            // The shared time and the other columns stay as they were. Only this column loses its
            // place, so its next step searches from the shared time instead of trusting where the
            // failed move left it.
            entry.m_synchronized = false;
            return false;
        }
        // The shared time is about to change, so no other column stands at it any more. This
        // column is cleared along with them and must be set again afterwards.
        for (SmTableReadCursorColumn* other : m_byId)
            other->m_synchronized = false;
        entry.m_synchronized = true;
        // The time becomes the begin of the record found, not the time asked for: a MoveTo for 105
        // that lands on a record beginning at 100 sets it to 100.
        m_currentTime = slice.GetBegin();
        return true;
    }
    catch (const NmError::CmError& error)
    {
        entry.m_synchronized = false;
        throw CmTableReadCursorError(QM_LOCATION, message, code, error);
    }
}

bool CmTableReadCursor::MoveFirst(uint32_t columnId)
{
    return MoveInternal(columnId, "Error moving table read cursor to first record of column!", 10,
                        [](CmReadCursor& cursor, bool) { return cursor.MoveFirst(); });
}

bool CmTableReadCursor::MoveLast(uint32_t columnId)
{
    return MoveInternal(columnId, "Error moving table read cursor to last record of column!", 11,
                        [](CmReadCursor& cursor, bool) { return cursor.MoveLast(); });
}

// The mirror image of MoveNext: one step back when the column is in step, otherwise a search
// before the shared time.
bool CmTableReadCursor::MovePrevious(uint32_t columnId)
{
    return MoveInternal(columnId, "Error moving table read cursor to previous record of column!", 12,
                        [this](CmReadCursor& cursor, bool synchronized)
                        { return synchronized ? cursor.MovePrevious() : cursor.MoveToHeld(m_currentTime, Before); });
}

// Suppose column 1 stood at 40 when column 0 moved to 100. The next step of column 1 must search
// for a record after 100, since a plain step from 40 could land before the shared time. A column
// that is in step just moves on by one.
bool CmTableReadCursor::MoveNext(uint32_t columnId)
{
    return MoveInternal(columnId, "Error moving table read cursor to next record of column!", 13,
                        [this](CmReadCursor& cursor, bool synchronized)
                        { return synchronized ? cursor.MoveNextHeld() : cursor.MoveToHeld(m_currentTime, After); });
}

// The mode is cast without a check, so the caller must pass a value of movemode_t.
bool CmTableReadCursor::MoveTo(uint32_t columnId, const NmTimeStamp::CmTimeStamp& time, uint32_t mode)
{
    return MoveInternal(columnId, "Error moving table read cursor to record of time stamp!", 14,
                        [&](CmReadCursor& cursor, bool)
                        { return cursor.MoveToHeld(time, static_cast<movemode_t>(mode)); });
}

// A column that is out of step is first placed at the record nearest to the shared time. The
// shared time itself is not assigned, so the slice returned may begin before or after it.
NmTimeStamp::CmTimeSlice CmTableReadCursor::GetTimeSlice(uint32_t columnId)
{
    SmTableReadCursorColumn& entry = GetColumnById(columnId);
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    try
    {
        CheckStateIsOpenActive();
        NmTimeStamp::CmTimeSlice slice;
        if (entry.m_synchronized)
            entry.m_readCursor->GetTimeSlice(slice);
        else
        {
            // From here on the column counts as in step, so its next MoveNext or MovePrevious
            // steps from this nearest record.
            entry.m_synchronized = true;
            entry.m_readCursor->MoveToAndGetTimeSlice(slice, m_currentTime, Nearest);
        }
        return slice;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableReadCursorError(QM_LOCATION,
                                     "Error gettings time slice of record identified by table read cursor!", 15, error);
    }
}

// Catches up in the same way as GetTimeSlice, so asking for the count can also place the column at
// its nearest record.
uint64_t CmTableReadCursor::GetNumberOfSubRecords(uint32_t columnId)
{
    SmTableReadCursorColumn& entry = GetColumnById(columnId);
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    try
    {
        CheckStateIsOpenActive();
        if (entry.m_synchronized)
            return entry.m_readCursor->GetNumberOfSubRecords();
        entry.m_synchronized = true;
        return entry.m_readCursor->MoveToAndGetNumberOfSubRecords(m_currentTime, Nearest);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableReadCursorError(
            QM_LOCATION, "Error gettings number of sub records of record identified by table read cursor!", 16, error);
    }
}

// Each request owns its record through a raw pointer, so that pointer must be null or come from
// new. A failure leaves no request with a record, including those filled before the error.
void CmTableReadCursor::GetRecords(const std::vector<uint32_t>& columnIds, std::vector<SmRecordRequest>& requests)
{
    try
    {
        GetRecordsInternal(columnIds, requests);
    }
    catch (const NmError::CmError& error)
    {
        // All records go, even from columns that were read well, so the caller never gets a mix of
        // new and old ones. Setting the pointer to null prevents a second delete.
        for (SmRecordRequest& request : requests)
        {
            delete request.m_record;
            request.m_record = nullptr;
        }
        throw CmTableReadCursorError(QM_LOCATION, "Error gettings records of table read cursor!", 17, error);
    }
}

// Works in up to two passes. The first fills columns directly until one needs the file, then only
// plans for the rest. If anything was planned, the file is read without locks and the second pass
// fills every column.
void CmTableReadCursor::GetRecordsInternal(const std::vector<uint32_t>& columnIds,
                                           std::vector<SmRecordRequest>& requests)
{
    // Sized only once a column plans a file read; until then each column is filled at once,
    // under the one hold of its lock that found its position.
    std::vector<CmRecordPrefetch> prefetches;
    {
        NmThread::CmCriticalSectionScope scope(*m_lock, true);
        CheckReadable(columnIds, requests);
        // Stays unplanned until a column plans into it, after which it is not used again.
        CmRecordPrefetch prefetch;
        for (size_t i = 0; i < columnIds.size(); ++i)
        {
            SmTableReadCursorColumn& entry = *m_byId[columnIds[i]];
            // The cursor's lock is taken before the column's, here and in the second pass. Keep
            // that order, or two threads could wait for each other.
            NmThread::CmCriticalSectionScope columnScope(*entry.m_columnLock, true);
            // A filled list means that an earlier column has planned a read. The second pass fills
            // all columns anyway, so this one only adds its own plan.
            if (!prefetches.empty())
            {
                PositionForRead(entry, &prefetches[i]);
                continue;
            }
            const CmReadCursor::EmPlacedRead placed = entry.m_readCursor->PlaceAndReadHeld(
                m_currentTime, entry.m_synchronized, requests[i].m_record, prefetch);
            if (placed != CmReadCursor::EmPlacedRead::Planned)
            {
                // The column was settled without a planned read: it either gave its record or has
                // none at the shared time, and the request is completed now.
                FinishRequest(entry, requests[i], placed == CmReadCursor::EmPlacedRead::Read);
                continue;
            }
            // The columns filled so far are filled again below, with the rest as they are then.
            prefetches.resize(columnIds.size());
            // With three columns of which the second is the first to plan, entry 0 stays
            // unplanned, entry 1 takes this plan and entry 2 is planned by the branch above.
            prefetches[i] = std::move(prefetch);
        }
        // Nothing was planned, so all requests are complete and the second pass is skipped.
        if (prefetches.empty())
            return;
    }
    // The file reads go with no lock held, so the table's other readers carry on meanwhile. All
    // else is done again under the locks, over the columns as they are then; a block changed
    // since takes its own read.
    for (CmRecordPrefetch& prefetch : prefetches)
        prefetch.Read();
    // Another thread may have moved or closed the cursor while no lock was held, so ids and
    // columns are checked again. Holding the lock over the whole loop gives all columns the same
    // shared time.
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    CheckReadable(columnIds, requests);
    for (size_t i = 0; i < columnIds.size(); ++i)
    {
        SmTableReadCursorColumn& entry = *m_byId[columnIds[i]];
        NmThread::CmCriticalSectionScope columnScope(*entry.m_columnLock, true);
        // The column is placed again without planning, and the result tells whether it has a
        // record at the shared time. The prefetched data is only an aid to that read.
        FillRequest(entry, requests[i], prefetches[i], PositionForRead(entry, nullptr));
    }
}

// The caller must hold the cursor's lock, and the answer holds no longer than that lock. Success
// guarantees that each id is in range, that its column and read cursor exist, and that there is
// one request for each id.
void CmTableReadCursor::CheckReadable(const std::vector<uint32_t>& columnIds,
                                      const std::vector<SmRecordRequest>& requests)
{
    // One pass when all is well; the checks below, in their order, name the first failure.
    bool readable = m_active && m_open && columnIds.size() == requests.size();
    for (size_t i = 0; readable && i < columnIds.size(); ++i)
    {
        const uint32_t id = columnIds[i];
        readable = id < m_byId.size() && m_byId[id]->m_readCursor != nullptr && m_byId[id]->m_column != nullptr;
    }
    if (readable)
        return;
    // The range comes first, so m_byId can be indexed freely below. It also means that a closed
    // cursor asked for a column reports code 8; code 1 appears only when no ids are given.
    for (uint32_t id : columnIds)
        GetColumnById(id);
    CheckStateIsOpenActive();
    if (columnIds.size() != requests.size())
        throw CmIntegrityError(QM_LOCATION, "Array of column ids and records must match in size!", 1);
    for (uint32_t id : columnIds)
        if (m_byId[id]->m_readCursor == nullptr || m_byId[id]->m_column == nullptr)
            throw CmTableReadCursorError(QM_LOCATION, "One of the given columns has been removed!", 4);
}

// Returns whether the column has a record for the shared time. With a null prefetch it only places
// the column; otherwise a file read may be planned into it. The column's lock must be held.
bool CmTableReadCursor::PositionForRead(SmTableReadCursorColumn& entry, CmRecordPrefetch* prefetch)
{
    return entry.m_readCursor->PlaceAtHeld(m_currentTime, entry.m_synchronized, prefetch);
}

void CmTableReadCursor::FillRequest(SmTableReadCursorColumn& entry, SmRecordRequest& request,
                                    const CmRecordPrefetch& prefetched, bool covered)
{
    if (covered)
        entry.m_readCursor->GetRecordReplacingHeld(request.m_record, &prefetched);
    FinishRequest(entry, request, covered);
}

// Shared by both passes. A null slice pointer means that the caller does not want that neighbour.
// The column's lock is still held from the read, so the neighbours belong to the record just read.
void CmTableReadCursor::FinishRequest(SmTableReadCursorColumn& entry, SmRecordRequest& request, bool read)
{
    if (!read)
    {
        FinishUncoveredRequest(entry, request);
        return;
    }
    CmReadCursor& cursor = *entry.m_readCursor;
    if (request.m_previousSlice != nullptr)
        cursor.GetPreviousTimeSlice(*request.m_previousSlice);
    if (request.m_nextSlice != nullptr)
        cursor.GetNextTimeSlice(*request.m_nextSlice);
}

// The request is cleared first, so it ends with a null record unless a signature is built for it.
void CmTableReadCursor::FinishUncoveredRequest(SmTableReadCursorColumn& entry, SmRecordRequest& request)
{
    ClearRecordRequest(request);
    if (entry.m_column->GetColumnType() == SignatureColumn && m_mediaColumn != nullptr)
        BuildUnwrittenSignatureRecord(request, *entry.m_column);
}

// Builds a signature on the fly from media hashes that are still pending. The request must hold no
// record, since the pointer is overwritten without a delete; ClearRecordRequest sees to that.
void CmTableReadCursor::BuildUnwrittenSignatureRecord(SmRecordRequest& request,
                                                      NmInterface::ImTableColumn& signatureColumn)
{
    std::list<std::list<Signatures::SmTimeRangeEntry>> pending;
    m_mediaColumn->GetRecordHashes(pending);
    // Only the first entry of the first list is compared. If it begins at 200, a current time of
    // 150 gets no record, while 200 or later gets one.
    if (pending.empty() || pending.front().empty() || m_currentTime < pending.front().front().slice.GetBegin())
        return;
    // The new record belongs to the request, like one read from a column, and is freed by the same
    // delete.
    request.m_record = new CmRecord(Signatures::BuildSignatureRecord(signatureColumn.GetSigningAlgorithm(),
                                                                     "Unwritten!", pending, false, m_signingContext)
                                        .record);
}

// Brings a request to the state for no record: a null record and default slices where slices were
// asked for. Deleting a null record does nothing, so a fresh request may be passed too.
void CmTableReadCursor::ClearRecordRequest(SmRecordRequest& request)
{
    delete request.m_record;
    request.m_record = nullptr;
    if (request.m_previousSlice != nullptr)
        *request.m_previousSlice = NmTimeStamp::CmTimeSlice();
    if (request.m_nextSlice != nullptr)
        *request.m_nextSlice = NmTimeStamp::CmTimeSlice();
}

uint32_t CmTableReadCursor::GetColumnType(uint32_t columnId)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    try
    {
        CheckStateIsOpenActive();
        return GetColumnById(columnId).m_column->GetColumnType();
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableReadCursorError(QM_LOCATION, "Error getting type of specified column!", 18, error);
    }
}

// Appends to the list without clearing it, so names the caller already had stay in front.
void CmTableReadCursor::GetColumnNamesOfType(uint32_t columnType, std::list<std::string>& names)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    try
    {
        CheckStateIsOpenActive();
        for (const auto& [name, entry] : m_columns)
            if (entry.m_column != nullptr && entry.m_column->GetColumnType() == columnType)
                names.push_back(name.str());
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableReadCursorError(QM_LOCATION, "Error getting column names for specified column type!", 18, error);
    }
}

// Columns and the open flag stay, so Close still works afterwards and returns the columns. Moves
// and reads are refused from now on, and so is Open.
void CmTableReadCursor::Deactivate()
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    if (m_active && m_open)
        for (auto& [name, entry] : m_columns)
            if (entry.m_readCursor != nullptr)
                entry.m_readCursor->Deactivate();
    m_active = false;
}

// Stays true after Deactivate; only Close or a failed Open ends it.
bool CmTableReadCursor::IsOpen()
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    return m_open;
}

bool CmTableReadCursor::IsActive()
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    return m_active;
}

// The caller holds the lock. The cursors are closed before the map is cleared, because the map
// entries hold the pointers needed for that. The id list points into the map, so it must be
// emptied together with it.
void CmTableReadCursor::ReleaseColumns()
{
    for (auto& [name, entry] : m_columns)
        if (entry.m_column != nullptr && entry.m_readCursor != nullptr)
            entry.m_column->CloseReadCursor(entry.m_readCursor);
    m_columns.clear();
    m_byId.clear();
    m_mediaColumn = nullptr;
}

// Returns the columns that were open. On a cursor that is not open the list is empty and nothing
// is released, so a second call, or the destructor after a call, does no harm.
std::list<NmInterface::ImTableColumn*> CmTableReadCursor::Close()
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    std::list<NmInterface::ImTableColumn*> closed;
    if (!m_open)
        return closed;
    // Collected before ReleaseColumns, which empties the map.
    for (auto& [name, entry] : m_columns)
        if (entry.m_column != nullptr)
            closed.push_back(entry.m_column);
    ReleaseColumns();
    m_open = false;
    return closed;
}

// Opens all columns or none. If one fails, the cursors opened before it are given back through
// ReleaseColumns and the error is wrapped in code 5.
void CmTableReadCursor::Open(const columns_t& columns)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    try
    {
        if (!m_active)
            throw CmTableReadCursorError(QM_LOCATION, "Table read cursor has been deactivated!", 0);
        if (m_open)
            throw CmTableReadCursorError(QM_LOCATION, "Table read cursor is already open!", 2);
        m_mediaColumn = nullptr;
        // Ids follow the order in which the columns are passed through, starting at 0, and match
        // the positions in m_byId because both grow by one in each round.
        uint32_t nextId = 0;
        for (const auto& [name, column] : columns)
        {
            SmTableReadCursorColumn entry;
            entry.m_columnId = nextId++;
            entry.m_column = column;
            entry.m_columnLock = &column->GetCriticalSection();
            entry.m_readCursor = column->OpenReadCursor(false);
            // The pointer must lead to the entry inside the map and not to the local copy, which
            // ends with this round. The map must therefore keep its entries in place while it
            // grows.
            auto& stored = m_columns.emplace(name, entry).first->second;
            m_byId.push_back(&stored);
            // If there are several media columns, the last one is kept.
            if (column->GetColumnType() == MediaColumn)
                m_mediaColumn = column;
        }
        // Set only when every column has its cursor, so an open cursor is never half filled.
        m_open = true;
    }
    catch (const NmError::CmError& error)
    {
        // A refused second open leaves the cursor closed, as the write cursor does, rather than
        // open over no columns.
        ReleaseColumns();
        m_open = false;
        throw CmTableReadCursorError(QM_LOCATION, "Error opening table read cursor!", 5, error);
    }
}

// Asks the column directly, without testing for open or active, so it still answers after
// Deactivate. After Close the name is no longer found and code 3 is thrown, not wrapped in another
// error.
NmTimeStamp::CmTimeSlice CmTableReadCursor::GetFirstTimeSliceOfColumn(const NmCommon::cistring_t& name)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    return GetColumnInfo(name, false).m_column->GetFirstTimeSlice();
}

NmTimeStamp::CmTimeSlice CmTableReadCursor::GetLastTimeSliceOfColumn(const NmCommon::cistring_t& name)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    return GetColumnInfo(name, false).m_column->GetLastTimeSlice();
}

// Gives 0 for a column without records, which a caller cannot tell from a first record whose
// metadata is 0. It needs the read cursor as well as the column, hence the stricter lookup.
uint64_t CmTableReadCursor::GetFirstMetaDataOfColumn(const NmCommon::cistring_t& name)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    CmReadCursor& cursor = *GetColumnInfo(name, true).m_readCursor;
    return cursor.MoveFirst() ? cursor.GetMetaData() : 0;
}

uint64_t CmTableReadCursor::GetNumberOfRecordsOfColumn(const NmCommon::cistring_t& name)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    return GetColumnInfo(name, false).m_column->GetNumberOfRecords(false);
}

// An unknown name throws code 3 instead of giving false.
bool CmTableReadCursor::IsSequenceColumn(const NmCommon::cistring_t& name)
{
    NmThread::CmCriticalSectionScope scope(*m_lock, true);
    const uint32_t type = GetColumnInfo(name, false).m_column->GetColumnType();
    return type == SequenceColumn || type == CommitSequenceColumn;
}
} // namespace NmDatabase
