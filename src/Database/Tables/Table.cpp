/*
 * Keeps a table's open count and its state flags, and guards operations that must not overlap with
 * archiving or dumping. The first open builds column objects from the bank's column banks and
 * checks the commit sequence against the media column; the last close signs pending records, then
 * releases columns and cursors. Deactivating leaves the open count to the closes that follow,
 * while detaching separates the table bank from its storage bank. State is read and changed under
 * one re-entrant lock, so these methods can call each other while holding it.
 */
#include "Database/Tables/Table.h"

#include "Database/Banks/StorageBank.h"
#include "Database/Banks/TableBank.h"
#include "Database/ColumnStore/PreBuffer.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/DatabaseTracing.h"
#include "Database/Core/EventSink.h"
#include "Database/Core/IServerTableReadCursor.h"
#include "Database/Tables/TableReadCursor.h"
#include "Database/Tables/TableWriteCursor.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;

constexpr uint32_t DefaultSignatureInterval = 30;

std::string ArchivedMessage(const std::string& name)
{
    return "Unable to continue.'" + name + "' is currently being archived to or from";
}
} // namespace

CmTable::CmTable(const SmServerParameters* settings, const Signatures::CmCertificate& certificate,
                 uint32_t signatureInterval, ImEventSink* eventSink, std::shared_ptr<CmTableBank>&& bank)
    : m_settings(settings)
    , m_certificate(certificate)
    , m_eventSink(eventSink)
    , m_bank(std::move(bank))
    , m_signatureInterval(signatureInterval == 0 ? DefaultSignatureInterval : signatureInterval)
{
    // The test is on the member because the parameter has already been moved from.
    if (m_bank == nullptr)
        throw CmIntegrityError(QM_LOCATION, "Bank pointer is null.", 2);
    // A pre-buffer object exists from construction on, starting with mode 0 and a zero span.
    CreatePrebuffer(0, NmTimeStamp::CmTimeSpan());
}

CmTable::~CmTable()
{
    while (m_openCount != 0)
    {
        try
        {
            Close();
        }
        catch (const NmError::CmError&)
        {
            // When LastClose throws, the count is not lowered, so trying again could loop forever;
            // an exception must not leave the destructor either.
            break;
        }
    }
    // After a clean last close the cursor and column lists are already empty. After a failed one
    // this order frees the cursors before the columns they were opened on.
    m_writeCursor.reset();
    m_readCursors.clear();
    m_deletedColumns.clear();
    m_columns.clear();
    m_preBuffer.reset();
}

void CmTable::Open()
{
    SmRepairInfo repairInfo;
    Open(repairInfo);
}

void CmTable::Open(SmRepairInfo& repairInfo)
{
    // The object's address ties together the trace entries of one table. The first flag of
    // WriteTableUse tells open from close, the second the start from the end; a failed open leaves
    // a start without an end.
    const uint64_t identity = reinterpret_cast<uintptr_t>(this);
    try
    {
        WriteTableUse(true, true, GetName(), identity);
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        if (m_openCount == 0)
        {
            for (CmColumnBank* columnBank : m_bank->GetColumnBanks())
                CreateColumnObject(columnBank->GetName(), *columnBank, repairInfo);
            m_buffering = false;
            if (m_mediaColumn != nullptr && m_commitSequenceColumn != nullptr)
                CheckCommitSequence();
        }
        // Counted only once everything above has succeeded, so a failed first open leaves the
        // count at 0.
        ++m_openCount;
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error opening table!", 6, error);
    }
    WriteTableUse(true, false, GetName(), identity);
}

