/*
 * Runs the operations of MasterTable against a world of two banks on temporary folders and checks
 * what they leave behind. A test puts live tables and archives there through m_world, fetches the
 * MasterTable of a live name, calls one operation and compares folders, database rows, name
 * reservations and archive order, mostly as short strings. Refusals are compared by message,
 * location and chain of error codes. A row reads as the table's name and a number: 0 for a table
 * in normal use, 1 while a dump is being written into it, 2 for a folder put up for repair. Tables
 * opened by a test or by Create are closed again before a dump is written into them.
 */
#include "Database/MasterTables/MasterTable.h"

#include "Database/Tasks/ArchiveProgressTestSupport.h"
#include "Database/MasterTables/MasterTableTestSupport.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Core/Chunk.h"
#include "Database/Records/TableBankSettings.h"
#include "Database/Core/IServerTableReadCursor.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmMasterTableTest;
using table_t = ITableCreateDelete::table_t;

// gtest builds a new fixture for each TEST_F, so the folders, rows and reservations of one test
// are not seen by the next.
class MasterTableTest : public ::testing::Test
{
protected:
    // The error's message and location, or "none".
    static std::pair<std::string, std::string> ErrorOf(const std::function<void()>& call)
    {
        // Only CmError is turned into text. An exception of another type leaves the helper and
        // fails the test by itself.
        try
        {
            call();
        }
        catch (const NmError::CmError& error)
        {
            // The pair holds strings of its own, so the texts outlive the exception object, which
            // is gone once the handler ends.
            return {error.GetMessage(), error.GetLocation()};
        }
        // The word "none" tells a call that did not throw from an error whose message is empty.
        return {"none", ""};
    }
    // What exists of the tables, "name" for a folder in bank A and "B:name" in bank B.
    std::string Folders(const std::vector<std::string>& names)
    {
        // The order of the result is that of `names`, not of creation. After MakeThreeTables the
        // names "Cam 1", "Cam 1_a" and "Cam 1_b" give "Cam 1 Cam 1_a B:Cam 1_b". A name with a
        // folder in both banks appears twice, and an empty string means that none of them exists.
        std::string out;
        for (const std::string& name : names)
        {
            if (m_world.FolderExists(m_world.first, name))
                out += (out.empty() ? "" : " ") + name;
            if (m_world.FolderExists(m_world.second, name))
                out += (out.empty() ? "B:" : " B:") + name;
        }
        return out;
    }
    // "Cam 1" live in bank A with an archive in A and one in B.
    void MakeThreeTables()
    {
        // The begin times rise from archive to live table, 100, 200, 300, so the tables have one
        // clear order in time.
        m_world.Write(*m_world.Create("Cam 1", m_world.first), {300});
        m_world.Archive("Cam 1", "Cam 1_a", m_world.first, {100});
        m_world.Archive("Cam 1", "Cam 1_b", m_world.second, {200});
    }

    // Copies every chunk of `from`'s dump into the writer of `to`.
    static void CopyDump(NmInterface::ImTable& from, NmInterface::ImTable& to, IMasterTable::dump_handle_t writer)
    {
        // The source is opened for the time of the copy only, and the reader is closed before the
        // table is.
        from.Open();
        // The dump carries the files as they are on disk, the time range in the settings too.
        from.WriteCacheInformation();
        const auto reader = from.OpenDumpReader();
        CmChunk chunk;
        // The loop ends when the source has no more chunks. The writer stays open: its owner must
        // still close it, since that step decides whether the table is filed or deleted.
        while (from.GetNextChunk(reader, chunk))
            to.PutNextChunk(writer, chunk);
        from.CloseDumpReader(reader);
        from.Close();
    }

    // Members are destroyed in the reverse of this order, so the world goes first, while its
    // temporary directory, the clock and the fault scope still exist.
    NmPlatform::CmFileFaultScope m_faults;
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_root;
    // This initializer reads m_root, so m_root has to be declared above it.
    SmMasterWorld m_world{m_root.Path().string(), true};
};
} // namespace

// A table name may exist in one bank only, and names are compared without regard to case. Create
// or open therefore refuses the other bank and reopens the table in its own.
TEST_F(MasterTableTest, CreateOrOpenKeepsOneTableInItsBank)
{
    const table_t created = m_world.Create("Cam 1", m_world.first);
    MasterTable& master = m_world.Master("Cam 1");

    table_t table;
    // "cam 1" clashes with the existing "Cam 1". The message quotes the name as the caller wrote
    // it and the path of the bank that already holds the table.
    const auto [message, location] = ErrorOf(
        [&]
        {
            master.Public_CreateOrOpenTable(table, "cam 1", m_world.second.Directory(), "", "", ColumnMask, "",
                                            m_world.store);
        });
    EXPECT_EQ("Cannot create table 'cam 1'. There is a table with the same name in bank " + m_world.first.path,
              message);
    // rfind with position 0 looks at the start of the string alone, so a result of 0 means that
    // the location begins with this text. The line number itself is left open, so moving code in
    // MasterTable does not break the test.
    EXPECT_EQ(0u, location.rfind("NmDatabase::MasterTable::CheckTableBankMatches (line ", 0)) << location;
    EXPECT_EQ("table 3", ChainOf(
                             [&] {
                                 master.Public_CreateOrOpenTable(table, "Cam 1", m_world.second.Directory(), "", "", 0,
                                                                 "", m_world.store);
                             }));
    // The refusal has to come before anything is created: the other bank has no folder under
    // either spelling and no row.
    EXPECT_FALSE(m_world.FolderExists(m_world.second, "Cam 1"));
    EXPECT_FALSE(m_world.FolderExists(m_world.second, "cam 1"));
    EXPECT_EQ("", m_world.RowsOf(m_world.second));

    // Exclusive creation of an open name is refused with the creation's own code 3, unwrapped.
    const auto exclusive = [&]
    { master.Public_CreateTableExclusively(table, "Cam 1", m_world.first.Directory(), "", "", 0, "", m_world.store); };
    EXPECT_EQ("table 3", ChainOf(exclusive));
    EXPECT_EQ("Table 'Cam 1' already exist!", ErrorOf(exclusive).first);

    // In its own bank the table is opened again with the new texts and the missing columns.
    master.Public_CreateOrOpenTable(table, "Cam 1", m_world.first.Directory(), "entrance", "north", ColumnMask | 0x1,
                                    "", m_world.store);
    // The caller gets the same table object that the first creation returned, so both share one
    // open table and not two views of one folder.
    EXPECT_EQ(created, table);
    EXPECT_EQ("entrance", table->GetDescription());
    EXPECT_EQ("north", table->GetGroup());
    EXPECT_EQ(2u, table->GetColumnNames().size());
    // Opening again must not add a second row for the name.
    EXPECT_EQ("Cam 1 0\n", m_world.RowsOf(m_world.first));
}

