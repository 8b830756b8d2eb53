#pragma once

#include "Database/Tasks/TableReservations.h"
#include "Database/ArchiveTables/StandardColumns.h"
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Banks/BankManager.h"
#include "Database/Banks/CacheController.h"
#include "Database/BankLoader/BankLoader.h"
#include "Database/BankLoader/IStorageBankLoader.h"
#include "Database/BankLoader/StorageLoaderTestSupport.h"
#include "Database/Banks/RootStorage.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Banks/StorageBankConfigurationLoader.h"
#include "Database/Banks/StorageBankFactory.h"
#include "Database/Banks/StorageManager.h"
#include "Database/Banks/StorageSyncKey.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Records/DatabaseConfiguration.h"
#include "Database/Records/ServerParameters.h"
#include "Database/Core/ITable.h"
#include "Database/Tables/TableCursorTestSupport.h"
#include "Database/Tables/TableDatabaseWrapper.h"
#include "Database/Tables/TableFactory.h"
#include "Database/Security/Certificate.h"
#include "Database/Security/PasswordManager.h"
#include "Database/Metadata/TableDatabase.h"

#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// A bank loader over real banks, tables and table databases in a temporary folder, with a storage
// bank loader that reads the table folders, a recovery that accepts every table unless told
// otherwise, and master tables that record what they are given.
namespace NmDatabase::NmBankLoaderTest
{
inline const SQLite3::PragmaMap Pragmas{{"journal_mode", "truncate"}, {"synchronous", "FULL"}};
constexpr const char* BankId = "bank-id";
constexpr const char* Master = "bank-master-01";
// Ticks of the first record every table holds.
constexpr uint64_t T0 = 1'000'000'000'000;

// One signing certificate for every table factory of the tests: making one takes a while.
inline const Signatures::CmCertificate& TestCertificate()
{
    static const Signatures::CmCertificate certificate = []
    {
        Signatures::CmCertificate made;
        made.Generate("loader", Signatures::CertificateAlgorithm::ECDSA);
        return made;
    }();
    return certificate;
}

inline std::string ColumnFormatScript()
{
    return (NmTestSupport::SourceDirectory() / "testdata/Database/ColumnStore/columnfmt.py").string();
}

// What the recovery is told to do: tables it moves away itself, and a call made for every
// table it is shown.
struct SmRecoveryScript
{
    std::set<std::string> moveAway;
    std::function<void(const std::string& table)> onTable;
    std::vector<std::string> seen;
};

class CmScriptedRecovery : public ImTableRecoveryActionHandler
{
public:
    CmScriptedRecovery(ImStorageBank& bank, ITableDatabase& tableDatabase, ImEventSink& eventSink,
                       ImBankLoaderTableActions& loader, SmRecoveryScript& script)
        : m_bank(bank)
        , m_tableDatabase(tableDatabase)
        , m_eventSink(eventSink)
        , m_loader(loader)
        , m_script(script)
    {
    }

    bool HandleRecoveryActions(SmTableOpenInfo& record, std::list<std::string>&) override
    {
        m_script.seen.push_back(record.m_name);
        if (m_script.onTable)
            m_script.onTable(record.m_name);
        if (m_script.moveAway.count(record.m_name) == 0)
            return true;
        m_loader.MoveUnrepairableTable(m_bank, record.m_name, m_eventSink, m_tableDatabase, false, nullptr,
                                       "recovery gave up");
        return false;
    }
    bool HandleRecoveryActionDelete(SmTableOpenInfo&, std::list<std::string>&) override { return Unexpected(); }
    bool HandleRecoveryActionOpen(SmTableOpenInfo&, std::list<std::string>&) override { return Unexpected(); }
    bool HandleRecoveryActionRemoveFolder(SmTableOpenInfo&, std::list<std::string>&) override { return Unexpected(); }
    bool HandleRecoveryActionRestore(SmTableOpenInfo&, std::list<std::string>&) override { return Unexpected(); }
    bool HandleRecoveryActionRename(SmTableOpenInfo&, std::list<std::string>&) override { return Unexpected(); }
    bool HandleRecoveryActionConfigure(SmTableOpenInfo&, std::list<std::string>&) override { return Unexpected(); }

private:
    static bool Unexpected()
    {
        ADD_FAILURE() << "the loader calls only the dispatch";
        return false;
    }

    ImStorageBank& m_bank;
    ITableDatabase& m_tableDatabase;
    ImEventSink& m_eventSink;
    ImBankLoaderTableActions& m_loader;
    SmRecoveryScript& m_script;
};

// Names known from other banks, and what was registered.
class CmRecordingMasterTables : public ImMasterTableRegistration
{
public:
    bool TableExists(const std::string& name, bool includeArchives) override
    {
        EXPECT_TRUE(includeArchives);
        return known.count(NmCommon::cistring_t(name)) != 0;
    }
    void AddTables(tables_t& given) override
    {
        for (const auto& [name, table] : given)
        {
            registered.push_back(name.str());
            tables.push_back(table);
        }
        given.clear();
    }

