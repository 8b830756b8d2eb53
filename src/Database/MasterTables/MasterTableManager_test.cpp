/*
 * Tests the table manager through its public calls, over two banks in a temporary folder and a
 * real table database. Each test gets a world of its own, creates live tables in the first bank
 * and usually loads archives in the second, then checks what the manager answers together with the
 * folders and rows left on disk. Failures are compared by message, error chain, inner message and
 * location, so the wrapping of errors is part of what is fixed here. Deletion works only after the
 * stickers have been set, so tests that delete set them first, if only to an empty list.
 */
#include "Database/MasterTables/MasterTableManager.h"

#include "Database/Tasks/ArchiveProgressTestSupport.h"
#include "Database/MasterTables/ArchiveFilters.h"
#include "Database/MasterTables/MasterTableManagerTestSupport.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Tables/TableCursorTestSupport.h"
#include "Database/Records/TableBankSettings.h"
#include "Database/Core/Chunk.h"
#include "Database/Core/IServerTableReadCursor.h"

#include "TestSupport/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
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

// Runs the call twice, once inside ChainOf and once here, so a call given to it must fail the same
// way the second time. A call that succeeds has its effect twice and leaves the message "none".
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
        // Only the first inner error is taken; without one the field stays empty.
        if (error.GetInnerError() != nullptr)
            failure.inner = error.GetInnerError()->GetMessage();
    }
    return failure;
}

class MasterTableManagerTest : public ::testing::Test
{
protected:
    // Declared before the reference below, which is bound to the manager inside it.
    SmManagerWorld m_;
    MasterTableManager& m_manager = m_.manager;
};

TEST_F(MasterTableManagerTest, NamesDifferingInCaseReachOneMasterTable)
{
    const table_t first = m_.Create("Cam 1");
    const table_t second = m_.Create("CAM 1");
    // The same table comes back, not a second one that differs only in the spelling of its name.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(m_manager.TableExists("cam 1", false));
    EXPECT_TRUE(m_manager.LiveTableExists("cAM 1"));
    // The listing shows the spelling used at the first creation; "CAM 1" has neither replaced it
    // nor added an entry.
    EXPECT_EQ(std::list<std::string>{"Cam 1"}, m_manager.Public_ListTableNames(m_.world.first.Directory(), true));
    SmTableBankSettings configuration;
    EXPECT_EQ("none", FailureOf([&] { m_manager.Public_GetConfigurationOfTable(configuration, "cam 1"); }).message);

    // An archive filed under its source in another spelling joins the same master table.
    m_.Load({{"Cam 1_a", m_.Folder("Cam 1_a", m_.world.second, {100}, "CAM 1")}});
    // At(7) is the fallback that comes back when the bank has no archive, so At(100) shows that
    // the archive was found. Other tests use it in the same way.
    EXPECT_EQ(At(100), m_manager.GetEarliestArchiveTimeInBank(m_.world.second.Identity(), At(7)));
    EXPECT_TRUE(m_manager.Public_TableHasData("Cam 1", false));
    // The second argument decides whether archives count. The name belongs to an archive only, so
    // the two answers differ.
    EXPECT_TRUE(m_manager.TableExists("cam 1_A", true));
    EXPECT_FALSE(m_manager.TableExists("cam 1_A", false));
}

TEST_F(MasterTableManagerTest, NothingIsDeletedBeforeStickersAreSet)
{
    m_.Create("Cam 1");
    EXPECT_FALSE(m_manager.IsStickersInitialized());
    const std::string gate = "Stickers has not been initialized";
    struct SmCase
    {
        std::function<void()> call;
        std::string message;
        std::string chain;
        std::string inner;
        // The method whose name must appear in the error's location.
        std::string operation;
    };
    // The deletion lets the gate's error through as it is, with a chain of one link. The sticker
    // calls wrap it in a message of their own, which gives two links and moves the gate's text to
    // the inner error.
    const std::vector<SmCase> cases{
        {[&] { m_manager.Public_DeleteTable("Cam 1", 0x1); }, gate, "db", "", "CheckStickersInitialized"},
        {[&] {
             m_manager.Public_CreateSticker("Cam 1", {"s1", At(0), At(1)});
         },
         "Error creating sticker", "db > db", gate, "Public_CreateSticker"},
        {[&] {
             m_manager.Public_UpdateSticker("Cam 1", {"s1", At(0), At(1)});
         },
         "Error updating sticker", "db > db", gate, "Public_UpdateSticker"},
        {[&] { m_manager.Public_DeleteSticker("Cam 1", "s1"); }, "Error deleting sticker", "db > db", gate,
         "Public_DeleteSticker"},
        {[&] { m_manager.Public_GetStickerSize("Cam 1", "s1"); }, "Error getting sticker size", "db > db", gate,
         "Public_GetStickerSize"},
    };
    for (const SmCase& entry : cases)
    {
        // The gate stops each call before it changes anything, so running the call twice gives the
        // same error both times.
        const SmFailure failure = FailureOf(entry.call);
        EXPECT_EQ(entry.message, failure.message);
        EXPECT_EQ(entry.chain, failure.chain) << entry.message;
        EXPECT_EQ(entry.inner, failure.inner) << entry.message;
        // The location holds more than the method's name, so the name is searched for and not
        // compared.
        EXPECT_NE(std::string::npos, failure.location.find("NmDatabase::MasterTableManager::" + entry.operation))
            << failure.location;
    }
    // The table and its folder are untouched.
    EXPECT_TRUE(m_manager.LiveTableExists("Cam 1"));
    EXPECT_TRUE(m_.world.FolderExists(m_.world.first, "Cam 1"));
    EXPECT_EQ("Cam 1 0\n", m_.world.RowsOf(m_.world.first));
}

