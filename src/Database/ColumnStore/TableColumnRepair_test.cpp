// Column repair against python's own model of it (testdata's columnfmt.py): damaged columns are
// laid out by the script, repaired here, and read back by the script.
#include "Database/ColumnStore/ColumnStoreTestSupport.h"
#include "Database/ColumnStore/TableColumn.h"
#include "Database/Core/DatabaseError.h"

#include "Primitives/Thread/CriticalSectionScope.h"

#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <numeric>
#include <sstream>
#include <thread>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// Follows the chain of inner errors to its end, so a test compares the root cause and not the
// wrapping around it. An error without an inner one gives its own message.
std::string Innermost(const NmError::CmError& error)
{
    const NmError::CmError* inner = &error;
    while (inner->GetInnerError() != nullptr)
        inner = inner->GetInnerError();
    return inner->GetMessage();
}

// A column directory laid out by the script, with its column bank and table column.
struct SmRepairFixture : SmColumnFixture
{
    // Members are destroyed in reverse order: the column goes before the bank it refers to, and
    // the bank before the logger it was opened with. Keep the declarations in this order.
    SmRecordingLogger logger;
    std::unique_ptr<CmColumnBank> bank;
    std::unique_ptr<CmTableColumn> column;

    // The status starts at -1, so a script run that never sets it also fails the check. A failure
    // is recorded without stopping, because the fatal assertions of the test library cannot be
    // used in a constructor.
    explicit SmRepairFixture(const std::string& layout)
    {
        int status = -1;
        const std::string output = ColumnFormat("layout " + layout + " " + Quoted(ColumnPath()), &status);
        EXPECT_EQ(0, status) << output;
        Attach();
    }
    void Attach()
    {
        // The old column still refers to the old bank, so it has to go before the bank is
        // replaced.
        column.reset();
        bank = Bank();
        bank->Open(true, logger);
        column =
            std::make_unique<CmTableColumn>(nullptr, *bank, *bank, &settings, bank.get(), NmTimeStamp::CmTimeSpan());
    }
    static std::string Quoted(const std::string& text) { return NmTestSupport::ShellQuoted(text); }
    std::string Path(const std::string& name) const { return ColumnPath() + "/" + name; }
    // The script works out the expected result from what lies on disk, so this has to be called
    // while the damage is still there, before Repair.
    std::string Model(bool thorough)
    {
        return ColumnFormat("model " + Quoted(ColumnPath()) + (thorough ? " thorough" : ""));
    }
    // Prints the repaired directory in the same form as Model, which lets a test compare the two
    // texts as they are.
    std::string Column() { return ColumnFormat("column " + Quoted(ColumnPath())); }
    // The bytes of the directory's files, as find counts them.
    uint64_t FileBytes()
    {
        std::istringstream sizes(
            NmTestSupport::CommandOutput("find " + Quoted(ColumnPath()) + " -type f -printf '%s\\n'"));
        // The start value is a uint64_t because its type is the type of the sum; a plain 0 would
        // add up in an int.
        return std::accumulate(std::istream_iterator<uint64_t>(sizes), std::istream_iterator<uint64_t>(), uint64_t{0});
    }
    // The bank's time range as the script prints it.
    std::string BankRange()
    {
        // The wording has to stay that of the script's last output line, since the two are
        // compared as text.
        if (!bank->HasTimeRange())
            return "range none";
        const auto slice = bank->GetTimeSlice();
        return "range " + std::to_string(slice.GetBegin().GetTicks()) + " " + std::to_string(slice.GetEnd().GetTicks());
    }
    // The repair's error: its code and innermost message; {~0u, ""} when it succeeded.
    std::pair<uint32_t, std::string> Repair(SmRepairInfo& info, bool force, bool thorough)
    {
        try
        {
            // The column's own lock is held around the whole call. An error of another type than
            // the one caught below leaves this method and fails the test.
            NmThread::CmCriticalSectionScope scope(column->GetCriticalSection(), true);
            column->Repair(info, force, thorough);
        }
        catch (const CmTableColumnError& error)
        {
            return {error.GetErrorCode(), Innermost(error)};
        }
        return {~0u, ""};
    }
};