// A live table may go only together with its archives. The low bits of the flags choose what is
// deleted: 0x1 the named table, 0x2 and 0x4 the archives of one bank each, so 0x7 takes them all.
// 0x10 includes locked archives as well.
TEST_F(MasterTableTest, DeleteByFlagsRefusesOrphansAndKeepsItsOrder)
{
    MakeThreeTables();
    MasterTable& master = m_world.Master("Cam 1");
    const std::vector<std::string> all = {"Cam 1", "Cam 1_a", "Cam 1_b"};
    const auto never = [] { return false; };

    struct SmCase
    {
        uint16_t flags;
        bool lockB;
    };
    // The live table alone, or with one bank's archives, or with a locked archive the filter
    // refuses: each would leave archives without their live table.
    for (const SmCase& c : std::vector<SmCase>{{0x1, false}, {0x3, false}, {0x5, false}, {0x7, true}})
    {
        SCOPED_TRACE(c.flags);
        // The sticker flag is the lock. The same table is used in all four rounds, so the flag is
        // set anew in each and is true only for 0x7, where the lock is what keeps the archive
        // back.
        m_world.manager->FindTable(NmCommon::cistring_t("Cam 1_b"))->SetStickerFlag(c.lockB);
        const auto [message, location] = ErrorOf([&] { master.Public_DeleteTable("Cam 1", c.flags, never); });
        // The check covers the whole request before the first deletion, so a refusal leaves all
        // three folders in place and not just the archives that the flags excluded.
        EXPECT_EQ("The Delete operation would orphan the live table Cam 1", message);
        // The location here has a line but no qualified function name, unlike the one of the bank
        // check in the test above.
        EXPECT_EQ(std::string::npos, location.find("::")) << location;
        EXPECT_NE(std::string::npos, location.find("(line ")) << location;
        EXPECT_EQ("Cam 1 Cam 1_a B:Cam 1_b", Folders(all));
    }
    m_world.manager->FindTable(NmCommon::cistring_t("Cam 1_b"))->SetStickerFlag(false);

    // A stop asked for at once deletes nothing.
    EXPECT_FALSE(master.Public_DeleteTable("Cam 1", 0x17, [] { return true; }));
    EXPECT_EQ("Cam 1 Cam 1_a B:Cam 1_b", Folders(all));

    // Other banks' archives first, then the live table's bank, then the live table.
    std::vector<std::string> before;
    // The callback is asked before each deletion, so `before` holds the folders as they were at
    // three moments. The live table stands in all three entries: a stop between two steps can
    // leave fewer archives, but no archive without its live table.
    EXPECT_TRUE(master.Public_DeleteTable("Cam 1", 0x17,
                                          [&]
                                          {
                                              before.push_back(Folders(all));
                                              return false;
                                          }));
    EXPECT_EQ((std::vector<std::string>{"Cam 1 Cam 1_a B:Cam 1_b", "Cam 1 Cam 1_a", "Cam 1"}), before);
    EXPECT_EQ("", Folders(all));
    EXPECT_EQ("", m_world.RowsOf(m_world.first) + m_world.RowsOf(m_world.second));
    // With the last table gone the master holds nothing, neither a live table nor archives.
    EXPECT_TRUE(master.IsEmpty());
}

