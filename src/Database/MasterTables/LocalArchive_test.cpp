/*
 * Tests how a live table's records are split off into a local archive while the live table goes on
 * recording. Each test builds a world on a temporary bank, writes records through its write
 * cursor, has the handler split the table under a reservation, then compares what the live table,
 * the archive, the folders and the database rows hold. Results are read both from the tables in
 * memory and from tables reopened from their folders, so state that never reached the disk shows
 * up. The injected file faults and free space figures are set through static calls and tied to a
 * path, so a test that makes its own root sets the figure again before building its world there.
 */
#include "Database/MasterTables/LiveTableHandler.h"

#include "Database/MasterTables/LiveTableTestSupport.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/Core/HardStop.h"
#include "Database/Records/ConfigurationChange.h"
#include "Database/Core/Sticker.h"
#include "Database/Tables/Table.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmLiveTableTest;

// Members are destroyed in reverse order: the temporary folder goes first, while the simulated
// clock and both fault scopes still stand.
class LocalArchiveTest : public ::testing::Test
{
protected:
    // The members exist before this body runs, so m_root already has its path. The figure is 2^40
    // bytes, so the outcome does not hang on how full the test machine's disk is.
    LocalArchiveTest() { NmPlatform::CmFileFaults::SetFreeSpace(m_root / "bank", 1ull << 40); }

    std::string Bank() const { return m_root / "bank"; }
    // The records of one column as "begin-end/meta" in milliseconds after T0.
    static std::string Records(NmInterface::ImTable& table, const std::string& column, bool withMetaData = false,
                               bool includeBuffered = true)
    {
        // Opens and closes the table itself, so callers pass it without preparing it. The column
        // is closed before the table it came from.
        table.Open();
        CmTableColumn* opened = table.OpenTableColumn(NmCommon::cistring_t(column));
        std::string text;
        for (const CmRecord& record : NmTableCursorTest::ReadAll(*opened, includeBuffered))
        {
            const auto ms = [](const NmTimeStamp::CmTimeStamp& t) { return std::to_string((t.GetTicks() - T0) / Ms); };
            // Two records give "1000-2000 2000-3000", with a space between records but none at the
            // start. A column without records gives an empty string, which tests use as the sign
            // for nothing there.
            text += (text.empty() ? "" : " ") + ms(record.GetBeginTime()) + "-" + ms(record.GetEndTime());
            if (withMetaData)
                text += "/" + std::to_string(record.GetMetaData());
        }
        table.CloseTableColumn(opened);
        table.Close();
        return text;
    }
    // The inode numbers of the block files below a folder, by path relative to it, as python's
    // os.stat reads them.
    static std::string Inodes(const std::string& folder)
    {
        // Sorting makes the text independent of the order in which the system lists files. Paths
        // are relative to the folder, so the same files give the same text after the folder is
        // renamed. A folder that is missing or has no block files gives an empty text.
        return NmTestSupport::CommandOutput(
            NmTestSupport::PythonCommand() + " -c " +
            NmTestSupport::ShellQuoted("import os, sys\n"
                                       "root = sys.argv[1]\n"
                                       "for d, _, files in sorted(os.walk(root)):\n"
                                       "    for f in sorted(files):\n"
                                       "        if f.endswith('.blk'):\n"
                                       "            p = os.path.join(d, f)\n"
                                       "            print(os.path.relpath(p, root), os.stat(p).st_ino)\n") +
            " " + NmTestSupport::ShellQuoted(folder));
    }
    // Holds the reservation of the live table's name until the call returns. The result is the
    // archive's name, or empty when nothing was archived; a failed split leaves as an exception.
    static std::string Split(SmLiveWorld& live, bool addContinuation = true)
    {
        TableReservationsScope scope(*live.world.reservations, LiveName);
        std::string name;
        live.handler->CreateLocalArchiveInternal(name, LiveName, false, addContinuation);
        return name;
    }
    // Three batches in each written column, the event column's last meta data at 3000.
    static void Fill(SmLiveWorld& live)
    {
        // The cursor stays open on return, so splits after this run under an open writer, and the
        // caller has to close it.
        live.OpenCursor();
        live.Add(1'000, 2'000);
        live.Add(2'000, 3'000);
        live.Add(3'000, 4'000);
    }

