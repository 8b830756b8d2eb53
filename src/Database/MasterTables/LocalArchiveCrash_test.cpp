#include "Database/MasterTables/LiveTableHandler.h"

#include "Database/MasterTables/LiveTableTestSupport.h"
#include "Database/BankLoader/BankLoaderTestSupport.h"
#include "Database/BankLoader/RecoveryTestSupport.h"
#include "Database/BankLoader/StorageBankLoader.h"
#include "Database/BankLoader/TableRecoveryActionHandler.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/Core/HardStop.h"
#include "Database/Records/ConfigurationChange.h"
#include "Database/Records/EncryptionSettings.h"
#include "Database/Records/PreBufferMode.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmLiveTableTest;

// The media records acknowledged before the split, and the settings the live table must keep.
const std::vector<std::string> Acknowledged = {"1000-2000", "2000-3000", "3000-4000"};

std::vector<std::string> MediaRecords(NmInterface::ImTable& table)
{
    std::vector<std::string> records;
    table.Open();
    const std::list<std::string> names = table.GetColumnNames();
    if (std::find(names.begin(), names.end(), MediaColumn) == names.end())
    {
        table.Close();
        return {"no media column in " + table.GetName()};
    }
    CmTableColumn* column = table.OpenTableColumn(NmCommon::cistring_t(MediaColumn));
    for (const CmRecord& record : NmTableCursorTest::ReadAll(*column))
        records.push_back(std::to_string((record.GetBeginTime().GetTicks() - T0) / Ms) + "-" +
                          std::to_string((record.GetEndTime().GetTicks() - T0) / Ms));
    table.CloseTableColumn(column);
    table.Close();
    return records;
}

std::string Settings(NmInterface::ImTable& table)
{
    const std::map<std::string, std::string> metaData = table.GetMetaData();
    const auto site = metaData.find("site");
    return table.GetDescription() + " source=" + table.GetArchiveSource() +
           " signing=" + std::to_string(table.GetSigningAlgorithm()) +
           " encryption=" + std::to_string(table.GetEncryptionSettings().m_algorithm) +
           " buffering=" + std::to_string(table.GetBufferingMode()) +
           " site=" + (site == metaData.end() ? std::string("-") : site->second);
}

// What one load of the bank makes of it: the settings and media records of each table it brings
// into service, the folders it sets aside for repair, and the rows and folders it leaves.
struct SmLoadedBank
{
    std::map<std::string, std::string> settings;
    std::map<std::string, std::vector<std::string>> records;
    std::vector<std::string> repairs;
    std::string rows;
    std::string folders;
};

class LocalArchiveCrashTest : public ::testing::Test
{
protected:
    std::string Root() const { return m_root.Path().string(); }

    // The bank loaded as the database loads it at a start: the bank loader over the storage bank
    // loader, table recovery settling each row, the tables it keeps handed to the master tables.
    static SmLoadedBank Load(const std::string& root)
    {
        NmBankLoaderTest::SmLoaderWorld world(root);
        world.loader =
            std::make_unique<BankLoader>(world.sink, world.configuration, world.reservations, world.banks,
                                         world.wrapper.get(), std::make_shared<CmStorageManager>(), world.factory,
                                         world.masterTables, std::make_shared<StorageBankFactory>(),
                                         std::make_shared<StorageBankLoader>(), TableRecoveryActionHandler::Maker());
        const SmAddBankResult result = world.Load();
        EXPECT_TRUE(result.completed);
        SmLoadedBank loaded;
        for (const std::shared_ptr<NmInterface::ImTable>& table : world.masterTables->tables)
        {
            loaded.settings[table->GetName()] = Settings(*table);
            loaded.records[table->GetName()] = MediaRecords(*table);
        }
        for (const std::string& path : result.tablesToRepair)
            loaded.repairs.push_back(std::filesystem::path(path).filename().string());
        loaded.rows = Rows(world.DatabaseFile());
        loaded.folders = NmLoaderTest::Listing(world.bankPath);
        return loaded;
    }