TEST_F(MasterTableTest, LockedArchivesStayUnlessLocksAreIgnored)
{
    MakeThreeTables();
    MasterTable& master = m_world.Master("Cam 1");
    m_world.manager->FindTable(NmCommon::cistring_t("Cam 1_a"))->SetStickerFlag(true);
    const std::vector<std::string> all = {"Cam 1", "Cam 1_a", "Cam 1_b"};

    // The result is true although the locked archive stays: it says that the run was not stopped,
    // not that something was deleted. DeleteArchiveTable on the next line does report the kept
    // archive, with false.
    EXPECT_TRUE(master.Public_DeleteTable("Cam 1_a", 0x1, [] { return false; }));
    EXPECT_FALSE(master.DeleteArchiveTable("Cam 1", "Cam 1_a"));
    EXPECT_EQ("Cam 1 Cam 1_a B:Cam 1_b", Folders(all));
    EXPECT_EQ("Cam 1_a", master.GetFirstArchiveOfColumn("Cam 1", NmCommon::cistring_t(Column)));

    // The unlocked archive goes with the same call that refused the locked one, so the lock alone
    // made the difference.
    EXPECT_TRUE(master.DeleteArchiveTable("Cam 1", "Cam 1_b"));
    // 0x11 is 0x1 for the named table plus 0x10 to pass over its lock.
    EXPECT_TRUE(master.Public_DeleteTable("Cam 1_a", 0x11, [] { return false; }));
    EXPECT_EQ("Cam 1", Folders(all));
    // An empty name is the answer when the column has no archive left.
    EXPECT_EQ("", master.GetFirstArchiveOfColumn("Cam 1", NmCommon::cistring_t(Column)));
    EXPECT_EQ("Cam 1 0\n", m_world.RowsOf(m_world.first));
}

// A configuration change for a name without a live table is kept in the store and used up by the
// next creation of that name.
TEST_F(MasterTableTest, OfflineConfigurationWaitsForTheNextCreate)
{
    // The master exists here before any live table does, which is what sends the change to the
    // store.
    MasterTable& master = m_world.Master("Cam 1");
    SmTableConfigurationChange change;
    change.m_tableName = "CAM 1";
    change.m_description = std::string("stored while away");
    master.ApplyTableConfiguration(m_world.store, change);
    SmTableConfigurationChange kept;
    // Stored under "CAM 1" and found under "cam 1": the store's key ignores case too.
    EXPECT_TRUE(m_world.store.GetOfflineConfiguration("cam 1", kept));

    const table_t table = m_world.Create("Cam 1", m_world.first);
    EXPECT_EQ("stored while away", table->GetDescription());
    // Creation removes the entry once it is applied. Left there, it would be applied again over
    // later changes at another creation.
    EXPECT_FALSE(m_world.store.GetOfflineConfiguration("Cam 1", kept));

    // With the live table there, it is applied at once and nothing is kept.
    change.m_description = std::string("applied at once");
    master.ApplyTableConfiguration(m_world.store, change);
    EXPECT_EQ("applied at once", table->GetDescription());
    EXPECT_FALSE(m_world.store.GetOfflineConfiguration("Cam 1", kept));
    SmTableBankSettings settings;
    master.Public_GetConfigurationOfTable(settings);
    EXPECT_EQ("applied at once", settings.m_description);
}

// Leaving the disk pre-buffer, or clearing the buffer while on disk, completes the archives still
// waiting for its records first: an empty one is deleted. Staying on disk leaves it waiting.
TEST_F(MasterTableTest, DiskPreBufferChangesCompletePendingArchives)
{
    const table_t live = m_world.Create("Cam 1", m_world.first);
    MasterTable& master = m_world.Master("Cam 1");
    SmTableConfigurationChange onDisk;
    onDisk.m_tableName = "Cam 1";
    // Mode 1 keeps the pre-buffer on disk and mode 2 in memory. `inMemory` is a copy, so the two
    // changes differ in the mode alone.
    onDisk.m_preBufferMode = NmInterface::pre_buffer_mode_t(1);
    SmTableConfigurationChange inMemory = onDisk;
    inMemory.m_preBufferMode = NmInterface::pre_buffer_mode_t(2);
    const auto pendingArchive = [&](const std::string& name)
    {
        // The mode is set on each call because the first half of the test ends with the buffer in
        // memory, and the second half needs it on disk again.
        master.ApplyTableConfiguration(m_world.store, onDisk);
        table_t pending;
        m_world.creator->CreateTableInBank(pending, "Cam 1", name, m_world.first.Directory(), "", "", ColumnMask, "");
        // The source is set before the table goes to AddArchiveTable, so the master receives it as
        // an archive of "Cam 1". It gets no records, and that is why completing it deletes its
        // folder.
        pending->SetArchiveSource("Cam 1");
        m_world.wrapper->UpdateTableDatabase(*pending, 0);
        pending->Open();
        pending->KeepOpen(true);
        master.AddArchiveTable(pending);
    };

    pendingArchive("Cam 1_p");
    // Applying the mode that is already set is no change of mode, so the archive must survive this
    // call.
    master.ApplyTableConfiguration(m_world.store, onDisk);
    EXPECT_TRUE(m_world.FolderExists(m_world.first, "Cam 1_p"));
    master.ApplyTableConfiguration(m_world.store, inMemory);
    EXPECT_FALSE(m_world.FolderExists(m_world.first, "Cam 1_p"));

    pendingArchive("Cam 1_q");
    // ClearBuffer leaves the mode as it is, so this covers the second way to complete a waiting
    // archive.
    master.ClearBuffer(*live, false);
    EXPECT_FALSE(m_world.FolderExists(m_world.first, "Cam 1_q"));
    EXPECT_EQ("Cam 1 0\n", m_world.RowsOf(m_world.first));
    // This ends the open that came with Create at the start of the test.
    live->Close();
}

