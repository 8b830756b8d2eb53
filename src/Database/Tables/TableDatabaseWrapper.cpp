/*
 * Forwards changes of table rows to one ITableDatabase and turns a failed call into a stop of the
 * whole process. Guard runs the work and passes a caught error to Fail and on to Stop, which logs
 * it before HardStop. Verify stands apart: it checks a storage's database, repairs it through the
 * same guarded calls, and can throw to its caller. Rows are addressed by storage id and table
 * name, and carry a recovery state and the table's serialized cache information.
 */
#include "Database/Tables/TableDatabaseWrapper.h"

#include "Database/Banks/StorageBank.h"
#include "Database/BankDocuments/ConfigurationSerializer.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Core/EventSink.h"
#include "Database/Core/HardStop.h"
#include "Database/Records/TableBankCacheInformation.h"
#include "Database/Core/ITable.h"
#include "Database/Metadata/VoidTableDatabase.h"
#include "Primitives/Common/Location.h"

#include <exception>

namespace NmDatabase
{
namespace
{
// Pending repairs of the table database's rows, as the table code reads them back.
constexpr ITableDatabase::RecoveryAction StateLoaded = 0;
// Passed for the place a table leaves, in the same ChangeDataOwnership call that passes
// StateLoaded for the place it goes to.
constexpr ITableDatabase::RecoveryAction StateMovedAway = 1;
constexpr ITableDatabase::RecoveryAction StateUnloadable = 2;

// Accepts either separator, so "bank/t1" gives "t1". A path without one comes back whole, and one
// ending in a separator gives an empty string.
std::string LastComponent(const std::string& path)
{
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}
} // namespace

// Runs the call at once, so lambdas may capture locals by reference. Whatever happens inside the
// lambda is covered, serializing a table included; an exception that is neither a CmError nor a
// std::exception passes through.
template <class Call> void TableDatabaseWrapper::Guard(const char* label, Call&& call) const
{
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        Fail(error.GetDescription(), label);
    }
    catch (const std::exception& error)
    {
        Fail(error.what(), label);
    }
}

// A null database is replaced by the void one, so the other methods use m_database without a
// check.
TableDatabaseWrapper::TableDatabaseWrapper(ImEventSink& sink, std::shared_ptr<ITableDatabase> database)
    : m_sink(sink)
    , m_database(database ? std::move(database) : std::make_shared<VoidTableDatabase>())
{
}

void TableDatabaseWrapper::Create(const std::string& storageId, const std::string& storagePath) const
{
    Guard("TableDatabaseWrapper::Create", [&] { m_database->Create(storageId, storagePath); });
}

void TableDatabaseWrapper::Recreate(const std::string& storageId, const std::string& storagePath) const
{
    Guard("TableDatabaseWrapper::Recreate", [&] { m_database->Recreate(storageId, storagePath); });
}

void TableDatabaseWrapper::Truncate(const std::string& storageId) const
{
    Guard("TableDatabaseWrapper::Truncate", [&] { m_database->Truncate(storageId); });
}

// Catches CmDatabaseError alone, so unlike with Guard, other exception types reach the caller.
void TableDatabaseWrapper::Register(const std::string& storageId) const
{
    try
    {
        m_database->Register(storageId);
    }
    catch (const CmDatabaseError& error)
    {
        Fail(error.GetDescription(), "TableDatabaseWrapper::Register");
    }
}

void TableDatabaseWrapper::Unregister(const std::string& storageId) const
{
    Guard("TableDatabase::Unregister", [&] { m_database->Unregister(storageId); });
}

void TableDatabaseWrapper::UnregisterAllStorages() const
{
    Guard("TableDatabase::UnregisterAllStorages", [&] { m_database->UnregisterAllStorages(); });
}

void TableDatabaseWrapper::Remove(const std::string& storageId) const
{
    Guard("TableDatabase::Remove", [&] { m_database->Remove(storageId); });
}

void TableDatabaseWrapper::RemoveFromTableDatabase(const std::string& storageId,
                                                   const std::string& tableIdentifier) const
{
    Guard("TableDatabase::RemoveFromTableDatabase", [&] { m_database->Delete(storageId, tableIdentifier); });
}

void TableDatabaseWrapper::SetSyncKey(const std::string& storageId, const std::string& syncKey) const
{
    Guard("TableDatabase::SetSyncKey", [&] { m_database->SetSyncKey(storageId, syncKey); });
}

// The row is added with an empty data string; UpdateTableDatabase and UpdateTableDatabaseData are
// the calls that pass serialized data for an existing table.
void TableDatabaseWrapper::AddToTableDatabase(const std::string& storageId, const std::string& tableIdentifier,
                                              ITableDatabase::RecoveryAction state) const
{
    Guard("TableDatabase::Add", [&] { m_database->Add(storageId, tableIdentifier, state, std::string()); });
}

void TableDatabaseWrapper::UpdateTableDatabase(NmInterface::ImTable& table, ITableDatabase::RecoveryAction state) const
{
    Guard("TableDatabase::UpdateTableDatabase",
          [&] { m_database->Update(table.GetStorageId(), table.GetName(), state, SerializeTableData(table)); });
}

