/*
 * Drives a MasterTableManager over two banks on disk and checks what it returns, which errors it
 * raises and what rows and folders it leaves behind. The tests share one fixture world: live
 * tables are created and written there, archives are made as folders and then loaded, and the
 * manager is questioned afterwards. FailureOf flattens an error into strings, so that message,
 * chain and inner error can be compared case by case. The repair tests extend the fixture with
 * marked folders and follow a repair through recorded events and the progress fields.
 */
#include "Database/Archive/Master/MasterTableManager.h"

#include "Database/Archive/Master/ArchiveFilters.h"
#include "Database/Archive/Master/MasterTableManagerTestSupport.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/Records/TableBankSettings.h"
#include "Database/Core/Chunk.h"
#include "Database/Core/ServerTableReadCursor.h"

#include "TestSupport/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmMasterTableManagerTest;
using NmTableCreationTest::ChainOf;

// The message of the error, its chain, the message of its first inner error and its location.
struct SmFailure
{
    std::string message;
    std::string chain;
    std::string inner;
    std::string location;
};

// Runs the call twice, once inside ChainOf and once in the try block, so a call passed here must
// be repeatable and fail the same way the second time. A call that succeeds leaves the message
// "none" and an empty inner text and location. An error of another type than CmError is not caught
// by the block below.
SmFailure FailureOf(const std::function<void()>& call)
{
    SmFailure failure{"none", ChainOf(call), "", ""};
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        failure.message = error.GetMessage();
        failure.location = error.GetLocation();
        if (error.GetInnerError() != nullptr)
            failure.inner = error.GetInnerError()->GetMessage();
    }
    return failure;
}

class MasterTableManagerTest : public ::testing::Test
{
protected:
    SmManagerWorld m_;
    MasterTableManager& m_manager = m_.manager;
};

TEST_F(MasterTableManagerTest, NamesDifferingInCaseReachOneMasterTable)
{
    const table_t first = m_.Create("Cam 1");
    const table_t second = m_.Create("CAM 1");
    EXPECT_EQ(first, second);
    EXPECT_TRUE(m_manager.TableExists("cam 1", false));
    EXPECT_TRUE(m_manager.LiveTableExists("cAM 1"));
    // The list keeps the spelling of the first Create; "CAM 1" added no second entry.
    EXPECT_EQ(std::list<std::string>{"Cam 1"}, m_manager.Public_ListTableNames(m_.world.first.Directory(), true));
    SmTableBankSettings configuration;
    EXPECT_EQ("none", FailureOf([&] { m_manager.Public_GetConfigurationOfTable(configuration, "cam 1"); }).message);

    // An archive filed under its source in another spelling joins the same master table.
    m_.Load({{"Cam 1_a", m_.Folder("Cam 1_a", m_.world.second, {100}, "CAM 1")}});
    // At(7) is the fallback for a bank without archives, so getting At(100) shows that the archive
    // was found.
    EXPECT_EQ(At(100), m_manager.GetEarliestArchiveTimeInBank(m_.world.second.Identity(), At(7)));
    EXPECT_TRUE(m_manager.Public_TableHasData("Cam 1", false));
    // The flag decides whether archives count: the same name is found with true and not with
    // false.
    EXPECT_TRUE(m_manager.TableExists("cam 1_A", true));
    EXPECT_FALSE(m_manager.TableExists("cam 1_A", false));
}

TEST_F(MasterTableManagerTest, NothingIsDeletedBeforeStickersAreSet)
{
    m_.Create("Cam 1");
    // The fixture leaves the stickers unset, and each case below depends on that.
    EXPECT_FALSE(m_manager.IsStickersInitialized());
    const std::string gate = "Stickers has not been initialized";
    struct SmCase
    {
        std::function<void()> call;
        std::string message;
        std::string chain;
        std::string inner;
        std::string operation;
    };
    // The table deletion raises the gate error itself, so its inner text is empty. The two sticker
    // calls wrap it in an error of their own, which gives the chain two links and moves the gate
    // text inward.
    const std::vector<SmCase> cases{
        {[&] { m_manager.Public_DeleteTable("Cam 1", 0x1); }, gate, "db", "", "CheckStickersInitialized"},
        {[&] { m_manager.Public_DeleteSticker("Cam 1", "s1"); }, "Error deleting sticker", "db > db", gate,
         "Public_DeleteSticker"},
        {[&] { m_manager.Public_GetStickerSize("Cam 1", "s1"); }, "Error getting sticker size", "db > db", gate,
         "Public_GetStickerSize"},
    };
    for (const SmCase& entry : cases)
    {
        const SmFailure failure = FailureOf(entry.call);
        EXPECT_EQ(entry.message, failure.message);
        EXPECT_EQ(entry.chain, failure.chain) << entry.message;
        EXPECT_EQ(entry.inner, failure.inner) << entry.message;
        EXPECT_NE(std::string::npos, failure.location.find("NmDatabase::MasterTableManager::" + entry.operation))
            << failure.location;
    }
    // The table and its folder are untouched.
    EXPECT_TRUE(m_manager.LiveTableExists("Cam 1"));
    EXPECT_TRUE(m_.world.FolderExists(m_.world.first, "Cam 1"));
    // RowsOf lists each row as name, state and line break; state 0 means that nothing is pending
    // for the table.
    EXPECT_EQ("Cam 1 0\n", m_.world.RowsOf(m_.world.first));
}