// Gives the last line that is not empty. For "a\nrange 1 2\n" the last other character is at 10
// and the line break before it at 1, so 9 characters are taken from position 2. Without a line
// break the text is taken from its start, and for an empty text the length wraps round to 0, which
// gives an empty string.
std::string LastLine(const std::string& text)
{
    const size_t end = text.find_last_not_of('\n');
    const size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}
} // namespace

TEST(TableColumnRepair, DamagedColumnsRepairToWhatPythonsModelExpects)
{
    struct SmCase
    {
        const char* layout;
        bool thorough;
    };
    const SmCase cases[] = {
        {"open-markers", false},      {"open-markers", true},     {"missing-cindex", false},
        {"index-past-end", false},    {"index-disagrees", false}, {"meta-differs", false},
        {"tmp-alone", false},         {"tmp-beside", false},      {"overlapping-blocks", false},
        {"overlapping-blocks", true}, {"many-records", true},     {"nothing-indexed", false},
        {"foreign", false},           {"last-number", false},     {"overlapping-elements", false},
    };
    for (const SmCase& test : cases)
    {
        SCOPED_TRACE(std::string(test.layout) + (test.thorough ? " thorough" : ""));
        SmRepairFixture fixture(test.layout);
        // Taken before the repair, which changes the files the model is computed from.
        const std::string expected = fixture.Model(test.thorough);
        // Empty output means that the script said nothing, and there would be no expectation to
        // compare with.
        ASSERT_FALSE(expected.empty());
        SmRepairInfo info;
        const auto [code, message] = fixture.Repair(info, false, test.thorough);
        // A search that may only match at position 0, which makes it a test for the prefix.
        if (expected.rfind("error ", 0) == 0)
        {
            // Code 9 also comes with a failed deletion and with cancelling in the tests below, so
            // it is the message that ties the error to the model's.
            EXPECT_EQ(9u, code);
            EXPECT_EQ(expected, "error " + message + "\n");
            // A repair that fails leaves no primary index behind, and the bank counts no bytes and
            // has no time range, as for an empty column.
            EXPECT_FALSE(std::filesystem::exists(fixture.Path("pindex.idx")));
            EXPECT_EQ(0u, fixture.bank->GetUsedBytes());
            EXPECT_FALSE(fixture.bank->HasTimeRange());
            continue;
        }
        EXPECT_EQ(~0u, code) << message;
        EXPECT_EQ(expected, fixture.Column());
        // The script ends its output with the time range, which the bank has to have taken over
        // from the repaired column.
        EXPECT_EQ(LastLine(expected), fixture.BankRange());
        // The bank's count has to follow each file the repair deleted or wrote, so it is held
        // against the sizes on disk.
        EXPECT_EQ(fixture.FileBytes(), fixture.bank->GetUsedBytes());
        EXPECT_TRUE(info.m_repairNeeded && info.m_repairStarted && info.m_repairFinished);
        EXPECT_EQ(100.0, info.m_progress);
        EXPECT_FALSE(fixture.column->NeedsRepair());
    }
}

