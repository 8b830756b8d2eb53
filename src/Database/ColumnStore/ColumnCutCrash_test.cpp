// Power cuts while records are cut out of a column: after the next open (which repairs), every
// record outside the slice reads back byte for byte, each one inside is gone or intact, and once
// the cut returned none of them comes back.
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/ColumnStore/WriteCursor.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include "TestSupport/CrashRun.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <tuple>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// T0 is at least 8,000,000,000, so subtracting the 500 ticks of the expansion test cannot wrap the
// unsigned value.
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 8'000'000'000;

// Record i: [T0 + 100 i, T0 + 100 i + 50], meta data i.
std::string Data(uint64_t id)
{
    // Lengths run from 20 to 89 bytes and repeat after 70 ids, so neighbouring records differ in
    // size and a wrong offset shows up. Ids 5 and 75 both give 25 bytes, but their first bytes
    // differ: 5 * 17 is 85, while 75 * 17 is 1275, which is 251 in one byte.
    std::string data(20 + id % 70, '\0');
    for (size_t b = 0; b < data.size(); ++b)
        data[b] = static_cast<char>(id * 17 + b);
    return data;
}

// One cut to try: a column of `count` records, `perBlock` to a block, from which the records with
// ids `first` to `last`, both included, are removed.
struct SmCut
{
    const char* what;
    uint64_t count;
    uint64_t perBlock;
    uint64_t first;
    uint64_t last;
};

// What a column holds after a crash, by meta data: begin, end and bytes.
using read_t = std::map<uint64_t, std::tuple<uint64_t, uint64_t, std::string>>;

// Walks the column from its first record and files what it reads under the meta data, which is the
// id given when writing. The time order has to be checked during the walk, because the map sorts
// by id and would hide a wrong order. Equal begin times pass.
read_t ReadColumn(CmTableColumn& column)
{
    read_t read;
    CmReadCursor* cursor = column.OpenReadCursor(true);
    uint64_t previous = 0;
    for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext())
    {
        const std::unique_ptr<CmRecord> record = ReadRecord(*cursor);
        EXPECT_LE(previous, record->GetBeginTime().GetTicks()) << "out of time order";
        previous = record->GetBeginTime().GetTicks();
        read[record->GetMetaData()] = {record->GetBeginTime().GetTicks(), record->GetEndTime().GetTicks(),
                                       RecordData(*record)};
    }
    column.CloseReadCursor(cursor);
    return read;
}

// Holds what outlives a crash, above all the directory, and what each new bank and column need to
// refer to. No bank or column is a member: each access builds its own, so what one access sees of
// an earlier one comes through the files.
struct SmCutColumn
{
    NmTestSupport::CmTempDirectory root;
    NmThread::CmCriticalSection lock{"column cut crash test"};
    SmRecordingParent parent;
    SmRecordingLogger logger;
    SmRecordingTable table;
    SmServerParameters settings;
    std::string name = ColumnName;

    std::string Path() const { return root / name; }
    // Opens the bank but not the column: `use` has to open and close that itself. The column is
    // destroyed before the bank it refers to, by order of declaration.
    template <class Use> void WithColumn(const Use& use)
    {
        CmColumnBank bank(NmFile::CmDirectory(Path()), lock, parent, true);
        bank.Open(true, logger);
        CmTableColumn column(&table, bank, bank, &settings, &bank, NmTimeStamp::CmTimeSpan());
        use(column);
    }
    // A new column with records 0 to count - 1, closed.
    void Prepare(uint64_t count)
    {
        CmColumnBank::CreateNew(NmFile::CmDirectory(root.Path().string()), name, lock, parent, true, settings);
        WithColumn(
            [&](CmTableColumn& column)
            {
                column.Open();
                CmWriteCursor* cursor = column.OpenPlainWriteCursor();
                for (uint64_t i = 0; i < count; ++i)
                {
                    // Record 2 lies at T0 + 200 to T0 + 250. The 50 ticks left free between
                    // neighbours let a slice end between two records without touching the next
                    // one.
                    CmRecord record = MakeRecord(T0 + i * 100, T0 + i * 100 + 50, i, Data(i));
                    cursor->AddRecord(record, false, false, 0, false);
                }
                column.CloseWriteCursor(cursor);
                column.Close();
            });
    }
    // What the next open (which repairs) reads.
    read_t ReadAfterCrash()
    {
        // If opening or reading throws, the map stays empty, so the caller reports the records
        // that had to survive as lost, besides the failure added here. The column is closed on
        // that path too.
        read_t read;
        WithColumn(
            [&](CmTableColumn& column)
            {
                try
                {
                    column.Open();
                    read = ReadColumn(column);
                }
                catch (const NmError::CmError& error)
                {
                    ADD_FAILURE() << error.GetDescription();
                }
                column.Close();
            });
        return read;
    }
};