    std::set<NmCommon::cistring_t> known;
    std::vector<std::string> registered;
    std::vector<std::shared_ptr<NmInterface::ImTable>> tables;
};

// The database's side of a bank load: bank "bank" below `root`, its table database (SQLite) in
// "tables" beside it unless told otherwise.
struct SmLoaderWorld
{
    explicit SmLoaderWorld(const std::string& rootPath, bool useTableDatabase = true)
        : root(rootPath)
        , bankPath(rootPath + "/bank")
        , databasePath(rootPath + "/tables")
    {
        if (useTableDatabase)
        {
            std::filesystem::create_directories(databasePath);
            database = std::make_shared<TableDatabase>(databasePath, Pragmas);
        }
        wrapper = std::make_unique<TableDatabaseWrapper>(sink, database);
        factory = std::make_shared<CmTableFactory>(&parameters, TestCertificate(), 3600, &sink);
        loader = std::make_unique<BankLoader>(
            sink, configuration, reservations, banks, wrapper.get(), std::make_shared<CmStorageManager>(), factory,
            masterTables, std::make_shared<StorageBankFactory>(), folders,
            [this](ImStorageBank& bank, ITableDatabase& tableDatabase, ImTableFactory&, ImEventSink& eventSink,
                   ImBankLoaderTableActions& actions) -> std::unique_ptr<ImTableRecoveryActionHandler>
            { return std::make_unique<CmScriptedRecovery>(bank, tableDatabase, eventSink, actions, script); });
    }
    ~SmLoaderWorld()
    {
        masterTables->tables.clear();
        try
        {
            banks->DeleteAllBanks();
        }
        catch (const NmError::CmError&)
        {
        }
        if (database)
            database->UnregisterAllStorages();
    }

    SmConfiguredBank Entry(bool readOnly = false) const
    {
        SmConfiguredBank entry;
        entry.m_directoryPath = bankPath;
        entry.m_alternateId = BankId;
        entry.m_password = Master;
        entry.m_readOnly = readOnly;
        return entry;
    }
    SmAddBankResult Load(bool readOnly = false)
    {
        SmRepairInfo repairInfo;
        return Load(repairInfo, readOnly);
    }
    SmAddBankResult Load(SmRepairInfo& repairInfo, bool readOnly = false)
    {
        SmAddBankResult result;
        loader->AddBank(result, repairInfo, Entry(readOnly));
        return result;
    }
    std::string DatabaseFile() const { return databasePath + "/" + BankId + ".sqlite3"; }
    // The events of the given ids, as "id code text" lines in order.
    std::vector<std::string> Events(const std::set<uint32_t>& ids)
    {
        std::vector<std::string> lines;
        for (const SmEvent& event : sink.Events())
            if (ids.count(event.m_eventId) != 0)
                lines.push_back(std::to_string(event.m_eventId) + " " + std::to_string(event.m_severity) + " " +
                                event.m_text);
        return lines;
    }

    std::string root;
    std::string bankPath;
    std::string databasePath;
    NmBankCacheTest::CmRecordingSink sink;
    std::shared_ptr<TableDatabase> database;
    std::unique_ptr<TableDatabaseWrapper> wrapper;
    DatabaseConfiguration configuration;
    std::shared_ptr<CmBankManager> banks = std::make_shared<CmBankManager>();
    std::shared_ptr<TableReservations> reservations = std::make_shared<TableReservations>();
    SmServerParameters parameters;
    std::shared_ptr<CmTableFactory> factory;
    std::shared_ptr<CmRecordingMasterTables> masterTables = std::make_shared<CmRecordingMasterTables>();
    std::shared_ptr<CmFolderStorageBankLoader> folders = std::make_shared<CmFolderStorageBankLoader>();
    SmRecoveryScript script;
    std::unique_ptr<BankLoader> loader;
};

// Lays out a bank with the storage bank and tables the database itself writes; the bank is
// closed again when the builder goes.
struct SmBankBuilder
{
    explicit SmBankBuilder(const std::string& path)
        : bankPath(path)
    {
        factory = std::make_shared<CmTableFactory>(&parameters, TestCertificate(), 3600, &sink);
        const NmFile::CmDirectory directory(bankPath);
        bank = std::make_unique<CmStorageBank>(std::make_shared<RootStorage>(false, true, &sink), directory, BankId,
                                               sink, std::make_shared<CacheController>(directory, &sink),
                                               std::make_shared<PasswordManager>());
        bank->OpenNew(Master);
    }
    ~SmBankBuilder() { bank->Close(); }

    // A table of one media column with `records` records a millisecond apart; an archive table
    // when `archiveSource` is given.
    void Table(const std::string& name, uint32_t records, const std::string& archiveSource = std::string())
    {
        std::shared_ptr<NmInterface::ImTable> table = factory->CreateTable(bank->CreateNewTableBank(name, "", "", ""));
        table->CreateTableColumns(GetStandardColumnNames(0x1));
        if (!archiveSource.empty())
            table->SetArchiveSource(archiveSource);
        table->Open();
        auto handle = table->OpenTableWriteCursorWithoutIntegrity();
        const std::string column = GetStandardColumnNames(0x1).begin()->str();
        for (uint32_t i = 0; i < records; ++i)
            NmTableCursorTest::AddBatchThrough(
                {column}, T0 + i * 10'000, T0 + i * 10'000 + 5'000,
                [&](const std::string& id) { return table->GetColumnId(handle, NmCommon::cistring_t(id)); },
                [&](const std::vector<NmCommon::cistring_t>& ids, const std::vector<SmRecordToAdd>& toAdd)
                { table->AddRecords(handle, ids, toAdd, 0); });
        table->CloseTableWriteCursor(handle);
        table->Close();
    }

