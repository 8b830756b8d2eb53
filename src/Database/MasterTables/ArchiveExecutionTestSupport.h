#pragma once

#include "Database/Tasks/ArchiveProgressTestSupport.h"
#include "Database/MasterTables/ArchiveExecution.h"
#include "Database/MasterTables/PendingArchiveCompletion.h"
#include "Database/ArchiveTables/TableArchives.h"
#include "Database/ArchiveTables/TableArchivesTestSupport.h"
#include "Database/ArchiveTables/TableCreationTestSupport.h"
#include "Database/Tables/DumpTestSupport.h"
#include "Database/Tables/Table.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase::NmArchiveExecutionTest
{
using namespace NmDumpTest;
using table_t = std::shared_ptr<NmInterface::ImTable>;
using task_t = ArchiveExecution::task_t;
using Names = std::vector<std::string>;

constexpr const char* SourceId = "source-id";
constexpr const char* ArchiveId = "archive-id";

// Media records of one second each, `count` of them from `first` (ticks), with a sequence record
// at the first; written through the table's write cursor and committed.
inline void WriteSeconds(NmInterface::ImTable& table, uint64_t first, uint64_t count)
{
    table.Open();
    const auto handle = table.OpenTableWriteCursor();
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint64_t begin = first + i * Second;
        CmRecord media = MakeRecord(begin, begin + Second, i, DataOf(MediaName, begin / Second));
        std::vector<NmCommon::cistring_t> ids{table.GetColumnId(handle, NmCommon::cistring_t(MediaName))};
        std::vector<SmRecordToAdd> records{{&media, 0}};
        CmRecord sequence = MakeRecord(begin, begin + count * Second, 1, "");
        if (i == 0)
        {
            ids.push_back(table.GetColumnId(handle, NmCommon::cistring_t(SequenceName)));
            records.push_back({&sequence, 0});
        }
        table.AddRecords(handle, ids, records, 0);
    }
    table.CloseTableWriteCursor(handle);
    table.Close();
}

// Two real banks below a root, "source" and "archive", each with its storage in one SQLite table
// database ("tables"), with the objects a master table archives through: the manager, the
// reservations, table creation and deletion, the register of archives of the live table
// "cam1", the archive execution and the pending completions.
struct SmArchiveWorld
{
    struct SmBank
    {
        std::string path;
        std::string id;
        ImStorageBank* bank = nullptr;
    };

    SmArchiveWorld(const std::string& root, bool fresh)
        : databasePath(root + "/tables")
        , source{root + "/source", SourceId}
        , archive{root + "/archive", ArchiveId}
    {
        if (fresh)
            std::filesystem::create_directories(databasePath);
        database = std::make_shared<TableDatabase>(databasePath, NmTableCreationTest::Pragmas);
        wrapper = std::make_unique<TableDatabaseWrapper>(sink, database);
        for (SmBank* bank : {&source, &archive})
            Attach(*bank, fresh);
        factory = std::make_shared<CmTableFactory>(&parameters, certificate, 3600, &sink);
        creator = std::make_unique<TableCreateDelete>(wrapper.get(), manager, reservations, banks, factory);
        execution =
            std::make_unique<ArchiveExecution>(manager, &archives, &helper, wrapper.get(), creator.get(), reservations);
        pending = std::make_unique<PendingArchiveCompletion>(&helper, wrapper.get(), creator.get(), &archives);
    }
    // Also after a crash, when every file change fails.
    ~SmArchiveWorld()
    {
        pending.reset();
        execution.reset();
        creator.reset();
        archives.Clear();
        NmTableCreationTest::LetGo(*manager, *banks, *database);
    }
    SmArchiveWorld(const SmArchiveWorld&) = delete;
    SmArchiveWorld& operator=(const SmArchiveWorld&) = delete;

