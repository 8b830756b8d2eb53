// The three pre-buffers over a table whose one column is real: what each writes, keeps, drops
// and commits, with the keep span measured on a simulated clock.
#include "Database/ColumnStore/DiskPrebuffer.h"
#include "Database/ColumnStore/MemoryPrebuffer.h"
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/ColumnStore/WriteCursor.h"

#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// A tick is 100 ns, as the fixture's conversion to nanoseconds shows, so a second has ten million.
constexpr uint64_t Second = 10'000'000;
// 2026-01-01 in ticks; the simulated clock stands a minute later.
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 17'671'824'000ull * Second / 10;

// A table over one real column that keeps what the pre-buffer asked of it.
struct SmColumnTable : SmRecordingTable
{
    // The arguments of one CommitRecords call, compared as a whole, so that a test checks the time
    // and both flags at once.
    struct SmCommit
    {
        uint64_t t;
        bool limitByBuffer;
        bool extendSequence;
        bool operator==(const SmCommit&) const = default;
    };
    CmTableColumn* column = nullptr;
    // The column's own cursor, opened once by the fixture. It does the writing, while the table
    // cursors that a pre-buffer opens are only counted.
    CmWriteCursor* writer = nullptr;
    // The table outdates by its pre-buffer's keep span.
    CmPreBufferBase* prebuffer = nullptr;
    bool buffering = false;
    bool open = true;
    bool failWrites = false;
    // Back at 0 after a commit when each open was matched by one close, on the failing path too.
    // Being unsigned, it would wrap to a huge value on a close too many.
    uint32_t cursorsOpen = 0;
    NmTimeStamp::CmTimeSpan keep;
    std::vector<SmCommit> commits;
    std::vector<uint8_t> writeFlags;

    bool IsOpen() override { return open; }
    bool IsBuffering() override { return buffering; }
    void BeginBufferingOfColumns() override
    {
        buffering = true;
        column->BeginBufferingRecords();
    }
    write_cursor_handle_t OpenTableWriteCursor() override
    {
        ++cursorsOpen;
        // The handle is null even though the open succeeded. CmMemoryPrebuffer::Commit remembers
        // the open in a flag of its own, so it still closes this cursor when a write fails.
        return nullptr;
    }
    void CloseTableWriteCursor(write_cursor_handle_t) override { --cursorsOpen; }
    void AddRecords(write_cursor_handle_t, const std::vector<NmCommon::cistring_t>&,
                    const std::vector<SmRecordToAdd>& records, uint8_t flag) override
    {
        // Thrown before anything is noted or written, so a failed call leaves no trace in
        // writeFlags or in the column.
        if (failWrites)
            throw NmError::CmError(QM_LOCATION, "The disk is full!");
        // One entry per call, not per record: an offer of two records that is written at once adds
        // a single flag.
        writeFlags.push_back(flag);
        for (const SmRecordToAdd& record : records)
            writer->AddRecord(*record.m_record, false, false, 0, false);
    }
    bool CommitRecords(const NmTimeStamp::CmTimeStamp& t, bool limitByBuffer, bool extendSequence) override
    {
        commits.push_back({t.GetTicks(), limitByBuffer, extendSequence});
        // A commit ends the buffering, so a test that goes on buffering afterwards has to start it
        // again.
        buffering = false;
        // The column's answer counts as a change only when it is valid; this becomes the result of
        // the pre-buffer's Commit.
        return column->CommitRecords(t).IsValid();
    }
    void ClearBuffer(bool) override { column->ClearBuffer(NmTimeStamp::CmTimeSpan(), false); }
    void RemoveOutdatedBufferedRecords() override
    {
        uint64_t now = 0;
        NmPlatform::CmClock::GetSystemTimeAsFileTime(now);
        // Reads the span from `prebuffer`, so a test that gets here has to set that pointer first,
        // as the disk test does right after construction.
        const int64_t span = prebuffer->GetTimeToKeep().GetTicks();
        // A span of zero or less outdates nothing. Otherwise the limit is now less the span: at 60
        // with a span of 50 it is 10.
        if (span > 0)
            column->RemoveOutdatedBufferedRecordsOnNonMaster(
                NmTimeStamp::CmTimeStamp::FromTicks(now - static_cast<uint64_t>(span)));
    }
    void SetTimeToKeepOfColumns(const NmTimeStamp::CmTimeSpan& span) override
    {
        keep = span;
        column->SetKeepSpan(span);
    }
};

// The members' order matters: the clock is in place before the column fixture is built and goes
// after it, and the table, which points into the column fixture, goes first.
struct SmPreBufferFixture
{
    NmPlatform::CmSimulatedClock clock{NmPlatform::EmSimulatedSleep::AdvancesClock};
    SmTableColumnFixture columnFixture;
    SmColumnTable table;