TEST_F(MasterTableManagerTest, StickersAreSetOnceAndThenDeletionGoesThrough)
{
    m_.Create("Cam 1");
    m_.Load({{"Cam 1_a", m_.Folder("Cam 1_a", m_.world.second, {100}, "Cam 1")}});
    const uint64_t second = m_.world.second.Identity();

    // A failing entry ends the list: the entries before it keep their stickers, the gate stays
    // shut.
    const SmFailure duplicate = FailureOf(
        [&]
        {
            // The first entry locks the archive with its record at 100. The second fails because
            // "x" and "X" count as the same ID. The gate is still shut after that, so the repeated
            // run inside FailureOf fails at the same entry.
            m_manager.Public_SetStickers(
                {{"Cam 1", {{"s1", At(100), At(105)}}}, {"Cam 2", {{"x", At(0), At(1)}, {"X", At(0), At(1)}}}});
        });
    EXPECT_EQ("Error setting stickers", duplicate.message);
    EXPECT_EQ("db > db", duplicate.chain);
    EXPECT_EQ("Stickers contain duplicate IDs", duplicate.inner);
    EXPECT_TRUE(m_manager.HasLockedArchiveInBank(second));
    EXPECT_FALSE(m_manager.IsStickersInitialized());

    // An empty list is enough to open the gate, and it does not take away the sticker kept from
    // the failed call.
    m_manager.Public_SetStickers({});
    EXPECT_TRUE(m_manager.IsStickersInitialized());
    const SmFailure again = FailureOf([&] { m_manager.Public_SetStickers({}); });
    EXPECT_EQ("Error setting stickers", again.message);
    EXPECT_EQ("db > db", again.chain);
    EXPECT_EQ("Stickers already initialized", again.inner);
    EXPECT_NE(std::string::npos, again.location.find("NmDatabase::MasterTableManager::Public_SetStickers"));

    // Creating a sticker makes the master table of a new name; the others need one.
    m_manager.Public_CreateSticker("Cam 3", {"s3", At(0), At(1)});
    // The table has no records, so its sticker covers nothing. The lower-case spelling finds it
    // all the same.
    EXPECT_EQ(0u, m_manager.Public_GetStickerSize("cam 3", "s3"));
    const SmFailure unknown = FailureOf([&] { m_manager.Public_UpdateSticker("Cam 9", {"s9", At(0), At(1)}); });
    EXPECT_EQ("Error updating sticker", unknown.message);
    EXPECT_EQ("FindExistingLiveTable did not find Cam 9", unknown.inner);
    // The sticker moves from 100 to 300, where the archive has no record, and the archive is no
    // longer locked. It also shows that "s1" survived the failed list.
    m_manager.Public_UpdateSticker("Cam 1", {"s1", At(300), At(305)});
    EXPECT_FALSE(m_manager.HasLockedArchiveInBank(second));
    m_manager.Public_DeleteSticker("Cam 1", "s1");

    // The live table and its archive go, and with them the master table.
    EXPECT_TRUE(m_manager.Public_DeleteTable("Cam 1", IMasterTable::DeleteTableItself |
                                                          IMasterTable::DeleteArchivesInOtherBanks));
    EXPECT_FALSE(m_.world.FolderExists(m_.world.first, "Cam 1"));
    EXPECT_FALSE(m_.world.FolderExists(m_.world.second, "Cam 1_a"));
    EXPECT_EQ("", m_.world.RowsOf(m_.world.first));
    EXPECT_EQ("", m_.world.RowsOf(m_.world.second));
    SmTableBankSettings configuration;
    // The settings are asked for through the master table, so this error shows that it is gone and
    // not merely empty. Other tests check for a dropped master table in this way.
    EXPECT_EQ("FindExistingLiveTable did not find Cam 1",
              FailureOf([&] { m_manager.Public_GetConfigurationOfTable(configuration, "Cam 1"); }).message);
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
    // The cases are a name without a master table, an empty table while banks are missing, and the
    // same empty table with all banks there. Only the last can be answered with a plain no; the
    // others fail under one common message.
    for (const SmCase& entry : std::vector<SmCase>{
             {"Cam 9", false, wrapper + "Cam 9' has any data!", "plain > db",
              "FindExistingLiveTable did not find Cam 9"},
             {"Cam 1", true, wrapper + "Cam 1' has any data!", "plain > table 23",
              "Can't determine if table has data when banks are unavailable"},
             {"Cam 1", false, "none", "none", ""},
         })
    {
        // The inner expectation is reached only when the call returns, which is the last case.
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
    // One record found settles the question, so missing banks cannot change the answer.
    EXPECT_TRUE(m_manager.Public_TableHasData("cam 1", true));
}

TEST_F(MasterTableManagerTest, ArchiveQuestionsSpanAllMasterTables)
{
    const uint64_t first = m_.world.first.Identity();
    const uint64_t second = m_.world.second.Identity();
    // Before anything is loaded the fallback comes back unchanged.
    EXPECT_EQ(At(7), m_manager.GetEarliestArchiveTimeInBank(second, At(7)));
    EXPECT_FALSE(m_manager.BankHasData(second));

    m_.world.Write(*m_.Create("Cam 1"), {900});
    m_.Create("Cam 2");
    m_.Load({{"Cam 1_a", m_.Folder("Cam 1_a", m_.world.second, {300}, "Cam 1")},
             {"Cam 2_a", m_.Folder("Cam 2_a", m_.world.second, {100}, "Cam 2")},
             {"Cam 2_b", m_.Folder("Cam 2_b", m_.world.second, {500}, "Cam 2")}});

    // The live table's records are no archive.
    EXPECT_EQ(At(7), m_manager.GetEarliestArchiveTimeInBank(first, At(7)));
    EXPECT_EQ(At(100), m_manager.GetEarliestArchiveTimeInBank(second, At(7)));
    // Live tables count as data of a bank, although the line above shows that they do not count as
    // archives.
    EXPECT_TRUE(m_manager.BankHasData(first));
    EXPECT_TRUE(m_manager.BankHasData(second));
    EXPECT_FALSE(m_manager.HasLockedArchiveInBank(second));
    EXPECT_EQ(0u, m_manager.GetLockedSizeInBank(second));

    // Oldest first across both master tables, up to the time limit.
    CmCanDeleteArchiveFilter filter;
    // The list starts with a dummy entry, so the test fails if the call appends to the list and
    // does not replace what it holds.
    ImDatabaseArchives::infos_t selected{SmArchiveTableInfo{}};
    // With the limit at 400 the archives at 100 and 300 are taken and "Cam 2_b" at 500 is left
    // out. The order follows the age and not the master table, so "Cam 2_a" comes first.
    m_manager.SelectArchivesOfBank(second, 0, At(400), selected, &filter);
    std::vector<std::string> names;
    for (const SmArchiveTableInfo& info : selected)
        names.push_back(info.m_name);
    EXPECT_EQ((std::vector<std::string>{"Cam 2_a", "Cam 1_a"}), names);
    // The list still holds two entries from the call before and must come back empty.
    m_manager.SelectArchivesOfBank(first, 0, At(400), selected, &filter);
    EXPECT_TRUE(selected.empty());
}

TEST_F(MasterTableManagerTest, ReadsArchivesAndLiveTableAsOneTable)
{
    const table_t live = m_.Create("Cam 1");
    m_.world.Write(*live, {400, 500});
    m_.Load({{"Cam 1_a", m_.Folder("Cam 1_a", m_.world.second, {100, 200}, "Cam 1")}});

    // The table is held open while the cursor and the time ranges are used, and closed after both.
    live->Open();
    std::shared_ptr<ImServerTableReadCursor> cursor;
    m_manager.Public_OpenCursor(cursor, *live);
    ASSERT_NE(nullptr, cursor);
    const uint32_t id = cursor->GetColumnId(NmCommon::cistring_t(NmMasterTableTest::Column));
    std::vector<NmTimeStamp::CmTimeStamp> begins;
    for (bool more = cursor->MoveFirst(id); more; more = cursor->MoveNext(id))
        begins.push_back(cursor->GetTimeSlice(id).GetBegin());
    // The archive in the second bank supplies 100 and 200, the live table 400 and 500; the reader
    // sees no seam between them.
    EXPECT_EQ((std::vector<NmTimeStamp::CmTimeStamp>{At(100), At(200), At(400), At(500)}), begins);
    EXPECT_TRUE(m_manager.Public_CloseTableReadCursor(*live, cursor));

    IMasterTableManager::slices_t ranges;
    bool found = false;
    m_manager.Public_GetTimeRangesOfColumn(*live, NmCommon::cistring_t(NmMasterTableTest::Column), true, ranges, found);
    EXPECT_TRUE(found);
    // Four records come back as two ranges, and the first begins with the archive's oldest record.
    ASSERT_EQ(2u, ranges.size());
    EXPECT_EQ(At(100), ranges.front().GetBegin());
    live->Close();

    IMasterTableManager::bank_sizes_t sizes;
    m_manager.Public_GetDiskUsageOfTable(sizes, "cam 1");
    // One entry for each bank: the live table is in the first and the archive in the second.
    EXPECT_EQ(2u, sizes.size());
    EXPECT_EQ(At(100), m_manager.Public_GetEarliestMediaTime("Cam 1", At(7)));
}

TEST_F(MasterTableManagerTest, MakingATableAnArchiveDropsItsMasterTable)
{
    // The table to be turned into an archive is looked up as a live table, so an unknown name
    // fails before anything changes.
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
    EXPECT_FALSE(m_manager.LiveTableExists("Cam 2"));
    // The name lives on as an archive of "Cam 1" and is found only when archives are counted.
    EXPECT_TRUE(m_manager.TableExists("Cam 2", true));
    // Both tables lie in the first bank. The answer is 100 from the former "Cam 2", while 400
    // still belongs to a live table and does not count.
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

    // The reader is opened with another spelling than the calls that follow; both reach the same
    // master table.
    const auto reader = m_manager.Public_OpenTableDumpReader("cam 1");
    const auto writer = m_manager.Public_OpenTableDumpWriter("Cam 1_copy");
    CmChunk chunk;
    uint64_t chunks = 0;
    // Each chunk read is written to the copy before the next is fetched, and the counter grows
    // only after a chunk has been put.
    for (; m_manager.Public_GetNextChunkOfTableDump("Cam 1", reader, chunk); ++chunks)
        m_manager.Public_PutNextChunkOfTableDump("Cam 1_copy", writer, chunk);
    // The number of chunks is asked with the reader's handle, so this must come before the reader
    // is closed.
    EXPECT_EQ(m_manager.Public_GetNumberOfChunksInTableDump("Cam 1", reader), chunks);
    m_manager.Public_CloseTableDumpReader("Cam 1", reader);
    // The last argument names the table that the finished copy is to be an archive of.
    m_manager.Public_CloseTableDumpWriter("Cam 1_copy", writer, false, "Cam 1");

    // The copy belongs to "Cam 1" now and has no master table of its own; the source stays.
    SmTableBankSettings configuration;
    EXPECT_EQ("FindExistingLiveTable did not find Cam 1_copy",
              FailureOf([&] { m_manager.Public_GetConfigurationOfTable(configuration, "Cam 1_copy"); }).message);
    EXPECT_FALSE(m_manager.LiveTableExists("Cam 1_copy"));
    // Dropping the copy's master table must not touch the one it was read from.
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

// Local archives, encryption and signing reach the live table's master table; only the local
// archive wraps what failed.
TEST_F(MasterTableManagerTest, LocalArchiveEncryptionAndSigningOfALiveTable)
{
    const table_t live = m_.Create("Cam 1");
    // The record at 100 gives the local archive something to hold, and its begin is looked for in
    // the bank afterwards.
    m_.Add(*live, {100});
    std::string archive;
    struct SmCase
    {
        std::function<void()> call;
        std::string message;
        std::string chain;
    };
    // All three calls meet the same unknown name. The local archive reports it under its own
    // message with a chain of two links; encrypting and signing pass on the lookup error with a
    // chain of one.
    for (const SmCase& entry :
         std::vector<SmCase>{
             {[&] { m_manager.Public_CreateLocalArchiveOfTable(archive, "Cam 9"); },
              "Error creating local archive of table Cam 9", "table 18 > db"},
             {[&] { m_manager.Public_EncryptTable(archive, "Cam 9", "secret", 2, 16); },
              "FindExistingLiveTable did not find Cam 9", "db"},
             {[&] { m_manager.Public_SignTable("Cam 9", true); }, "FindExistingLiveTable did not find Cam 9", "db"},
         })
    {
        const SmFailure failure = FailureOf(entry.call);
        EXPECT_EQ(entry.message, failure.message);
        EXPECT_EQ(entry.chain, failure.chain) << entry.message;
    }
    EXPECT_NE(std::string::npos,
              FailureOf([&] { m_manager.Public_CreateLocalArchiveOfTable(archive, "Cam 9"); })
                  .location.find("NmDatabase::MasterTableManager::Public_CreateLocalArchiveOfTable"));

    m_manager.Public_CreateLocalArchiveOfTable(archive, "Cam 1");
    // A search backwards from position 0 can match only at the front, so the result 0 means that
    // the name starts with this text. The rest of the name is not fixed here.
    EXPECT_EQ(0u, archive.rfind("Cam 1_LOCAL_", 0)) << archive;
    EXPECT_TRUE(m_.world.FolderExists(m_.world.first, archive));
    // The record at 100 was in the live table and is now found in an archive of the same bank.
    EXPECT_EQ(At(100), m_manager.GetEarliestArchiveTimeInBank(m_.world.first.Identity(), At(7)));

    // The key is the password brought to the algorithm's length: a short one repeats its first
    // letter.
    m_.Add(*live, {200});
    std::string encrypted;
    m_manager.Public_EncryptTable(encrypted, "Cam 1", "short", 2, 16);
    const SmEncryptionSettings settings = live->GetEncryptionSettings();
    EXPECT_EQ(2u, settings.m_algorithm);
    EXPECT_EQ(16u, settings.m_sizeToEncrypt);
    // Five letters and 27 repeated ones make the 32 characters that the algorithm asked for here
    // needs.
    EXPECT_EQ("short" + std::string(27, 's'), settings.m_password);
    m_manager.Public_SignTable("Cam 1", true);
    EXPECT_TRUE(live->IsSigningEnabled());
}

TEST_F(MasterTableManagerTest, MovesTakeLiveTablesToAnotherBank)
{
    const NmMasterTableTest::SmWorldBank& first = m_.world.first;
    const NmMasterTableTest::SmWorldBank& second = m_.world.second;
    m_.Add(*m_.Create("Cam 1"), {100});
    m_.Create("Cam 2");
    m_.Load({{"Cam 1_a", m_.Folder("Cam 1_a", second, {50}, "Cam 1")}});

    // A bank of archives only: they move with their live table, not by themselves.
    m_manager.MoveAllTablesToOtherBank(second.Directory(), first.Directory());
    // With true the listing includes archives. The unchanged entry and row show that the move
    // found no live table to take.
    EXPECT_EQ(std::list<std::string>{"Cam 1_a"}, m_manager.Public_ListTableNames(second.Directory(), true));
    EXPECT_EQ("Cam 1_a 0\n", m_.world.RowsOf(second));

    // The failing move changes nothing, so it can be run twice by FailureOf without disturbing the
    // moves that follow.
    const SmFailure missing =
        FailureOf([&] { m_manager.Public_MoveTableToOtherBank("Cam 9", second.Directory(), "", 0, 0, false); });
    EXPECT_EQ("Error moving table 'Cam 9' to bank '" + second.path + "'!", missing.message);
    EXPECT_EQ("table 19 > db", missing.chain);
    EXPECT_EQ("FindExistingLiveTable did not find Cam 9", missing.inner);
    EXPECT_NE(std::string::npos, missing.location.find("NmDatabase::MasterTableManager::Public_MoveTableToOtherBank"));

    // Without a password nothing is encrypted, whatever algorithm and size were asked for.
    m_manager.Public_MoveTableToOtherBank("Cam 1", second.Directory(), "", 2, 16, false);
    table_t moved;
    m_manager.Public_OpenTable(moved, "Cam 1");
    // Algorithm 2 and size 16 were asked for, but both come out as zero because the password was
    // empty.
    EXPECT_EQ(0u, moved->GetEncryptionSettings().m_algorithm);
    EXPECT_EQ(0u, moved->GetEncryptionSettings().m_sizeToEncrypt);
    m_manager.CloseTable(moved);
    // With false only live tables are listed, so "Cam 1_a" in the same bank does not appear.
    EXPECT_EQ(std::list<std::string>{"Cam 1"}, m_manager.Public_ListTableNames(second.Directory(), false));

    // All live tables of a bank; what they held stays behind as local archives.
    m_manager.MoveAllTablesToOtherBank(first.Directory(), second.Directory());
    EXPECT_EQ((std::list<std::string>{"Cam 1", "Cam 2"}), m_manager.Public_ListTableNames(second.Directory(), false));
    EXPECT_TRUE(m_manager.Public_ListTableNames(first.Directory(), false).empty());
    // The oldest record of "Cam 1" comes from the archive that was in the second bank from the
    // start.
    EXPECT_EQ(At(50), m_manager.Public_GetEarliestMediaTime("Cam 1", At(7)));
    // The record written at 100 did not travel with the live table; it is in an archive in the
    // first bank.
    EXPECT_EQ(At(100), m_manager.GetEarliestArchiveTimeInBank(first.Identity(), At(7)));
}

TEST_F(MasterTableManagerTest, RemovingTheTablesOfABankLeavesTheOtherBanks)
{
    m_.Create("Cam 1");
    table_t other;
    // Created directly and not through the helper, because the helper puts its tables in the first
    // bank.
    m_manager.Public_CreateTable(other, "Cam 2", m_.world.second.Directory(), "", "", ColumnMask, "");
    m_manager.CloseTable(other);
    m_.Load({{"Cam 1_a", m_.Folder("Cam 1_a", m_.world.second, {100}, "Cam 1")}});
    const uint64_t second = m_.world.second.Identity();

    IMasterTableManager::table_list_t removed;
    m_manager.RemoveTablesOfBank(removed, second);
    std::set<std::string> names;
    for (const table_t& table : removed)
    {
        names.insert(table->GetName());
        // An empty storage ID shows that the returned table no longer belongs to a bank.
        EXPECT_EQ("", table->GetStorageId()) << table->GetName();
    }
    // Both the live table and the archive of the bank are handed back. The names are gathered in a
    // set because their order is not part of the check.
    EXPECT_EQ((std::set<std::string>{"Cam 1_a", "Cam 2"}), names);
    EXPECT_FALSE(m_manager.BankHasData(second));
    EXPECT_EQ(At(7), m_manager.GetEarliestArchiveTimeInBank(second, At(7)));
    EXPECT_FALSE(m_manager.TableExists("Cam 1_a", true));
    EXPECT_FALSE(m_manager.IsTableOpen("Cam 2", true));
    // "Cam 1" loses its archive but keeps its master table, since its live table is in the first
    // bank.
    EXPECT_TRUE(m_manager.LiveTableExists("Cam 1"));
    // The folders wait for the bank's next load.
    EXPECT_TRUE(m_.world.FolderExists(m_.world.second, "Cam 2"));
    EXPECT_TRUE(m_.world.FolderExists(m_.world.second, "Cam 1_a"));
}

TEST_F(MasterTableManagerTest, CheckingLiveTablesSkipsABusyName)
{
    // The begins differ so that the oldest archive time tells which of the two tables has been
    // archived. The later name has the earlier record, so its absence shows in the first check.
    for (const auto& [name, begin] : std::vector<std::pair<std::string, uint64_t>>{{"Cam 1", 100}, {"Cam 2", 50}})
    {
        m_.Add(*m_.Create(name), {begin});
        SmTableConfigurationChange localArchiving;
        localArchiving.m_tableName = name;
        localArchiving.m_secondFlag = true;
        m_manager.ApplyTableConfiguration(name, localArchiving);
    }
    const uint64_t first = m_.world.first.Identity();
    // The reservation stands for another task that is working on the table.
    m_.world.reservations->Reserve("Cam 2");
    m_manager.CheckLiveTables(NmTimeStamp::CmTimeSpan());
    // 100 means that only "Cam 1" was archived. Had the busy table been taken too, the answer
    // would be 50.
    EXPECT_EQ(At(100), m_manager.GetEarliestArchiveTimeInBank(first, At(7)));
    m_.world.reservations->Release("Cam 2");
    // Once the name is free the same check archives "Cam 2" as well, so skipping it only put the
    // work off.
    m_manager.CheckLiveTables(NmTimeStamp::CmTimeSpan());
    EXPECT_EQ(At(50), m_manager.GetEarliestArchiveTimeInBank(first, At(7)));
}

// A break ends the commit sequence where it is asked to, so the next record starts another.
TEST_F(MasterTableManagerTest, BreakingTheSequenceOfATableStartsANewOne)
{
    const std::string sequenceName = "8b742df9-5ba1-49df-ace1-66e54f5dc295";
    // The run without a break is the control: it shows that the gap between the two records does
    // not split the sequence by itself.
    for (const bool breakIt : {false, true})
    {
        SCOPED_TRACE(breakIt);
        const table_t live = m_.Create(breakIt ? "Cam 1" : "Cam 2", ColumnMask | 0x2);
        const IMasterTableManager::write_cursor_t cursor = m_manager.Public_OpenTableWriteCursor(*live);
        const NmCommon::cistring_t id = live->GetColumnId(cursor, NmCommon::cistring_t(NmMasterTableTest::Column));
        for (const uint64_t begin : {100, 200})
        {
            // The break comes after the record at 100 has been added and before the one at 200, at
            // a time that lies between them.
            if (begin == 200 && breakIt)
                m_manager.Public_BreakSequenceOfTable(*live, At(150));
            CmRecord record = NmColumnStoreTest::MakeRecord(At(begin).GetTicks(), At(begin + 10).GetTicks(), 0, "r");
            m_manager.Public_AddRecords(*live, cursor, {{&record, 0}}, {id});
        }
        // The write cursor is closed before the sequence column is read.
        m_manager.Public_CloseTableWriteCursor(*live, cursor, true);

        // Every opened column has to be closed again, which happens once its records have been
        // collected.
        CmTableColumn& sequence = *live->OpenTableColumn(NmCommon::cistring_t(sequenceName));
        std::vector<NmTimeStamp::CmTimeSlice> slices;
        for (const CmRecord& record : NmTableCursorTest::ReadAll(sequence))
            slices.push_back(record.GetTimeSlice());
        live->CloseTableColumn(sequence);
        // The records cover 100 to 110 and 200 to 210. Unbroken they form one slice from 100 to
        // 210; with the break the first slice ends at 150 and the second runs from 200 to 210.
        const std::vector<NmTimeStamp::CmTimeSlice> expected =
            breakIt ? std::vector<NmTimeStamp::CmTimeSlice>{{At(100), At(150)}, {At(200), At(210)}}
                    : std::vector<NmTimeStamp::CmTimeSlice>{{At(100), At(210)}};
        EXPECT_EQ(expected, slices);
    }
}

// A table written through the manager splits by size, one of its archives moves to the second
// bank through an archive task, a cursor reads it all back as written, and one deletion takes
// everything.
TEST_F(MasterTableManagerTest, WrittenRecordsSplitMoveReadBackAndGo)
{
    NmArchiveTest::SmRecordingProgress progress;
    ArchiveExecution::task_t task;
    task.m_tableName = "Cam 9_a";
    task.m_baseName = "Cam 9";
    task.m_sourceBank = m_.world.first.Directory();
    task.m_destinationBank = m_.world.second.Directory();
    // A missing live table is an ordinary result of the task and not an exception.
    EXPECT_EQ(ArchiveExecution::LiveTableMissing, m_manager.ArchiveTable(progress, task));

    // A reference into the world's configuration, so the changes below are in place before the
    // table is created and written.
    SmTableSplitSettings& split = m_.configuration.m_tableSplitSettings;
    // With a limit this small a few short records are enough to make the table split.
    split.m_sizeLimit = 1;
    split.m_thirdTimeSpan = NmTimeStamp::CmTimeSpan();
    split.m_minimumFreeDiskSpace = 0;
    const table_t live = m_.Create("Cam 1");
    const std::vector<uint64_t> begins{100, 200, 300, 400};
    m_.Add(*live, begins);
    ImDatabaseArchives::infos_t archives;
    m_manager.GetArchivesOfBankOlderThan(m_.world.first.Identity(), archives, NmTimeStamp::CmTimeSpan());
    // The number of archives is not fixed, but there must be one to move and another to stay
    // behind. It is an assertion that stops the test because the first entry is used next.
    ASSERT_GE(archives.size(), 2u);

    task.m_tableName = archives.front().m_name;
    task.m_baseName = "Cam 1";
    EXPECT_EQ(ArchiveExecution::Archived, m_manager.ArchiveTable(progress, task));
    EXPECT_FALSE(m_.world.FolderExists(m_.world.first, archives.front().m_name));
    EXPECT_EQ(0u, m_.world.RowsOf(m_.world.second).rfind("Cam 1_ARCHIVE_", 0)) << m_.world.RowsOf(m_.world.second);
    // The first entry of the list was the oldest archive, so the record at 100 is now in the
    // second bank.
    EXPECT_EQ(At(100), m_manager.GetEarliestArchiveTimeInBank(m_.world.second.Identity(), At(7)));

    live->Open();
    std::shared_ptr<ImServerTableReadCursor> cursor;
    m_manager.Public_OpenCursor(cursor, *live);
    const uint32_t id = cursor->GetColumnId(NmCommon::cistring_t(NmMasterTableTest::Column));
    std::vector<std::pair<NmTimeStamp::CmTimeSlice, std::string>> read;
    // The records are now spread over archives in both banks and whatever the live table still
    // holds, and the cursor has to join them in time order.
    for (bool more = cursor->MoveFirst(id); more; more = cursor->MoveNext(id))
    {
        std::vector<SmRecordRequest> requests(1);
        cursor->GetRecords({id}, requests);
        // The request hands out a plain pointer that the caller owns, so it is put under a smart
        // pointer before the assertion can leave the test.
        std::unique_ptr<CmRecord> record(requests[0].m_record);
        ASSERT_NE(nullptr, record);
        read.emplace_back(record->GetTimeSlice(), NmColumnStoreTest::RecordData(*record));
    }
    EXPECT_TRUE(m_manager.Public_CloseTableReadCursor(*live, cursor));
    live->Close();
    std::vector<std::pair<NmTimeStamp::CmTimeSlice, std::string>> written;
    // The record at 100 is expected as the slice from 100 to 110 with the data "Cam 1@100", as the
    // write helper made it.
    for (const uint64_t begin : begins)
        written.emplace_back(NmTimeStamp::CmTimeSlice(At(begin), At(begin + 10)), "Cam 1@" + std::to_string(begin));
    // Comparing times and data together shows that no record was lost, doubled or given another
    // one's content.
    EXPECT_EQ(written, read);

    m_manager.Public_SetStickers({});
    // The move left archives in both banks, so all three flags are needed to remove everything.
    EXPECT_TRUE(m_manager.Public_DeleteTable("Cam 1", IMasterTable::DeleteTableItself |
                                                          IMasterTable::DeleteArchivesInSameBank |
                                                          IMasterTable::DeleteArchivesInOtherBanks));
    EXPECT_EQ("", m_.world.RowsOf(m_.world.first));
    EXPECT_EQ("", m_.world.RowsOf(m_.world.second));
    EXPECT_FALSE(m_manager.TableExists("Cam 1", true));
    // The folders are read from disk as well, because empty rows alone would not show a directory
    // left behind.
    for (const NmMasterTableTest::SmWorldBank* bank : {&m_.world.first, &m_.world.second})
        for (const auto& entry : std::filesystem::directory_iterator(bank->path))
            EXPECT_NE(0u, entry.path().filename().string().rfind("Cam 1", 0)) << entry.path();
}

// Clients may drop a cursor at any time, also after its table was deleted: a cursor left open
// is deactivated by the deletion, and neither kind touches the deleted tables when it goes.
TEST_F(MasterTableManagerTest, CursorsOutliveTheirDeletedTable)
{
    m_manager.Public_SetStickers({});
    // The second round creates the same names again, which works only if the first deletion left
    // none of them behind.
    for (const bool closeFirst : {true, false})
    {
        SCOPED_TRACE(closeFirst ? "closed" : "open");
        std::shared_ptr<ImServerTableReadCursor> cursor;
        uint32_t id = 0;
        {
            // The handle lives only in this block, so the test itself no longer holds the table
            // when it is deleted.
            const table_t live = m_.Create("Cam 1");
            m_.world.Write(*live, {400, 500});
            m_.Load({{"Cam 1_a", m_.Folder("Cam 1_a", m_.world.second, {100, 200}, "Cam 1")}});
            live->Open();
            m_manager.Public_OpenCursor(cursor, *live);
            id = cursor->GetColumnId(NmCommon::cistring_t(NmMasterTableTest::Column));
            // The first record lies in the archive and the last in the live table, so the cursor
            // has been positioned in both before they are deleted.
            ASSERT_TRUE(cursor->MoveFirst(id));
            ASSERT_TRUE(cursor->MoveLast(id));
            if (closeFirst)
            {
                EXPECT_TRUE(m_manager.Public_CloseTableReadCursor(*live, cursor));
            }
            live->Close();
        }
        EXPECT_TRUE(m_manager.Public_DeleteTable("Cam 1", IMasterTable::DeleteTableItself |
                                                              IMasterTable::DeleteArchivesInSameBank |
                                                              IMasterTable::DeleteArchivesInOtherBanks));
        EXPECT_FALSE(m_manager.TableExists("Cam 1", true));
        EXPECT_FALSE(cursor->IsOpen());
        // A cursor closed beforehand stays active, as the deletion no longer reaches it. One left
        // open is deactivated, so the answer equals the flag of the round.
        EXPECT_EQ(closeFirst, cursor->IsActive());
        if (!closeFirst)
        {
            EXPECT_EQ("Archive table read cursor has been deactivated!",
                      FailureOf([&] { cursor->GetColumnId(NmCommon::cistring_t(NmMasterTableTest::Column)); }).inner);
        }
        // Dropping the cursor after the deletion is the step under test; it must not reach into
        // tables that are gone.
        cursor.reset();
    }
}

// Prepares folders that wait for repair and an info whose fields all differ from the reset state.
// That lets a test tell a repair that reset the progress from one that never touched it.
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
        m_.Folder(name, m_.world.second, begins, "");
        CmDatabaseStorage::WriteRepairFile(NmFile::CmDirectory(Path(name)), recordedName);
    }
    // True only when all four fields have their reset values. No lock is taken, as these tests
    // call the repair on their own thread.
    bool ProgressReset() const
    {
        return !m_info.m_repairNeeded && !m_info.m_repairStarted && !m_info.m_repairFinished &&
               m_info.m_progress == -1.0;
    }

    SmRepairInfo m_info;
};