    // A registered table of the bank with a media and a sequence column and `count` records a
    // second apart from `first`, its row at 0. With an archive source it is an archive of that
    // live table, filed in the register.
    table_t MakeTable(const SmBank& bank, const std::string& name, uint64_t first, uint64_t count,
                      const std::string& archiveSource = "")
    {
        table_t table;
        creator->CreateTableInBank(table, name, name, NmFile::CmDirectory(bank.path), "lobby", "group-1", 0, "");
        table->CreateTableColumns({NmCommon::cistring_t(MediaName), NmCommon::cistring_t(SequenceName)});
        if (!archiveSource.empty())
            table->SetArchiveSource(archiveSource);
        if (count > 0)
            WriteSeconds(*table, first, count);
        table->WriteCacheInformation();
        wrapper->UpdateTableDatabase(*table, 0);
        if (!archiveSource.empty())
        {
            // Filed open, as a split files it: the entry reads the columns' first and last records.
            table->Open();
            archives.AddArchiveTable(archiveSource, table);
            table->Close();
        }
        return table;
    }

    // The live table "cam1" and its archive "cam1_LOCAL" with `count` records, in the source bank.
    table_t MakeLiveAndArchive(uint64_t count, uint64_t first = T0)
    {
        MakeTable(source, "cam1", first + count * Second, 1);
        return MakeTable(source, "cam1_LOCAL", first, count, "cam1");
    }

    // The table of the bank's folder registered as a load of the bank registers it; with an
    // archive source it is filed in the register too.
    table_t Load(const SmBank& bank, const std::string& name, const std::string& archiveSource = "")
    {
        table_t table;
        creator->RestoreTableFromDirectory(table, *bank.bank, name);
        manager->AddTable(name, table);
        if (!archiveSource.empty())
        {
            table->Open();
            archives.AddArchiveTable(archiveSource, table);
            table->Close();
        }
        return table;
    }
    task_t Task(const std::string& name = "cam1_LOCAL", const std::string& live = "cam1") const
    {
        task_t task;
        task.m_tableName = name;
        task.m_baseName = live;
        task.m_sourceBank = NmFile::CmDirectory(source.path);
        task.m_destinationBank = NmFile::CmDirectory(archive.path);
        return task;
    }

    // Every media record of the registered table, as it reads them back.
    Names Records(const std::string& name)
    {
        return ColumnRecords(dynamic_cast<CmTable&>(*manager->FindExistingTable(name)), MediaName);
    }
    // The table names registered with the manager, in name order.
    std::vector<std::string> Registered()
    {
        std::list<std::string> names = manager->GetTableNames("", true);
        names.sort();
        return {names.begin(), names.end()};
    }
    std::vector<std::string> ArchiveNames()
    {
        TableArchives::names_t names;
        archives.GetArchiveNames(names);
        return {names.begin(), names.end()};
    }
    // "name state" per row of the bank's storage, by name, as python's sqlite3 reads them.
    std::string Rows(const SmBank& bank) const
    {
        return NmTableCreationTest::Rows(databasePath + "/" + bank.id + ".sqlite3");
    }
    // The folders of the bank that hold tables, in name order.
    static std::vector<std::string> Folders(const SmBank& bank)
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(bank.path))
            if (entry.is_directory())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string databasePath;
    SmBank source;
    SmBank archive;
    NmTableArchivesTest::CmArchivesSink sink;
    std::shared_ptr<TableDatabase> database;
    std::unique_ptr<TableDatabaseWrapper> wrapper;
    std::shared_ptr<CmBankManager> banks = std::make_shared<CmBankManager>();
    std::shared_ptr<TableReservations> reservations = std::make_shared<TableReservations>();
    std::shared_ptr<CmTableManager> manager = std::make_shared<CmTableManager>();
    SmServerParameters parameters;
    Signatures::CmCertificate certificate;
    std::shared_ptr<CmTableFactory> factory;
    std::unique_ptr<TableCreateDelete> creator;
    TableHelper helper{manager, reservations};
    TableArchives archives{sink};
    std::unique_ptr<ArchiveExecution> execution;
    std::unique_ptr<PendingArchiveCompletion> pending;
    NmArchiveTest::SmRecordingProgress progress;

private:
    void Attach(SmBank& bank, bool fresh)
    {
        if (fresh)
            database->Create(bank.id, bank.path);
        database->Register(bank.id);
        bank.bank = NmTableCreationTest::AttachBank(*banks, bank.path, bank.id, sink, fresh);
    }
};
} // namespace NmDatabase::NmArchiveExecutionTest