// Each case first repairs the column and then does one kind of damage, so the answer can only come
// from that damage.
TEST(TableColumnRepair, NeedsRepairTellsCleanIndexesFromMissingOpenAndUnreadableOnes)
{
    // A sleep moves this clock on at once, so the retries on an unreadable file cost no real time.
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    NmPlatform::CmFileFaultScope faults;
    struct SmCase
    {
        const char* name;
        std::function<void(SmRepairFixture&)> damage;
        bool needed;
    };
    // The cases with an open index write 12 bytes: the first 8 of the file as they were, then
    // OPEN. The unreadable case leaves the file alone and lets up to 100 opens fail, so that
    // retries meet the error too, in both of the checks below.
    const SmCase cases[] = {
        {"clean", [](SmRepairFixture&) {}, false},
        {"primary still open",
         [](SmRepairFixture& f)
         { WriteBytes(f.Path("pindex.idx"), ReadBytes(f.Path("pindex.idx")).substr(0, 8) + "OPEN"); },
         true},
        {"compound still open",
         [](SmRepairFixture& f)
         { WriteBytes(f.Path("cindex.idx"), ReadBytes(f.Path("cindex.idx")).substr(0, 8) + "OPEN"); },
         true},
        {"compound missing", [](SmRepairFixture& f) { std::filesystem::remove(f.Path("cindex.idx")); }, true},
        {"primary missing", [](SmRepairFixture& f) { std::filesystem::remove(f.Path("pindex.idx")); }, true},
        {"primary unreadable",
         [](SmRepairFixture& f)
         { NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Open, f.Path("pindex.idx"), EIO, 100); },
         true},
    };
    for (const SmCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        SmRepairFixture fixture("open-markers");
        SmRepairInfo first;
        ASSERT_EQ(~0u, fixture.Repair(first, false, false).first);
        test.damage(fixture);
        EXPECT_EQ(test.needed, fixture.column->NeedsRepair());
        // The static form gets by without a column object and has to agree with the member.
        EXPECT_EQ(test.needed, CmTableColumn::NeedsRepair(*fixture.bank, *fixture.bank, fixture.settings));
        // Open failures that were not used up would otherwise hit the steps that follow.
        NmPlatform::CmFileFaults::Clear();
        if (!test.needed)
        {
            // Without force, a clean column is left alone: the flags stay unset, the progress
            // stays at -1 and the script reads the same content as before.
            const std::string before = fixture.Column();
            SmRepairInfo info;
            EXPECT_EQ(~0u, fixture.Repair(info, false, false).first);
            EXPECT_FALSE(info.m_repairNeeded || info.m_repairStarted);
            EXPECT_EQ(-1.0, info.m_progress);
            EXPECT_EQ(before, fixture.Column());
        }
    }
}

TEST(TableColumnRepair, DeletionsAreTriedFiveTimesTwoHundredMillisecondsApart)
{
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    NmPlatform::CmFileFaultScope faults;
    // Four failures leave the fifth try to succeed, five use up every try. Both make the same four
    // pauses.
    for (const uint32_t failures : {4u, 5u})
    {
        SCOPED_TRACE(failures);
        SmRepairFixture fixture("tmp-beside");
        const std::string temporary = fixture.Path("block7.blk,tmp");
        NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Delete, temporary, EBUSY, failures);
        const int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
        SmRepairInfo info;
        // Forced: the check of the missing index files would wait out its own retries.
        const auto [code, message] = fixture.Repair(info, true, false);
        // No failure is left over, so five failures mean five tries. A sixth try would have
        // deleted the file, which the last branch rules out.
        EXPECT_EQ(0u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::Delete, temporary));
        // Only sleeps move the clock, so the time is exact: 4 pauses of 200 ms are 800,000,000 ns.
        // With five failures this also shows that no pause follows the last try.
        EXPECT_EQ(int64_t{4} * 200'000'000, NmPlatform::CmClock::MonotonicNanoseconds() - start);
        if (failures == 4)
        {
            EXPECT_EQ(~0u, code) << message;
            EXPECT_FALSE(std::filesystem::exists(temporary));
            EXPECT_EQ(fixture.FileBytes(), fixture.bank->GetUsedBytes());
        }
        else
        {
            // When the deletion fails for good the repair fails with it: the file stays and the
            // bank is left empty.
            EXPECT_EQ(9u, code);
            EXPECT_TRUE(std::filesystem::exists(temporary));
            EXPECT_EQ(0u, fixture.bank->GetUsedBytes());
            EXPECT_FALSE(fixture.bank->HasTimeRange());
        }
    }
}

