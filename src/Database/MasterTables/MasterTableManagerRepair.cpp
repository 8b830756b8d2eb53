/*
 * Turns a table folder that was set aside for repair into an archive of the table named in its
 * marker file. The path is split into bank folder and table name, the bank is looked up and the
 * marker read; only then is the name reserved and the repair given to the master table of the
 * recorded name. The start, the success and the failure are reported as events rather than to the
 * caller, but a cancelled repair is rethrown. The caller's progress is reset before the repair and
 * again after success or a CmError.
 */
#include "Database/MasterTables/MasterTable.h"
#include "Database/MasterTables/MasterTableManager.h"
#include "Database/MasterTables/TableRegistry.h"
#include "Database/Tasks/TableReservations.h"
#include "Database/ArchiveTables/TableHelper.h"
#include "Database/Banks/BankManager.h"
#include "Database/Banks/StorageBank.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/EventQueue.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
constexpr uint32_t StorageNotFoundEventId = 0;
constexpr uint32_t RepairStartedEventId = 2018;
constexpr uint32_t RepairFailedEventId = 2020;
constexpr uint32_t RepairSucceededEventId = 2021;

// All four fields change under the info's own lock, so a thread that reads them under that lock
// sees the old state or the reset one, never a mixture.
void ResetProgress(SmRepairInfo& repairInfo)
{
    NmThread::CmCriticalSectionScope scope(repairInfo.m_lock, true);
    repairInfo.m_repairNeeded = false;
    repairInfo.m_repairStarted = false;
    repairInfo.m_repairFinished = false;
    repairInfo.m_progress = -1.0;
}

// The name the table had before it was set aside for repair; empty when there is none to read.
std::string ReadRecordedName(const NmFile::CmDirectory& folder)
{
    try
    {
        if (CmDatabaseStorage::HasRepairFile(folder))
            return CmDatabaseStorage::ReadRepairFile(folder);
    }
    catch (const NmError::CmError&)
    {
        // An unreadable marker is a folder without one: nothing to repair it into.
    }
    return {};
}
} // namespace

void MasterTableManager::RepairTable(const std::string& folder, SmRepairInfo& repairInfo)
{
    // "bank/b/Cam 1" gives the bank folder "bank/b" and the name "Cam 1". A path without a slash
    // is all name and leaves the bank folder empty.
    const size_t separator = folder.find_last_of('/');
    const std::string folderName = separator == std::string::npos ? folder : folder.substr(separator + 1);
    const std::string bankFolder = separator == std::string::npos ? std::string() : folder.substr(0, separator);

    ImStorageBank* storageBank = m_bankManager->FindBank(NmFile::CmDirectory(bankFolder));
    if (storageBank == nullptr)
    {
        m_eventQueue.PostEvent(
            SmEvent(StorageNotFoundEventId, 1,
                    "Repairing folder '" + folder + "' in background failed. The storage was not found", folder,
                    folderName, "", "", bankFolder));
        return;
    }
    const std::string bankId = storageBank->GetId();
    // With no recorded name the call ends without an event and leaves the repair info as the
    // caller filled it.
    const std::string recordedName = ReadRecordedName(NmFile::CmDirectory(folder));
    if (recordedName.empty())
        return;

    try
    {
        m_eventQueue.PostEvent(SmEvent(RepairStartedEventId, 0,
                                       "Repairing table '" + folderName +
                                           "' in background. The table was originally named '" + recordedName +
                                           "' and will be made an archive of this!",
                                       folder, folderName, recordedName, bankId, bankFolder));
        // The name is reserved before the existence check and stays so until the repair has
        // returned. Leaving the try block ends the scope, so the handler below runs without it.
        TableReservationsScope scope(*m_reservations, folderName);
        // With true the check counts archives as well as live tables, as the folder is to become
        // an archive under its own name.
        if (m_tableHelper->TableExists(folderName, true))
            throw NmError::CmError(
                QM_LOCATION,
                "Cannot add table directory of bank since another table with the same name already exists!");
        ResetProgress(repairInfo);
        // The recorded name picks the master table and the folder name becomes its archive. The
        // result is true when the table held nothing and was deleted, which only changes the text
        // of the event.
        const bool empty =
            m_registry->FindOrCreate(recordedName)->RepairTable(*storageBank, recordedName, folderName, repairInfo);
        ResetProgress(repairInfo);
        m_eventQueue.PostEvent(SmEvent(RepairSucceededEventId, 0,
                                       "Repairing table '" + folderName +
                                           (empty ? "' in background succeeded. The repaired table was empty and "
                                                    "thus deleted!"
                                                  : "' in background succeeded!"),
                                       folder, folderName, recordedName, bankId, bankFolder));
    }
    catch (const NmError::CmError& error)
    {
        // This comes before the cancel check, so a cancelled repair also leaves the progress
        // reset.
        ResetProgress(repairInfo);
        // A repair stopped by the shutdown is kept for the next start, not dropped as failed.
        if (repairInfo.IsCancelled())
            throw;
        // The error ends here as an event, so a caller working through several folders goes on to
        // the next one.
        m_eventQueue.PostEvent(
            SmEvent(RepairFailedEventId, 2,
                    "Repairing table '" + folderName + "' in background failed!\n" + error.GetDescription(), folder,
                    folderName, recordedName, bankId, bankFolder));
    }
}
} // namespace NmDatabase
