/*
 * Makes, opens, inspects and deletes the tables of a bank, each in a folder below the bank
 * directory. Table names become paths in GetTableDirectory, which refuses names that could lead
 * elsewhere. MakeTableBank builds the object, and the callers then fill it as new, from disk or
 * from cache data. For the latter two, SetTablePassword follows once the encryption settings are
 * loaded.
 */
#include "Database/Banks/RootStorage.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Banks/TableBank.h"
#include "Database/Banks/TableStorage.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/EventSink.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
// One name below the bank directory and nothing else: no way up, across or out of it.
bool IsPlainTableName(const std::string& name)
{
    // The length 3 is needed: without it the string would end at the zero character, and a name
    // containing one would pass. So "a/b" and ".." are refused, while "a.b" and "..a" are
    // accepted.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}
} // namespace

// Throws before a path is built, so callers reach the file system only with a checked name.
NmFile::CmDirectory CmStorageBank::GetTableDirectory(const std::string& tableName)
{
    if (!IsPlainTableName(tableName))
        throw NmError::CmError(QM_LOCATION, "Invalid table name!");
    return NmFile::CmDirectory(m_directory.GetPath(), tableName);
}

std::shared_ptr<CmTableBank> CmStorageBank::MakeTableBank(const std::string& tableName)
{
    // The table bank works with the bank's own m_lock and gets a plain pointer to the bank, which
    // does not keep it alive. Display name use and writability are asked once, at this moment.
    return std::make_shared<CmTableBank>(GetTableDirectory(tableName), m_lock, this,
                                         std::make_shared<TableStorage>(BankUsesDisplayName(), IsBankWritable()));
}

std::shared_ptr<CmTableBank> CmStorageBank::AddTableBankWithDefaultValues(const std::string& tableName)
{
    // MakeTableBank stands inside the try block, so an invalid table name also arrives as the
    // inner error of this message.
    try
    {
        std::shared_ptr<CmTableBank> tableBank = MakeTableBank(tableName);
        // The table is only marked as open; this function reads none of its files. The values come
        // from the caller, as in AddTableBankFromCache.
        tableBank->SetOpen(true);
        return tableBank;
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error adding new sub bank!", error);
    }
}

std::shared_ptr<CmTableBank> CmStorageBank::AddTableBankFromCache(const SmTableBankCacheInformation& entry)
{
    std::shared_ptr<CmTableBank> tableBank = AddTableBankWithDefaultValues(entry.m_name);
    // Has to come before SetTablePassword, which asks the table bank for the algorithm and
    // selection loaded here.
    tableBank->LoadFromCacheInformation(entry);
    SetTablePassword(*tableBank);
    return tableBank;
}

std::shared_ptr<CmTableBank> CmStorageBank::CreateNewTableBank(const std::string& tableName,
                                                               const std::string& description, const std::string& group,
                                                               const std::string& deviceType)
{
    return CreateNewTableBankInternal(tableName, description, group, deviceType);
}

std::shared_ptr<CmTableBank> CmStorageBank::CreateNewTableBankInternal(const std::string& tableName,
                                                                       const std::string& description,
                                                                       const std::string& group,
                                                                       const std::string& deviceType)
{
    try
    {
        std::shared_ptr<CmTableBank> tableBank = MakeTableBank(tableName);
        tableBank->OpenNew(IsBankWritable(), description, group, deviceType);
        return tableBank;
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error creating new sub bank!", error);
    }
}

SmOpenedTableBank CmStorageBank::OpenTableBank(const std::string& tableName, const SmRepairInfo& repairInfo)
{
    SmOpenedTableBank opened;
    opened.m_name = tableName;
    opened.m_tableBank = MakeTableBank(tableName);
    // OpenExisting runs before the password is set, because the encryption settings are read back
    // from the table bank afterwards. An exception leaves this function unwrapped;
    // CreateTableBankFromRepair adds its own message.
    opened.m_status = opened.m_tableBank->OpenExisting(IsBankWritable(), repairInfo, m_eventSink, this);
    SetTablePassword(*opened.m_tableBank);
    return opened;
}

SmOpenedTableBank CmStorageBank::CreateTableBankFromRepair(const std::string& tableName)
{
    try
    {
        const SmRepairInfo repairInfo;
        return OpenTableBank(tableName, repairInfo);
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error adding repaired table" + tableName, error);
    }
}

void CmStorageBank::SetTablePassword(CmTableBank& tableBank)
{
    // With algorithm 0 no password is looked up, whatever the selection says. With another
    // algorithm and selection 3, GetPassword(3) fetches it under the lock.
    if (tableBank.GetEncryptionAlgorithm() != 0)
        tableBank.SetPassword(GetPassword(tableBank.GetPasswordSelection()));
}

SmTableLoadInfo CmStorageBank::ReadTableLoadInfo(const std::string& tableName, const SmRepairInfo& repairInfo,
                                                 ImEventSink& eventSink)
{
    // Stands outside the try block, so an invalid name is thrown to the caller, while a table that
    // cannot be read only yields an event and a marked result.
    const NmFile::CmDirectory tableDirectory = GetTableDirectory(tableName);
    SmTableLoadInfo result;
    try
    {
        CmTableBank::ReadTableBankFromExistingDir(result, GetPath(), tableName, this, repairInfo, &eventSink);
    }
    catch (const NmError::CmError& error)
    {
        eventSink.PostEvent(MakeEvent(tableName, std::string(), std::string(), 2001, 2,
                                      "Reading disk configuration of table '" + tableDirectory.GetPath() +
                                          "' failed.\n" + error.GetDescription()));
        // The reader may have filled part of the result before it threw, so it is replaced as a
        // whole. The status still says Opened, and only m_configurationUnreadable shows the
        // failure, so callers have to look at that flag.
        result = SmTableLoadInfo();
        result.m_name = tableName;
        result.m_status.m_status = SmTableBankOpenStatus::Opened;
        result.m_status.m_configurationUnreadable = true;
    }
    return result;
}

void CmStorageBank::DeleteTableFolder(const std::string& tableName)
{
    const NmFile::CmDirectory tableDirectory = GetTableDirectory(tableName);
    try
    {
        // Goes through the retrying helper and wraps an error with the path. RemoveTableFolder
        // looks for the folder first, makes one call and lets errors pass as they are.
        m_rootStorage->RemoveFolderIfExistsWithRetry(tableDirectory.GetPath());
    }
    catch (const NmError::CmError& error)
    {
        throw NmError::CmError(QM_LOCATION, "Error deleting table folder:" + tableDirectory.GetPath(), error);
    }
}

void CmStorageBank::RemoveTableFolder(const std::string& tableName)
{
    const NmFile::CmDirectory tableDirectory = GetTableDirectory(tableName);
    // A folder that is already gone is not an error, so removing a table a second time does
    // nothing.
    if (m_rootStorage->DirectoryExists(tableDirectory))
        m_rootStorage->RemoveDirectory(tableDirectory, true);
}

bool CmStorageBank::TableFolderExists(const std::string& tableName)
{
    return m_rootStorage->DirectoryExists(GetTableDirectory(tableName));
}

bool CmStorageBank::HasTableRepairMarker(const std::string& tableName)
{
    // Only the presence of the marker file counts; its content is not read.
    return m_rootStorage->FileExists(GetTableDirectory(tableName), CmDatabaseStorage::RepairMarkerFileName);
}
} // namespace NmDatabase