    SmPreBufferFixture()
    {
        // The clock takes nanoseconds since 1970, hence the subtraction and the factor 100 on the
        // ticks.
        clock.SetRealTimeNanoseconds(
            static_cast<int64_t>((T0 - NmTimeStamp::CmTimeStamp::TicksAt1970 + 60 * Second) * 100));
        // Two records to a block let the disk test outdate the pair 0 and 1 without touching the
        // pair 20 and 21.
        columnFixture.settings.m_maxRecordsPerBlock = 2;
        table.column = &columnFixture.Attach();
        table.column->Open();
        table.writer = table.column->OpenPlainWriteCursor();
    }
    ~SmPreBufferFixture()
    {
        // The cursor belongs to the column, so it is closed while the column is still open.
        table.column->CloseWriteCursor(table.writer);
        table.column->Close();
    }
    // Offers one record per second offset given, each half a second long, meta data = offset.
    void Offer(CmPreBufferBase& prebuffer, const std::vector<uint64_t>& seconds, bool removeOutdated = false)
    {
        // The originals die when Offer returns. A memory pre-buffer that kept pointers instead of
        // copies would read destroyed records at the next commit.
        std::vector<std::unique_ptr<CmRecord>> owned;
        CmPreBufferBase::records_t records;
        for (uint64_t s : seconds)
        {
            // An offset of 17 gives a record from 17 to 17.5 with meta data 17, which is the
            // number the tests then look for in the column.
            owned.push_back(
                std::make_unique<CmRecord>(MakeRecord(T0 + s * Second, T0 + s * Second + Second / 2, s, "p")));
            // SmColumnTable::AddRecords uses only the record and ignores this flag, so its value
            // does not affect the results.
            records.push_back(SmRecordToAdd{owned.back().get(), 7});
        }
        prebuffer.AddRecords(nullptr, {"column"}, records, removeOutdated);
    }
    // All includes buffered records and Committed leaves them out; what only All shows has been
    // written but not committed.
    std::vector<uint64_t> All() { return Visible(*table.column, true); }
    std::vector<uint64_t> Committed() { return Visible(*table.column, false); }
};

NmTimeStamp::CmTimeStamp At(uint64_t seconds)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(T0 + seconds * Second);
}
} // namespace

TEST(PreBuffers, WithoutAPreBufferRecordsOfferedWhileBufferingAreLost)
{
    SmPreBufferFixture fixture;
    CmNoPrebuffer none(fixture.table, NmTimeStamp::CmTimeSpan::FromTicks(5 * Second));
    fixture.Offer(none, {0});
    none.StartBuffering();
    // The inherited StartBuffering is empty, so the test has to set the table's flag by hand.
    EXPECT_FALSE(fixture.table.buffering) << "nothing to start";
    fixture.table.buffering = true;
    fixture.Offer(none, {1});
    EXPECT_EQ(std::vector<uint64_t>{0}, fixture.All());
    none.Commit(At(1));
    // The commit reaches the table with its time unchanged and the flags of the base class.
    EXPECT_EQ((std::vector<SmColumnTable::SmCommit>{{At(1).GetTicks(), true, false}}), fixture.table.commits);
}

TEST(PreBuffers, MemoryKeepsCopiesForTheKeepSpanAndWritesThemOnCommit)
{
    SmPreBufferFixture fixture;
    CmMemoryPrebuffer memory(fixture.table, NmTimeStamp::CmTimeSpan::FromTicks(5 * Second));
    fixture.Offer(memory, {0});
    EXPECT_EQ(std::vector<uint64_t>{0}, fixture.All()) << "not buffering: written at once";
    EXPECT_EQ(0u, memory.GetNumberOfBatches());

    fixture.table.buffering = true;
    fixture.Offer(memory, {10, 11});
    fixture.Offer(memory, {12});
    // Ends at 17.5: the batch ending at 11.5, 6 s before, is older than the keep span.
    fixture.Offer(memory, {17});
    // The batch that ends at 12.5 lies exactly on the limit, 17.5 less 5, and stays, because only
    // an earlier end is dropped.
    EXPECT_EQ(2u, memory.GetNumberOfBatches());
    EXPECT_EQ(std::vector<uint64_t>{0}, fixture.All()) << "kept batches are not on disk";

    // A commit from 13 drops the batch that ended before it and writes the rest with the last
    // flag set, committing from the earliest written begin.
    fixture.Offer(memory, {18});
    // Offering 18 has already moved the limit to 13.5 and dropped the batch ending at 12.5, so the
    // commit finds only the batches of 17 and 18.
    EXPECT_TRUE(memory.Commit(At(13)));
    EXPECT_EQ((std::vector<uint64_t>{0, 17, 18}), fixture.Committed());
    // The 0 is the direct write before buffering; each of the two batches then adds a 1.
    EXPECT_EQ((std::vector<uint8_t>{0, 1, 1}), fixture.table.writeFlags);
    EXPECT_EQ((std::vector<SmColumnTable::SmCommit>{{At(17).GetTicks(), false, true}}), fixture.table.commits);
    EXPECT_EQ(0u, fixture.table.cursorsOpen);

    fixture.table.buffering = true;
    fixture.Offer(memory, {30});
    EXPECT_FALSE(memory.Commit(At(40))) << "every batch ended before: nothing written";
    // The table still gets its commit, from the time asked for, since no written batch supplies an
    // earlier or later begin.
    EXPECT_EQ(At(40).GetTicks(), fixture.table.commits.back().t);
    EXPECT_FALSE(fixture.table.commits.back().extendSequence);
    EXPECT_EQ((std::vector<uint64_t>{0, 17, 18}), fixture.All());
}