    NmPlatform::CmFileFaultScope m_faults;
    CmHardStopFaultScope m_hardStops;
    // Sleeping advances this clock instead of waiting, so waits in the tested code cost no real
    // time.
    NmPlatform::CmSimulatedClock m_clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    NmTestSupport::CmTempDirectory m_root;
};
} // namespace

// The split renames the records' folder: the archive's block files are the live table's, inode
// for inode; the live table goes on empty in its new folder, its sequence column continued.
TEST_F(LocalArchiveTest, SplitHandsTheRecordsFolderToTheArchive)
{
    SmLiveWorld live(m_root.Path().string(), true);
    Fill(live);
    // Taken before the split, as the folder is called camera only until then. The check for a
    // non-empty text keeps the later comparison from passing on two empty listings.
    const std::string before = Inodes(Bank() + "/camera");
    ASSERT_NE("", before);
    const std::string media = Records(*live.live, MediaColumn);
    const std::string name = Split(live);
    ASSERT_EQ(0u, name.rfind("camera_LOCAL_", 0)) << name;
    EXPECT_EQ(before, Inodes(Bank() + "/" + name));
    // Only the media column is looked for: the event column may already have a block here, for the
    // record that continues the sequence.
    EXPECT_EQ(std::string::npos, Inodes(Bank() + "/camera").find(MediaColumn));
    EXPECT_FALSE(std::filesystem::exists(Bank() + "/camera_TEMP"));

    // Written on: the write cursor stays open through the split.
    live.Add(5'000, 6'000);
    live.CloseCursor();
    EXPECT_EQ("5000-6000", Records(*live.live, MediaColumn));
    // Nothing was buffered at the split, so the archive is complete at once and does not wait
    // among the pending ones.
    EXPECT_EQ(0u, live.archives.GetPendingArchiveNames().size());
    ASSERT_EQ(1u, live.archives.GetNumberOfArchives());

    // From disk, as the next load reads the bank: the archive names the live table as its source
    // and lists only the columns that held records.
    const table_t archive = live.world.Reopen(name);
    EXPECT_EQ("camera", archive->GetArchiveSource());
    EXPECT_EQ(media, Records(*archive, MediaColumn));
    // The commit sequence goes on from where the archive's ends, in the archive's last state.
    const std::string archived = Records(*archive, EventColumn, true);
    // The three batches make one event record, from the first begin at 1000 to the last end at
    // 4000.
    EXPECT_EQ("1000-4000/" + std::to_string(At(1'000).GetMilliseconds()), archived);
    // The live record starts at 4000, where the archive's ends, and runs to 6000, the end of the
    // batch added after the split. The text from the slash on is reused, so both must carry the
    // same meta data.
    EXPECT_EQ("4000-6000" + archived.substr(archived.find('/')), Records(*live.live, EventColumn, true));
    // Both lists are sorted because only the set of columns matters here, not the order in which
    // the table names them.
    std::list<std::string> columns = archive->GetColumnNames();
    columns.sort();
    std::list<std::string> written = {EventColumn, PlainColumn, MediaColumn};
    written.sort();
    EXPECT_EQ(written, columns);
    EXPECT_FALSE(std::filesystem::exists(Bank() + "/" + name + "/" + UnusedColumn));
    EXPECT_TRUE(std::filesystem::exists(Bank() + "/camera/" + UnusedColumn));
    const table_t reloaded = live.world.Reopen("camera");
    EXPECT_EQ("", reloaded->GetArchiveSource());
    EXPECT_EQ("Gate", reloaded->GetDescription());
    EXPECT_EQ("5000-6000", Records(*reloaded, MediaColumn));
    EXPECT_EQ("camera 0\n" + name + " 0\n", Rows(live.world.DatabaseFile()));
}

// The bank's names are synced once for each thing the split changes there: the new folder (with
// any "_TEMP" name cleared before it) and the three renames; the archive's name is durable since
// its rename when its row is settled. A failure of any of them fails the split; there is no
// fifth to fail.
TEST_F(LocalArchiveTest, SplitSyncsTheBankOnceForEachNameItChanges)
{
    constexpr uint32_t BankSyncs = 4;
    // Rounds 0 to 3 each fail a different sync; round 4 lets all four pass and shows that the
    // split asks for no more.
    for (uint32_t skip = 0; skip <= BankSyncs; ++skip)
    {
        SCOPED_TRACE("bank sync " + std::to_string(skip + 1) + " fails");
        NmTestSupport::CmTempDirectory root;
        const std::string bank = root / "bank";
        NmPlatform::CmFileFaults::SetFreeSpace(bank, 1ull << 40);
        SmLiveWorld live(root.Path().string(), true);
        Fill(live);
        // Injected after the world is built and filled, so syncs made by the preparation are not
        // counted. With skip at 2, two syncs succeed and the third fails with EIO.
        NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::SyncDirectory, bank, EIO, 1, skip);
        if (skip < BankSyncs)
        {
            EXPECT_THROW(Split(live), NmError::CmError);
            // Nothing pending means the injected failure was used up, so the exception did not
            // come from some earlier step.
            EXPECT_EQ(0u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::SyncDirectory, bank));
        }
        else
        {
            std::string name;
            EXPECT_NO_THROW(name = Split(live));
            EXPECT_NE("", name);
            // The failure is still waiting, which proves that no fifth sync of the bank took
            // place.
            EXPECT_EQ(1u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::SyncDirectory, bank));
        }
        // Cleared before the cursor closes, so that a failure left over from the last round cannot
        // strike there.
        NmPlatform::CmFileFaults::Clear();
        live.CloseCursor();
    }
}