TEST_F(MasterTableManagerRepairTest, WithoutMarkerOrStorageNothingIsRepaired)
{
    m_.Folder("Cam 1_x", m_.world.second, {100}, "");
    m_manager.RepairTable(Path("Cam 1_x"), m_info);
    EXPECT_TRUE(m_.recorder.Lines().empty());
    // Without a marker the repair returns before the first reset, so the old values are still
    // there.
    EXPECT_FALSE(ProgressReset());
    EXPECT_FALSE(m_manager.TableExists("Cam 1_x", true));

    // The parent folder of this path is not a bank, so the lookup fails before any marker is
    // looked for.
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
    // The folder is in the second bank and its marker names "Cam 7". The clash is with the
    // folder's own name, not with the recorded one.
    SetAside("Cam 1", {}, "Cam 7");
    // The live table holds bank A's "Cam 1"; bank B's folder of that name cannot join.
    m_manager.RepairTable(Path("Cam 1"), m_info);
    const std::vector<SmEvent> events = m_.recorder.Events();
    // The start is posted before the name is checked, so a clash gives a start event followed by a
    // failure.
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(2018u, events[0].m_eventId);
    EXPECT_EQ("Repairing table 'Cam 1' in background. The table was originally named 'Cam 7' and will be made an "
              "archive of this!",
              events[0].m_text);
    EXPECT_EQ(2020u, events[1].m_eventId);
    EXPECT_EQ(2u, events[1].m_severity);
    EXPECT_EQ(0u, events[1].m_text.find("Repairing table 'Cam 1' in background failed!\n"));
    EXPECT_NE(std::string::npos, events[1].m_text.find("Cannot add table directory of bank since another table with "
                                                       "the same name already exists!"));
    EXPECT_EQ(Path("Cam 1"), events[1].m_path);
    // The event's names are the folder name, the recorded name and the bank's ID in that order, so
    // index 2 is the bank.
    EXPECT_EQ(m_.world.second.id, events[1].m_names[2]);
    EXPECT_TRUE(ProgressReset());
    // The failed repair leaves the marker in place, so the folder still counts as waiting for
    // repair.
    EXPECT_TRUE(std::filesystem::exists(Path("Cam 1/repair.txt")));
}

