/*
 * Runs the life of one table column: counted opens and closes, its cursors, the check and repair
 * of its indexes before the first load, and the handover of its files. The first Open repairs if
 * needed and then loads the time range of the records; further opens only count, and the last
 * Close lets go of cursors and files. Methods that take m_state.m_lock call each other while
 * holding it, so the lock has to be re-entrant. An unexpected error may be latched in m_state,
 * after which opening the column or a cursor is refused until HandleFatalError has repaired the
 * column.
 */
#include "Database/ColumnStore/TableColumn.h"

#include "Database/ColumnStore/ColumnBank.h"
#include "Database/ColumnStore/ColumnBankParent.h"
#include "Database/ColumnStore/ColumnRepair.h"
#include "Database/ColumnStore/IndexCloseScope.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/ITable.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>

namespace NmDatabase
{
namespace
{
const char* const FatalErrorMessage =
    "Previously occurred fatal error must be dealt with before continuing work on given table column!";

// The test both forms of NeedsRepair make: either index not ending in "CLOS", or unreadable.
bool IndexesNeedRepair(CmPrimaryTable& primary, CmCompoundTable& compound)
{
    try
    {
        // The compound index is not read once the primary one has failed, since either alone is
        // enough to ask for a repair.
        return !primary.Verify() || !compound.Verify();
    }
    catch (const NmError::CmError&)
    {
        return true;
    }
}
std::string Rfc3339(const NmTimeStamp::CmTimeStamp& stamp)
{
    // Used to build event texts: a stamp that cannot be formatted becomes "?" so that the event is
    // still posted.
    try
    {
        return stamp.GetAsRFC3339String(true);
    }
    catch (const NmError::CmError&)
    {
        return "?";
    }
}
} // namespace

// Both `columnBank` and `settings` are dereferenced here and must not be null. m_columnType has to
// be initialised before m_storageData, which takes its value.
CmTableColumn::CmTableColumn(NmInterface::ImTable* table, ImTableColumnStorage& storage,
                             ImTimeSpaceAllocator& allocator, const SmServerParameters* settings,
                             CmColumnBank* columnBank, const NmTimeStamp::CmTimeSpan& keepSpan)
    : m_table(table)
    , m_columnBank(columnBank)
    , m_columnType(columnBank->GetColumnType())
    , m_storageData(storage, allocator, *settings, m_columnType, keepSpan)
{
}

CmTableColumn::~CmTableColumn()
{
    // Each Close takes one open away, so this ends with the full release that the last one does.
    while (m_state.m_openCount > 0)
        Close();
}

NmTimeStamp::CmTimeStamp CmTableColumn::TableEnd()
{
    // The time slices read the end only where a record may reach it; asking takes the table
    // bank's lock.
    if (!m_storageData.m_timeSlices.HasZeroLengthTreatment())
        return NmTimeStamp::CmTimeStamp();
    return m_table->GetEndTime();
}

// Both refusals are CmTableColumnError. Callers catch that type apart from other errors, so being
// refused does not itself latch a fatal error.
void CmTableColumn::CheckState() const
{
    if (!m_state.m_active)
        throw CmTableColumnError(QM_LOCATION, "Table column has been deactivated!", 0);
    if (m_state.m_fatalError)
        throw CmTableColumnError(QM_LOCATION, FatalErrorMessage, 1, *m_state.m_fatalError);
}

void CmTableColumn::RecordFatalError(const std::string& location, const char* message, const NmError::CmError& error)
{
    // The first error is kept and later ones are dropped, so what is reported and handled is the
    // one that started the trouble.
    if (!m_state.m_fatalError)
    {
        m_state.NoteChange();
        m_state.m_fatalError = std::make_unique<NmError::CmError>(location, message, error);
    }
}

NmTimeStamp::CmTimeSlice CmTableColumn::GetAdjustedLastTimeSlice()
{
    return AdjustTimeSlice(m_storageData.m_timeSlices.GetLastRecordTimeSlice(), true);
}

NmTimeStamp::CmTimeSlice CmTableColumn::AdjustTimeSlice(const NmTimeStamp::CmTimeSlice& slice, bool includeBuffered)
{
    return m_storageData.m_timeSlices.AdjustTimeSlice(slice, TableEnd(), includeBuffered);
}

// Like its neighbours, this takes no lock itself; GetFirstTimeSlice is the form that locks and
// checks the state first.
NmTimeStamp::CmTimeSlice CmTableColumn::GetFirstCommittedTimeSlice()
{
    return m_storageData.m_timeSlices.GetFirstCommittedTimeSlice(TableEnd());
}

NmTimeStamp::CmTimeSlice CmTableColumn::GetLastCommittedTimeSlice()
{
    return m_storageData.m_timeSlices.GetLastCommittedTimeSlice(TableEnd());
}

NmTimeStamp::CmTimeSlice CmTableColumn::GetFirstTimeSliceAny()
{
    return m_storageData.m_timeSlices.GetFirstTimeSliceAny(TableEnd());
}

NmTimeStamp::CmTimeSlice CmTableColumn::GetLastTimeSliceAny()
{
    return m_storageData.m_timeSlices.GetLastTimeSliceAny(TableEnd());
}

NmTimeStamp::CmTimeSlice CmTableColumn::GetNextCommittedTimeSlice(const NmTimeStamp::CmTimeSlice& slice)
{
    return m_storageData.m_timeSlices.GetNextCommittedTimeSlice(slice, TableEnd());
}

NmTimeStamp::CmTimeSlice CmTableColumn::GetPreviousCommittedTimeSlice(const NmTimeStamp::CmTimeSlice& slice)
{
    return m_storageData.m_timeSlices.GetPreviousCommittedTimeSlice(slice, TableEnd());
}

void CmTableColumn::ReportRecordBeforeLatest(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                                             const NmTimeStamp::CmTimeStamp& latestBegin,
                                             const NmTimeStamp::CmTimeStamp& latestEnd)
{
    PostColumnEvent(7001, 1,
                    "Ignoring record! It could not be added to column " + GetName() + " of table " + GetTableName() +
                        " since it had a begin time stamp (time slice: [" + Rfc3339(begin) + ";" + Rfc3339(end) +
                        "]) that was earlier than the end time stamp of the latest added record (time slice: [" +
                        Rfc3339(latestBegin) + ";" + Rfc3339(latestEnd) + "]).");
}

// Posts the same event number as ReportRecordBeforeLatest, so only the text tells the two cases
// apart.
void CmTableColumn::ReportRecordMatchingLatest(const NmTimeStamp::CmTimeStamp& begin,
                                               const NmTimeStamp::CmTimeStamp& end,
                                               const NmTimeStamp::CmTimeStamp& latestBegin,
                                               const NmTimeStamp::CmTimeStamp& latestEnd)
{
    PostColumnEvent(7001, 1,
                    "Ignoring record! It could not be added to column " + GetName() + " of table " + GetTableName() +
                        " since it had a begin time stamp (time slice: [" + Rfc3339(begin) + ";" + Rfc3339(end) +
                        "]) that matches both the begin and end time stamp of the latest added record (time slice: [" +
                        Rfc3339(latestBegin) + ";" + Rfc3339(latestEnd) + "]).");
}

void CmTableColumn::ReportWriteWarning(const std::string& text)
{
    PostColumnEvent(8004, 4, text);
}

void CmTableColumn::PostColumnEvent(uint32_t eventId, uint32_t severity, const std::string& text)
{
    m_table->PostEvent(GetName(), eventId, severity, text);
}

bool CmTableColumn::IsWritable()
{
    return m_columnBank->IsWritable();
}

std::string CmTableColumn::GetPath()
{
    return m_columnBank->GetPath();
}

void CmTableColumn::GetEncryption(SmTableEncryption& encryption)
{
    m_columnBank->GetEncryption(encryption);
}

uint32_t CmTableColumn::GetSigningAlgorithm()
{
    return m_table->GetSigningAlgorithm();
}

uint64_t CmTableColumn::GetNumberOfRecords(bool includeBuffered)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    const char* const message = "Error getting number of records in table column!";
    try
    {
        CheckState();
        auto& primary = m_storageData.m_primaryTable;
        primary.OpenReadOnly();
        const uint64_t records = primary.GetNumberOfRecords();
        primary.CloseReadOnly();
        // The primary index counts buffered records too. With 100 records there and 8 of them
        // still buffered, the committed number is 92.
        return includeBuffered ? records : records - m_storageData.m_timeSlices.GetBufferedRecords();
    }
    catch (const CmTableColumnError& error)
    {
        throw CmTableColumnError(QM_LOCATION, message, 13, error);
    }
    catch (const NmError::CmError& error)
    {
        // Only errors of other types reach this handler and are latched; a refusal by CheckState
        // left through the handler above. The caller sees code 13 either way.
        RecordFatalError(QM_LOCATION, "Fatal error occurred while getting number of records in table column!", error);
        throw CmTableColumnError(QM_LOCATION, message, 13, error);
    }
}