TEST(PreBuffers, MemoryTrimsOnAShorterSpanAndDropsEverythingWhenAWriteFails)
{
    SmPreBufferFixture fixture;
    CmMemoryPrebuffer memory(fixture.table, NmTimeStamp::CmTimeSpan::FromTicks(20 * Second));
    fixture.table.buffering = true;
    fixture.Offer(memory, {0});
    fixture.Offer(memory, {5});
    fixture.Offer(memory, {9});
    memory.SetTimeToKeep(NmTimeStamp::CmTimeSpan::FromTicks(30 * Second));
    EXPECT_EQ(3u, memory.GetNumberOfBatches()) << "a longer span drops nothing";
    memory.SetTimeToKeep(NmTimeStamp::CmTimeSpan::FromTicks(5 * Second));
    // The newest batch ends at 9.5, so the limit is 9.5 less 5: the end at 0.5 lies before it, the
    // one at 5.5 does not.
    EXPECT_EQ(2u, memory.GetNumberOfBatches()) << "only the batch ending before 4.5 goes";
    EXPECT_EQ(5 * Second, static_cast<uint64_t>(memory.GetTimeToKeep().GetTicks()));

    fixture.table.failWrites = true;
    // A commit from 0 drops neither batch beforehand, so the write of the first fails while the
    // second still waits, and both must be gone afterwards.
    EXPECT_THROW(memory.Commit(At(0)), NmError::CmError);
    EXPECT_EQ(0u, memory.GetNumberOfBatches());
    EXPECT_EQ(0u, fixture.table.cursorsOpen) << "the write cursor was closed";
}

TEST(PreBuffers, DiskWritesBufferedRunsAndOutdatesThemByTheKeepSpan)
{
    SmPreBufferFixture fixture;
    CmDiskPrebuffer disk(fixture.table, NmTimeStamp::CmTimeSpan::FromTicks(50 * Second));
    fixture.table.prebuffer = &disk;
    EXPECT_EQ(50 * Second, static_cast<uint64_t>(fixture.table.keep.GetTicks())) << "the columns learn the span";
    disk.StartBuffering();
    fixture.Offer(disk, {0, 1});
    // At 60 an addition that asks for it outdates the blocks that ended before 10.
    fixture.Offer(disk, {20, 21}, true);
    EXPECT_EQ((std::vector<uint64_t>{20, 21}), fixture.All());
    EXPECT_TRUE(fixture.Committed().empty());

    disk.SetTimeToKeep(NmTimeStamp::CmTimeSpan::FromTicks(100 * Second));
    EXPECT_EQ((std::vector<uint64_t>{20, 21}), fixture.All()) << "a longer span only tells the columns";
    EXPECT_EQ(100 * Second, static_cast<uint64_t>(fixture.table.keep.GetTicks()));
    fixture.clock.AdvanceMilliseconds(20'000);
    // Shorter at 80: what ended before 25 goes at once.
    disk.SetTimeToKeep(NmTimeStamp::CmTimeSpan::FromTicks(55 * Second));
    // The block of 20 and 21 ends at 21.5, before the limit of 80 less 55, which is 25.
    EXPECT_TRUE(fixture.All().empty());
    EXPECT_EQ(55 * Second, static_cast<uint64_t>(fixture.table.keep.GetTicks()));

    fixture.Offer(disk, {70});
    EXPECT_TRUE(disk.Commit(At(65)));
    EXPECT_EQ(std::vector<uint64_t>{70}, fixture.Committed());
    // The commit ended the buffering, so it starts again for a record that is never committed.
    disk.StartBuffering();
    fixture.Offer(disk, {75});
    disk.Release();
    EXPECT_EQ(std::vector<uint64_t>{70}, fixture.All()) << "a replaced disk pre-buffer clears the buffered records";
}