TEST_F(MasterTableManagerTest, TableHasDataWrapsWhatItCannotTell)
{
    const table_t live = m_.Create("Cam 1");
    const std::string wrapper = "Error determining whether table '";
    struct SmCase
    {
        std::string name;
        bool banksUnavailable;
        std::string message;
        std::string chain;
        std::string inner;
    };
    // "Cam 1" stays empty throughout the loop, so the three outcomes come from a missing table,
    // unavailable banks and a plain no.
    for (const SmCase& entry : std::vector<SmCase>{
             {"Cam 9", false, wrapper + "Cam 9' has any data!", "plain > db",
              "FindExistingLiveTable did not find Cam 9"},
             {"Cam 1", true, wrapper + "Cam 1' has any data!", "plain > table 23",
              "Can't determine if table has data when banks are unavailable"},
             {"Cam 1", false, "none", "none", ""},
         })
    {
        // When the call throws, the inner EXPECT_FALSE gets no value to test; it matters for the
        // case without an error.
        const SmFailure failure =
            FailureOf([&] { EXPECT_FALSE(m_manager.Public_TableHasData(entry.name, entry.banksUnavailable)); });
        EXPECT_EQ(entry.message, failure.message);
        EXPECT_EQ(entry.chain, failure.chain) << entry.message;
        EXPECT_EQ(entry.inner, failure.inner) << entry.message;
        if (entry.message != "none")
        {
            EXPECT_NE(std::string::npos, failure.location.find("NmDatabase::MasterTableManager::Public_TableHasData"));
        }
    }
    // Data answers true whether banks are there or not.
    m_.world.Write(*live, {100});
    EXPECT_TRUE(m_manager.Public_TableHasData("cam 1", true));
}

TEST_F(MasterTableManagerTest, ArchiveQuestionsSpanAllMasterTables)
{
    const uint64_t first = m_.world.first.Identity();
    const uint64_t second = m_.world.second.Identity();
    EXPECT_EQ(At(7), m_manager.GetEarliestArchiveTimeInBank(second, At(7)));
    EXPECT_FALSE(m_manager.BankHasData(second));

    m_.world.Write(*m_.Create("Cam 1"), {900});
    m_.Create("Cam 2");
    // The oldest archive belongs to the second master table, so the answer At(100) can't come from
    // looking at the archives of "Cam 1" alone.
    m_.Load({{"Cam 1_a", m_.Folder("Cam 1_a", m_.world.second, {300}, "Cam 1")},
             {"Cam 2_a", m_.Folder("Cam 2_a", m_.world.second, {100}, "Cam 2")},
             {"Cam 2_b", m_.Folder("Cam 2_b", m_.world.second, {500}, "Cam 2")}});

    // The live table's records are no archive.
    EXPECT_EQ(At(7), m_manager.GetEarliestArchiveTimeInBank(first, At(7)));
    EXPECT_EQ(At(100), m_manager.GetEarliestArchiveTimeInBank(second, At(7)));
    // Unlike the question about archives, this one counts live records: the first bank holds no
    // archive and still answers true.
    EXPECT_TRUE(m_manager.BankHasData(first));
    EXPECT_TRUE(m_manager.BankHasData(second));
    EXPECT_FALSE(m_manager.HasLockedArchiveInBank(second));
    EXPECT_EQ(0u, m_manager.GetLockedSizeInBank(second));

    // Oldest first across both master tables, up to the time limit.
    CmCanDeleteArchiveFilter filter;
    // Starts with an entry that belongs to no archive, so the result also shows that the call
    // replaces the list rather than adding to it.
    ImDatabaseArchives::infos_t selected{SmArchiveTableInfo{}};
    m_manager.SelectArchivesOfBank(second, 0, At(400), selected, &filter);
    std::vector<std::string> names;
    for (const SmArchiveTableInfo& info : selected)
        names.push_back(info.m_name);
    // With records at 100, 300 and 500, the limit of 400 lets the first two through; "Cam 2_b" at
    // 500 stays out.
    EXPECT_EQ((std::vector<std::string>{"Cam 2_a", "Cam 1_a"}), names);
    m_manager.SelectArchivesOfBank(first, 0, At(400), selected, &filter);
    EXPECT_TRUE(selected.empty());
}