NmTimeStamp::CmTimeSlice CmTableColumn::GetFirstTimeSlice()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        CheckState();
        return GetFirstCommittedTimeSlice();
    }
    catch (const NmError::CmError& error)
    {
        // The failure is wrapped but not latched, so the column stays usable after it.
        throw CmTableColumnError(QM_LOCATION, "Error getting time slice of first committed record in table column!", 14,
                                 error);
    }
}

uint64_t CmTableColumn::GetChangeCount()
{
    // Both counts only grow, so their sum stays exactly while both do.
    return m_state.m_changes.load(std::memory_order_acquire) + m_storageData.m_timeSlices.GetChangeCount();
}

NmTimeStamp::CmTimeSlice CmTableColumn::GetLastTimeSlice()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        CheckState();
        return GetLastCommittedTimeSlice();
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableColumnError(QM_LOCATION, "Error getting time slice of last committed record in table column!", 14,
                                 error);
    }
}

void CmTableColumn::GetRecordHashes(std::list<std::list<Signatures::SmTimeRangeEntry>>& hashes)
{
    // The state is not checked, so hashes can still be fetched after a fatal error has been
    // latched.
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    m_storageData.m_timeSlices.GetRecordHashes(hashes);
}

void CmTableColumn::TakeRecordHashes(const NmTimeStamp::CmTimeSpan& minimumSpan, uint64_t keep,
                                     std::list<std::list<Signatures::SmTimeRangeEntry>>& hashes)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    m_storageData.m_timeSlices.TakeRecordHashes(minimumSpan, keep, hashes);
}