// An archive task reaches archive execution, whose new table replaces the archive.
TEST_F(MasterTableTest, ArchiveTaskMovesAnArchiveToAnotherBank)
{
    m_world.Write(*m_world.Create("Cam 1", m_world.first), {300});
    m_world.Archive("Cam 1", "Cam 1_a", m_world.first, {100});
    MasterTable& master = m_world.Master("Cam 1");
    ArchiveExecution::task_t task;
    // The task names the archive to be moved. Its live table is given separately in m_baseName,
    // and both have to belong to this master.
    task.m_tableName = "Cam 1_a";
    task.m_baseName = "Cam 1";
    task.m_sourceBank = m_world.first.Directory();
    task.m_destinationBank = m_world.second.Directory();
    NmArchiveTest::SmRecordingProgress progress;

    EXPECT_EQ(ArchiveExecution::Archived, master.ArchiveTable(progress, task));
    // The new table's name is generated, so the test reads it back from the archive order and
    // checks only its fixed beginning.
    const std::string moved = master.GetFirstArchiveOfColumn("Cam 1", NmCommon::cistring_t(Column));
    EXPECT_EQ(0u, moved.rfind("Cam 1_ARCHIVE_", 0)) << moved;
    // The old archive's folder is gone and the new one is in the other bank, so the records exist
    // once after the task.
    EXPECT_FALSE(m_world.FolderExists(m_world.first, "Cam 1_a"));
    EXPECT_TRUE(m_world.FolderExists(m_world.second, moved));
    EXPECT_EQ(moved + " 0\n", m_world.RowsOf(m_world.second));
    EXPECT_TRUE(master.HasDataInBank(m_world.second.Identity()));
}

// A move leaves the table's content behind as a local archive and puts an empty live table of
// the name in the destination bank.
TEST_F(MasterTableTest, MoveToOtherBank)
{
    m_world.Write(*m_world.Create("Cam 1", m_world.first), {100});
    MasterTable& master = m_world.Master("Cam 1");
    const SmMoveSettings settings;
    const auto move = [&](const std::string& name, const SmWorldBank& bank, bool ignoreMissing)
    { master.Public_MoveTableToOtherBank(m_world.store, name, bank.Directory(), *bank.bank, settings, ignoreMissing); };

    // A move to the bank where the table already is changes nothing: no archive is made and the
    // row stays as it was.
    move("Cam 1", m_world.first, false);
    EXPECT_EQ("Cam 1 0\n", m_world.RowsOf(m_world.first));
    // With ignoreMissing an unknown name is passed over in silence. Without it, the same call
    // throws table error 19 around a database error.
    move("Cam 9", m_world.second, true);
    EXPECT_EQ("table 19 > db", ChainOf([&] { move("Cam 9", m_world.second, false); }));
    try
    {
        // The line above has already shown that this call throws. It is repeated here to reach the
        // inner error, which CmTableError gives access to.
        move("Cam 9", m_world.second, false);
    }
    catch (const CmTableError& error)
    {
        EXPECT_EQ("Error moving table 'Cam 9' to bank '" + m_world.second.path + "'!", error.GetMessage());
        EXPECT_EQ("MoveTableToOtherBank: Cam 9 not found", error.GetInnerError()->GetMessage());
        EXPECT_EQ(std::string::npos, error.GetInnerError()->GetLocation().find("::"));
    }

    move("Cam 1", m_world.second, false);
    EXPECT_EQ("Cam 1 0\n", m_world.RowsOf(m_world.second));
    EXPECT_TRUE(m_world.FolderExists(m_world.second, "Cam 1"));
    const std::string local = master.GetFirstArchiveOfColumn("Cam 1", NmCommon::cistring_t(Column));
    EXPECT_EQ(0u, local.rfind("Cam 1_LOCAL_", 0)) << local;
    EXPECT_EQ(local + " 0\n", m_world.RowsOf(m_world.first));
    // The earliest time comes from the local archive in the first bank, since the new live table
    // is empty. At(0) would come back only if there were no records at all.
    EXPECT_EQ(At(100), master.Public_GetEarliestMediaTime(At(0)));
    // A table without records does not count as data, although its folder and row are in this
    // bank.
    EXPECT_FALSE(master.HasDataInBank(m_world.second.Identity()));

    // A move takes live tables only. The name of an archive fails with the same chain as a name
    // that does not exist.
    EXPECT_EQ("table 19 > db", ChainOf([&] { move(local, m_world.second, false); }));
}

// Local archives, write cursors and the periodic check run through the live table handler
// under the name's reservation; a busy name is skipped by the check.
TEST_F(MasterTableTest, LiveTableHandlerWork)
{
    const table_t live = m_world.Create("Cam 1", m_world.first);
    MasterTable& master = m_world.Master("Cam 1");
    const auto cursor = master.Public_OpenTableWriteCursor(*live);
    // Column ids are asked for with the cursor they are used with, and AddRecords takes both
    // together.
    const NmCommon::cistring_t id = live->GetColumnId(cursor, NmCommon::cistring_t(Column));
    // The two records cover 100 to 110 and 200 to 210. They are locals of the loop, so their
    // addresses are valid for one round only.
    for (const uint64_t begin : {100, 200})
    {
        CmRecord record = NmColumnStoreTest::MakeRecord(At(begin).GetTicks(), At(begin + 10).GetTicks(), 0, "r");
        master.AddRecords(*live, cursor, {{&record, 0}}, {id}, SmTableSplitSettings{});
    }
    master.CloseTableWriteCursor(*live, cursor, true);
    // The reservation lasts no longer than the work itself. A name left reserved would keep the
    // check below from ever reaching the table.
    EXPECT_FALSE(m_world.reservations->IsReserved("Cam 1"));

    std::string archive;
    master.Public_CreateLocalArchive(archive, "Cam 1");
    EXPECT_EQ(0u, archive.rfind("Cam 1_LOCAL_", 0)) << archive;
    EXPECT_EQ(archive, master.GetFirstArchiveOfColumn("Cam 1", NmCommon::cistring_t(Column)));

    // An idle table is archived by the check, when local archiving is on.
    SmTableConfigurationChange change;
    change.m_tableName = "Cam 1";
    change.m_secondFlag = true;
    master.ApplyTableConfiguration(m_world.store, change);
    // A new record gives the check something to archive, as the earlier ones went into the local
    // archive.
    m_world.Write(*live, {300});
    // Both checks get the same argument and find the same records. Only the reservation differs,
    // so it alone explains why the first check leaves the last archive unchanged and the second
    // adds a new one.
    m_world.reservations->Reserve("Cam 1");
    master.CheckLiveTable(NmTimeStamp::CmTimeSpan());
    EXPECT_EQ(archive, master.GetLastArchiveOfColumn("Cam 1", NmCommon::cistring_t(Column)));
    m_world.reservations->Release("Cam 1");
    master.CheckLiveTable(NmTimeStamp::CmTimeSpan());
    EXPECT_NE(archive, master.GetLastArchiveOfColumn("Cam 1", NmCommon::cistring_t(Column)));
    live->Close();
}