// Records [goneFrom, goneTo] may be gone, and are once the operation returned; every other
// record is there; `expected` gives each record's begin and end.
void CheckRecords(
    const read_t& read, uint64_t count, uint64_t goneFrom, uint64_t goneTo, bool returned,
    const std::function<std::pair<uint64_t, uint64_t>(uint64_t id, uint64_t begin, uint64_t end)>& expected)
{
    // Goes by the ids that were written rather than by what was read, so a missing record is
    // noticed. A range with goneFrom above goneTo, such as 1 to 0, contains no id, and then each
    // record has to be there.
    for (uint64_t i = 0; i < count; ++i)
    {
        const bool inside = i >= goneFrom && i <= goneTo;
        const auto found = read.find(i);
        if (found == read.end())
        {
            EXPECT_TRUE(inside) << "record " << i << " lost";
            continue;
        }
        // Before the operation returned, a record inside the range may still be there, but then
        // its bytes and times must be right as well.
        EXPECT_FALSE(inside && returned) << "record " << i << " came back";
        const auto& [begin, end, data] = found->second;
        EXPECT_EQ(Data(i), data) << "record " << i;
        EXPECT_EQ(expected(i, begin, end), std::make_pair(begin, end)) << "record " << i;
    }
    // The ids written are 0 to count - 1, so a key at or above `count` means that the repair took
    // stray bytes for a record.
    EXPECT_EQ(read.end(), read.lower_bound(count)) << "a record nobody wrote";
}

// Ignores the times that were read; the two unnamed parameters are there to fit the signature
// CheckRecords calls.
std::pair<uint64_t, uint64_t> AsWritten(uint64_t id, uint64_t, uint64_t)
{
    return {T0 + id * 100, T0 + id * 100 + 50};
}
} // namespace

TEST(ColumnCutCrash, NoRecordIsLostOrMisplacedAtAnyChangeOfACut)
{
    // With four records to a block, the blocks hold 0 to 3, 4 to 7 and 8 to 11. The first case
    // takes 1 and 2 from between records that stay, the second the end of a block, the third one
    // block exactly, and the fourth the end of one block, the whole next one and the start of the
    // third. The last case removes the final 99 of 2100 records, which lie in the block of 1400 to
    // 2099.
    const SmCut cuts[] = {
        {"middle compaction", 12, 4, 1, 2},
        {"tail cut", 12, 4, 6, 7},
        {"whole-block delete", 12, 4, 4, 7},
        {"cut across blocks", 12, 4, 2, 9},
        {"emptied secondary index", 2100, 700, 2001, 2099},
    };
    for (const SmCut& cut : cuts)
    {
        SCOPED_TRACE(cut.what);
        NmPlatform::CmFileFaultScope faults;
        // Declared before the column fixture, as are the faults, so both are still in place while
        // the fixture is destroyed.
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        SmCutColumn crash;
        crash.settings.m_maxRecordsPerBlock = cut.perBlock;
        crash.settings.m_preallocateBlockFiles = false;
        NmTestSupport::CmCrashRun run(
            crash.root.Path().string(), [&](const std::string&) { crash.Prepare(cut.count); },
            [&](NmTestSupport::CmCrashRun& crashRun)
            {
                crash.WithColumn(
                    [&](CmTableColumn& column)
                    {
                        column.Open();
                        // The slice runs from the begin of the first record to the end of the
                        // last. For ids 1 to 2 that is T0 + 100 to T0 + 250; record 0 ends at T0 +
                        // 50 and record 3 begins at T0 + 300, so both stay outside.
                        column.RemoveRecordsInTimeSlice(NmTimeStamp::CmTimeStamp::FromTicks(T0 + cut.first * 100),
                                                        NmTimeStamp::CmTimeStamp::FromTicks(T0 + cut.last * 100 + 50),
                                                        true, true, true);
                        // Comes before Close, so a crash while the column closes is already held
                        // to the finished cut.
                        crashRun.Acknowledge("cut");
                        column.Close();
                    });
            });
        NmTestSupport::AtEveryCrash(
            run, [&](bool returned)
            { CheckRecords(crash.ReadAfterCrash(), cut.count, cut.first, cut.last, returned, AsWritten); });
        // Later cuts are skipped after a failure, since HasFailure would stay true for them and
        // their output would bury the first cause.
        if (::testing::Test::HasFailure())
            return;
    }
}

