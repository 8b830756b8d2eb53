/*
 * Cuts the split of a live table into a local archive at each journaled change, reloads the bank
 * from what is left on disk and checks that each record is there exactly once. Suite hands the
 * crash run two callbacks: the first prepares a bank with three records and the settings, the
 * second loads it, splits it and acknowledges the split. CountChanges must come first: it makes an
 * uncut run, which sets splitStart, gives the number of crash points and leaves the finished split
 * that Check(true) examines.
 */
#include "Database/Archive/Master/LiveTableHandler.h"

#include "Database/Archive/Master/LiveTableTestSupport.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/Core/HardStop.h"
#include "Database/Core/Records/ConfigurationChange.h"
#include "Database/Core/Records/EncryptionSettings.h"
#include "Database/Core/Records/PreBufferMode.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// Gives each media record as begin and end in milliseconds after T0: one from T0 + 1000 ms to T0 +
// 2000 ms reads "1000-2000", the form Acknowledged uses. A table without the media column yields a
// text with its name, which matches no acknowledged record and so shows up in the failed
// comparison.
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

// Puts the settings on one line, to be compared with LiveSettings in one step. A missing site
// shows as a dash, so it can't pass for an empty value.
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

class LocalArchiveCrashTest : public ::testing::Test
{
protected:
    std::string Root() const { return m_root.Path().string(); }

    // What the next load of the bank makes of the folders and rows, checked against what the
    // split must keep: every acknowledged record once, in the live table or an archive of it,
    // and the live table's settings in the folder that becomes the live table.
    void Check(bool returned)
    {
        const std::map<std::string, int> rows = RowStates(Root() + "/tables/" + StorageId + ".sqlite3");
        const std::string bank = Root() + "/bank";
        SmCreationWorld world(Root(), false);
        std::vector<std::string> found;
        // Collects the records of one table and checks its role: an archive must name the live
        // table as its source, the live table must still have its settings.
        const auto take = [&](const std::string& name, bool archive)
        {
            SCOPED_TRACE(name);
            const table_t table = world.Reopen(name);
            const std::vector<std::string> records = MediaRecords(*table);
            found.insert(found.end(), records.begin(), records.end());
            if (archive)
            {
                EXPECT_EQ(LiveName, table->GetArchiveSource()) << name;
            }
            else
            {
                EXPECT_EQ(LiveSettings, Settings(*table));
            }
        };
        // After a cut the live folder may be absent; its records must then turn up in the "_TEMP"
        // table or the archive for the final comparison to hold.
        if (std::filesystem::exists(bank + "/camera"))
            take(LiveName, false);
        else
            EXPECT_FALSE(returned) << "the live folder is gone";
        const std::string temp = std::string(LiveName) + "_TEMP";
        // The records count when both row and folder are there. A row alone is passed over here,
        // but still fails a returned split below.
        if (rows.count(temp) != 0 && std::filesystem::exists(bank + "/" + temp))
        {
            EXPECT_FALSE(returned) << "a \"_TEMP\" folder remains";
            // Recovery makes it an archive of the live table, whatever its "config.xml" says.
            const table_t table = world.Reopen(temp);
            const std::vector<std::string> records = MediaRecords(*table);
            found.insert(found.end(), records.begin(), records.end());
        }
        EXPECT_TRUE(!returned || rows.count(temp) == 0) << "a \"_TEMP\" row remains";
        int archives = 0;
        for (const auto& [name, state] : rows)
        {
            if (name.rfind("camera_LOCAL_", 0) != 0)
                continue;
            // A row at 1 marks a table that the next load discards, and a row without a folder has
            // nothing to read, so neither counts as an archive.
            if (state == 1 || !std::filesystem::exists(bank + "/" + name))
                continue;
            ++archives;
            take(name, true);
        }
        EXPECT_LE(archives, 1);
        if (returned)
        {
            EXPECT_EQ(1, archives);
        }
        // Sorting makes the order of the tables irrelevant. The comparison fails on a lost record
        // and also on a duplicate, as when the live table and the archive both held "1000-2000".
        std::sort(found.begin(), found.end());
        EXPECT_EQ(Acknowledged, found);
    }

    void Suite(NmPlatform::EmPowerLoss mode);

    const std::string LiveSettings = "Gate source= signing=2 encryption=2 buffering=2 site=north";
    NmPlatform::CmFileFaultScope m_faults;
    CmHardStopFaultScope m_hardStops;
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_root;
};
} // namespace

// A crash at every change of a split loses no acknowledged record and no setting of the live
// table; one test per power-loss mode.
void LocalArchiveCrashTest::Suite(NmPlatform::EmPowerLoss mode)
{
    // The number of journaled changes once the live table is open, taken in the first run that
    // gets there; later runs keep the value.
    uint64_t splitStart = 0;
    NmTestSupport::CmCrashRun run(
        Root(),
        [&](const std::string& root)
        {
            NmPlatform::CmFileFaults::SetFreeSpace(root + "/bank", 1ull << 40);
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
        },
        [&](NmTestSupport::CmCrashRun& self)
        {
            SmLiveWorld live(Root(), false);
            live.live->Open();
            if (splitStart == 0)
                splitStart = NmPlatform::CmFileFaults::JournaledChanges();
            {
                TableReservationsScope scope(*live.world.reservations, LiveName);
                std::string name;
                live.handler->CreateLocalArchiveInternal(name, LiveName, false, true);
                // An empty name means no archive was made; throwing keeps the run from
                // acknowledging a split that did nothing.
                if (name.empty())
                    throw NmError::CmError(QM_LOCATION, "nothing archived");
            }
            live.live->Close();
            self.Acknowledge("split");
        });
    const uint64_t changes = run.CountChanges();
    ASSERT_GT(changes, splitStart + 5);
    Check(true);
    // Every change of the split itself; the loading of the bank before it is others' to test.
    for (uint64_t point = splitStart + 1; point <= changes + 1 && !HasFailure(); ++point)
    {
        run.Run(point, mode, point);
        SCOPED_TRACE("crash point " + std::to_string(point) + " of " + std::to_string(changes));
        // Without an acknowledgement the run was cut before the split had returned, and Check then
        // allows the states in between.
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
} // namespace NmDatabase
