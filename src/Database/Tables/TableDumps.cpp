#include "Database/Tables/Table.h"

#include "Database/Banks/StorageBank.h"
#include "Database/Banks/TableBank.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/EventSink.h"
#include "Database/Tables/DumpReader.h"
#include "Database/Tables/DumpWriter.h"
#include "Database/Crypto/EncryptionHelper.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <memory>

// The table's dumps: one reader and one writer at a time, identified by their addresses, and the
// reload of a table whose files were rewritten by a dump or an archive copy.
namespace NmDatabase
{
namespace
{
const std::string PasswordProperty = "TablePasswordEncrypted";

template <class Dump> NmInterface::ImTable::dump_handle_t HandleOf(const std::unique_ptr<Dump>& dump)
{
    return static_cast<NmInterface::ImTable::dump_handle_t>(reinterpret_cast<uintptr_t>(dump.get()));
}
} // namespace

void CmTable::DeactivateDumps()
{
    if (m_dumpReader != nullptr)
        m_dumpReader->Deactivate();
    if (m_dumpWriter != nullptr)
        m_dumpWriter->Deactivate();
}

bool CmTable::HasDumpReader() const
{
    return m_dumpReader != nullptr;
}

bool CmTable::HasDumpWriter() const
{
    return m_dumpWriter != nullptr;
}

NmInterface::ImTable::dump_handle_t CmTable::OpenDumpReader()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        EnsureNoDumpWriter();
        if (HasDumpReader())
            throw NmError::CmError(QM_LOCATION, "Unable to continue.'" + GetName() +
                                                    "' is currently being dumped (table dump reader is open)!");
        // Buffered records are not the table's yet: they stay out of the dump.
        RemoveBufferedRecordsOfTable();
        const std::string password = CmEncryptionHelper::EncryptWithInternalPassphrase(GetPassword());
        m_dumpReader = std::make_unique<CmDumpReader>(*m_settings, GetDirectoryObject(), PasswordProperty, password);
        return HandleOf(m_dumpReader);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error opening table dump reader for table '" + GetName() + "'!", 16, error);
    }
}

bool CmTable::GetNextChunk(dump_handle_t handle, CmChunk& chunk)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return DumpReaderHandleToInternal(handle).GetNextChunk(chunk);
}

uint64_t CmTable::GetNumberOfChunks(dump_handle_t handle)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return DumpReaderHandleToInternal(handle).GetNumberOfChunks();
}

void CmTable::CloseDumpReader(dump_handle_t handle)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    DumpReaderHandleToInternal(handle).Close();
    m_dumpReader.reset();
}

void CmTable::OpenForRewrite()
{
    if (IsOpen())
        throw NmError::CmError(QM_LOCATION, "Cannot open table dump writer for table which is already in use!");
    EnsureNotArchivingOrDumping();
    m_bank->PrepareForRewrite();
}

NmInterface::ImTable::dump_handle_t CmTable::OpenDumpWriter()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    try
    {
        OpenForRewrite();
        m_dumpWriter = std::make_unique<CmDumpWriter>(*m_settings, GetDirectoryObject());
        return HandleOf(m_dumpWriter);
    }
    catch (const NmError::CmError& error)
    {
        throw CmTableError(QM_LOCATION, "Error opening table dump writer for table '" + GetName() + "'!", 17, error);
    }
}

void CmTable::PutNextChunk(dump_handle_t handle, CmChunk& chunk)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    DumpWriterHandleToInternal(handle).PutNextChunk(chunk);
}

bool CmTable::CloseDumpWriter(dump_handle_t handle, bool reload)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    // A handle that is not the current writer's is refused outright.
    DumpWriterHandleToInternal(handle);
    const std::unique_ptr<CmDumpWriter> writer = std::move(m_dumpWriter);
    const std::string received = writer->GetProperty(PasswordProperty, "");
    const std::string password = received.empty() ? "" : CmEncryptionHelper::DecryptWithInternalPassphrase(received);
    const SmConvertedPasswords converted = ConvertPassword(password);
    writer->Close();
    if (reload)
    {
        UnmarkTemporaryDurably();
        Reload(converted, password);
    }
    return true;
}

CmDumpReader& CmTable::DumpReaderHandleToInternal(dump_handle_t handle)
{
    if (m_dumpReader == nullptr || HandleOf(m_dumpReader) != handle)
        throw NmError::CmIntegrityError(QM_LOCATION, "Wrong handle provided", 2);
    return *m_dumpReader;
}

CmDumpWriter& CmTable::DumpWriterHandleToInternal(dump_handle_t handle)
{
    if (m_dumpWriter == nullptr || HandleOf(m_dumpWriter) != handle)
        throw NmError::CmIntegrityError(QM_LOCATION, "Wrong handle provided", 2);
    return *m_dumpWriter;
}

SmConvertedPasswords CmTable::ConvertPassword(const std::string& password)
{
    ImStorageBank* storageBank = m_bank->GetStorageBank();
    if (storageBank == nullptr)
        throw CmTableError(QM_LOCATION, "Table '" + GetName() + "' has no storage bank to keep its password!", 26);
    return storageBank->RegisterTablePassword(password);
}

void CmTable::UnmarkTemporaryDurably()
{
    try
    {
        // The files written since the marker are durable before its removal says they are complete.
        CmDatabaseStorage::SyncTableDirectory(GetDirectoryObject());
        UnmarkTemporary();
    }
    catch (const NmError::CmError&)
    {
        // The table stays marked temporary, as an interrupted rewrite.
    }
}

void CmTable::Reload(const SmConvertedPasswords& converted, const std::string& password)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_bank->Reload(converted.m_passwordSelection, converted.m_encryptedPassword, password, m_eventSink,
                   m_bank->GetStorageBank());
    try
    {
        Open();
        try
        {
            for (const std::string& name : GetColumnNames())
            {
                CmTableColumn* column = OpenTableColumn(NmCommon::cistring_t(name));
                try
                {
                    column->ComputeColumnSummary();
                }
                catch (...)
                {
                    CloseTableColumn(column);
                    throw;
                }
                CloseTableColumn(column);
            }
            WriteConfiguration();
        }
        catch (...)
        {
            Close();
            throw;
        }
        Close();
    }
    catch (const NmError::CmError& error)
    {
        PostEventLocked(5000, 2, "Reloading '" + GetName() + "' after archiving failed.\n\n" + error.GetDescription());
    }
}
} // namespace NmDatabase