bool CmTableColumn::IsActive()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return m_state.m_active;
}

bool CmTableColumn::IsOpen()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return m_state.m_openCount > 0;
}

bool CmTableColumn::HasFatalError()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return m_state.m_fatalError != nullptr;
}

CmColumnBank* CmTableColumn::GetColumnBank()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return m_columnBank;
}

std::string CmTableColumn::GetName()
{
    return m_columnBank->GetName();
}

CmTableColumnSlices& CmTableColumn::GetTimeSlices()
{
    // The lock is held only until the reference is returned and does not cover what the caller
    // then does with it.
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    return m_storageData.m_timeSlices;
}

std::string CmTableColumn::GetTableName()
{
    return m_table->GetName();
}

void CmTableColumn::Open()
{
    // The repair info stays local to this call, so no caller can follow or cancel a repair that
    // this form starts.
    SmRepairInfo info;
    Open(info);
}

void CmTableColumn::Open(SmRepairInfo& info)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        CheckState();
        // Nested opens only count. Checking, repairing and loading belong to the first open, and
        // Repair refuses a column that is already open.
        if (m_state.m_openCount > 0)
        {
            ++m_state.m_openCount;
            return;
        }
        // The check, the load and the first cursor read the same index files: each is read once.
        m_columnBank->ContinueIndexImages();
        try
        {
            // The first try repairs only if the end markers ask for it. If that fails, the handler
            // forces a thorough repair, which skips the check.
            Repair(info, false, false);
        }
        catch (const NmError::CmError&)
        {
            // A cancelled repair also arrives as an error, and the forced second try must not run
            // against the caller's wish.
            if (info.IsCancelled())
                throw;
            Repair(info, true, true);
        }
        // A count above 0 at this point means the column is loaded already; loading again would
        // reset its time slices.
        if (m_state.m_openCount > 0)
        {
            ++m_state.m_openCount;
            return;
        }
        m_columnBank->ContinueIndexImages();
        try
        {
            Load();
        }
        catch (const NmError::CmError&)
        {
            // Closed end markers do not prove that the contents can be used, so a failed load gets
            // one forced repair and one more try. An error from the second Load ends the open.
            Repair(info, true, true);
            Load();
        }
        // Counted only after the load has succeeded, so a failed first open leaves the column
        // closed.
        ++m_state.m_openCount;
    }
    catch (const CmTableColumnError& error)
    {
        // Repair wraps its failures as CmTableColumnError, so they end here without being latched
        // and a later Open may try again. Other types, such as an integrity error from the second
        // Load, go to the handler below and are latched.
        DropImagesIfClosed();
        throw CmTableColumnError(QM_LOCATION, "Error opening table column!", 10, error);
    }
    catch (const NmError::CmError& error)
    {
        DropImagesIfClosed();
        RecordFatalError(QM_LOCATION, "Fatal error occurred while opening a table column!", error);
        throw CmTableColumnError(QM_LOCATION, "Error opening table column!", 10, error);
    }
}