// Handing a table over moves its archives to the target's master. The live table itself is deleted
// when empty and becomes an archive when it has records.
TEST_F(MasterTableTest, MakeArchiveOfOtherTableHandsEverythingOver)
{
    m_world.Write(*m_world.Create("Cam 1", m_world.first), {500});
    m_world.Create("Cam 2", m_world.first);
    m_world.Archive("Cam 2", "Cam 2_a", m_world.first, {100});
    m_world.Archive("Cam 2", "Cam 2_b", m_world.second, {200});
    MasterTable& source = m_world.Master("Cam 2");
    MasterTable& target = m_world.Master("Cam 1");

    source.Public_MakeTableArchiveOfOtherTable(target, "Cam 2", "Cam 1");

    EXPECT_TRUE(source.IsEmpty());
    const NmCommon::cistring_t column(Column);
    // The archives keep their order in time within the target: 100 from "Cam 2_a" comes before 200
    // from "Cam 2_b", whatever bank they are in.
    EXPECT_EQ("Cam 2_a", target.GetFirstArchiveOfColumn("Cam 1", column));
    EXPECT_EQ("Cam 2_b", target.GetLastArchiveOfColumn("Cam 1", column));
    // The tables carry the name of their live table themselves, so it must change along with the
    // master's list.
    for (const char* name : {"Cam 2_a", "Cam 2_b"})
        EXPECT_EQ("Cam 1", m_world.manager->FindTable(NmCommon::cistring_t(name))->GetArchiveSource());
    const std::vector<std::string> lines = m_world.sink.Lines();
    EXPECT_EQ("MakeTableArchiveOfOtherTable: Deleting table 'Cam 2' because it is empty.", lines.back());
    // "Cam 2" has no row left. The moved archives stay in their banks, as only their owner
    // changed.
    EXPECT_EQ("Cam 1 0\nCam 2_a 0\n", m_world.RowsOf(m_world.first));
    EXPECT_EQ("Cam 2_b 0\n", m_world.RowsOf(m_world.second));

    // A live table with records becomes the target's newest archive.
    m_world.Write(*m_world.Create("Cam 3", m_world.first), {900});
    m_world.Master("Cam 3").Public_MakeTableArchiveOfOtherTable(target, "Cam 3", "Cam 1");
    // Its record at 900 is later than the 200 of "Cam 2_b", which puts the table at the end of the
    // order.
    EXPECT_EQ("Cam 3", target.GetLastArchiveOfColumn("Cam 1", column));
    EXPECT_EQ("Cam 1", m_world.manager->FindTable(NmCommon::cistring_t("Cam 3"))->GetArchiveSource());
}

TEST_F(MasterTableTest, DumpWriterFilesTheTableWithItsTarget)
{
    m_world.Write(*m_world.Create("Cam 1", m_world.first), {500});
    m_world.Write(*m_world.Create("Src", m_world.first), {100, 200});
    // The creation's open is the client's; it lets the table go before the dump.
    const table_t dumped = m_world.Create("Cam 1_d", m_world.first);
    dumped->Close();
    MasterTable& master = m_world.Master("Cam 1_d");
    MasterTable& target = m_world.Master("Cam 1");

    // Opening the writer reserves the name and sets the row to 1. Should the program stop in the
    // middle of a dump, the row shows that the table is incomplete.
    const auto writer = master.OpenTableDumpWriter();
    EXPECT_TRUE(m_world.reservations->IsReserved("cam 1_d"));
    EXPECT_NE(std::string::npos, m_world.RowsOf(m_world.first).find("Cam 1_d 1\n"));
    CopyDump(*m_world.manager->FindTable(NmCommon::cistring_t("Src")), *dumped, writer);
    // Closing needs the name of the live table and the master of that same name: the table is
    // given the one as its source and is added to the archives of the other.
    master.CloseTableDumpWriter("Cam 1_d", writer, false, "Cam 1", target);

    EXPECT_FALSE(m_world.reservations->IsReserved("Cam 1_d"));
    EXPECT_EQ("Cam 1 0\nCam 1_d 0\nSrc 0\n", m_world.RowsOf(m_world.first));
    EXPECT_EQ("Cam 1", dumped->GetArchiveSource());
    EXPECT_EQ("Cam 1_d", target.GetFirstArchiveOfColumn("Cam 1", NmCommon::cistring_t(Column)));
    // Time 100 can come only from the records copied out of "Src", as the target's own live table
    // starts at 500. The dump therefore brought the records across and not just a folder.
    EXPECT_EQ(At(100), target.Public_GetEarliestMediaTime(At(0)));

    // A discarded dump takes its table with it.
    m_world.Create("Cam 1_e", m_world.first)->Close();
    MasterTable& other = m_world.Master("Cam 1_e");
    // The writer is opened as an argument of the call that discards it. RemoveReservedTable takes
    // it while the name is still reserved and releases the name afterwards.
    other.RemoveReservedTable("Cam 1_e", other.OpenTableDumpWriter());
    EXPECT_FALSE(m_world.FolderExists(m_world.first, "Cam 1_e"));
    EXPECT_FALSE(m_world.reservations->IsReserved("Cam 1_e"));
}