    // Two loads of the bank, checked against what the split must keep: the live table with its
    // settings, every acknowledged record once in it or in the one archive of it, nothing left
    // of the exchange, and nothing the second load settles differently. An archive whose row
    // asked for a check and that was found half changed waits for its repair with its records.
    void Check(bool returned)
    {
        const SmLoadedBank loaded = Load(Root());
        const SmLoadedBank again = Load(Root());
        EXPECT_EQ(loaded.settings, again.settings);
        EXPECT_EQ(loaded.records, again.records);
        EXPECT_EQ(loaded.repairs, again.repairs);
        EXPECT_EQ(loaded.rows, again.rows);
        EXPECT_EQ(loaded.folders, again.folders);
        ASSERT_EQ(1u, loaded.settings.count(LiveName)) << "no live table in " << loaded.folders;
        EXPECT_EQ(LiveSettings, loaded.settings.at(LiveName));
        std::map<std::string, std::vector<std::string>> archives = loaded.records;
        archives.erase(LiveName);
        std::vector<std::string> found = loaded.records.at(LiveName);
        for (const auto& [name, records] : archives)
        {
            found.insert(found.end(), records.begin(), records.end());
            EXPECT_EQ(0u, name.rfind("camera_LOCAL_", 0)) << name;
            EXPECT_EQ(ArchiveSettings, loaded.settings.at(name)) << name;
        }
        // As the repair thread opens it, each column repaired on opening.
        SmCreationWorld world(Root(), false);
        for (const std::string& name : loaded.repairs)
        {
            SCOPED_TRACE(name);
            EXPECT_EQ(0u, name.rfind("camera_LOCAL_", 0));
            const table_t table = world.Reopen(name);
            EXPECT_EQ(ArchiveSettings, Settings(*table));
            const std::vector<std::string> records = MediaRecords(*table);
            found.insert(found.end(), records.begin(), records.end());
            archives[name] = records;
        }
        EXPECT_LE(archives.size(), 1u);
        if (returned)
        {
            EXPECT_EQ(1u, archives.size());
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(Acknowledged, found);
        EXPECT_EQ(std::string::npos, loaded.rows.find("_TEMP")) << loaded.rows;
        EXPECT_EQ(std::string::npos, loaded.folders.find("_TEMP")) << loaded.folders;
    }

    void Suite(NmPlatform::EmPowerLoss mode);
    // A crash run of one split of the live table, on a bank the database has loaded; the split's
    // first change is counted into `splitStart` by the first run.
    NmTestSupport::CmCrashRun SplitRun(uint64_t& splitStart);

    const std::string LiveSettings = "Gate source= signing=2 encryption=2 buffering=2 site=north";
    const std::string ArchiveSettings = "Gate source=camera signing=2 encryption=2 buffering=2 site=north";
    NmPlatform::CmFileFaultScope m_faults;
    CmHardStopFaultScope m_hardStops;
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_root;
};
} // namespace