void CmTableColumn::DropImagesIfClosed()
{
    // Only an open column keeps what it read of its files; a deactivated one let go of them.
    if (m_state.m_openCount == 0 && m_state.m_active)
        m_columnBank->DropIndexImages();
}

// Takes the record count and the numbers of the first and last secondary index from the primary
// index, then reads the outermost elements of those two for the column's time range.
void CmTableColumn::Load()
{
    auto& primary = m_storageData.m_primaryTable;
    primary.OpenReadOnly();
    NmTimeStamp::CmTimeSlice first;
    NmTimeStamp::CmTimeSlice last;
    uint64_t records = 0;
    uint32_t firstNumber = 0;
    uint32_t lastNumber = 0;
    try
    {
        records = primary.GetNumberOfRecords();
        // Also protects front() and back() below, which must not be called on an empty list.
        if (records > 0 && primary.GetElements().empty())
            throw NmError::CmIntegrityError(QM_LOCATION, "Record counter conflict in primary table!", 1);
        if (records > 0)
        {
            firstNumber = primary.GetElements().front().m_number;
            lastNumber = primary.GetElements().back().m_number;
        }
    }
    catch (...)
    {
        // The primary index counts its opens, so the one made above has to be given back on the
        // error path as well.
        primary.CloseReadOnly();
        throw;
    }
    primary.CloseReadOnly();
    if (records > 0)
    {
        // A column whose records fit one secondary index reads that index once for both ends. The
        // last index is read whole: a read cursor's opening seeks its last record next.
        const auto edges = [&](uint32_t number, NmTimeStamp::CmTimeSlice* front, NmTimeStamp::CmTimeSlice* back)
        {
            CmSecondaryTable index(*m_storageData.m_timeSpaceAllocator, number,
                                   m_storageData.m_tableColumnStorage->GetSecondaryTableStorage(),
                                   *m_storageData.m_settings);
            SmSecondaryTableElement firstElement;
            SmSecondaryTableElement lastElement;
            // Only the two ends are read from an index the cursor does not seek next.
            if (!index.ReadEnds(front != nullptr ? &firstElement : nullptr, back != nullptr ? &lastElement : nullptr,
                                back != nullptr))
                throw NmError::CmIntegrityError(QM_LOCATION, "Found empty secondary table!", 1);
            if (front != nullptr)
                *front = firstElement.GetTimeSlice();
            if (back != nullptr)
                *back = lastElement.GetTimeSlice();
        };
        // If the primary index runs from number 3 to 7, index 3 gives the first slice and 7 the
        // last. If both numbers are 3, one open gives both.
        if (firstNumber == lastNumber)
            edges(firstNumber, &first, &last);
        else
        {
            edges(firstNumber, &first, nullptr);
            edges(lastNumber, nullptr, &last);
        }
    }
    // An empty column comes here with default slices and a count of 0, so whatever the slices held
    // before is replaced then too.
    m_storageData.m_timeSlices.Reset(first, last, records);
}

void CmTableColumn::Close()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    // A Close without a matching Open does nothing, which keeps the unsigned count from wrapping
    // below 0.
    if (m_state.m_openCount == 0)
        return;
    // The teardown runs while the count is still 1; it is lowered at the very end.
    if (m_state.m_openCount == 1)
    {
        // CloseReadCursor puts a cursor that is still open back at the end of the list, so the
        // loop comes round to it again until no opens are left.
        while (!m_readCursors.empty())
            CloseReadCursor(m_readCursors.front().get());
        while (!m_writeCursors.empty())
        {
            try
            {
                CloseWriteCursor(m_writeCursors.front().get());
            }
            catch (const NmError::CmError&)
            {
                // Latched as the fatal error, which the end of this close deals with.
            }
        }
        // Has to follow the closing of the write cursors, which flush their records first; what is
        // still buffered now is given up.
        DropBufferedRecords();
        if (m_state.m_active)
            m_columnBank->DropIndexImages();
        ReleaseFiles();
        // The deletion has to follow ReleaseFiles: closing the primary index may write it back,
        // which would undo an earlier deletion. A column without its primary index is repaired by
        // the next open. The latched error itself stays.
        if (m_state.m_fatalError)
        {
            try
            {
                CmDatabaseStorage::RunWithRetry([&] { m_storageData.m_primaryTable.Delete(); }, nullptr);
            }
            catch (const NmError::CmError&)
            {
                // The next open finds the index wanting and repairs it the same.
            }
        }
    }
    --m_state.m_openCount;
}