// An empty dump's table is deleted as the writer closes; when that fails the caller learns it,
// the name is free again and the row still says to discard the table at the next load.
TEST_F(MasterTableTest, DumpWhoseCloseFailsReportsIt)
{
    m_world.Create("Cam 1", m_world.first);
    const table_t empty = m_world.Create("Empty", m_world.first);
    empty->Close();
    const table_t dumped = m_world.Create("Cam 1_d", m_world.first);
    dumped->Close();
    MasterTable& master = m_world.Master("Cam 1_d");
    const auto writer = master.OpenTableDumpWriter();
    // "Empty" has no records, so the table is still empty after the dump and closing the writer
    // will try to delete it.
    CopyDump(*empty, *dumped, writer);
    // The fault is bound to the folder of this one table, so other removals work as usual. The
    // high count makes repeated attempts fail as well.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::RemoveDirectory, m_world.first.path + "/Cam 1_d",
                                     NmPlatform::ErrorSharingViolation, 1000);

    // "table 7" is seven characters long, so only the outermost error is compared and the causes
    // behind it are left open.
    EXPECT_EQ("table 7",
              ChainOf([&] { master.CloseTableDumpWriter("Cam 1_d", writer, false, "Cam 1", m_world.Master("Cam 1")); })
                  .substr(0, 7));
    EXPECT_FALSE(m_world.reservations->IsReserved("Cam 1_d"));
    // The row stays at 1 and does not go to 0, as it would after a dump that was filed. The folder
    // that could not be removed is thus still marked.
    EXPECT_EQ("Cam 1 0\nCam 1_d 1\nEmpty 0\n", m_world.RowsOf(m_world.first));
    EXPECT_TRUE(m_world.FolderExists(m_world.first, "Cam 1_d"));
}

// Repair looks at the records in a folder: without any it deletes the folder, otherwise it files
// the table as an archive of the given live table.
TEST_F(MasterTableTest, RepairDeletesAnEmptyFolderAndFilesAFullOne)
{
    m_world.Create("Cam 1", m_world.first);
    MasterTable& master = m_world.Master("Cam 1");
    for (const auto& [name, begins] :
         std::vector<std::pair<std::string, std::vector<uint64_t>>>{{"Cam 1_empty", {}}, {"Cam 1_full", {100, 200}}})
    {
        table_t table;
        // The tables are created without registering them, so the manager does not know them and
        // repair has to bring them in from disk.
        m_world.creator->CreateTableInBankNoRegister(table, name, m_world.first.Directory(), "", "", ColumnMask, "");
        m_world.Write(*table, begins);
        // The marker file and the row value 2 together put the folder in the state in which repair
        // expects it.
        table->WriteRepairMarker();
        m_world.wrapper->UpdateTableDatabase(*table, 2);
    }

    SmRepairInfo info;
    // Both names are reserved before repair starts, and the scope gives them back at the end of
    // the test, also when an assertion leaves it early.
    TableReservationsScope scope(*m_world.reservations);
    scope.AddTable("Cam 1_empty");
    scope.AddTable("Cam 1_full");
    // True means that the folder was deleted, false that it was kept and filed.
    EXPECT_TRUE(master.RepairTable(*m_world.first.bank, "Cam 1", "Cam 1_empty", info));
    EXPECT_FALSE(master.RepairTable(*m_world.first.bank, "Cam 1", "Cam 1_full", info));

    EXPECT_EQ("Cam 1 Cam 1_full", Folders({"Cam 1", "Cam 1_empty", "Cam 1_full"}));
    // The marker goes once the table is repaired, and the row returns from 2 to 0 with it.
    EXPECT_FALSE(std::filesystem::exists(m_world.first.path + "/Cam 1_full/repair.txt"));
    EXPECT_EQ("Cam 1 0\nCam 1_full 0\n", m_world.RowsOf(m_world.first));
    EXPECT_EQ("Cam 1_full", master.GetFirstArchiveOfColumn("Cam 1", NmCommon::cistring_t(Column)));

    // A folder that is not a table.
    const auto missing = [&] { master.RepairTable(*m_world.first.bank, "Cam 1", "Cam 1_none", info); };
    EXPECT_EQ("Error adding directory of bank to database!", ErrorOf(missing).first);
    // The first ten characters hold the two outer links, a database error around a plain one. What
    // follows is left open.
    EXPECT_EQ("db > plain", ChainOf(missing).substr(0, 10));
}