// Records still buffered when the split comes reach the archive as buffered records: it is filed
// as pending and kept open for them until they are committed or dropped, and never shows them as
// committed meanwhile.
TEST_F(LocalArchiveTest, BufferedRecordsStayBufferedInThePendingArchive)
{
    // Two ways to finish the archive, each with the media records that must remain. The buffered
    // record begins at 2000, after the commit time of 1500, so committing keeps it; dropping
    // leaves only the first.
    const struct
    {
        const char* label;
        std::function<void(NmInterface::ImTable&)> complete;
        std::string kept;
    } cases[] = {
        {"committed", [](NmInterface::ImTable& archive) { archive.CommitRecords(At(1'500), false, false); },
         "1000-2000 2000-3000"},
        {"dropped", [](NmInterface::ImTable& archive) { archive.ClearBuffer(false); }, "1000-2000"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.label);
        NmTestSupport::CmTempDirectory root;
        NmPlatform::CmFileFaults::SetFreeSpace(root / "bank", 1ull << 40);
        SmLiveWorld live(root.Path().string(), true);
        live.OpenCursor();
        live.Add(1'000, 2'000);
        // The buffering calls are made on the concrete table class. A cast of a reference throws
        // if the table is of another type, so the test cannot go on with a null pointer.
        auto& table = dynamic_cast<CmTable&>(*live.live);
        table.SetPrebufferMode(1, NmTimeStamp::CmTimeSpan::FromTicks(60'000 * Ms));
        // The order sets the two kinds apart: the record added before this call is committed, the
        // one added after it is buffered.
        table.BeginBufferingRecords();
        live.Add(2'000, 3'000);
        // Without a buffered record at this point the rest of the test would prove nothing.
        ASSERT_TRUE(live.live->HasBufferedRecords());
        const std::string name = Split(live);
        ASSERT_NE("", name);
        EXPECT_FALSE(live.live->HasBufferedRecords());
        live.CloseCursor();

        // Takes the table the manager already holds rather than reopening the folder, since the
        // buffered state and the hold on the open table are checked on that object.
        const table_t archive = live.world.manager->FindExistingTable(NmCommon::cistring_t(name));
        ASSERT_TRUE(archive);
        EXPECT_TRUE(archive->HasBufferedRecords());
        EXPECT_TRUE(archive->IsKeptOpen());
        EXPECT_EQ(1u, live.archives.GetPendingArchiveNames().count(NmCommon::cistring_t(name)));
        for (const std::string& column : WrittenColumns)
            EXPECT_EQ("1000-2000", Records(*archive, column, false, false)) << column;
        // Buffered records are included by default here, so the second record shows up that the
        // loop above must not see.
        EXPECT_EQ("1000-2000 2000-3000", Records(*archive, MediaColumn));

        test.complete(*archive);
        EXPECT_FALSE(archive->IsKeptOpen());
        EXPECT_EQ(test.kept, Records(*archive, MediaColumn, false, false));
        // Read again from the folder with buffered records included: a dropped record must not
        // come back from disk, and a committed one must be there.
        EXPECT_EQ(test.kept, Records(*live.world.Reopen(name), MediaColumn));
    }
}

// With continuation the event column would start with a record carrying on from the archive's end;
// without it, that column is as empty as the media column.
TEST_F(LocalArchiveTest, WithoutContinuationNoRecordIsCarriedOver)
{
    SmLiveWorld live(m_root.Path().string(), true);
    Fill(live);
    ASSERT_NE("", Split(live, false));
    EXPECT_EQ("", Records(*live.live, EventColumn));
    EXPECT_EQ("", Records(*live.live, MediaColumn));
    live.CloseCursor();
}

TEST_F(LocalArchiveTest, NothingIsArchivedOfAnEmptyOrTemporaryTable)
{
    // The first round has an open cursor but no record, the second a record in a table marked
    // temporary. In both the split returns an empty name instead of throwing, and the temporary
    // table keeps its record.
    for (const bool temporary : {false, true})
    {
        NmTestSupport::CmTempDirectory root;
        NmPlatform::CmFileFaults::SetFreeSpace(root / "bank", 1ull << 40);
        SmLiveWorld live(root.Path().string(), true);
        live.OpenCursor();
        if (temporary)
        {
            live.Add(1'000, 2'000);
            live.live->MarkTemporary();
        }
        EXPECT_EQ("", Split(live));
        EXPECT_EQ(0u, live.archives.GetNumberOfArchives());
        EXPECT_EQ(temporary ? "1000-2000" : "", Records(*live.live, MediaColumn));
        live.CloseCursor();
    }
}

// A stale "_TEMP" folder of an interrupted exchange is removed before the live folder moves.
TEST_F(LocalArchiveTest, StaleTemporaryFolderIsRemovedFirst)
{
    SmLiveWorld live(m_root.Path().string(), true);
    Fill(live);
    // The subfolder serves as a marker: if the old folder were reused for the exchange, it would
    // turn up inside the archive.
    std::filesystem::create_directories(Bank() + "/camera_TEMP/stale");
    const std::string name = Split(live);
    ASSERT_NE("", name);
    EXPECT_FALSE(std::filesystem::exists(Bank() + "/camera_TEMP"));
    EXPECT_FALSE(std::filesystem::exists(Bank() + "/" + name + "/stale"));
    live.CloseCursor();
}

TEST_F(LocalArchiveTest, AnArchiveCannotBeSplit)
{
    SmLiveWorld live(m_root.Path().string(), true);
    Fill(live);
    const std::string name = Split(live);
    // Split reserves only the live table's name, and only for its own call, so the archive is
    // reserved here under its own name.
    TableReservationsScope scope(*live.world.reservations, name);
    std::string second;
    // Caught by hand because the code, the message and the inner error, which carries the actual
    // reason, are all checked.
    try
    {
        live.handler->CreateLocalArchiveInternal(second, name, false, true);
        FAIL() << "an archive was split";
    }
    catch (const CmTableError& error)
    {
        EXPECT_EQ(18u, error.GetErrorCode());
        EXPECT_EQ("Error creating local archive of '" + name, error.GetMessage());
        ASSERT_NE(nullptr, error.GetInnerError());
        EXPECT_EQ("Cannot create a local archive of a table that is already an archive!",
                  error.GetInnerError()->GetMessage());
    }
    live.CloseCursor();
}

// Every operation that must not mix old and new records splits first.
TEST_F(LocalArchiveTest, EveryTriggerSplitsTheLiveTable)
{
    struct SmCase
    {
        const char* trigger;
        std::function<void(SmLiveWorld&)> run;
    };
    // Holds the live table's reservation around a direct call to the handler. The cases that go
    // through the write cursor are run without it.
    const auto reserved = [](SmLiveWorld& live, const std::function<void()>& work)
    {
        TableReservationsScope scope(*live.world.reservations, LiveName);
        work();
    };
    const SmCase cases[] = {
        {"size limit",
         [](SmLiveWorld& live)
         {
             SmTableSplitSettings settings;
             // The three batches already in the table exceed this limit, so the next record added
             // sets off the split.
             settings.m_sizeLimit = 1;
             live.Add(11'000, 12'000, settings);
         }},
        {"time limit",
         [](SmLiveWorld& live)
         {
             SmTableSplitSettings settings;
             // The first record begins at 1000 ms and the new one ends at 12000, so together they
             // would span 11 seconds, which is the limit itself.
             settings.m_timeLimit = NmTimeStamp::CmTimeSpan(0, 0, 0, 11);
             live.Add(11'000, 12'000, settings);
         }},
        {"write cursor opened",
         [&](SmLiveWorld& live)
         {
             // Fill also opened a cursor, but on an empty table, where there was nothing to
             // archive. This time the table has records.
             live.CloseCursor();
             live.OpenCursor();
         }},
        {"idle",
         [&](SmLiveWorld& live)
         {
             SmTableConfigurationChange change;
             change.m_secondFlag = true;
             live.live->ApplyConfiguration(change);
             reserved(live, [&] { live.handler->CheckLiveTable(NmTimeStamp::CmTimeSpan(1, 0, 0, 0)); });
         }},
        {"sticker",
         [&](SmLiveWorld& live)
         {
             // The sticker's span of 1500 to 1600 lies inside the first batch, 1000 to 2000, so
             // the live table holds records it covers.
             live.archives.CreateSticker(SmSticker{"s1", At(1'500), At(1'600)});
             reserved(live, [&] { live.handler->CheckStickerCoverage(LiveName); });
         }},
        {"signing",
         [&](SmLiveWorld& live)
         {
             // The signature column is made with no cursor open.
             live.CloseCursor();
             reserved(live, [&] { live.handler->SignTable(LiveName, true); });
             EXPECT_EQ(2u, live.live->GetSigningAlgorithm());
             // Opening a cursor is itself a trigger, yet the count below must stay at one: the old
             // records have already gone to the archive.
             live.OpenCursor();
         }},
        {"encryption",
         [&](SmLiveWorld& live)
         {
             std::string name;
             reserved(live, [&] { live.handler->EncryptTable(name, LiveName, SmEncryptionSettings{2, 0, "key"}); });
             EXPECT_NE("", name);
             EXPECT_EQ(2u, live.live->GetEncryptionSettings().m_algorithm);
         }},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.trigger);
        NmTestSupport::CmTempDirectory root;
        NmPlatform::CmFileFaults::SetFreeSpace(root / "bank", 1ull << 40);
        SmLiveWorld live(root.Path().string(), true, std::make_shared<NoSpreadTableSplitStrategy>());
        Fill(live);
        // An error is recorded as a failure of its own case, and the loop goes on to the remaining
        // triggers.
        try
        {
            c.run(live);
        }
        catch (const NmError::CmError& error)
        {
            ADD_FAILURE() << error.GetDescription();
        }
        EXPECT_EQ(1u, live.archives.GetNumberOfArchives()) << c.trigger;
        // Looks for the first old record instead of an empty column, because the size and time
        // cases leave the record at 11000 in the live table.
        EXPECT_EQ(std::string::npos, Records(*live.live, MediaColumn).find("1000-2000"))
            << c.trigger << ": the old records stayed live";
        live.CloseCursor();
    }
}

// Nothing to change, nothing archived.
TEST_F(LocalArchiveTest, UnchangedSigningOrEncryptionMakesNoArchive)
{
    SmLiveWorld live(m_root.Path().string(), true);
    Fill(live);
    {
        TableReservationsScope scope(*live.world.reservations, LiveName);
        live.handler->SignTable(LiveName, false);
        // Starts non-empty so that the check below shows the handler clearing the name, not merely
        // leaving it alone.
        std::string name = "x";
        live.handler->EncryptTable(name, LiveName, live.live->GetEncryptionSettings());
        EXPECT_EQ("", name);
        // No sticker was created in this world, so the same check that splits the table in the
        // sticker case finds nothing to do.
        live.handler->CheckStickerCoverage(LiveName);
    }
    EXPECT_EQ(0u, live.archives.GetNumberOfArchives());
    live.CloseCursor();
}
} // namespace NmDatabase
