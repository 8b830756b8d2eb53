/*
 * Drives LiveTableHandler in two settings: against a real live table in a temporary bank, and
 * against a scripted table that answers just the calls the disk rule and the split question need.
 * The real-table tests fake the bank's free space or step a simulated clock, add small batches,
 * and read the result from the thrown error, the strategy's recorded questions, the event sink or
 * the table database's rows. A batch added through SmLiveWorld needs its write cursor opened
 * first. The scripted tests hand the handler null for most collaborators, so they suit only paths
 * that leave those alone.
 */
#include "Database/MasterTables/LiveTableHandler.h"

#include "Database/MasterTables/LiveTableTestSupport.h"
#include "Database/Core/HardStop.h"
#include "Database/Records/Record.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/RefusingTable.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmLiveTableTest;

// The lowest number of free bytes at which a checked batch is still written. It has to change
// together with the handler's own limit.
constexpr uint64_t MinimumFree = 262'144'000;
// The simulated clock counts nanoseconds and a time span counts ticks of 100 ns, hence the
// division by 100 where a split's duration becomes text.
constexpr int64_t Second = 1'000'000'000;

class LiveTableHandlerTest : public ::testing::Test
{
protected:
    std::string Root() const { return m_root.Path().string(); }
    // Acts on the bank below m_root only; a test with a directory of its own has to set the free
    // space there itself.
    void SetFree(uint64_t bytes) { NmPlatform::CmFileFaults::SetFreeSpace(m_root / "bank", bytes); }
    // Whether the batch was written: a refused one throws the disk-space error.
    static std::string Outcome(const std::function<void()>& add)
    {
        // Any other exception passes through and fails the test, so a different error cannot be
        // taken for a refusal.
        try
        {
            add();
        }
        catch (const CmWriteCursorNoDiskSpaceError& error)
        {
            return error.GetMessage();
        }
        return "written";
    }

    // Members are destroyed in reverse order, so the temporary directory goes while the clock and
    // the fault scopes still exist.
    NmPlatform::CmFileFaultScope m_faults;
    CmHardStopFaultScope m_hardStops;
    NmPlatform::CmSimulatedClock m_clock;
    NmTestSupport::CmTempDirectory m_root;
};

// The few operations of a live table that the disk rule and the split function read.
class CmScriptedTable : public NmTableTest::CmRefusingTable
{
public:
    std::string GetName() override { return LiveName; }
    bool IsActive() override { return true; }
    uint32_t GetPrebufferMode() override { return m_mode; }
    bool IsBuffering() override { return m_buffering; }
    bool HasRecords() override { return false; }
    std::shared_ptr<CmStorageBank> GetStorageBank() override
    {
        // The disk check asks for the bank, so this call gives a check away: it fails while
        // m_refuseBank is set, and otherwise hands out a null bank.
        if (m_refuseBank)
            Refuse("GetStorageBank");
        return nullptr;
    }
    void AddRecords(write_cursor_handle_t, const std::vector<NmCommon::cistring_t>&,
                    const std::vector<SmRecordToAdd>& records, uint8_t batchFlag) override
    {
        // Keeps the batch's size and flag instead of writing it, which shows what the handler
        // passed on.
        m_batches.push_back({records.size(), batchFlag});
    }

    uint32_t m_mode = 0;
    bool m_buffering = false;
    bool m_refuseBank = true;
    std::vector<std::pair<size_t, uint8_t>> m_batches;
};
} // namespace

// The simulated clock stands still here, so only the records' own times can make a check due. The
// batch ending at 60,000 ms is checked, which puts the next check at 70,000: those ending at
// 64,000 and 69,900 are written with no space left, the one ending at 70,000 is refused.
TEST_F(LiveTableHandlerTest, DiskIsCheckedOncePerIntervalOfRecordTime)
{
    SmLiveWorld live(m_root.Path().string(), true);
    SetFree(MinimumFree);
    live.OpenCursor();
    // First records ending at 0 s, 4 s, 9.9 s and 10 s after the first: checked at 0 s and 10 s.
    const uint64_t base = 60'000;
    live.Add(base - 5, base);
    // From here on a check would fail, so a batch that is written was not checked.
    SetFree(0);
    EXPECT_EQ("written", Outcome([&] { live.Add(base + 3'000, base + 4'000); }));
    EXPECT_EQ("written", Outcome([&] { live.Add(base + 9'000, base + 9'900); }));
    EXPECT_EQ("Not enough disk space available to add record!",
              Outcome([&] { live.Add(base + 9'999, base + 10'000); }));
    // Three answers for four batches: the refused one threw before the strategy was asked.
    EXPECT_EQ((std::vector<bool>{true, false, false}), live.Recording().m_asked)
        << "a split is asked for only after a checked batch that was written";
    // The refused batch moved the next check on: the next one is written unchecked.
    EXPECT_EQ("written", Outcome([&] { live.Add(base + 10'500, base + 11'000); }));
    // Every opening of the write cursor checks its first batch again.
    live.CloseCursor();
    live.OpenCursor();
    // This batch ends 2.001 s after the last check, well inside the interval, so its refusal comes
    // from the reopening alone.
    EXPECT_EQ("Not enough disk space available to add record!",
              Outcome([&] { live.Add(base + 12'000, base + 12'001); }));
    EXPECT_GE(live.Recording().m_resets, 2);
    live.CloseCursor();
}

