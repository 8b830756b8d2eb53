/*
 * Runs the pending archive completions against real tables in a temporary folder and checks what
 * is left in the archive list, the rows, the folders and the records. SmPendingWorld builds a live
 * table and one archive with a buffered record of a chosen age. The first test takes the
 * completions through a table of cases, and the other two cover an archive reserved elsewhere and
 * a live table that is too young. Ages are measured against the real clock, so they differ from
 * the limits by many seconds.
 */
#include "Database/MasterTables/PendingArchiveCompletion.h"

#include "Database/MasterTables/ArchiveExecutionTestSupport.h"
#include "Database/Tables/TableTime.h"

#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace NmDatabase::NmArchiveExecutionTest
{
namespace
{

// The live table "cam1" and its pending archive "cam1_LOCAL": `committed` records from T0 and
// one record buffered `bufferedAgo` seconds before now, kept open for it with a commit window of
// a minute, as a split leaves it.
struct SmPendingWorld
{
    // With `committed` at 0 the buffered record is the archive's only content, so dropping it
    // empties the table. That is how the cases reach deletion.
    SmPendingWorld(uint64_t committed, uint64_t bufferedAgo)
    {
        live = world.MakeTable(world.source, "cam1", T0 + 100 * Second, 1);
        pending = world.MakeTable(world.source, "cam1_LOCAL", T0, committed, "cam1");
        // Read before the late record is added, so it holds just the committed records to compare
        // with later.
        committedRecords = world.Records("cam1_LOCAL");
        auto& table = dynamic_cast<CmTable&>(*pending);
        table.Open();
        // Mode 1 is the one the completion treats as buffering on disk. It is set before buffering
        // begins and before the record is written.
        table.SetPrebufferMode(1, NmTimeStamp::CmTimeSpan::FromTicks(60 * Second));
        table.BeginBufferingRecords();
        // One reading of the clock gives both ends of the record: with `bufferedAgo` at 120 it
        // runs from 120 to 119 seconds before now.
        const uint64_t now = NmTableTime::Now().GetTicks();
        handle = table.OpenTableWriteCursor();
        CmRecord buffered = MakeRecord(now - bufferedAgo * Second, now - (bufferedAgo - 1) * Second, 0, "late");
        table.AddRecords(handle, {table.GetColumnId(handle, NmCommon::cistring_t(MediaName))}, {{&buffered, 0}}, 0);
        // Set before Close, so that the table stays open for the buffered record and the write
        // cursor, which is closed only in the destructor.
        table.KeepOpen(true);
        table.Close();
        // Puts the table into the register again now that it holds a buffered record; the first
        // test asserts that it is then listed as pending.
        world.archives.ReplaceArchive("cam1", "cam1_LOCAL", pending);
    }
    // The write cursor stays open while a completion runs, as it would with a writer still
    // attached, and is closed through the object that opened it.
    ~SmPendingWorld()
    {
        try
        {
            pending->CloseTableWriteCursor(handle);
        }
        catch (const NmError::CmError&)
        {
            // A deleted table's cursor has nothing left to close.
        }
    }

    // Declared before `world`, which is built from its path, and therefore destroyed after it.
    NmTestSupport::CmTempDirectory root;
    SmArchiveWorld world{root.Path().string(), true};
    table_t live;
    table_t pending;
    Names committedRecords;
    NmInterface::ImTable::write_cursor_handle_t handle = nullptr;
};

// The names as plain strings, so that they compare directly with a list of expected names.
Names Pending(SmArchiveWorld& world)
{
    Names names;
    for (const NmCommon::cistring_t& name : world.archives.GetPendingArchiveNames())
        names.push_back(name.str());
    return names;
}

// What each completion leaves of a pending archive: deleted when nothing stays, otherwise
// registered again with its row settled, or out of the list under repair.
TEST(PendingArchiveCompletionTest, CompletionsSettleDeleteOrLeaveThePendingArchive)
{
    // Deleted means no list entry, row or folder. Registered means listed with the row at 0,
    // Unlisted means off the list with the row at 2, and StillPending means listed, row at 0 and
    // buffered record not yet settled.
    enum class EmOutcome
    {
        Deleted,
        Registered,
        Unlisted,
        StillPending,
    };
    struct Case
    {
        const char* label;
        uint64_t committed;
        uint64_t bufferedAgo;
        std::function<void(SmPendingWorld&)> complete;
        EmOutcome outcome;
        bool keepsBuffered; // the buffered record was committed rather than dropped
    };
    // Called inside the completions, so the time is read after the world of that case was built
    // and not when the cases are set up.
    const auto now = [] { return NmTableTime::Now(); };
    const Case cases[] = {
        {"all, cleared and empty", 0, 10, [](SmPendingWorld& w) { w.world.pending->CompleteAll("cam1", false); },
         EmOutcome::Deleted, false},
        {"all, cleared", 3, 10, [](SmPendingWorld& w) { w.world.pending->CompleteAll("cam1", false); },
         EmOutcome::Registered, false},
        {"older, outdated records dropped", 3, 120,
         [&](SmPendingWorld& w)
         { w.world.pending->CompleteOlderThan("cam1", now(), NmTimeStamp::CmTimeSpan::FromTicks(60 * Second)); },
         EmOutcome::Registered, false},
        // A commit takes the buffered records from the given time on.
        {"older, young records committed", 3, 10,
         [&](SmPendingWorld& w)
         {
             // The record began 10 seconds ago, which is inside the window of 60 seconds and after
             // the given time of 30 seconds ago, so it is committed and the archive ends with 3 +
             // 1 = 4 records. The next case passes the present time instead, finds nothing to
             // commit and leaves the archive pending.
             w.world.pending->CompleteOlderThan("cam1", now() - NmTimeStamp::CmTimeSpan::FromTicks(30 * Second),
                                                NmTimeStamp::CmTimeSpan::FromTicks(60 * Second));
         },
         EmOutcome::Registered, true},
        {"older, nothing to commit", 3, 10,
         [&](SmPendingWorld& w)
         { w.world.pending->CompleteOlderThan("cam1", now(), NmTimeStamp::CmTimeSpan::FromTicks(60 * Second)); },
         EmOutcome::StillPending, false},
        {"live buffers on disk", 3, 120,
         [&](SmPendingWorld& w)
         {
             // The window comes from the live table here: the archive's last record ended 119
             // seconds ago, past the 60 seconds, and is dropped.
             dynamic_cast<CmTable&>(*w.live).SetPrebufferMode(1, NmTimeStamp::CmTimeSpan::FromTicks(60 * Second));
             w.world.pending->CompleteIfLiveBufferOnDisk(*w.live, now());
         },
         EmOutcome::Registered, false},
        {"live buffers in memory", 3, 120,
         [&](SmPendingWorld& w)
         {
             // The same ages with another mode: the call returns before it looks at the pending
             // archives.
             dynamic_cast<CmTable&>(*w.live).SetPrebufferMode(2, NmTimeStamp::CmTimeSpan::FromTicks(60 * Second));
             w.world.pending->CompleteIfLiveBufferOnDisk(*w.live, now());
         },
         EmOutcome::StillPending, false},
        // As the live table handler calls it.
        {"after window, registered", 3, 120,
         [](SmPendingWorld& w)
         {
             IArchiveCompletion& completion = *w.world.pending;
             completion.CompleteAfterCommitWindow(*w.live, true);
         },
         EmOutcome::Registered, false},
        {"after window, not registered", 3, 120,
         [](SmPendingWorld& w) { w.world.pending->CompleteAfterCommitWindow(*w.live, false); }, EmOutcome::Unlisted,
         false},
        {"after window, empty", 0, 120,
         [](SmPendingWorld& w) { w.world.pending->CompleteAfterCommitWindow(*w.live, false); }, EmOutcome::Deleted,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A fresh world for each case, since a completion changes the list, the rows and the
        // folders.
        SmPendingWorld w(c.committed, c.bufferedAgo);
        ASSERT_EQ(Names{"cam1_LOCAL"}, Pending(w.world));
        c.complete(w);
        // Registered archives are gone from this list too, because they no longer hold buffered
        // records.
        EXPECT_EQ(c.outcome == EmOutcome::StillPending ? Names{"cam1_LOCAL"} : Names{}, Pending(w.world));
        // The reservation must be given back whatever the outcome, even when the table was deleted
        // during its turn.
        EXPECT_FALSE(w.world.reservations->IsReserved("cam1_LOCAL"));
        switch (c.outcome)
        {
        case EmOutcome::Deleted:
            EXPECT_EQ(Names{}, w.world.ArchiveNames());
            EXPECT_EQ(Names{"cam1"}, w.world.Registered());
            EXPECT_EQ("cam1 0\n", w.world.Rows(w.world.source));
            EXPECT_EQ(Names{"cam1"}, SmArchiveWorld::Folders(w.world.source));
            break;
        case EmOutcome::Registered:
            EXPECT_EQ(Names{"cam1_LOCAL"}, w.world.ArchiveNames());
            EXPECT_EQ("cam1 0\ncam1_LOCAL 0\n", w.world.Rows(w.world.source));
            // Three committed records stay three when the buffered one is dropped and become four
            // when it is committed.
            EXPECT_EQ(c.committed + (c.keepsBuffered ? 1 : 0), w.world.Records("cam1_LOCAL").size());
            break;
        case EmOutcome::Unlisted:
            EXPECT_EQ(Names{}, w.world.ArchiveNames());
            EXPECT_EQ("cam1 0\ncam1_LOCAL 2\n", w.world.Rows(w.world.source));
            // Off the list, the table still has its committed records, and the buffered one is
            // gone.
            EXPECT_EQ(w.committedRecords, w.world.Records("cam1_LOCAL"));
            break;
        case EmOutcome::StillPending:
            EXPECT_EQ(Names{"cam1_LOCAL"}, w.world.ArchiveNames());
            EXPECT_EQ("cam1 0\ncam1_LOCAL 0\n", w.world.Rows(w.world.source));
            break;
        }
    }
}

// Another operation holding the pending archive makes the commit-window completion pass it over;
// the other two fail and leave it pending.
TEST(PendingArchiveCompletionTest, AHeldArchiveIsSkippedAfterTheWindowAndFailsTheOthers)
{
    SmPendingWorld w(3, 120);
    // Reserved by name, standing in for another operation. The record is 120 seconds old, so
    // without the reservation the completions below would settle the archive.
    w.world.reservations->Reserve("cam1_LOCAL");
    const NmTimeStamp::CmTimeSpan window = NmTimeStamp::CmTimeSpan::FromTicks(60 * Second);
    w.world.pending->CompleteAfterCommitWindow(*w.live, true);
    // These two do not skip held tables. Reserving fails before the row is written, which is why
    // the row is still at 0 below.
    EXPECT_THROW(w.world.pending->CompleteAll("cam1", false), TableReservationError);
    EXPECT_THROW(w.world.pending->CompleteOlderThan("cam1", NmTableTime::Now(), window), TableReservationError);
    EXPECT_EQ(Names{"cam1_LOCAL"}, Pending(w.world));
    EXPECT_EQ(Names{"cam1_LOCAL"}, w.world.ArchiveNames());
    EXPECT_EQ("cam1 0\ncam1_LOCAL 0\n", w.world.Rows(w.world.source));
    // A completion that could not reserve the table must not release the reservation of the
    // operation that holds it.
    EXPECT_TRUE(w.world.reservations->IsReserved("cam1_LOCAL"));
    w.world.reservations->Release("cam1_LOCAL");
}

// The commit-window completion waits until the live table reaches back past its window.
TEST(PendingArchiveCompletionTest, NothingHappensWhileTheLiveTableIsYoungerThanItsWindow)
{
    SmPendingWorld w(3, 120);
    // The live table begins 5 seconds ago and its window is 60 seconds. The archive's own record
    // is old enough to be dropped, so only the age of the live table holds the completion back.
    const table_t young = w.world.MakeTable(w.world.source, "cam2", NmTableTime::Now().GetTicks() - 5 * Second, 1);
    dynamic_cast<CmTable&>(*young).SetPrebufferMode(1, NmTimeStamp::CmTimeSpan::FromTicks(60 * Second));
    w.world.pending->CompleteAfterCommitWindow(*young, true);
    EXPECT_EQ(Names{"cam1_LOCAL"}, Pending(w.world));
    EXPECT_EQ("cam1 0\ncam1_LOCAL 0\ncam2 0\n", w.world.Rows(w.world.source));
}
} // namespace
} // namespace NmDatabase::NmArchiveExecutionTest