void CmTableColumn::ReleaseFiles()
{
    // Open indexes mean a storage still there, which the closes below write to; streams it kept
    // open for reads go first, since whatever follows may change, move or remove their files.
    // Without them the column let go of its files before, and the storage may be gone.
    const bool holdsFiles =
        m_storageData.m_primaryTable.GetOpenCount() > 0 || m_storageData.m_compoundTable.GetOpenCount() > 0;
    // Time slices and blocks go first, before the streams and indexes are let go.
    m_storageData.m_timeSlices.Clear();
    m_storageData.m_blocks.clear();
    if (holdsFiles)
        m_storageData.m_tableColumnStorage->ReleaseKeptStreams();
    // The indexes are written back one after another: one folder sync stands for those that
    // only write over their files.
    const CmIndexCloseScope indexCloses;
    m_storageData.m_secondaryTables.clear();
    // Indexes are open-counted, and a single Close would leave one open that several users hold,
    // hence the loops down to 0.
    while (m_storageData.m_compoundTable.GetOpenCount() > 0)
        m_storageData.m_compoundTable.Close();
    while (m_storageData.m_primaryTable.GetOpenCount() > 0)
        m_storageData.m_primaryTable.Close();
}

void CmTableColumn::PrepareForHandover(SmColumnHandover& handover)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        CheckState();
        // Cursors are closed while the indexes are still open, because closing a write cursor may
        // flush records. Their positions and opens are noted in the handover for FinishHandover.
        SuspendCursors(handover.m_readers, handover.m_writers);
        // The folder changes hands: nothing kept of its files may serve a read after.
        m_storageData.m_tableColumnStorage->ReleaseKeptStreams();
        ReleaseFiles();
    }
    catch (const NmError::CmError& error)
    {
        // Files half let go cannot be trusted: the next open repairs them.
        RecordFatalError(QM_LOCATION, "Fatal error occurred while preparing a handover!", error);
        try
        {
            // The cursors get their opens back and the column keeps its open count, so its users
            // can still close everything in the usual way.
            ResumeCursors(handover.m_readers, handover.m_writers);
        }
        catch (const NmError::CmError&)
        {
            // The latched error stands for this one.
        }
        throw CmTableColumnError(QM_LOCATION, "Error preparing table column for handover!", 12, error);
    }
    // The opens move into the handover. With a count of 3 the column now stands at 0, and
    // FinishHandover opens it 3 times: the first loads the files anew and the other two only
    // count.
    handover.m_openCount = m_state.m_openCount;
    m_state.m_openCount = 0;
}

void CmTableColumn::FinishHandover(SmColumnHandover& handover)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    // The handover's count drops only after an open has succeeded, so when one throws, the opens
    // still owed remain in it.
    for (; handover.m_openCount > 0; --handover.m_openCount)
        Open();
    // Cursors look for their old records when they resume, so the column has to be loaded before
    // this.
    ResumeCursors(handover.m_readers, handover.m_writers);
}

void CmTableColumn::Deactivate()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    // The cursors stay in their lists and are only told to stop, so pointers handed out earlier
    // remain valid until their holders close them.
    for (auto& cursor : m_readCursors)
        cursor->Deactivate();
    for (auto& cursor : m_writeCursors)
        cursor->Deactivate();
    if (m_state.m_openCount > 0 && m_state.m_active)
        m_columnBank->DropIndexImages();
    ReleaseFiles();
    m_state.NoteChange();
    // The open count is left alone so that later Close calls still match their opens. The flag
    // falls last, because the image drop above must happen only the first time.
    m_state.m_active = false;
}