    std::string bankPath;
    NmBankCacheTest::CmRecordingSink sink;
    SmServerParameters parameters;
    std::shared_ptr<CmTableFactory> factory;
    std::unique_ptr<CmStorageBank> bank;
};

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Replaces the media column of a table in the bank by columnfmt.py's column whose index files
// were left open: its records are whole, the column needs repair.
inline void LeaveColumnOpen(const std::string& bankPath, const std::string& table)
{
    const std::string column = bankPath + "/" + table + "/" + GetStandardColumnNames(0x1).begin()->str();
    std::filesystem::remove_all(column);
    NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " +
                                 NmTestSupport::ShellQuoted(ColumnFormatScript()) + " layout open-markers " +
                                 NmTestSupport::ShellQuoted(column));
}

// A table left as LeaveColumnOpen leaves it whose column's primary index cannot be deleted, as
// on a failing disk, so that its repair fails: the loader sets it aside for the repair thread.
// The failure keeps to the file's path; in the folder set aside the repair succeeds. Needs a
// fault scope.
inline void FailRepairOf(const std::string& bankPath, const std::string& table)
{
    NmPlatform::CmFileFaults::Inject(
        NmPlatform::EmFileCall::Delete,
        bankPath + "/" + table + "/" + GetStandardColumnNames(0x1).begin()->str() + "/pindex.idx", EIO, 1000);
}

inline void LeaveColumnOpenUnrepairable(const std::string& bankPath, const std::string& table)
{
    LeaveColumnOpen(bankPath, table);
    FailRepairOf(bankPath, table);
}

// The records of every block file below each of `roots`, counted by columnfmt.py's reader of
// block files, in one python run.
inline std::vector<uint64_t> CountRecords(const std::vector<std::string>& roots)
{
    const std::string script = "import importlib.util, pathlib, sys\n"
                               "spec = importlib.util.spec_from_file_location('columnfmt', sys.argv[1])\n"
                               "columnfmt = importlib.util.module_from_spec(spec)\n"
                               "spec.loader.exec_module(columnfmt)\n"
                               "for root in sys.argv[2:]:\n"
                               "    print(sum(len(columnfmt.records(block.read_bytes()))\n"
                               "              for block in pathlib.Path(root).rglob('block*.blk')))\n";
    std::string command = NmTestSupport::PythonCommand() + " -c " + NmTestSupport::ShellQuoted(script) + " " +
                          NmTestSupport::ShellQuoted(ColumnFormatScript());
    for (const std::string& root : roots)
        command += " " + NmTestSupport::ShellQuoted(root);
    std::istringstream lines(NmTestSupport::CommandOutput(command));
    std::vector<uint64_t> counts;
    for (uint64_t count = 0; lines >> count;)
        counts.push_back(count);
    return counts;
}

inline uint64_t CountRecords(const std::string& root)
{
    const std::vector<uint64_t> counts = CountRecords(std::vector<std::string>{root});
    return counts.empty() ? ~uint64_t{0} : counts.front();
}

// A table database in step with the bank below `root`: its sync key, and a row at state 0 for
// each table.
inline void PrepareTableDatabase(const std::string& root, const std::vector<std::string>& tables)
{
    const std::string key = "9d7c1a3e-5b2f-4e8a-b6d1-0f3c2a4e6b8d";
    CmStorageSyncKey::Write(NmFile::CmDirectory(root + "/bank"), key);
    std::filesystem::create_directories(root + "/tables");
    TableDatabase database(root + "/tables", Pragmas);
    database.Create(BankId, root + "/bank");
    database.Register(BankId);
    database.SetSyncKey(BankId, key);
    for (const std::string& table : tables)
        database.Add(BankId, table, 0, std::string());
    database.UnregisterAllStorages();
}

// `find` over the tree: one line per entry with its path below `root`, sorted.
inline std::string FindListing(const std::string& root, const std::string& format = "%P\\n")
{
    return NmTestSupport::CommandOutput("cd " + NmTestSupport::ShellQuoted(root) + " && find . -mindepth 1 -printf " +
                                        NmTestSupport::ShellQuoted(format) + " | LC_ALL=C sort");
}

// The rows of the bank's table database as the sqlite3 command line prints them: "name|state".
inline std::string Rows(const std::string& databaseFile)
{
    if (!std::filesystem::exists(databaseFile))
        return "no file";
    return NmTestSupport::CommandOutput("sqlite3 " + NmTestSupport::ShellQuoted(databaseFile) +
                                        " 'SELECT Name, State FROM Tables ORDER BY Name'");
}
} // namespace NmDatabase::NmBankLoaderTest
