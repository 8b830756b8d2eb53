#include "Database/ColumnStore/WriteCursor.h"

#include "Database/ColumnStore/ColumnBankParent.h"
#include "Database/ColumnStore/IndexCloseScope.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Records/Record.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <limits>

namespace NmDatabase
{
namespace
{
constexpr uint64_t OffsetLimit = std::numeric_limits<uint32_t>::max();
} // namespace

bool BlockTooFullFor(uint64_t dataSize, uint64_t storedLength, uint64_t maximum)
{
    return dataSize + storedLength > std::min(maximum, OffsetLimit);
}

CmWriteCursor::CmWriteCursor(SmTableColumnState& state, NmInterface::ImTableColumn& column,
                             SmColumnStorageData& storage, uint32_t writeMode)
    : m_tableColumn(&column)
    , m_state(&state)
    , m_storageData(&storage)
    , m_writeMode(writeMode)
{
}

CmWriteCursor::~CmWriteCursor()
{
    while (m_openCount > 0)
    {
        try
        {
            Close(false);
        }
        catch (const NmError::CmError&)
        {
            // Nobody to tell; the count went down and the column's next open repairs what was
            // not written.
        }
    }
}

template <class Work>
void CmWriteCursor::Wrapped(const NmError::SmSourcePlace& place, const char* message, uint32_t code, const char* fatal,
                            const Work& work)
{
    NmThread::CmCriticalSectionScope scope(m_state->m_lock, true);
    try
    {
        work();
    }
    catch (const CmWriteCursorError& error)
    {
        throw CmWriteCursorError(NmError::MakeLocation(place), message, code, error);
    }
    catch (const NmError::CmError& error)
    {
        if (!m_state->m_fatalError)
        {
            m_state->NoteChange();
            m_state->m_fatalError = std::make_unique<NmError::CmError>(NmError::MakeLocation(place), fatal, error);
        }
        throw CmWriteCursorError(NmError::MakeLocation(place), message, code, error);
    }
}

void CmWriteCursor::Check(const char* fatalText) const
{
    if (!m_active)
        throw CmWriteCursorError(QM_LOCATION, "Write cursor has been deactivated!", 0);
    if (m_state->m_fatalError)
        throw CmWriteCursorError(QM_LOCATION, fatalText, 6, *m_state->m_fatalError);
}

void CmWriteCursor::Open_Internal(bool reopen)
{
    Wrapped(QM_PLACE, "Error opening write cursor!", 7, "Fatal error occurred while opening a write cursor!",
            [&]
            {
                Check("Previously occurred fatal error must be dealt with before opening a write cursor!");
                if (!m_tableColumn->IsWritable())
                    throw CmWriteCursorError(QM_LOCATION,
                                             "Cannot open write cursor because the bank '" + m_tableColumn->GetPath() +
                                                 "' is not writable!",
                                             3);
                if (m_openCount == 0)
                {
                    m_storageData->m_primaryTable.Open();
                    bool checkpointed = false;
                    try
                    {
                        checkpointed = m_storageData->m_compoundTable.OpenAtCheckpoint();
                    }
                    catch (...)
                    {
                        m_storageData->m_primaryTable.Close();
                        throw;
                    }
                    m_recordsInBlock = 0;
                    m_openRecordPending = false;
                    // The compound index went to "OPEN" as it was loaded; closed again it names
                    // the sizes a repair may trust while records are appended. A closed file
                    // that already names them stays as it was.
                    if (!checkpointed)
                        m_storageData->m_compoundTable.WriteCheckpoint();
                }
                ++m_openCount;
                if (reopen)
                {
                    --m_pendingReopenCount;
                    return;
                }
                if (m_openCount == 1 && m_writeMode == 2 && m_storageData->m_timeSlices.IsLastRecordZeroLength())
                    CloseLeftOpenRecord();
            });
}

void CmWriteCursor::CloseLeftOpenRecord()
{
    m_openRecordPending = true;
    const NmTimeStamp::CmTimeSlice last = m_tableColumn->GetAdjustedLastTimeSlice();
    NmTimeStamp::CmTimeStamp end = last.GetEnd();
    if (last.GetBegin() == last.GetEnd())
        end += NmTimeStamp::CmTimeSpan::FromTicks(10000);
    CmRecord closing(SmRecordDescription{end, end, 0, 0, nullptr});
    AddRecord(closing, false, false, 0, false);
}

void CmWriteCursor::Close(bool countForReopen)
{
    NmThread::CmCriticalSectionScope scope(m_state->m_lock, true);
    if (m_openCount == 0)
        return;
    const bool last = m_openCount == 1 && m_active;
    if (last && !countForReopen && m_writeMode == 2 && m_storageData->m_timeSlices.IsLastRecordZeroLength())
    {
        try
        {
            CloseLeftOpenRecord();
        }
        catch (const NmError::CmError&)
        {
            // The column is fatal now; its next open repairs it.
        }
    }
    // Whatever fails below, the count goes down: the files are in doubt and the fatal error (if
    // any) makes the next open repair them.
    --m_openCount;
    m_pendingReopenCount += countForReopen ? 1 : 0;
    if (!last)
        return;
    // Suspended around a removal or a repair, the cursor takes up the same block again: it
    // remembers how many records it put there, so that the block keeps its record limit.
    if (!countForReopen)
        m_suspendedBlock.reset();
    else if (m_block != nullptr)
        m_suspendedBlock = SmSuspendedBlock{m_blockNumber, m_recordsInBlock};
    // A reader may hold the block on, so that its close does not sync it: its bytes still reach
    // the disk before the indexes vouch for them.
    if (m_block != nullptr && m_block->GetOpenCount() > 1)
        m_block->Flush();
    LetBlockGo();
    // The indexes are written back one after another: one folder sync stands for those that
    // only write over their files.
    const CmIndexCloseScope indexCloses;
    const bool secondaryWritten = LetSecondaryGo();
    const bool compoundWritten = m_storageData->m_compoundTable.Close();
    const bool primaryWritten = m_storageData->m_primaryTable.Close();
    // An index left without "CLOS" sets the column (and its table) aside for repair at the next
    // open: the records are not readable until then, so the close must not report them done.
    if (!secondaryWritten || !primaryWritten || !compoundWritten)
        throw CmWriteCursorError(QM_LOCATION, "Error writing index files of write cursor!", 8);
}

void CmWriteCursor::Deactivate()
{
    NmThread::CmCriticalSectionScope scope(m_state->m_lock, true);
    if (!m_active)
        return;
    const uint64_t opens = m_openCount;
    while (m_openCount > 0)
        Close(false);
    m_openCount = opens;
    m_active = false;
}

void CmWriteCursor::RestoreOpens()
{
    NmThread::CmCriticalSectionScope scope(m_state->m_lock, true);
    while (m_pendingReopenCount > 0)
    {
        try
        {
            Open_Internal(true);
        }
        catch (const CmWriteCursorError&)
        {
            m_openCount = m_pendingReopenCount;
            m_pendingReopenCount = 0;
            m_active = false;
            return;
        }
    }
    if (m_writeMode == 2 && !m_storageData->m_timeSlices.GetRuns().empty() &&
        m_storageData->m_timeSlices.IsLastRecordZeroLength())
        m_openRecordPending = true;
}

void CmWriteCursor::TakeSecondary(const NmTimeStamp::CmTimeSlice* newElement)
{
    auto& primary = m_storageData->m_primaryTable;
    const uint32_t number = primary.GetElements().empty() && newElement != nullptr
                                ? primary.AddElement(*newElement).m_number
                                : primary.GetElements().back().m_number;
    const auto found = m_storageData->FindOrAddSecondary(number);
    m_secondaryNumber = number;
    try
    {
        found->second.Open();
    }
    catch (...)
    {
        if (found->second.GetOpenCount() == 0)
            m_storageData->m_secondaryTables.erase(found);
        throw;
    }
    m_secondaryTable = &found->second;
}

void CmWriteCursor::OpenBlock(uint32_t number, uint32_t dataSize)
{
    const auto found = m_storageData->FindOrAddBlock(number);
    m_blockNumber = number;
    try
    {
        found->second->Open(dataSize);
    }
    catch (...)
    {
        if (found->second->GetOpenCount() == 0)
            m_storageData->m_blocks.erase(found);
        throw;
    }
    m_block = found->second.get();
}

void CmWriteCursor::TakeBlock(const NmTimeStamp::CmTimeSlice* newElement)
{
    auto& compound = m_storageData->m_compoundTable;
    const SmCompoundTableElement element = compound.GetElements().empty() && newElement != nullptr
                                               ? compound.AddElement(*newElement)
                                               : compound.GetElements().back();
    OpenBlock(element.m_blockNumber, element.m_dataSize);
    m_recordsInBlock = 0;
    if (m_suspendedBlock)
    {
        // Another block than the one the suspension left was the last of the column: the
        // removal took the blocks after it. Its records are not counted, so it counts as full.
        m_recordsInBlock = m_suspendedBlock->m_number == m_blockNumber
                               ? m_suspendedBlock->m_records
                               : m_storageData->m_settings->m_maxRecordsPerBlock;
        m_suspendedBlock.reset();
    }
}

void CmWriteCursor::Checkpoint()
{
    if (m_block != nullptr)
        m_block->Flush();
    m_storageData->m_compoundTable.WriteCheckpoint();
    m_unflushed = false;
}

void CmWriteCursor::LetBlockGo()
{
    if (m_block == nullptr)
        return;
    CmBlock* block = m_block;
    m_block = nullptr;
    block->Close();
    if (block->GetOpenCount() == 0)
        m_storageData->m_blocks.erase(block->GetNumber());
}

bool CmWriteCursor::LetSecondaryGo()
{
    if (m_secondaryTable == nullptr)
        return true;
    CmSecondaryTable* table = m_secondaryTable;
    m_secondaryTable = nullptr;
    const bool written = table->Close();
    if (table->GetOpenCount() == 0)
        m_storageData->m_secondaryTables.erase(table->GetNumber());
    return written;
}

void CmWriteCursor::AddRecord(CmRecord& record, bool open, bool keepMetaData, uint32_t hashAlgorithm, bool committed)
{
    Wrapped(QM_PLACE, "Error adding record to write cursor!", 9,
            "Fatal error occurred while adding record to write cursor!",
            [&] { AddRecordUnwrapped(record, open, keepMetaData, hashAlgorithm, committed); });
}

void CmWriteCursor::AddRecordUnwrapped(CmRecord& callerRecord, bool open, bool keepMetaData, uint32_t hashAlgorithm,
                                       bool committed)
{
    CmRecord* record = &callerRecord;
    SmTableEncryption encryption;
    m_tableColumn->GetEncryption(encryption);
    if (encryption.m_encryptionAlgorithm != 0 && callerRecord.GetSize() > 0)
    {
        if (!m_encryptionRecord)
            m_encryptionRecord = std::make_unique<CmRecord>(callerRecord.GetSize(), 0);
        callerRecord.EncryptRecord(encryption.m_password, *m_encryptionRecord, encryption.m_encryptionAlgorithm,
                                   encryption.m_sizeToEncrypt);
        record = m_encryptionRecord.get();
    }
    Check("Previously occurred fatal error must be dealt with before adding a record!");
    if (m_openCount == 0)
        throw CmWriteCursorError(QM_LOCATION, "Write cursor has not been opened!", 2);
    if (record->GetBeginTime() > record->GetEndTime())
        throw CmWriteCursorError(QM_LOCATION, "Cannot add record with end time stamp later than begin time stamp!", 5);
    if (record->GetRecordSize() > OffsetLimit)
        throw CmWriteCursorError(QM_LOCATION, "Cannot add record larger than a block file can address!", 4);

    auto& slices = m_storageData->m_timeSlices;
    if (!m_storageData->m_primaryTable.GetElements().empty() && !slices.GetRuns().empty())
    {
        const NmTimeStamp::CmTimeSlice latest = slices.GetLastRecordTimeSlice();
        if (record->GetBeginTime() < latest.GetEnd())
        {
            m_tableColumn->ReportRecordBeforeLatest(record->GetBeginTime(), record->GetEndTime(), latest.GetBegin(),
                                                    latest.GetEnd());
            return;
        }
        if (latest.GetBegin() == latest.GetEnd() && record->GetBeginTime() == latest.GetEnd())
        {
            m_tableColumn->ReportRecordMatchingLatest(record->GetBeginTime(), record->GetEndTime(), latest.GetBegin(),
                                                      latest.GetEnd());
            return;
        }
    }
    if (m_writeMode == 2)
    {
        if (open == m_openRecordPending)
            return;
        m_openRecordPending = open;
        if (!open)
        {
            ExtendRecord(record->GetBeginTime());
            return;
        }
        record->SetEndTime(record->GetBeginTime());
        if (!keepMetaData)
            record->SetMetaData(static_cast<uint64_t>(record->GetBeginTime().GetMilliseconds()));
    }

    const NmTimeStamp::CmTimeSlice slice = record->GetTimeSlice();
    if (m_secondaryTable == nullptr)
        TakeSecondary(&slice);
    else if (m_secondaryTable->GetElements().size() > m_maxSecondaryElements)
    {
        // The index about to be written names only bytes already on disk, within the sizes
        // the compound index names; after a flush with nothing added since, they are already.
        if (m_unflushed)
            Checkpoint();
        LetSecondaryGo();
        m_storageData->m_primaryTable.AddElement(slice);
        TakeSecondary(nullptr);
    }
    if (m_block == nullptr)
        TakeBlock(&slice);
    const uint64_t storedLength = record->GetRecordSize();
    if (BlockTooFullFor(m_block->GetDataSize(), storedLength, m_storageData->m_settings->m_maxBlockDataSize) ||
        m_recordsInBlock >= m_storageData->m_settings->m_maxRecordsPerBlock)
    {
        m_recordsInBlock = 0;
        LetBlockGo();
        // The new block's records count only from the next checkpoint on, which names it.
        const SmCompoundTableElement element = m_storageData->m_compoundTable.AddElement(slice);
        OpenBlock(element.m_blockNumber, element.m_dataSize);
    }
    auto& elements = m_secondaryTable->GetElements();
    if (m_block->GetDataSize() != 0 && !elements.empty() && elements.back().m_endOffset != m_block->GetDataSize())
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Secondary index file does not agree with the size of the block file!", 1);

    const uint32_t start = m_block->AddRecord(*record);
    const uint32_t end = m_block->GetDataSize();
    m_storageData->m_compoundTable.ExtendLastElement(slice, end);
    m_storageData->m_primaryTable.AddRecord(slice);
    m_secondaryTable->AddElement(slice, record->GetMetaData(), m_blockNumber, start, end,
                                 record->GetNumberOfSubRecords());
    if (record != &callerRecord)
    {
        // The runs keep the caller's record, with the times the stored copy got.
        callerRecord.SetTimeSlice(slice);
        if (m_writeMode == 2 && !keepMetaData)
            callerRecord.SetMetaData(record->GetMetaData());
    }
    slices.AddRecord(callerRecord, committed, hashAlgorithm);
    ++m_recordsInBlock;
    m_unflushed = true;

    if (!m_warningReported && slices.GetCommittedRecords() > 0)
    {
        m_tableColumn->ReportWriteWarning(
            std::to_string(m_tableColumn->GetFirstCommittedTimeSlice().GetBegin().GetMilliseconds()) + "," +
            std::to_string(m_tableColumn->GetLastCommittedTimeSlice().GetEnd().GetMilliseconds()));
        m_warningReported = true;
    }
}

void CmWriteCursor::ExtendRecord(const NmTimeStamp::CmTimeStamp& end)
{
    Wrapped(QM_PLACE, "Error extending record of write cursor!", 10,
            "Fatal error occurred while extending record of write cursor!", [&] { ExtendRecordUnwrapped(end); });
}

void CmWriteCursor::ExtendRecordUnwrapped(const NmTimeStamp::CmTimeStamp& requestedEnd)
{
    Check("Previously occurred fatal error must be dealt with before extending a record!");
    if (m_openCount == 0)
        throw CmWriteCursorError(QM_LOCATION, "Write cursor has not been opened!", 2);
    auto& primary = m_storageData->m_primaryTable;
    if (primary.GetElements().empty() || !(primary.GetLastTimeStamp() < requestedEnd))
        return;
    if (m_secondaryTable == nullptr)
        TakeSecondary(nullptr);
    if (m_block == nullptr)
        TakeBlock(nullptr);
    NmTimeStamp::CmTimeStamp end = requestedEnd;
    if (m_writeMode == 3 && end.GetTicks() == std::numeric_limits<uint64_t>::max() &&
        !m_secondaryTable->GetElements().empty())
        end = m_secondaryTable->GetElements().back().GetBegin();
    m_storageData->m_compoundTable.SetLastElementEnd(end);
    primary.ExtendLastElement(end);
    const uint32_t start = m_secondaryTable->SetLastElementEnd(end);
    m_block->ExtendLastRecord(start, end);
    m_storageData->m_timeSlices.SetLastRecordEnd(end);
    m_unflushed = true;
}

void CmWriteCursor::Flush()
{
    Wrapped(QM_PLACE, "Error flushing cached records!", 8, "Fatal error occurred while flushing cached records!",
            [&]
            {
                Check("Previously occurred fatal error must be dealt with before adding a record!");
                if (m_openCount == 0)
                    throw CmWriteCursorError(QM_LOCATION, "Write cursor has not been opened!", 2);
                if (m_unflushed)
                    Checkpoint();
            });
}
} // namespace NmDatabase