CmReadCursor* CmTableColumn::OpenReadCursor(bool includeBuffered)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        // CheckState is not used here because a latched error has to reach the caller as a
        // CmReadCursorError with code 4. The deactivation error is wrapped with code 5 below.
        if (!m_state.m_active)
            throw CmTableColumnError(QM_LOCATION, "Table column has been deactivated!", 0);
        if (m_state.m_fatalError)
            throw CmReadCursorError(QM_LOCATION, FatalErrorMessage, 4, *m_state.m_fatalError);
        auto cursor = std::make_unique<CmReadCursor>(m_state, *this, m_storageData);
        // Opened before it is listed: if this throws, the cursor is destroyed and no trace of it
        // stays in the column.
        cursor->Open(includeBuffered);
        m_readCursors.push_back(std::move(cursor));
        // The column keeps ownership. The caller gives the cursor back through CloseReadCursor and
        // must not delete it.
        return m_readCursors.back().get();
    }
    catch (const CmReadCursorError&)
    {
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmReadCursorError(QM_LOCATION, "Error opening read cursor for table column!", 5, error);
    }
}

void CmTableColumn::CloseReadCursor(CmReadCursor* cursor)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    const auto found = std::find_if(m_readCursors.begin(), m_readCursors.end(),
                                    [&](const auto& held) { return held.get() == cursor; });
    // A pointer that is not in the list, null included, is ignored.
    if (found == m_readCursors.end())
        return;
    // Taken out of the list first and put back only if opens remain, even when closing throws.
    // Otherwise the cursor is destroyed on return and the caller's pointer is no longer valid.
    std::unique_ptr<CmReadCursor> held = std::move(*found);
    m_readCursors.erase(found);
    try
    {
        held->Close(false);
    }
    catch (...)
    {
        if (held->IsOpen())
            m_readCursors.push_back(std::move(held));
        throw;
    }
    if (held->IsOpen())
        m_readCursors.push_back(std::move(held));
}

CmWriteCursor* CmTableColumn::OpenWriteCursor_Internal(uint32_t writeMode)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        if (!m_state.m_active)
            throw CmTableColumnError(QM_LOCATION, "Table column has been deactivated!", 0);
        if (m_state.m_fatalError)
            throw CmWriteCursorError(QM_LOCATION, FatalErrorMessage, 6, *m_state.m_fatalError);
        // Writers share one cursor: once it exists, a further open only adds to it. `writeMode`
        // therefore matters only to the call that creates the cursor.
        if (!m_writeCursors.empty())
        {
            m_writeCursors.back()->Open_Internal(false);
            return m_writeCursors.back().get();
        }
        auto cursor = std::make_unique<CmWriteCursor>(m_state, *this, m_storageData, writeMode);
        cursor->Open_Internal(false);
        m_writeCursors.push_back(std::move(cursor));
        return m_writeCursors.back().get();
    }
    catch (const CmWriteCursorError&)
    {
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmWriteCursorError(QM_LOCATION, "Error opening write cursor for table column!", 7, error);
    }
}

void CmTableColumn::CloseWriteCursor(CmWriteCursor* cursor)
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    const auto found = std::find_if(m_writeCursors.begin(), m_writeCursors.end(),
                                    [&](const auto& held) { return held.get() == cursor; });
    if (found == m_writeCursors.end())
        return;
    try
    {
        // Gives back one open. The cursor is removed and destroyed only when none are left, so
        // other holders of the shared cursor can go on writing.
        cursor->Close(false);
    }
    catch (const NmError::CmError& error)
    {
        // The records may not be on disk while the index files would vouch for them: the last
        // close of the column then drops the primary index so that the next open repairs.
        RecordFatalError(QM_LOCATION, "Fatal error occurred while flushing cached records!", error);
        // After a failed flush a cursor that no longer counts as open is removed, while one still
        // open stays listed for a further close.
        if (!cursor->IsOpen())
            m_writeCursors.erase(found);
        throw;
    }
    catch (...)
    {
        // Exceptions outside the CmError family clean up the list in the same way but are not
        // latched as the fatal error.
        if (!cursor->IsOpen())
            m_writeCursors.erase(found);
        throw;
    }
    if (!cursor->IsOpen())
    {
        m_writeCursors.erase(found);
        // Runs only after the last open was closed without an error; after a failure the buffer is
        // left for the column's last Close.
        DropBufferedRecords();
    }
}