TEST_F(MasterTableTest, EarliestMediaTimeAndDataFollowArchivesAndLiveTable)
{
    const table_t live = m_world.Create("Cam 1", m_world.first);
    MasterTable& master = m_world.Master("Cam 1");
    // No record in this test begins at 7, so getting it back proves that the fallback was used.
    const NmTimeStamp::CmTimeStamp fallback = At(7);
    EXPECT_EQ(fallback, master.Public_GetEarliestMediaTime(fallback));
    EXPECT_FALSE(master.HasData());
    EXPECT_FALSE(master.HasDataInBank(m_world.first.Identity()));

    m_world.Write(*live, {400});
    EXPECT_EQ(At(400), master.Public_GetEarliestMediaTime(fallback));
    EXPECT_TRUE(master.HasDataInBank(m_world.first.Identity()));
    EXPECT_FALSE(master.HasDataInBank(m_world.second.Identity()));

    m_world.Archive("Cam 1", "Cam 1_b", m_world.second, {100});
    // The archive's 100 is earlier than the live table's 400 and wins, although it is in the other
    // bank.
    EXPECT_EQ(At(100), master.Public_GetEarliestMediaTime(fallback));
    EXPECT_TRUE(master.HasDataInBank(m_world.second.Identity()));
    EXPECT_TRUE(master.HasData());

    const TableArchives::bank_sizes_t usage = master.GetDiskUsage();
    ASSERT_EQ(2u, usage.size());
    for (const SmWorldBank* bank : {&m_world.first, &m_world.second})
    {
        const auto found = usage.find(NmCommon::cistring_t(bank->path));
        // This has to be an assertion that ends the test, because the next lines read through the
        // iterator.
        ASSERT_NE(usage.end(), found) << bank->path;
        EXPECT_GT(found->second.first, 0u);
        EXPECT_EQ(0u, found->second.second);
    }

    // Without a live table the failure is the earliest-time error around the manager's.
    m_world.Master("Cam 9");
    EXPECT_EQ("db > table",
              ChainOf([&] { m_world.Master("Cam 9").Public_GetEarliestMediaTime(fallback); }).substr(0, 10));
}