TEST_F(LiveTableHandlerTest, MinimumFreeSpaceIsTheLowestThatPasses)
{
    for (const uint64_t free : {MinimumFree, MinimumFree - 1})
    {
        // A world of its own for each round, so HasRecords below speaks of this round's batch
        // alone.
        NmTestSupport::CmTempDirectory root;
        SmLiveWorld live(root.Path().string(), true);
        NmPlatform::CmFileFaults::SetFreeSpace(root / "bank", free);
        live.OpenCursor();
        const std::string outcome = Outcome([&] { live.Add(1'000, 2'000); });
        EXPECT_EQ(free == MinimumFree ? "written" : "Not enough disk space available to add record!", outcome);
        // A refused batch writes no record of its batch.
        EXPECT_EQ(free == MinimumFree, live.live->HasRecords()) << free;
        live.CloseCursor();
    }
}

// Records whose times went back (a camera's clock stepped back a year) are still checked once
// the interval has passed on the monotonic clock.
TEST_F(LiveTableHandlerTest, RecordsSetBackAreCheckedOncePerClockInterval)
{
    SmLiveWorld live(m_root.Path().string(), true);
    SetFree(MinimumFree);
    live.OpenCursor();
    // Large enough for the unsigned subtraction of a year: 400,000,000,000 less 31,536,000,000
    // leaves 368,464,000,000 ms.
    const uint64_t now = 400'000'000'000;
    const uint64_t yearAgo = now - 365ull * 24 * 3600 * 1000;
    live.Add(now, now + 1);
    SetFree(0);
    EXPECT_EQ("written", Outcome([&] { live.Add(yearAgo, yearAgo + 1); }));
    // One nanosecond short of the interval the batch still goes unchecked; the next step reaches
    // exactly 10 s, and there the check is due.
    m_clock.Advance(10 * Second - 1);
    EXPECT_EQ("written", Outcome([&] { live.Add(yearAgo + 2, yearAgo + 3); }));
    m_clock.Advance(1);
    EXPECT_EQ("Not enough disk space available to add record!", Outcome([&] { live.Add(yearAgo + 4, yearAgo + 5); }));
    SetFree(MinimumFree);
    EXPECT_EQ("written", Outcome([&] { live.Add(yearAgo + 6, yearAgo + 7); })) << "checked again too soon";
    m_clock.Advance(10 * Second);
    SetFree(0);
    EXPECT_EQ("Not enough disk space available to add record!", Outcome([&] { live.Add(yearAgo + 8, yearAgo + 9); }));
    live.CloseCursor();
}

// A table buffering in memory is never checked and never asks for a split; the batch flag
// tells the table whether its batch was checked, and an empty batch is never checked.
TEST_F(LiveTableHandlerTest, MemoryPrebufferingAndEmptyBatchesSkipTheCheck)
{
    struct SmCase
    {
        uint32_t mode;
        bool buffering;
        bool empty;
        uint8_t checked;
    };
    // Only the first case has a record, and skips the check because the table buffers in memory.
    // The other three, one per prebuffer mode, skip it because the batch is empty.
    const SmCase cases[] = {{2, true, false, 0}, {2, false, true, 0}, {1, true, true, 0}, {0, false, true, 0}};
    for (const SmCase& c : cases)
    {
        auto strategy = std::make_shared<NmLiveTableTest::CmRecordingStrategy>();
        TableReservations reservations;
        // The reservations live on the stack, so the shared pointer gets a deleter that does
        // nothing. The handler is declared after them and is therefore destroyed before them.
        LiveTableHandler handler(LiveName, nullptr, nullptr, nullptr, nullptr,
                                 std::shared_ptr<ITableReservations>(&reservations, [](ITableReservations*) {}),
                                 nullptr, strategy, nullptr, nullptr);
        CmScriptedTable table;
        table.m_mode = c.mode;
        table.m_buffering = c.buffering;
        CmRecord record = NmTableCursorTest::MakeRecord(T0, T0 + Ms, 0, "x");
        std::vector<SmRecordToAdd> records;
        if (!c.empty)
            records.push_back({&record, 0});
        // GetStorageBank refuses: a check would fail the call.
        handler.AddRecords(table, nullptr, records, std::vector<NmCommon::cistring_t>(records.size()),
                           SmTableSplitSettings());
        // Even an empty batch is passed on to the table, and the strategy is still asked, with no
        // split wanted.
        ASSERT_EQ(1u, table.m_batches.size());
        EXPECT_EQ(c.checked, table.m_batches[0].second);
        EXPECT_EQ((std::vector<bool>{false}), strategy->m_asked);
    }
}