// The name is the same on both sides and only the storage differs: the row under firstStorageId is
// passed as moved away, the one under secondStorageId as loaded, with the data. Both ids come from
// the caller, not from the table.
void TableDatabaseWrapper::UpdateTableDatabaseChangeDataOwnership(const std::string& firstStorageId,
                                                                  const std::string& secondStorageId,
                                                                  NmInterface::ImTable& table) const
{
    Guard("TableDatabase::UpdateTableDatabaseChangeDataOwnership",
          [&]
          {
              const std::string name = table.GetName();
              m_database->ChangeDataOwnership(firstStorageId, name, StateMovedAway, secondStorageId, name, StateLoaded,
                                              SerializeTableData(table));
          });
}

// The table must already carry its new name and storage, because the new row is described from it;
// the old row is described by the arguments alone.
void TableDatabaseWrapper::ReplaceTableDatabaseEntry(const std::string& storageId, const std::string& oldName,
                                                     NmInterface::ImTable& table) const
{
    Guard("TableDatabase::ReplaceTableDatabaseEntry",
          [&]
          {
              m_database->ChangeDataOwnership(storageId, oldName, StateMovedAway, table.GetStorageId(), table.GetName(),
                                              StateLoaded, SerializeTableData(table));
          });
}

void TableDatabaseWrapper::UpdateTableDatabaseData(NmInterface::ImTable& table) const
{
    Guard("TableDatabase::UpdateTableDatabaseData",
          [&] { m_database->UpdateData(table.GetStorageId(), table.GetName(), SerializeTableData(table)); });
}

void TableDatabaseWrapper::UpdateTableDatabaseState(NmInterface::ImTable& table,
                                                    ITableDatabase::RecoveryAction state) const
{
    Guard("TableDatabase::UpdateTableDatabaseState",
          [&] { m_database->UpdateState(table.GetStorageId(), table.GetName(), state); });
}

void TableDatabaseWrapper::PopulateTableDatabase(const std::string& storageId, const tables_t& tables,
                                                 const std::list<std::string>& failedDirectories) const
{
    auto table = tables.begin();
    auto failed = failedDirectories.begin();
    // Gives one row per call: the tables, then the failed directories, then false for the end. Two
    // tables and one failed directory give three rows and then false, however often it is called
    // again. It holds the local iterators by reference, so it must not be called once this method
    // has returned.
    const ITableDatabase::producer_t producer = [&]
    {
        if (table != tables.end())
        {
            // Named by the map key rather than by GetName(). Each table is serialized only when
            // its row is asked for, and Guard covers that when AddBulk does the asking.
            ITableDatabase::TableData row{table->first.str(), StateLoaded, SerializeTableData(*table->second)};
            ++table;
            return std::make_pair(true, std::move(row));
        }
        if (failed != failedDirectories.end())
            return std::make_pair(true, ITableDatabase::TableData{LastComponent(*failed++), StateUnloadable, {}});
        return std::make_pair(false, ITableDatabase::TableData{});
    };
    Guard("CmDatabase::PopulateTableDatabase failed.", [&] { m_database->AddBulk(storageId, producer); });
}

// True only when the database can be used as it stands. One that was just created, recreated or
// truncated still gives false, and TableDatabaseScope then hands out the void database.
bool TableDatabaseWrapper::Verify(ImStorageBank& storage) const
{
    const std::string storageId = storage.GetId();
    const std::string syncKey = storage.ReadStorageSyncKey();
    const std::string path = storage.GetPath();
    switch (m_database->Verify(storage.IsBankWritable(), storageId, syncKey))
    {
    case ITableDatabase::VerifyValid: return true;
    case ITableDatabase::VerifyFileMissing: Create(storageId, path); return false;
    case ITableDatabase::VerifyTablesMissing: Recreate(storageId, path); return false;
    case ITableDatabase::VerifyOutOfStep: Truncate(storageId); return false;
    // Missing access rights are thrown to the caller instead of ending the process.
    case ITableDatabase::VerifyNotAccessible:
        throw CmDatabaseError(QM_LOCATION,
                              "An error occurred while trying to use database : '" + storageId +
                                  "'. Insufficient access rights to perform the operation.",
                              0);
    // Stop ends the process, so this case does not run on into the default and neither needs a
    // return value.
    case ITableDatabase::VerifyPragmasInvalid: Stop("Invalid pragma configuration");
    default: Stop("Unknown return value from TableDatabase::Verify");
    }
}

std::string TableDatabaseWrapper::SerializeTableData(NmInterface::ImTable& table)
{
    return ConfigurationSerializer::GetTableCacheXml(table.GetCacheInformation());
}

void TableDatabaseWrapper::Fail(const std::string& description, const char* label) const
{
    Stop(description + " in " + label);
}

void TableDatabaseWrapper::Stop(const std::string& message) const
{
    // The log keeps the reason; the stop ends the process without unwinding.
    m_sink.LogFatal(message);
    HardStop(message);
}
} // namespace NmDatabase