// Makes sure the commit sequence covers the media column. With media 10:00 to 11:00 and a sequence
// of 10:00 to 10:40, the later media end triggers event 2011 and the expansion; a sequence of
// 09:00 to 12:00 passes silently.
void CmTable::CheckCommitSequence()
{
    // Spans from the begin of the first slice to the end of the last, so gaps between slices play
    // no part.
    const NmTimeStamp::CmTimeSlice media(m_mediaColumn->GetFirstTimeSlice().GetBegin(),
                                         m_mediaColumn->GetLastTimeSlice().GetEnd());
    if (!media.IsValid())
        return;
    const NmTimeStamp::CmTimeSlice sequence(m_commitSequenceColumn->GetFirstTimeSlice().GetBegin(),
                                            m_commitSequenceColumn->GetLastTimeSlice().GetEnd());
    if (media.IsEmpty() && !sequence.IsValid())
        return;
    if (!(media.GetBegin() < sequence.GetBegin() || media.GetEnd() > sequence.GetEnd()))
        return;
    const std::string name = GetName();
    PostEventLocked(2011, 1,
                    "Commit sequence column (" + sequence.GetAsString() +
                        ") is out of sync with master table column (" + media.GetAsString() + ") in table " + name);
    // On a read-only bank the mismatch is only reported, and the table still opens.
    if (!m_bank->IsWritable())
        return;
    PostEventLocked(2012, 1,
                    "Expanding commit sequence column to match time slice of master table column in table " + name);
    try
    {
        m_commitSequenceColumn->ExpandTimeSlice(media);
    }
    catch (const NmError::CmError& error)
    {
        PostEventLocked(2013, 3,
                        "Expanding commit sequence column to match time slice of master table column failed!\n\n" +
                            error.GetDescription());
        // Passed on to Open, which wraps it and does not count the open.
        throw;
    }
    PostEventLocked(2014, 0, "Expanding commit sequence column to match time slice of master table column succeeded!");
}

void CmTable::Close()
{
    const uint64_t identity = reinterpret_cast<uintptr_t>(this);
    WriteTableUse(false, true, GetName(), identity);
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        // A close without a matching open changes nothing and only leaves its trace entries.
        if (m_openCount != 0)
        {
            // LastClose runs while the count is still 1, so the table counts as open during the
            // cleanup, and an exception from it leaves the count unchanged.
            if (m_openCount == 1)
                LastClose();
            --m_openCount;
        }
    }
    WriteTableUse(false, false, GetName(), identity);
}

// The caller holds the lock. Signing comes first, while the media and commit sequence columns are
// still open.
void CmTable::LastClose()
{
    if (m_signatureColumn != nullptr)
    {
        try
        {
            SignPendingRecords();
        }
        catch (const NmError::CmError&)
        {
            // A signature that cannot be written now must not keep the table open.
        }
        CloseTableColumn(*m_signatureColumn);
        m_signatureColumn = nullptr;
    }
    if (m_mediaColumn != nullptr)
    {
        CloseTableColumn(*m_mediaColumn);
        m_mediaColumn = nullptr;
    }
    if (m_commitSequenceColumn != nullptr)
    {
        CloseTableColumn(*m_commitSequenceColumn);
        m_commitSequenceColumn = nullptr;
    }
    // One release serves however many write handles are still out, hence the count is set to 0
    // instead of being lowered step by step.
    if (m_writeCursorCount > 0)
    {
        ReleaseWriteCursor();
        m_writeCursorCount = 0;
    }
    while (!m_readCursors.empty())
    {
        // The copied pointer keeps the cursor alive while its list entry goes. The loop relies on
        // a true answer meaning that the cursor has left the list; otherwise it is removed here,
        // so that the loop ends.
        const std::shared_ptr<ImServerTableReadCursor> cursor = m_readCursors.front();
        if (!CloseTableReadCursor(cursor))
            m_readCursors.pop_front();
    }
    m_columns.clear();
    for (deleted_column_t& deleted : m_deletedColumns)
    {
        // The column goes before its bank. Destroying the pair as a whole would free the bank
        // first, since members are destroyed in reverse order.
        deleted.first.reset();
        deleted.second.reset();
    }
    m_deletedColumns.clear();
    m_detachedColumnBanks.clear();
}

void CmTable::Deactivate()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (auto& [name, column] : m_columns)
        column->Deactivate();
    // A copy: a deactivated cursor gives back what it holds, which may close this table.
    const std::list<std::shared_ptr<ImServerTableReadCursor>> cursors = m_readCursors;
    for (const auto& cursor : cursors)
        if (cursor->IsOpen())
            cursor->Deactivate();
    if (m_writeCursor != nullptr)
        m_writeCursor->Deactivate();
    m_active = false;
    // A later first open therefore finds the bank read-only and does not expand the commit
    // sequence.
    m_bank->SetWritable(false);
}

void CmTable::DeactivateAll()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    Deactivate();
    DeactivateDumps();
}

void CmTable::Shutdown()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Gives back the reference held for buffering before anything is deactivated. This may be the
    // last close, which signs pending records and so has to run while the bank is still writable.
    KeepOpen(false);
    DeactivateAll();
}

void CmTable::DetachFromStorageBank()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    DeactivateAll();
    m_bank->DetachFromStorageBank();
}

