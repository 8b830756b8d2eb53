#include "Database/Core/Engine/Database.h"

#include "Database/Archive/Master/DatabaseArchiver.h"
#include "Database/Archive/Master/LingeringTablesDeleter.h"
#include "Database/Archive/Master/MasterTableManager.h"
#include "Database/Archive/TableReservations.h"
#include "Database/Banks/Loader/BankLoader.h"
#include "Database/Banks/StorageBankFactory.h"
#include "Database/Banks/StorageManager.h"
#include "Database/ColumnStore/RepairQueue.h"
#include "Database/Core/Engine/BankHandler.h"
#include "Database/Core/Records/OfflineConfigurationHelper.h"
#include "Database/Core/Tables/TableDatabaseWrapper.h"
#include "Database/Core/Tables/TableFactory.h"

namespace NmDatabase
{
// The parts go in reverse order of declaration: the bank loader first, the bank manager last.
CmDatabase::Workers::~Workers() = default;
} // namespace NmDatabase