TEST_F(LiveTableHandlerTest, SplitOfADiskBufferingTableCompletesItsPendingArchivesFirst)
{
    // The table reports in all three rounds that it is not buffering, so it is the mode that
    // decides: 1 brings one completion, 0 and 2 bring none.
    for (const uint32_t mode : {0u, 1u, 2u})
    {
        NmLiveTableTest::CmRecordingCompletion completion;
        TableReservations reservations;
        LiveTableHandler handler(LiveName, nullptr, nullptr, nullptr, nullptr,
                                 std::shared_ptr<ITableReservations>(&reservations, [](ITableReservations*) {}),
                                 nullptr, std::make_shared<NoSpreadTableSplitStrategy>(), nullptr, &completion);
        CmScriptedTable table;
        table.m_mode = mode;
        // This batch is due for a check, which must get past GetStorageBank before a split can be
        // considered.
        table.m_refuseBank = false;
        CmRecord record = NmTableCursorTest::MakeRecord(T0, T0 + Ms, 0, "x");
        handler.AddRecords(table, nullptr, {{&record, 0}}, std::vector<NmCommon::cistring_t>(1),
                           SmTableSplitSettings());
        EXPECT_EQ(mode == 1 ? 1u : 0u, completion.m_calls.size()) << mode;
    }
}

// A split that takes longer than the threshold is reported with event 3007; exactly the
// threshold is not, and a threshold of 0 reports nothing.
TEST_F(LiveTableHandlerTest, SlowSplitIsReportedAboveTheThreshold)
{
    // Puts a step of the simulated clock in place of the split, so the duration measured around
    // the call is exactly m_takes. The cleared name says that nothing was archived, as
    // CreateLocalArchive does for an empty table.
    class CmTimedHandler : public LiveTableHandler
    {
    public:
        using LiveTableHandler::LiveTableHandler;
        void CreateLocalArchiveInternal(std::string& archiveName, const std::string&, bool, bool) override
        {
            ++m_splits;
            m_clock->Advance(m_takes);
            archiveName.clear();
        }
        NmPlatform::CmSimulatedClock* m_clock = nullptr;
        int64_t m_takes = 0;
        int m_splits = 0;
    };
    struct SmCase
    {
        int64_t takes;
        int64_t thresholdSeconds;
        bool reported;
    };
    // The second case exceeds its threshold by 100 ns, a single tick.
    const SmCase cases[] = {{10 * Second, 10, false}, {10 * Second + 100, 10, true}, {Second * 100, 0, false}};
    for (const SmCase& c : cases)
    {
        NmTestSupport::CmTempDirectory root;
        SmLiveWorld live(root.Path().string(), true, std::make_shared<NoSpreadTableSplitStrategy>());
        NmPlatform::CmFileFaults::SetFreeSpace(root / "bank", MinimumFree);
        auto handler = std::make_unique<CmTimedHandler>(
            LiveName, &live.world.sink, &live.world.helper, live.world.wrapper.get(), live.world.creator.get(),
            live.world.reservations, live.world.manager, live.strategy, &live.archives, &live.completion);
        // Set before the cursor opens, because the opening already runs a split and that uses the
        // clock.
        handler->m_clock = &m_clock;
        handler->m_takes = c.takes;
        // The reference stays good after the move below, which changes the owner and not the
        // object.
        CmTimedHandler& timed = *handler;
        live.handler = std::move(handler);
        live.OpenCursor();
        SmTableSplitSettings settings;
        settings.m_sizeLimit = 1;
        settings.m_slowSplitWarning = NmTimeStamp::CmTimeSpan(0, 0, 0, static_cast<int32_t>(c.thresholdSeconds));
        live.Add(1'000, 2'000, settings);
        // Both splits take the same time, yet at most one event is expected: the opening is given
        // no settings and so no threshold.
        EXPECT_EQ(2, timed.m_splits) << "the opening and the limit";
        std::vector<std::string> texts;
        for (const SmEvent& event : live.world.sink.Events())
            if (event.m_eventId == 3007)
                texts.push_back(event.m_text);
        if (c.reported)
        {
            ASSERT_EQ(1u, texts.size());
            // In the reported case 10,000,000,100 ns become 100,000,001 ticks.
            EXPECT_EQ("Creating table split for camera took " +
                          NmTimeStamp::CmTimeSpan::FromTicks(c.takes / 100).GetAsString() +
                          " which was above the threshold",
                      texts[0]);
        }
        else
        {
            EXPECT_TRUE(texts.empty()) << c.takes;
        }
        live.CloseCursor();
    }
}

TEST_F(LiveTableHandlerTest, WriteCursorRowFollowsTheWriter)
{
    SmLiveWorld live(m_root.Path().string(), true);
    SetFree(MinimumFree);
    const std::string rows = Root() + "/tables/" + StorageId + ".sqlite3";
    live.OpenCursor();
    // State 2 is the split's OpenForWriting and 0 its NothingPending, so the row shows whether a
    // writer was at work.
    EXPECT_EQ("camera 2\n", Rows(rows));
    live.Add(1'000, 2'000);
    live.CloseCursor();
    EXPECT_EQ("camera 0\n", Rows(rows));
    // Opening, adding and closing together bring a single completion, which is told to register
    // the archives.
    EXPECT_EQ((std::vector<std::pair<std::string, bool>>{{"camera", true}}), live.completion.m_calls);
}
} // namespace NmDatabase