// Unlike DetachFromStorageBank, this does not deactivate the table: open columns and cursors stay
// in use.
std::string CmTable::DetachFromStorage()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const std::shared_ptr<CmTableBank> bank = m_bank;
    try
    {
        // Path, size and storage bank are read first, because the link to the storage bank is gone
        // after detaching and the used space must still be reduced there.
        const std::string directory = bank->GetPath();
        const uint64_t size = bank->GetSize();
        ImStorageBank* storageBank = bank->GetStorageBank();
        bank->DetachFromStorageBank();
        if (storageBank != nullptr)
            storageBank->SubtractUsedSpace(size);
        // The columns keep their banks: closing them later still writes through them.
        for (std::unique_ptr<CmColumnBank>& columnBank : bank->TakeColumnBanks())
            m_detachedColumnBanks.push_back(std::move(columnBank));
        bank->Close();
        return directory;
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error detaching sub bank!", error);
    }
}

bool CmTable::IsOpen()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_openCount > 0;
}

bool CmTable::IsActive()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_active;
}

uint32_t CmTable::GetArchivingState()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_archivingState;
}

void CmTable::SetArchivingState(uint32_t state)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // Any state other than 0 is refused while another one is set or a dump is open, so going from
    // 1 to 2 needs a 0 in between. Setting 0 always succeeds.
    if (state != 0)
        EnsureNotArchivingOrDumping();
    m_archivingState = state;
}

bool CmTable::GetStickerFlag()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_stickerFlag;
}

void CmTable::SetStickerFlag(bool lockedBySticker)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_stickerFlag = lockedBySticker;
}

// A caller that holds this lock can combine several operations into one step, as each of them may
// enter it again.
NmThread::CmCriticalSection& CmTable::GetLock()
{
    return m_lock;
}

// The lock is released again before returning, so the answer lasts only if the caller holds
// GetLock() itself.
void CmTable::ThrowIfNotActive()
{
    if (!IsActive())
        throw CmTableError(QM_LOCATION, "Table '" + GetName() + "' is not active.", 25);
}

// The milder guard: an open dump reader and archiving state 1 pass, while a dump writer or state 2
// is refused.
void CmTable::EnsureNoDumpWriter()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (HasDumpWriter())
        throw CmTableError(QM_LOCATION, "Table '" + GetName() + "' is currently being dumped!", 5);
    if (m_archivingState == 2)
        throw NmError::CmError(QM_LOCATION, ArchivedMessage(GetName()));
}

// The strict guard: any archiving state other than 0, a dump reader or a dump writer is refused,
// checked in that order.
void CmTable::EnsureNotArchivingOrDumping()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_archivingState != 0)
        throw NmError::CmError(QM_LOCATION, ArchivedMessage(GetName()));
    if (HasDumpReader())
        throw NmError::CmError(QM_LOCATION, "Unable to continue.'" + GetName() +
                                                "' is currently being dumped (table dump reader is open)!");
    if (HasDumpWriter())
        throw NmError::CmError(QM_LOCATION, "Unable to continue.'" + GetName() +
                                                "' is currently being dumped (table dump writer is open)!");
}

void CmTable::CheckNotArchivingOrDumping()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    EnsureNotArchivingOrDumping();
}

SmEvent CmTable::GenerateEvent(uint32_t eventId, uint32_t severity, const std::string& text)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    ImStorageBank* storageBank = m_bank->GetStorageBank();
    // Without a storage bank, as after detaching, path and id are left empty and the event still
    // names the table.
    return SmEvent(eventId, severity, text, storageBank != nullptr ? storageBank->GetPath() : std::string(),
                   storageBank != nullptr ? storageBank->GetId() : std::string(), GetName(), GetArchiveSource(), "");
}

void CmTable::PostEvent(const std::string& extraText, uint32_t eventId, uint32_t severity, const std::string& text)
{
    SmEvent event = GenerateEvent(eventId, severity, text);
    event.m_names[3] = extraText;
    // Without a sink the event is dropped silently.
    if (m_eventSink != nullptr)
        m_eventSink->PostEvent(event);
}

// Takes no lock of its own; CheckCommitSequence calls it with the table's lock already held.
void CmTable::PostEventLocked(uint32_t eventId, uint32_t severity, const std::string& text)
{
    PostEvent("", eventId, severity, text);
}
} // namespace NmDatabase