TEST_F(MasterTableManagerTest, ReadsArchivesAndLiveTableAsOneTable)
{
    const table_t live = m_.Create("Cam 1");
    m_.world.Write(*live, {400, 500});
    m_.Load({{"Cam 1_a", m_.Folder("Cam 1_a", m_.world.second, {100, 200}, "Cam 1")}});

    live->Open();
    std::shared_ptr<ImServerTableReadCursor> cursor;
    m_manager.Public_OpenCursor(cursor, *live);
    ASSERT_NE(nullptr, cursor);
    const uint32_t id = cursor->GetColumnId(NmCommon::cistring_t(NmMasterTableTest::Column));
    std::vector<NmTimeStamp::CmTimeStamp> begins;
    // One column id serves the whole walk, which passes from the archive to the live table between
    // 200 and 400.
    for (bool more = cursor->MoveFirst(id); more; more = cursor->MoveNext(id))
        begins.push_back(cursor->GetTimeSlice(id).GetBegin());
    EXPECT_EQ((std::vector<NmTimeStamp::CmTimeStamp>{At(100), At(200), At(400), At(500)}), begins);
    EXPECT_TRUE(m_manager.Public_CloseTableReadCursor(*live, cursor));

    IMasterTableManager::slices_t ranges;
    bool found = false;
    m_manager.Public_GetTimeRangesOfColumn(*live, NmCommon::cistring_t(NmMasterTableTest::Column), true, ranges, found);
    EXPECT_TRUE(found);
    // Four records in two tables come back as two ranges, the earliest first.
    ASSERT_EQ(2u, ranges.size());
    EXPECT_EQ(At(100), ranges.front().GetBegin());
    live->Close();

    IMasterTableManager::bank_sizes_t sizes;
    m_manager.Public_GetDiskUsageOfTable(sizes, "cam 1");
    // One entry for each bank the table spreads over: the live table in the first, the archive in
    // the second.
    EXPECT_EQ(2u, sizes.size());
    EXPECT_EQ(At(100), m_manager.Public_GetEarliestMediaTime("Cam 1", At(7)));
}

TEST_F(MasterTableManagerTest, MakingATableAnArchiveDropsItsMasterTable)
{
    // Neither table exists yet; the inner error names "Cam 9", the table to be moved, and not the
    // target.
    const SmFailure missing = FailureOf([&] { m_manager.Public_MakeTableArchiveOfOtherTable("Cam 9", "Cam 1"); });
    EXPECT_EQ("Error making table 'Cam 9' an archive of 'Cam 1", missing.message);
    EXPECT_EQ("db > db", missing.chain);
    EXPECT_EQ("FindExistingLiveTable did not find Cam 9", missing.inner);

    m_.world.Write(*m_.Create("Cam 1"), {400});
    m_.world.Write(*m_.Create("Cam 2"), {100});
    m_manager.Public_MakeTableArchiveOfOtherTable("Cam 2", "Cam 1");
    SmTableBankSettings configuration;
    EXPECT_EQ("FindExistingLiveTable did not find Cam 2",
              FailureOf([&] { m_manager.Public_GetConfigurationOfTable(configuration, "Cam 2"); }).message);
    // The table is no longer a live one but still exists as an archive, and its record at 100 now
    // counts among the archives of its bank.
    EXPECT_FALSE(m_manager.LiveTableExists("Cam 2"));
    EXPECT_TRUE(m_manager.TableExists("Cam 2", true));
    EXPECT_EQ(At(100), m_manager.GetEarliestArchiveTimeInBank(m_.world.first.Identity(), At(7)));
}