TEST_F(MasterTableTest, ReadCursorWalksArchivesThenLiveTable)
{
    const table_t live = m_world.Create("Cam 1", m_world.first);
    m_world.Write(*live, {300, 400});
    // The older archive has the later name and is in the second bank, so the order read below must
    // come from the times and not from names or banks.
    m_world.Archive("Cam 1", "Cam 1_b", m_world.second, {100});
    m_world.Archive("Cam 1", "Cam 1_a", m_world.first, {200});
    MasterTable& master = m_world.Master("Cam 1");

    live->Open();
    std::shared_ptr<ImServerTableReadCursor> cursor;
    master.OpenReadCursor(cursor, nullptr, *live);
    ASSERT_NE(nullptr, cursor);
    // The id is asked from the combined cursor, since it stands for the column across all three
    // tables.
    const uint32_t id = cursor->GetColumnId(NmCommon::cistring_t(Column));
    std::vector<NmTimeStamp::CmTimeStamp> begins;
    // MoveFirst gives false on an empty column, so the loop would then read no slice.
    for (bool more = cursor->MoveFirst(id); more; more = cursor->MoveNext(id))
        begins.push_back(cursor->GetTimeSlice(id).GetBegin());
    EXPECT_EQ((std::vector<NmTimeStamp::CmTimeStamp>{At(100), At(200), At(300), At(400)}), begins);
    EXPECT_TRUE(master.CloseTableReadCursor(*live, cursor));
    live->Close();

    // The live table's files of the slice and those of the one archive overlapping it.
    const NmTimeStamp::CmTimeSlice slice(At(150), At(250));
    std::list<NmFile::CmFile> expected;
    live->GetDataFiles(slice, expected);
    const size_t liveFiles = expected.size();
    const table_t archive = m_world.manager->FindTable(NmCommon::cistring_t("Cam 1_a"));
    archive->Open();
    archive->GetDataFiles(slice, expected);
    archive->Close();
    // Without this check an archive that returned no files would make the comparison below pass on
    // the live table's files alone.
    ASSERT_GT(expected.size(), liveFiles);
    std::list<NmFile::CmFile> files;
    master.GetDataFiles(*live, slice, files);
    EXPECT_EQ(expected.size(), files.size());
}
// Live records earlier than an archive's (an archive moved in from another bank, a table made an
// archive of this one, a clock set back on the recorder) are read with the archives' in one time
// order: forward, backward and by a seek to any time inside a record.
TEST_F(MasterTableTest, ReadCursorKeepsLiveRecordsBesideNewerArchives)
{
    // `live` and the lists in `archives` are begin times in rising order, and within one case no
    // time occurs twice, so there is just one right order.
    struct SmCase
    {
        const char* what;
        std::vector<uint64_t> live;
        std::vector<std::pair<std::string, std::vector<uint64_t>>> archives;
    };
    const std::vector<SmCase> cases{
        {"archives before the live table", {300, 400}, {{"Cam 1_a", {100}}, {"Cam 1_b", {200}}}},
        {"an archive after the live table", {100, 200}, {{"Cam 1_a", {300, 400}}}},
        {"an archive inside the live table", {100, 400}, {{"Cam 1_a", {200, 300}}}},
        {"live and archive interleaved", {150, 250, 350}, {{"Cam 1_a", {100, 200, 300}}}},
        {"one archive before, one after", {300}, {{"Cam 1_a", {400, 500}}, {"Cam 1_b", {100, 200}}}},
    };
    for (const SmCase& test : cases)
    {
        SCOPED_TRACE(test.what);
        // Each case has its own folder and world, because all of them use the names "Cam 1" and
        // "Cam 1_a". The folder is declared first and so outlives the world.
        const NmTestSupport::CmTempDirectory root;
        SmMasterWorld world(root.Path().string(), true);
        const table_t live = world.Create("Cam 1", world.first);
        world.Write(*live, test.live);
        std::vector<std::string> expected;
        for (const uint64_t begin : test.live)
            expected.push_back("Cam 1@" + std::to_string(begin));
        for (const auto& [name, begins] : test.archives)
        {
            world.Archive("Cam 1", name, world.second, begins);
            for (const uint64_t begin : begins)
                expected.push_back(name + "@" + std::to_string(begin));
        }
        const auto beginOf = [](const std::string& data) { return std::stoull(data.substr(data.find('@') + 1)); };
        // The sort goes by the number after the "@". As text, "Cam 1@400" would come before "Cam
        // 1_a@200". The interleaved case gives 100, 150, 200, 250, 300, 350, switching tables at
        // every step.
        std::sort(expected.begin(), expected.end(),
                  [&](const std::string& a, const std::string& b) { return beginOf(a) < beginOf(b); });

        MasterTable& master = world.Master("Cam 1");
        live->Open();
        std::shared_ptr<ImServerTableReadCursor> cursor;
        master.OpenReadCursor(cursor, nullptr, *live);
        ASSERT_NE(nullptr, cursor);
        const uint32_t id = cursor->GetColumnId(NmCommon::cistring_t(Column));
        // The records written by the world are 10 long, so "Cam 1@150" stands for the slice from
        // 150 to 160.
        const auto sliceOf = [&](const std::string& data)
        { return NmTimeStamp::CmTimeSlice(At(beginOf(data)), At(beginOf(data) + 10)); };
        // The record at the current time, "table@begin", and whether its slice begins there; with
        // the slices of the records before and after it.
        NmTimeStamp::CmTimeSlice previous;
        NmTimeStamp::CmTimeSlice next;
        const auto read = [&]
        {
            std::vector<SmRecordRequest> requests(1);
            requests[0].m_previousSlice = &previous;
            requests[0].m_nextSlice = &next;
            cursor->GetRecords({id}, requests);
            // GetRecords hands over a raw pointer, which this owner deletes on every way out of
            // the lambda.
            const std::unique_ptr<CmRecord> record(requests[0].m_record);
            if (record == nullptr)
                return std::string("none");
            const std::string data = NmColumnStoreTest::RecordData(*record);
            // A record with the wrong slice or cursor time gets a suffix, so it no longer equals
            // the expected text and the mismatch shows in the list itself.
            return record->GetTimeSlice() == sliceOf(data) && cursor->GetCurrentTimeStamp() == At(beginOf(data))
                       ? data
                       : data + " at another time";
        };
        std::vector<std::string> forward;
        // The limit on the size stops a cursor that does not reach its end. One surplus record is
        // let in, which is enough for the comparison below to fail.
        for (bool more = cursor->MoveFirst(id); more && forward.size() <= expected.size(); more = cursor->MoveNext(id))
        {
            forward.push_back(read());
            const size_t at = forward.size() - 1;
            // The surplus record has no entry in `expected`, so its neighbours are not looked up.
            if (at < expected.size())
            {
                // An empty slice stands for no neighbour, before the first record and after the
                // last. In between, the neighbour may be in another table, as with 150 live
                // between 100 and 200 of the archive.
                EXPECT_EQ(at == 0 ? NmTimeStamp::CmTimeSlice() : sliceOf(expected[at - 1]), previous) << expected[at];
                EXPECT_EQ(at + 1 == expected.size() ? NmTimeStamp::CmTimeSlice() : sliceOf(expected[at + 1]), next)
                    << expected[at];
            }
        }
        EXPECT_EQ(expected, forward);
        // Backward from the newest record, and from the last one, which is the live table's: an
        // archive moved in may hold later records, and these follow it.
        const auto walkBack = [&](bool more)
        {
            std::vector<std::string> backward;
            for (; more && backward.size() <= expected.size(); more = cursor->MovePrevious(id))
                backward.insert(backward.begin(), read());
            return backward;
        };
        EXPECT_EQ(expected, walkBack(cursor->MoveTo(id, At(beginOf(expected.back())), 0)));
        const std::string liveLast = "Cam 1@" + std::to_string(test.live.back());
        // The added 1 moves past the live table's last record, so the range includes it. With live
        // 100, 200 and archive 300, 400 the walk from MoveLast gives 100, 200, while the one from
        // the newest record gives all four.
        const auto upToLive = std::find(expected.begin(), expected.end(), liveLast) + 1;
        EXPECT_EQ(std::vector<std::string>(expected.begin(), upToLive), walkBack(cursor->MoveLast(id)));
        for (const std::string& data : expected)
        {
            // A time 5 after the begin is inside the record: 155 must find the one from 150 to 160
            // and put the cursor at 150, which read() checks.
            EXPECT_TRUE(cursor->MoveTo(id, At(beginOf(data) + 5), 0)) << data;
            EXPECT_EQ(data, read());
        }
        // The cursor is closed while the live table is still open, and the table after it.
        EXPECT_TRUE(master.CloseTableReadCursor(*live, cursor));
        live->Close();
    }
}
} // namespace NmDatabase