namespace
{
// One operation that changes a column's files, over records 0 to 11 ([100 i, 100 i + 50], four
// to a block) of the given kinds.
struct SmOperation
{
    const char* what;
    std::string columnName;
    // One letter for each record, in order of id: 'c' sets the flag that GiveRuns passes on with
    // the record, another letter clears it.
    std::string kinds;
    std::function<void(CmTableColumn&)> action;
    // Records that may be gone after a crash, and must be once the operation returned.
    uint64_t goneFrom;
    uint64_t goneTo;
    // Whether the first record's begin and the last record's end may move (to 500 before the
    // first record and 5000 after the first record's begin).
    bool expands;
};

// Replaces the column's time slices by runs built from the letters. Times, ids and bytes are those
// Prepare wrote, so the runs describe records that really are in the files.
void GiveRuns(CmTableColumn& column, const std::string& kinds)
{
    CmTableColumnSlices runs(column.GetColumnType(), NmTimeStamp::CmTimeSpan());
    runs.BeginBuffering();
    for (uint64_t i = 0; i < kinds.size(); ++i)
        runs.AddRecord(MakeRecord(T0 + i * 100, T0 + i * 100 + 50, i, Data(i)), kinds[i] == 'c', 0);
    column.SwapTimeSlices(runs);
}
} // namespace

TEST(ColumnCutCrash, ClearingCommittingRemovingAllAndExpandingHoldAtEveryChange)
{
    constexpr uint64_t Count = 12;
    // Adds in signed numbers, because the expansion passes an offset of -500.
    const auto at = [](int64_t offset)
    { return NmTimeStamp::CmTimeStamp::FromTicks(static_cast<uint64_t>(static_cast<int64_t>(T0) + offset)); };
    // Clearing the buffer may take the 'b' records 4 to 11 and has to leave 0 to 3. The commit at
    // 720 falls into record 7 (700 to 750): the 'b' records 1 to 6 end by 650 and go, while 7 to
    // 11 stay. The expansion removes nothing, hence its empty range 1 to 0.
    const SmOperation operations[] = {
        {"remove all", ColumnName, "cccccccccccc", [](CmTableColumn& c) { c.RemoveAllRecords(); }, 0, 11, false},
        {"clear the buffer", ColumnName, "ccccbbbbbbbb",
         [](CmTableColumn& c) { c.ClearBuffer(NmTimeStamp::CmTimeSpan(), false); }, 4, 11, false},
        {"commit with outdated buffered records", OpenEndedColumnName, "cbbbbbbbbbbb",
         [&](CmTableColumn& c) { c.CommitRecords(at(720)); }, 1, 6, false},
        {"expand", ColumnName, "cccccccccccc",
         [&](CmTableColumn& c) { c.ExpandTimeSlice(NmTimeStamp::CmTimeSlice(at(-500), at(5000))); }, 1, 0, true},
    };
    for (const SmOperation& operation : operations)
    {
        SCOPED_TRACE(operation.what);
        NmPlatform::CmFileFaultScope faults;
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        SmCutColumn crash;
        // Has to be set before the run starts, as both Prepare and WithColumn build the column's
        // path from it.
        crash.name = operation.columnName;
        crash.settings.m_maxRecordsPerBlock = 4;
        crash.settings.m_preallocateBlockFiles = false;
        NmTestSupport::CmCrashRun run(
            crash.root.Path().string(), [&](const std::string&) { crash.Prepare(Count); },
            [&](NmTestSupport::CmCrashRun& crashRun)
            {
                crash.WithColumn(
                    [&](CmTableColumn& column)
                    {
                        column.Open();
                        GiveRuns(column, operation.kinds);
                        operation.action(column);
                        crashRun.Acknowledge("done");
                        column.Close();
                    });
            });
        NmTestSupport::AtEveryCrash(
            run,
            [&](bool returned)
            {
                const auto expected = [&](uint64_t id, uint64_t begin, uint64_t end)
                {
                    // Before the operation returned, each outer time may be the old or the new
                    // one, judged separately for the first and the last record. A begin that
                    // differs from the written one must be exactly T0 - 500, so a half-written
                    // value fails.
                    auto times = AsWritten(id, begin, end);
                    // An expansion may have reached the disk before the crash; once returned it has.
                    if (operation.expands && id == 0 && (returned || begin != times.first))
                        times.first = T0 - 500;
                    if (operation.expands && id == Count - 1 && (returned || end != times.second))
                        times.second = T0 + 5000;
                    return times;
                };
                CheckRecords(crash.ReadAfterCrash(), Count, operation.goneFrom, operation.goneTo, returned, expected);
            });
        if (::testing::Test::HasFailure())
            return;
    }
}
