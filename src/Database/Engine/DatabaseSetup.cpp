#include "Database/Engine/Database.h"

#include "Database/Tasks/ArchiveTaskManager.h"
#include "Database/MasterTables/DatabaseArchiver.h"
#include "Database/MasterTables/LingeringTablesDeleter.h"
#include "Database/MasterTables/MasterTableManager.h"
#include "Database/Tasks/TableReservations.h"
#include "Database/BankLoader/BankLoader.h"
#include "Database/BankLoader/StorageBankLoader.h"
#include "Database/BankLoader/TableRecoveryActionHandler.h"
#include "Database/Banks/StorageBankFactory.h"
#include "Database/Banks/StorageManager.h"
#include "Database/ColumnStore/RepairQueue.h"
#include "Database/Engine/BankHandler.h"
#include "Database/Core/EventSink.h"
#include "Database/Records/OfflineConfigurationHelper.h"
#include "Database/Tables/PostponedWork.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Tables/TableFactory.h"
#include "Database/Metadata/TableDatabase.h"

#include "Primitives/Common/Error.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <utility>

namespace NmDatabase
{
namespace
{
// Room for every table of the largest banks, so that queueing a bank's repairs never waits.
constexpr uint64_t RepairQueueCapacity = 2097152;
} // namespace

CmDatabase::Workers::~Workers() = default;

CmDatabase::CmDatabase(DatabaseConfiguration configuration, ImEventSink& eventSink,
                       ImArchiveScheduleMonitor& scheduleNotifier, ImArchiveTaskManager& archiveTaskManager,
                       SmRepairInfo& repairInfo, const stop_query_t& stopQuery, const workers_factory_t& makeWorkers)
    : m_configuration(std::move(configuration))
    , m_eventSink(eventSink)
    , m_scheduleNotifier(scheduleNotifier)
    , m_archiveTaskManager(archiveTaskManager)
    , m_repairInfo(repairInfo)
    , m_stopQuery(stopQuery)
    , m_workers(makeWorkers(*this, archiveTaskManager, m_configuration, eventSink, repairInfo, stopQuery))
    , m_configurationPointer(&m_configuration)
    , m_archiveScheduler(*m_workers->m_bankManager, *m_workers->m_archiver, eventSink)
{
    m_lastMaintenanceTime.SetCurrentTime();
    const NmTimeStamp::CmTimeSpan interval = m_configuration.m_liveTableCheckInterval;
    // Back-dated by more than one interval, so that the first periodic work checks at once.
    if (!interval.IsZero())
        m_lastMaintenanceTime = m_lastMaintenanceTime - interval - NmTimeStamp::CmTimeSpan(0, 0, 1, 0);
}

std::shared_ptr<CmDatabase::Workers> CmDatabase::MakeWorkers(IDatabaseInternal& database,
                                                             ImArchiveTaskManager& archiveTaskManager,
                                                             DatabaseConfiguration& configuration,
                                                             ImEventSink& eventSink, SmRepairInfo& repairInfo,
                                                             const stop_query_t& stopQuery)
{
    auto workers = std::make_shared<Workers>();
    workers->m_bankManager = std::make_shared<CmBankManager>();
    workers->m_bankHandler = std::make_shared<BankHandler>(workers->m_bankManager, database);
    workers->m_offlineConfigurationHelper = std::make_shared<NmInternal::CmSimpleOfflineConfigurationHelper>();
    workers->m_tableReservations = std::make_shared<TableReservations>();
    workers->m_storageManager = std::make_shared<CmStorageManager>();

    std::shared_ptr<ITableDatabase> tableDatabase;
    if (!configuration.m_tableDatabaseLocation.empty())
    {
        SQLite3::PragmaMap options;
        for (const auto& [name, value] : configuration.m_tableDatabaseOptions)
            options[NmCommon::cistring_t(name)] = value;
        tableDatabase = std::make_shared<TableDatabase>(configuration.m_tableDatabaseLocation, std::move(options));
    }
    workers->m_tableDatabase = std::make_shared<TableDatabaseWrapper>(eventSink, std::move(tableDatabase));

    workers->m_tableFactory = std::make_shared<CmTableFactory>(
        &configuration.m_tableDefaults, configuration.m_certificate, configuration.m_signatureInterval, &eventSink);
    workers->m_masterTableManager = std::make_shared<MasterTableManager>(
        workers->m_tableDatabase.get(), workers->m_offlineConfigurationHelper.get(), eventSink,
        workers->m_tableReservations, stopQuery, workers->m_bankManager, workers->m_tableFactory, configuration);
    workers->m_archiver = std::make_shared<CmDatabaseArchiver>(
        *workers->m_masterTableManager, repairInfo, eventSink, *workers->m_bankManager, archiveTaskManager,
        configuration.m_liveTableCheckSpan, configuration.m_deleteLimit, configuration.m_archiveLimit);
    workers->m_lingeringTablesDeleter = std::make_shared<LingeringTablesDeleter>(
        workers->m_storageManager->CreateStorage(), workers->m_masterTableManager.get());
    workers->m_repairQueue = std::make_shared<RepairQueue>(RepairQueueCapacity);
    workers->m_storageBankFactory = std::make_shared<StorageBankFactory>();
    workers->m_bankLoader = std::make_shared<BankLoader>(
        eventSink, configuration, workers->m_tableReservations, workers->m_bankManager, workers->m_tableDatabase.get(),
        workers->m_storageManager, workers->m_tableFactory, workers->m_masterTableManager,
        workers->m_storageBankFactory, std::make_shared<StorageBankLoader>(), TableRecoveryActionHandler::Maker());
    return workers;
}

CmDatabase::~CmDatabase()
{
    try
    {
        // The postponed work reaches the banks' files before any bank goes, so that the next
        // start resumes it.
        for (const auto& [bankDirectory, tables] : m_workers->m_repairQueue->CancelAndCollect())
            WritePostponedRepairs(bankDirectory, tables);
        for (const auto& [bankDirectory, tables] : m_workers->m_masterTableManager->GetPendingDeletesByDirectory())
            WritePostponedDeletes(bankDirectory.str(), tables);
        for (const std::string& bankId : m_workers->m_bankManager->GetBankIds())
            RemoveBankInternal(NmCommon::cistring_t(bankId), false, true, true);
        m_workers->m_masterTableManager->Clear();
        m_workers->m_bankManager->DeleteAllBanks();
        m_workers->m_tableDatabase->UnregisterAllStorages();
    }
    catch (const NmError::CmError&)
    {
        // The rest of the shutdown is skipped; the parts are still released.
    }
}
} // namespace NmDatabase