NmTestSupport::CmCrashRun LocalArchiveCrashTest::SplitRun(uint64_t& splitStart)
{
    // A fault figure, not a file: set by the preparation and again by every run, as the
    // preparation runs once.
    const auto roomEnough = [](const std::string& root)
    { NmPlatform::CmFileFaults::SetFreeSpace(root + "/bank", 1ull << 40); };
    uint64_t* const start = &splitStart;
    return NmTestSupport::CmCrashRun(
        Root(),
        [roomEnough](const std::string& root)
        {
            roomEnough(root);
            {
                SmLiveWorld live(root, true);
                live.live->Open();
                live.live->EnableEncryption(SmEncryptionSettings{2, 0, "0123456789abcdef0123456789abcdef"});
                live.live->SetMetaData("site", "north");
                SmTableConfigurationChange change;
                change.m_preBufferMode = NmInterface::pre_buffer_memory;
                change.m_bufferedSpan = NmTimeStamp::CmTimeSpan(0, 0, 0, 5);
                live.live->ApplyConfiguration(change);
                live.live->WriteConfiguration();
                live.live->Close();
                live.world.wrapper->UpdateTableDatabase(*live.live, 0);
                live.OpenCursor();
                for (const uint64_t begin : {1'000, 2'000, 3'000})
                    live.Add(begin, begin + 1'000);
                live.CloseCursor();
                // After the records: the signing starts with the next record written.
                live.live->Open();
                live.live->EnableSigning();
                live.live->WriteConfiguration();
                live.live->Close();
                live.world.wrapper->UpdateTableDatabase(*live.live, 0);
            }
            // The split runs on a bank the database has loaded.
            Load(root);
        },
        [this, roomEnough, start](NmTestSupport::CmCrashRun& self)
        {
            roomEnough(Root());
            SmLiveWorld live(Root(), false);
            {
                // As the load left it: a table opened from its folder learns its time range from
                // its columns.
                SmRepairInfo repairInfo;
                live.live->RebuildCacheInformation(repairInfo);
            }
            live.live->Open();
            if (*start == 0)
                *start = NmPlatform::CmFileFaults::JournaledChanges();
            {
                TableReservationsScope scope(*live.world.reservations, LiveName);
                std::string name;
                live.handler->CreateLocalArchiveInternal(name, LiveName, false, true);
                if (name.empty())
                    throw NmError::CmError(QM_LOCATION, "nothing archived");
            }
            live.live->Close();
            self.Acknowledge("split");
        });
}

// A crash at every change of a split loses no acknowledged record and no setting of the live
// table; one test per power-loss mode.
void LocalArchiveCrashTest::Suite(NmPlatform::EmPowerLoss mode)
{
    uint64_t splitStart = 0;
    NmTestSupport::CmCrashRun run = SplitRun(splitStart);
    const uint64_t changes = run.CountChanges();
    ASSERT_GT(changes, splitStart + 5);
    Check(true);
    // Every change of the split itself; the loading of the bank before it is others' to test.
    for (uint64_t point = splitStart + 1; point <= changes + 1 && !HasFailure(); ++point)
    {
        run.Run(point, mode, point);
        SCOPED_TRACE("crash point " + std::to_string(point) + " of " + std::to_string(changes));
        Check(!run.Acknowledged().empty());
    }
}

TEST_F(LocalArchiveCrashTest, ProcessDiesDuringSplit)
{
    Suite(NmPlatform::EmPowerLoss::KeepAll);
}

TEST_F(LocalArchiveCrashTest, PowerLostDuringSplit)
{
    Suite(NmPlatform::EmPowerLoss::DropUnsynced);
}

TEST_F(LocalArchiveCrashTest, PowerLostDuringSplitWithTornWrites)
{
    Suite(NmPlatform::EmPowerLoss::TearUnsynced);
}

// Whatever folder a power loss leaves under the live table's name is whole: its settings, and
// every column with both its indexes ending in a marker. The new folder is synced once, as its
// parts are written, before it moves there: a sync left out shows as a part missing or cut.
TEST_F(LocalArchiveCrashTest, LiveFolderIsWholeAfterPowerLostDuringSplit)
{
    uint64_t splitStart = 0;
    NmTestSupport::CmCrashRun run = SplitRun(splitStart);
    const uint64_t changes = run.CountChanges();
    ASSERT_GT(changes, splitStart + 5);
    const std::string live = Root() + "/bank/" + LiveName;
    const auto columns = [&]
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(live))
            if (entry.is_directory())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> expected = columns();
    ASSERT_GE(expected.size(), 3u);
    const auto marker = [](const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        return bytes.size() < 4 ? std::string("missing or short") : bytes.substr(bytes.size() - 4);
    };
    for (uint64_t point = splitStart + 1; point <= changes + 1 && !HasFailure(); ++point)
    {
        run.Run(point, NmPlatform::EmPowerLoss::DropUnsynced, point);
        SCOPED_TRACE("crash point " + std::to_string(point) + " of " + std::to_string(changes));
        // Between the first two renames the live folder is the "_TEMP" one.
        if (!std::filesystem::exists(live))
            continue;
        EXPECT_GT(std::filesystem::file_size(live + "/config.xml"), 0u);
        EXPECT_EQ(expected, columns());
        for (const std::string& column : columns())
            for (const char* index : {"pindex.idx", "cindex.idx"})
            {
                const std::string found = marker(live + "/" + column + "/" + index);
                EXPECT_TRUE(found == "CLOS" || found == "OPEN") << column << "/" << index << ": " << found;
            }
    }
}
} // namespace NmDatabase