void CmTableColumn::OpenCompoundTable()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    try
    {
        // Only deactivation is refused here; a latched fatal error does not stop the compound
        // table from being opened.
        if (!m_state.m_active)
            throw CmTableColumnError(QM_LOCATION, "Table column has been deactivated!", 0);
        m_storageData.m_compoundTable.OpenReadOnly();
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableColumnError(QM_LOCATION, "Error opening compound table of table column!", 23, error);
    }
}

void CmTableColumn::CloseCompoundTable()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    // A deactivated column has already closed every open of this table in ReleaseFiles, so one
    // more close would have nothing to match.
    if (m_state.m_active)
        m_storageData.m_compoundTable.CloseReadOnly();
}

// Closes every open cursor completely but leaves the objects in their lists, so the pointers that
// callers hold survive a repair or handover. ResumeCursors undoes this.
void CmTableColumn::SuspendCursors(suspended_readers_t& readers, suspended_writers_t& writers)
{
    readers.clear();
    writers.clear();
    for (auto& cursor : m_readCursors)
    {
        if (!cursor->IsOpen())
            continue;
        // A cursor that is not on a record is noted with this default stamp.
        NmTimeStamp::CmTimeStamp at;
        if (cursor->IsValid())
        {
            NmTimeStamp::CmTimeSlice slice;
            cursor->GetTimeSlice(slice);
            // Only the begin time is kept, since a repair may rebuild the indexes and any position
            // inside them would no longer fit.
            at = slice.GetBegin();
        }
        readers.emplace(cursor.get(), at);
        while (cursor->IsOpen())
            cursor->Close(true);
    }
    for (auto& cursor : m_writeCursors)
    {
        if (!cursor->IsOpen())
            continue;
        writers.insert(cursor.get());
        while (cursor->IsOpen())
            cursor->Close(true);
    }
}

void CmTableColumn::ResumeCursors(suspended_readers_t& readers, suspended_writers_t& writers)
{
    for (auto& [cursor, at] : readers)
    {
        cursor->Reopen();
        bool found = false;
        try
        {
            if (cursor->MoveTo(at, Nearest))
            {
                NmTimeStamp::CmTimeSlice slice;
                cursor->GetTimeSlice(slice);
                // Nearest may land on a neighbour. If the noted record began at 10:00 and is gone,
                // the move may find one at 10:05; the begins differ, and the cursor is invalidated
                // instead of silently standing on another record.
                found = slice.GetBegin() == at;
            }
        }
        catch (const NmError::CmError&)
        {
            // A cursor that cannot go back stays unpositioned.
        }
        if (!found)
            cursor->Invalidate();
    }
    for (CmWriteCursor* cursor : writers)
        cursor->RestoreOpens();
}

void CmTableColumn::HandleFatalError()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    std::unique_ptr<NmError::CmError> handled;
    try
    {
        if (!m_state.m_active)
            throw CmTableColumnError(QM_LOCATION, "Table column has been deactivated!", 0);
        // Without a latched error there is nothing to do, and no event is posted.
        if (!m_state.m_fatalError)
            return;
        // Posted before the error is moved out below, because its description is part of the text.
        PostColumnEvent(2007, 1,
                        "Handling fatal error of column '" + GetName() + "' of table '" + GetTableName() + "'!\n\n" +
                            m_state.m_fatalError->GetDescription());
        m_state.NoteChange();
        // Repair and Open both refuse to work while an error is latched, so it is taken out for
        // the attempt and held here in case that fails.
        handled = std::move(m_state.m_fatalError);
        suspended_readers_t readers;
        suspended_writers_t writers;
        SuspendCursors(readers, writers);
        // Added to, not set, so that opens survive a failed attempt. With 3 opens and a failing
        // repair, 3 stay pending and the open count is 0; the next attempt adds 0 and still
        // reopens 3 times.
        m_state.m_pendingReopenCount += m_state.m_openCount;
        if (m_state.m_openCount > 0)
        {
            m_storageData.m_timeSlices.Clear();
            // Repair refuses an open column, so the count has to be 0 before it is called.
            m_state.m_openCount = 0;
        }
        try
        {
            SmRepairInfo info;
            // Forced, because the end markers may look fine although the column has failed.
            Repair(info, true, true);
            for (; m_state.m_pendingReopenCount > 0; --m_state.m_pendingReopenCount)
                Open();
        }
        catch (...)
        {
            // Cursors get their opens back even when the repair failed, so that their holders can
            // still close them.
            ResumeCursors(readers, writers);
            throw;
        }
        ResumeCursors(readers, writers);
        PostColumnEvent(
            2009, 0, "Handling fatal error of column '" + GetName() + "' of table '" + GetTableName() + "' succeeded!");
    }
    catch (const NmError::CmError& error)
    {
        // `handled` is set only if the error had been taken out. It goes back in place of any
        // error latched during the attempt, so the column keeps refusing work.
        if (handled)
        {
            m_state.NoteChange();
            m_state.m_fatalError = std::move(handled);
        }
        PostColumnEvent(2008, 3,
                        "Handling fatal error of column '" + GetName() + "' of table '" + GetTableName() +
                            "' failed!\n\n" + error.GetDescription());
        throw CmTableColumnError(QM_LOCATION, "Error handling fatal error of table column!", 21, error);
    }
}