// Another thread cancels while the repair waits out a retry pause in one of its phases. The
// layout has 3 blocks and 2 secondary indexes: one valid, one past its block's end.
TEST(TableColumnRepair, CancellingStopsAtThePhaseItReachesAndKeepsWhatWasDeleted)
{
    // Progress runs from 0 to 10 for the directory, and the other 90 are shared out by the weights
    // 1.5, 2 and 5, which add up to 8.5. That makes about 15.88, 21.18 and 52.94.
    const double blockPhase = 90 * 1.5 / 8.5, secondaryPhase = 90 * 2 / 8.5, scanPhase = 90 * 5 / 8.5;
    struct SmCase
    {
        const char* phase;
        NmPlatform::EmFileCall call;
        std::vector<const char*> paths;
        // Calls that go ahead first: reading a file's time or size opens it.
        uint32_t skip;
        // The range in which the progress has to stand during the pause. Equal bounds ask for one
        // exact value.
        double low, high;
        // Whether the primary index is expected to differ from its bytes before the repair.
        bool rebuilt;
    };
    // Halfway through the secondary phase is 10 + 15.88 + 10.59, about 36.47; two thirds of the
    // scan is 10 + 15.88 + 21.18 + 35.29, about 82.35. Both secondary indexes get the fault, so
    // the pause comes at whichever reaches its second open first.
    const SmCase cases[] = {
        {"directory", NmPlatform::EmFileCall::Delete, {"block7.blk,tmp"}, 0, 0, 10, false},
        {"secondary",
         NmPlatform::EmFileCall::Open,
         {"sindex0.idx", "sindex1.idx"},
         1,
         10 + blockPhase + secondaryPhase / 2,
         10 + blockPhase + secondaryPhase / 2,
         false},
        {"scan",
         NmPlatform::EmFileCall::Open,
         {"block1.blk"},
         2,
         10 + blockPhase + secondaryPhase + scanPhase * 2 / 3,
         10 + blockPhase + secondaryPhase + scanPhase * 2 / 3,
         false},
        {"rebuild", NmPlatform::EmFileCall::Delete, {"pindex.idx"}, 0, 100, 100, true},
    };
    for (const SmCase& test : cases)
    {
        SCOPED_TRACE(test.phase);
        SmRepairFixture fixture("cancel");
        const std::string primaryBefore = ReadBytes(fixture.Path("pindex.idx"));
        // Sleeps on this clock last until the test advances it. It is put in place after the
        // fixture, because a sleep during the set-up would have nobody to end it.
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::WaitsForAdvance);
        NmPlatform::CmFileFaultScope faults;
        // One failure for each path is enough for one pause, and the try after it succeeds.
        for (const char* path : test.paths)
            NmPlatform::CmFileFaults::Inject(test.call, fixture.Path(path), EBUSY, 1, test.skip);
        SmRepairInfo info;
        std::pair<uint32_t, std::string> outcome;
        std::thread repair([&] { outcome = fixture.Repair(info, false, false); });
        // Returns once the repair sleeps in its pause. The result is only kept here: leaving the
        // test now would destroy a thread that has not been joined, which ends the program.
        const bool waiting = clock.WaitForWaiters(1);
        double stalled = -1;
        {
            // Reading the progress and cancelling under one hold of the lock makes the value the
            // one at which the cancel came.
            NmThread::CmCriticalSectionScope scope(info.m_lock, true);
            stalled = info.m_progress;
            info.m_cancelled = true;
        }
        // The full length of the retry pause, so the repair wakes up and can notice the cancel.
        clock.AdvanceMilliseconds(200);
        repair.join();
        ASSERT_TRUE(waiting) << outcome.first << " " << outcome.second;
        // The tolerance covers rounding in the divisions by 8.5.
        EXPECT_GE(stalled, test.low - 1e-9);
        EXPECT_LE(stalled, test.high + 1e-9);
        EXPECT_EQ(9u, outcome.first);
        EXPECT_EQ("Operation was cancelled!", outcome.second);
        // A cancelled repair also reports itself finished at 100, so someone watching the progress
        // does not wait for ever.
        EXPECT_TRUE(info.m_repairFinished);
        EXPECT_EQ(100.0, info.m_progress);
        // Holds for the directory case too: the cancel comes during the pause of this very
        // deletion, and the deletion is still carried through.
        EXPECT_FALSE(std::filesystem::exists(fixture.Path("block7.blk,tmp")));
        // Cancelled before the rebuild, the primary index keeps its bytes; once the rebuild has
        // begun, it is changed in spite of the cancel.
        EXPECT_EQ(test.rebuilt, primaryBefore != ReadBytes(fixture.Path("pindex.idx")));
        // The std::string makes this a comparison of text instead of pointers. By the scan the
        // secondary phase is over, and the index it deleted does not come back.
        if (test.phase == std::string("scan"))
        {
            EXPECT_FALSE(std::filesystem::exists(fixture.Path("sindex1.idx")));
        }
    }
}