TEST_F(MasterTableManagerTest, ClosingOrRemovingADumpWriterDropsItsMasterTable)
{
    const NmTestSupport::CmScopedEnvironmentVariable passphrase{"QM_DATABASE_INTERNAL_PASSPHRASE",
                                                                "dump-passphrase-of-32-characters"};
    const table_t source = m_.Create("Cam 1");
    m_.world.Write(*source, {100, 200});
    m_manager.CloseTable(source);
    for (const char* name : {"Cam 1_copy", "Cam 1_dropped"})
    {
        table_t table;
        m_manager.Public_CreateTable(table, name, m_.world.second.Directory(), "", "", ColumnMask, "");
        // A dump writer needs a table nobody has open.
        m_manager.CloseTable(table);
    }

    const auto reader = m_manager.Public_OpenTableDumpReader("cam 1");
    const auto writer = m_manager.Public_OpenTableDumpWriter("Cam 1_copy");
    CmChunk chunk;
    uint64_t chunks = 0;
    // Copies until the source has no further chunk. The counter goes up once for each chunk passed
    // on and is then held against the number the reader reports.
    for (; m_manager.Public_GetNextChunkOfTableDump("Cam 1", reader, chunk); ++chunks)
        m_manager.Public_PutNextChunkOfTableDump("Cam 1_copy", writer, chunk);
    EXPECT_EQ(m_manager.Public_GetNumberOfChunksInTableDump("Cam 1", reader), chunks);
    m_manager.Public_CloseTableDumpReader("Cam 1", reader);
    // The last argument names the table the copy is filed under, which is why the checks below
    // find the copy as an archive.
    m_manager.Public_CloseTableDumpWriter("Cam 1_copy", writer, false, "Cam 1");

    // The copy belongs to "Cam 1" now and has no master table of its own; the source stays.
    SmTableBankSettings configuration;
    EXPECT_EQ("FindExistingLiveTable did not find Cam 1_copy",
              FailureOf([&] { m_manager.Public_GetConfigurationOfTable(configuration, "Cam 1_copy"); }).message);
    EXPECT_FALSE(m_manager.LiveTableExists("Cam 1_copy"));
    EXPECT_TRUE(m_manager.Public_TableHasData("Cam 1", false));
    // The copy holds the dumped records: it is kept as an archive, not deleted as empty.
    EXPECT_TRUE(m_manager.TableExists("Cam 1_copy", true));
    EXPECT_TRUE(m_.world.FolderExists(m_.world.second, "Cam 1_copy"));

    // A dump given up removes its table and the master table with it.
    m_manager.Public_RemoveReservedTable("Cam 1_dropped", m_manager.Public_OpenTableDumpWriter("Cam 1_dropped"));
    EXPECT_FALSE(m_manager.TableExists("Cam 1_dropped", true));
    EXPECT_FALSE(m_.world.FolderExists(m_.world.second, "Cam 1_dropped"));
    EXPECT_EQ("FindExistingLiveTable did not find Cam 1_dropped",
              FailureOf([&] { m_manager.Public_GetConfigurationOfTable(configuration, "Cam 1_dropped"); }).message);
}

// Adds folders set aside for repair in the second bank, and an m_info that starts with values a
// reset would change, so ProgressReset tells whether RepairTable reached its reset.
class MasterTableManagerRepairTest : public MasterTableManagerTest
{
protected:
    MasterTableManagerRepairTest()
    {
        // What an earlier look at the folder left behind.
        m_info.m_repairNeeded = true;
        m_info.m_repairStarted = true;
        m_info.m_repairFinished = true;
        m_info.m_progress = 0.5;
    }
    std::string Path(const std::string& name) const { return m_.world.second.path + "/" + name; }
    // Set aside for repair: known to no one, the marker naming the table it was.
    void SetAside(const std::string& name, const std::vector<uint64_t>& begins, const std::string& recordedName)
    {
        // The empty last argument leaves the folder without an archive source, so the marker
        // written next is what links it to a table.
        m_.Folder(name, m_.world.second, begins, "");
        CmDatabaseStorage::WriteRepairFile(NmFile::CmDirectory(Path(name)), recordedName);
    }
    bool ProgressReset() const
    {
        // Reset means all three flags down and the progress at exactly -1.0; the constructor
        // starts from 0.5.
        return !m_info.m_repairNeeded && !m_info.m_repairStarted && !m_info.m_repairFinished &&
               m_info.m_progress == -1.0;
    }

    SmRepairInfo m_info;
};