bool CmTableColumn::NeedsRepair()
{
    NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
    // Being open is reported as an error, not as an answer, so a caller cannot take it for "no
    // repair needed".
    if (m_state.m_openCount > 0)
        throw CmTableColumnError(
            QM_LOCATION, "Table column must be closed before it can be checked whether a repair is necessary!", 3);
    return IndexesNeedRepair(m_storageData.m_primaryTable, m_storageData.m_compoundTable);
}

bool CmTableColumn::NeedsRepair(ImTimeSpaceAllocator& allocator, ImTableColumnStorage& storage,
                                const SmServerParameters& settings)
{
    // This form uses nothing of a column object: it builds its own index objects over the given
    // storage for the length of the check.
    CmCompoundTable compound(allocator, storage.GetCompoundTableStorage(), settings);
    CmPrimaryTable primary(allocator, storage.GetPrimaryTableStorage(), settings);
    return IndexesNeedRepair(primary, compound);
}

void CmTableColumn::Repair(SmRepairInfo& info, bool force, bool thorough)
{
    try
    {
        // Checked even when forced, which is why HandleFatalError takes the latched error out
        // first.
        if (m_state.m_fatalError)
            throw CmTableColumnError(QM_LOCATION, FatalErrorMessage, 1, *m_state.m_fatalError);
        if (m_state.m_openCount > 0)
            throw NmError::CmIntegrityError(QM_LOCATION, "Table column must be closed before it can be repaired!", 1);
        if (!force)
        {
            if (!NeedsRepair())
                return;
            // The info has a lock of its own, apart from the column's, for those who follow the
            // repair. A forced repair does not set this flag.
            NmThread::CmCriticalSectionScope scope(info.m_lock, true);
            info.m_repairNeeded = true;
        }
        DoRepair(info, thorough);
    }
    catch (const NmError::CmError& error)
    {
        // What the bank counted for the column no longer matches its files.
        m_storageData.m_timeSpaceAllocator->FreeAllFileSpace();
        m_storageData.m_timeSpaceAllocator->ClearTimeRange();
        // Wrapping every failure in this type is what lets Open tell a failed repair from other
        // errors and leave it unlatched.
        throw CmTableColumnError(QM_LOCATION, "Error repairing table column!", 9, error);
    }
}

void CmTableColumn::DoRepair(SmRepairInfo& info, bool thorough)
{
    for (;;)
    {
        // Each round gets a new progress and a new repair object, so a repeated run starts from
        // the beginning.
        CmRepairProgress progress(info);
        progress.Start();
        CmColumnRepair::EmOutcome outcome = CmColumnRepair::EmOutcome::Done;
        {
            // The column's lock is taken for each run and given back before the progress is
            // finished. A caller such as Open that already holds it keeps it throughout.
            NmThread::CmCriticalSectionScope scope(m_state.m_lock, true);
            CmColumnRepair repair(*m_columnBank, *m_storageData.m_tableColumnStorage,
                                  *m_storageData.m_timeSpaceAllocator, *m_storageData.m_settings, m_columnType,
                                  progress, thorough);
            outcome = repair.Run();
        }
        if (outcome == CmColumnRepair::EmOutcome::Again)
            continue;
        progress.Finish();
        // Cancelling is turned into an error only after the progress has been finished. Repair
        // wraps it, and Open then asks the info whether it was a cancellation.
        if (progress.IsCancelled())
            throw NmError::CmError(QM_LOCATION, "Operation was cancelled!");
        return;
    }
}
} // namespace NmDatabase