TEST_F(MasterTableManagerRepairTest, RepairedFoldersBecomeArchivesOrGoWhenEmpty)
{
    m_.Create("Cam 1");
    SetAside("Cam 1_empty", {}, "Cam 1");
    SetAside("Cam 1_full", {100, 200}, "Cam 1");

    m_manager.RepairTable(Path("Cam 1_empty"), m_info);
    EXPECT_TRUE(ProgressReset());
    // Changed again so that the next check proves a reset by the second repair and not just the
    // one left by the first.
    m_info.m_progress = 0.5;
    m_manager.RepairTable(Path("Cam 1_full"), m_info);
    EXPECT_TRUE(ProgressReset());

    EXPECT_EQ((std::vector<std::string>{
                  "2018 0 Repairing table 'Cam 1_empty' in background. The table was originally named 'Cam 1' and "
                  "will be made an archive of this!",
                  "2021 0 Repairing table 'Cam 1_empty' in background succeeded. The repaired table was empty and "
                  "thus deleted!",
                  "2018 0 Repairing table 'Cam 1_full' in background. The table was originally named 'Cam 1' and will "
                  "be made an archive of this!",
                  "2021 0 Repairing table 'Cam 1_full' in background succeeded!"}),
              m_.recorder.Lines());
    // The empty table was deleted with its folder, and its name must not show up in the rows below
    // either.
    EXPECT_FALSE(std::filesystem::exists(Path("Cam 1_empty")));
    // The marker is gone after a success, so another call for this folder would find nothing to
    // repair.
    EXPECT_FALSE(std::filesystem::exists(Path("Cam 1_full/repair.txt")));
    EXPECT_EQ("Cam 1_full 0\n", m_.world.RowsOf(m_.world.second));
    // The repaired records count as an archive of the second bank, and the oldest of them begins
    // at 100.
    EXPECT_EQ(At(100), m_manager.GetEarliestArchiveTimeInBank(m_.world.second.Identity(), At(7)));
    EXPECT_TRUE(m_manager.Public_TableHasData("Cam 1", false));
}
} // namespace
} // namespace NmDatabase