TEST_F(MasterTableManagerRepairTest, WithoutMarkerOrStorageNothingIsRepaired)
{
    m_.Folder("Cam 1_x", m_.world.second, {100}, "");
    // The folder exists but has no marker, so RepairTable returns without logging an event,
    // resetting the progress or adding a table.
    m_manager.RepairTable(Path("Cam 1_x"), m_info);
    EXPECT_TRUE(m_.recorder.Lines().empty());
    EXPECT_FALSE(ProgressReset());
    EXPECT_FALSE(m_manager.TableExists("Cam 1_x", true));

    // This path lies in neither bank, which is worth one event but still no progress reset.
    const std::string elsewhere = m_.root / "elsewhere/Cam 1_x";
    m_manager.RepairTable(elsewhere, m_info);
    EXPECT_EQ(std::vector<std::string>{"0 1 Repairing folder '" + elsewhere +
                                       "' in background failed. The storage was not found"},
              m_.recorder.Lines());
    EXPECT_FALSE(ProgressReset());
}

TEST_F(MasterTableManagerRepairTest, ATakenNameFailsAndStillResetsProgress)
{
    m_.Create("Cam 1");
    SetAside("Cam 1", {}, "Cam 7");
    // The live table holds bank A's "Cam 1"; bank B's folder of that name cannot join.
    m_manager.RepairTable(Path("Cam 1"), m_info);
    const std::vector<SmEvent> events = m_.recorder.Events();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(2018u, events[0].m_eventId);
    EXPECT_EQ("Repairing table 'Cam 1' in background. The table was originally named 'Cam 7' and will be made an "
              "archive of this!",
              events[0].m_text);
    EXPECT_EQ(2020u, events[1].m_eventId);
    EXPECT_EQ(2u, events[1].m_severity);
    // A position of 0 demands that the text begin with this sentence; the cause may stand anywhere
    // in it.
    EXPECT_EQ(0u, events[1].m_text.find("Repairing table 'Cam 1' in background failed!\n"));
    EXPECT_NE(std::string::npos, events[1].m_text.find("Cannot add table directory of bank since another table with "
                                                       "the same name already exists!"));
    EXPECT_EQ(Path("Cam 1"), events[1].m_path);
    EXPECT_EQ(m_.world.second.id, events[1].m_names[2]);
    // Unlike the cases without marker or storage, a repair that began resets the fields even
    // though it failed. The marker file stays, so the folder is still set aside for repair.
    EXPECT_TRUE(ProgressReset());
    EXPECT_TRUE(std::filesystem::exists(Path("Cam 1/repair.txt")));
}

TEST_F(MasterTableManagerRepairTest, RepairedFoldersBecomeArchivesOrGoWhenEmpty)
{
    m_.Create("Cam 1");
    SetAside("Cam 1_empty", {}, "Cam 1");
    SetAside("Cam 1_full", {100, 200}, "Cam 1");

    m_manager.RepairTable(Path("Cam 1_empty"), m_info);
    EXPECT_TRUE(ProgressReset());
    // Changed again so that the second check can't pass on the reset left by the first repair.
    m_info.m_progress = 0.5;
    m_manager.RepairTable(Path("Cam 1_full"), m_info);
    EXPECT_TRUE(ProgressReset());

    // Both repairs end with event 2021; the text alone tells the deleted empty table from the one
    // that was kept.
    EXPECT_EQ((std::vector<std::string>{
                  "2018 0 Repairing table 'Cam 1_empty' in background. The table was originally named 'Cam 1' and "
                  "will be made an archive of this!",
                  "2021 0 Repairing table 'Cam 1_empty' in background succeeded. The repaired table was empty and "
                  "thus deleted!",
                  "2018 0 Repairing table 'Cam 1_full' in background. The table was originally named 'Cam 1' and will "
                  "be made an archive of this!",
                  "2021 0 Repairing table 'Cam 1_full' in background succeeded!"}),
              m_.recorder.Lines());
    EXPECT_FALSE(std::filesystem::exists(Path("Cam 1_empty")));
    EXPECT_FALSE(std::filesystem::exists(Path("Cam 1_full/repair.txt")));
    // The kept table has the only row in this bank; the deleted one leaves none behind.
    EXPECT_EQ("Cam 1_full 0\n", m_.world.RowsOf(m_.world.second));
    EXPECT_EQ(At(100), m_manager.GetEarliestArchiveTimeInBank(m_.world.second.Identity(), At(7)));
    EXPECT_TRUE(m_manager.Public_TableHasData("Cam 1", false));
}
} // namespace
} // namespace NmDatabase
