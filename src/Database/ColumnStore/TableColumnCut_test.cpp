// Cutting records out of a table column: what is left agrees with a python model of the column
// files, the files stay consistent, and the runs, counts and cursors follow.
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/ColumnStore/WriteCursor.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// Far enough above zero that a bound one tick before the first record does not wrap around.
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 7'000'000'000;

// The name picks the column the fixture sets up and the type is the number handed to the model, so
// the two must describe the same column; the text only labels failures.
struct SmColumnKind
{
    const char* what;
    std::string name;
    uint32_t type;
};

const SmColumnKind ColumnKinds[] = {
    {"type 0", ColumnName, 0},
    {"type 2", OpenEndedColumnName, 2},
    {"type 3", ExtendedColumnName, 3},
};

// One letter per record, in order, such as "bbccc" for two buffered records and three committed
// ones. No records give a dash, as an empty word would vanish from the model's command line and
// shift its arguments.
std::string KindText(const std::vector<SmRunRecord>& records)
{
    std::string kinds;
    for (const SmRunRecord& r : records)
        kinds += r.kind;
    return kinds.empty() ? "-" : kinds;
}

// The column as the model prints it: block and secondary index files with sizes, the records
// as read from the files by python, and the runs.
std::string Observed(CmTableColumn& column, const std::string& path)
{
    // The order of the lines is part of the comparison: files first, then records, then runs.
    std::vector<std::string> lines;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
    {
        const std::string name = entry.path().filename().string();
        // Other files in the directory, such as the primary index, are left out of the comparison.
        if (name.rfind("block", 0) == 0 || name.rfind("sindex", 0) == 0)
            names.push_back("file " + name + " " + std::to_string(entry.file_size()));
    }
    // A directory is listed in no particular order, so the lines are sorted as text: block10 comes
    // before block2.
    std::sort(names.begin(), names.end());
    lines = names;
    int status = 0;
    std::istringstream read(ColumnFormat("read " + NmTestSupport::ShellQuoted(path), &status));
    // When the python reader fails, its lines go in without the word "record". They then cannot
    // pass for records, and the failed comparison shows what it said.
    for (std::string line; std::getline(read, line);)
        if (!line.empty())
            lines.push_back(status == 0 ? "record " + line : line);
    // Each run gives its kind, its number of records, and the begin and end of its first and its
    // last record, so a run with the right count but stale borders is still noticed.
    for (const SmTableColumnSlice& run : column.GetTimeSlices().GetRuns())
        lines.push_back("run " + std::string(run.m_committed ? "c" : "b") + " " +
                        std::to_string(run.m_numberOfRecords) + " " +
                        std::to_string(run.m_firstRecord.GetBegin().GetTicks()) + " " +
                        std::to_string(run.m_firstRecord.GetEnd().GetTicks()) + " " +
                        std::to_string(run.m_lastRecord.GetBegin().GetTicks()) + " " +
                        std::to_string(run.m_lastRecord.GetEnd().GetTicks()));
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The meta data of the model's records of committed runs, and of all its records.
void ModelRecords(const std::string& model, std::vector<uint64_t>& committed, std::vector<uint64_t>& all)
{
    std::vector<std::pair<char, uint64_t>> runs;
    // Only lines that begin with "record" or "run" matter here; file lines are passed over. The
    // fourth word of a record line is its meta data.
    std::istringstream lines(model);
    std::vector<uint64_t> metas;
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word == "record")
        {
            uint64_t begin = 0;
            uint64_t end = 0;
            uint64_t meta = 0;
            fields >> begin >> end >> meta;
            metas.push_back(meta);
        }
        else if (word == "run")
        {
            std::string kind;
            uint64_t count = 0;
            fields >> kind >> count;
            runs.emplace_back(kind[0], count);
        }
    }
    all = metas;
    // The runs are laid over the records one after another, each taking as many as it counts. With
    // meta data 0 1 2 3 and runs c 2, b 1, c 1, the committed ones are 0, 1 and 3. The bound on
    // the index keeps counts that add up to more than the records from reading past the end.
    size_t at = 0;
    for (const auto& [kind, count] : runs)
        for (uint64_t i = 0; i < count && at < metas.size(); ++i, ++at)
            if (kind == 'c')
                committed.push_back(metas[at]);
}

// Cuts [begin, end] with the flags (remove buffered, committed, zero-length) out of a column of
// `records` and checks files, records, runs, readers and counts against the model.
void ExpectCutAgreesWithTheModel(const SmColumnKind& kind, const std::vector<SmRunRecord>& records, uint64_t perBlock,
                                 uint64_t begin, uint64_t end, const bool (&flags)[3])
{
    SmTableColumnFixture fixture(kind.name);
    // The settings are filled in before Attach, ahead of the column that is to work with them.
    fixture.settings.m_maxRecordsPerBlock = perBlock;
    fixture.settings.m_preallocateBlockFiles = false;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    WriteCommitted(column, records);
    // The records are written first and get their kinds afterwards, so one written column can
    // stand for any mix of committed and buffered runs.
    SetRuns(column, records);

    const std::string flagText = std::string(flags[0] ? "1" : "0") + (flags[1] ? "1" : "0") + (flags[2] ? "1" : "0");
    SCOPED_TRACE(std::string(kind.what) + ": [" + std::to_string(begin) + ", " + std::to_string(end) + "] flags " +
                 flagText + " kinds " + KindText(records));
    // The model is asked before the cut, while the files still hold every record, and answers with
    // the state the cut should leave.
    const std::string model =
        ColumnFormat("remove " + NmTestSupport::ShellQuoted(fixture.Path()) + " " + std::to_string(kind.type) + " " +
                     std::to_string(begin) + " " + std::to_string(end) + " " + flagText + " " + KindText(records));
    // A model that failed would give nothing to compare with, so the test stops here and shows its
    // message.
    ASSERT_EQ(model.find("error"), std::string::npos) << model;

    column.RemoveRecordsInTimeSlice(NmTimeStamp::CmTimeStamp::FromTicks(begin),
                                    NmTimeStamp::CmTimeStamp::FromTicks(end), flags[0], flags[1], flags[2]);

    // One comparison covers file sizes, stored records and runs. The checks after it ask the
    // column itself, through its readers and counters, which could still disagree with correct
    // files.
    EXPECT_EQ(model, Observed(column, fixture.Path()));
    std::vector<uint64_t> committed;
    std::vector<uint64_t> all;
    ModelRecords(model, committed, all);
    EXPECT_EQ(committed, Visible(column, false));
    EXPECT_EQ(all, Visible(column, true));
    EXPECT_EQ(all.size(), column.GetNumberOfRecords(true));
    EXPECT_EQ(committed.size(), column.GetNumberOfRecords(false));
    EXPECT_FALSE(column.HasFatalError());
}
} // namespace

TEST(ColumnCut, RandomRemovalsAgreeWithThePythonModelAndLeaveConsistentFiles)
{
    // The seed is fixed, and the standard fixes this generator's output. The numbers are reduced
    // with % and not with a library distribution, so every run and platform tests the same cuts.
    std::mt19937_64 random(109);
    for (const SmColumnKind& kind : ColumnKinds)
        for (uint32_t round = 0; round < 14; ++round)
        {
            // The first round of each kind is big: 2300 records at 300 to a block fill seven
            // blocks and part of an eighth. The others have 1 to 60 records at 2 to 9 to a block,
            // so borders between blocks are frequent.
            const bool large = round == 0;
            const size_t count = large ? 2300 : 1 + random() % 60;
            const uint64_t perBlock = large ? 300 : 2 + random() % 8;
            const std::vector<SmRunRecord> records = RandomRecords(random, T0, count);

            // The cut runs from record i to a record j that is never before it, so before the
            // changes below it covers at least one record.
            const size_t i = random() % count;
            const size_t j = i + random() % (count - i);
            // Moves a bound by -1, 0 or +1 tick, so that cuts end just before, exactly on and just
            // after the edge of a record, where an inclusive comparison is easily got wrong.
            const auto nudge = [&](uint64_t t) { return t + (random() % 3) - 1; };
            uint64_t begin = nudge(records[i].begin);
            uint64_t end = nudge(records[j].end);
            // About one cut in eight is open at its beginning, and likewise one in eight at its
            // end.
            if (random() % 8 == 0)
                begin = 0;
            if (random() % 8 == 0)
                end = ~uint64_t{0};
            // About one cut in twelve has its bounds exchanged, which mostly gives a slice that
            // ends before it begins.
            if (random() % 12 == 0)
                std::swap(begin, end);
            const bool flags[3] = {random() % 3 != 0, random() % 2 == 0, random() % 2 == 0};
            SCOPED_TRACE("round " + std::to_string(round));
            ExpectCutAgreesWithTheModel(kind, records, perBlock, begin, end, flags);
            // The first disagreement ends the test, so its trace is not buried under those of
            // later rounds.
            if (::testing::Test::HasFailure())
                return;
        }
}

TEST(ColumnCut, TouchingRunsKeepTheirOwnRecordsAcrossACut)
{
    // Runs that touch, with zero-length records on and beside their seams; each cut removes
    // committed records of length only, from 0 to 1000 after the first record.
    struct SmCase
    {
        const char* what;
        std::vector<SmRunRecord> records;
    };
    // Every record has data of another length, one byte more than its meta data, so a record kept
    // in place of another also shows up in the file sizes.
    const auto r = [](uint64_t begin, uint64_t end, uint64_t meta, char kind) {
        return SmRunRecord{T0 + begin, T0 + end, meta, std::string(meta + 1, 'x'), kind};
    };
    // In the first case only record 3 goes, and the committed run still begins with the record at
    // 30 on the seam. In the second, record 1 goes and the committed run shrinks to the one at 50.
    // In the third, records 0, 3 and 5 go, which leaves 1 buffered, 2 committed and 4 buffered:
    // three runs that must not melt together.
    const std::vector<SmCase> cases = {
        {"a zero-length first record of a committed run on the seam",
         {r(0, 10, 0, 'b'), r(20, 30, 1, 'b'), r(30, 30, 2, 'c'), r(40, 50, 3, 'c'), r(60, 60, 4, 'c')}},
        {"a committed run touching a buffered one loses all but its zero-length last record",
         {r(0, 10, 0, 'b'), r(10, 40, 1, 'c'), r(50, 50, 2, 'c')}},
        {"a buffered run between two committed ones, touching both",
         {r(0, 10, 0, 'c'), r(10, 20, 1, 'b'), r(20, 20, 2, 'c'), r(30, 40, 3, 'c'), r(40, 50, 4, 'b'),
          r(50, 60, 5, 'c')}},
    };
    // Buffered records stay, committed ones go, zero-length ones stay.
    const bool flags[3] = {false, true, false};
    for (const SmCase& c : cases)
        for (const SmColumnKind& kind : ColumnKinds)
            for (uint64_t perBlock : {2, 300})
            {
                // Two records to a block spread a case over several blocks, while 300 keep it in
                // one, so the same cut is tried both on whole blocks and inside a single one.
                SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(perBlock) + " a block");
                ExpectCutAgreesWithTheModel(kind, c.records, perBlock, T0, T0 + 1000, flags);
            }
}

namespace
{
// Records i every 100 ticks from T0, 50 long, of the kinds given, written with `perBlock` to a
// block; the column stays open with those runs.
CmTableColumn& Prepared(SmTableColumnFixture& fixture, const std::string& kinds, uint64_t perBlock = 3)
{
    // With the default of three, "cccccc" puts records 0 to 2 into block 0 and records 3 to 5 into
    // block 1. The tests below choose their cuts by this layout.
    fixture.settings.m_maxRecordsPerBlock = perBlock;
    fixture.settings.m_preallocateBlockFiles = false;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    std::vector<SmRunRecord> records;
    for (size_t i = 0; i < kinds.size(); ++i)
        records.push_back(SmRunRecord{T0 + i * 100, T0 + i * 100 + 50, i, "r" + std::to_string(i), kinds[i]});
    WriteCommitted(column, records);
    SetRuns(column, records);
    return column;
}

NmTimeStamp::CmTimeStamp At(uint64_t offset)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(T0 + offset);
}
} // namespace

TEST(ColumnCut, AZeroLengthRecordTouchingTheRunBeforeItBelongsToItsOwnRun)
{
    // A committed record ends where a buffered zero-length one lies: by time both runs hold it.
    struct SmCase
    {
        const char* what;
        bool removeBuffered;
        bool removeCommitted;
        std::vector<uint64_t> left;
    };
    // The cut covers both records, so the flags alone decide. Told to remove buffered records it
    // must leave record 0, and told to remove committed ones it must leave record 1, although the
    // time 50 lies in both runs.
    const std::vector<SmCase> cases = {
        {"buffered only", true, false, {0}},
        {"committed only", false, true, {1}},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableColumnFixture fixture;
        fixture.settings.m_preallocateBlockFiles = false;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        const std::vector<SmRunRecord> records = {{T0, T0 + 50, 0, "a", 'c'}, {T0 + 50, T0 + 50, 1, "b", 'b'}};
        WriteCommitted(column, records);
        SetRuns(column, records);
        // The zero-length flag is set in both cases, or the buffered record would be spared for
        // its length and the first case would prove nothing.
        column.RemoveRecordsInTimeSlice(At(0), At(50), c.removeBuffered, c.removeCommitted, true);
        EXPECT_EQ(c.left, Visible(column, true));
        ASSERT_EQ(1u, column.GetTimeSlices().GetRuns().size());
        // The run that is left has the kind that was not removed: committed after a cut of
        // buffered records, buffered otherwise.
        EXPECT_EQ(c.removeBuffered, column.GetTimeSlices().GetRuns().front().m_committed);
        int status = 0;
        // The status tells whether the python reader accepts the files as the cut left them.
        const std::string read = ColumnFormat("read " + NmTestSupport::ShellQuoted(fixture.Path()), &status);
        EXPECT_EQ(0, status) << read;
    }
}

TEST(ColumnCut, CursorsStayOnSurvivingRecordsAndTheWriterGoesOn)
{
    SmTableColumnFixture fixture;
    CmTableColumn& column = Prepared(fixture, "cccccc");
    CmReadCursor* kept = column.OpenReadCursor(true);
    CmReadCursor* gone = column.OpenReadCursor(true);
    // The first cursor stands on record 4, which survives, and the second on record 2, which the
    // cut takes away.
    ASSERT_TRUE(kept->MoveTo(At(400), Nearest));
    ASSERT_TRUE(gone->MoveTo(At(200), Nearest));
    // Opened before the cut on purpose: the same writer has to go on after the blocks beneath it
    // have changed.
    CmWriteCursor* writer = column.OpenPlainWriteCursor();
    // From 100 to 350 lie records 1, 2 and 3, the end of block 0 and the beginning of block 1, so
    // the cut touches both blocks and empties neither.
    column.RemoveRecordsInTimeSlice(At(100), At(350), true, true, true);
    ASSERT_TRUE(kept->IsValid());
    EXPECT_EQ(4u, kept->GetMetaData());
    EXPECT_FALSE(gone->IsValid());
    ASSERT_TRUE(kept->MovePrevious());
    EXPECT_EQ(0u, kept->GetMetaData()) << "the neighbour of a removed stretch is the record before it";
    CmRecord record = MakeRecord(T0 + 600, T0 + 650, 6, "r6");
    // Appended through the writer from before the cut; record 6 must follow record 5 in the files.
    writer->AddRecord(record, false, false, 0, false);
    column.CloseWriteCursor(writer);
    column.CloseReadCursor(kept);
    column.CloseReadCursor(gone);
    EXPECT_EQ((std::vector<uint64_t>{0, 4, 5, 6}), Visible(column, true));
    int status = 0;
    const std::string read = ColumnFormat("read " + NmTestSupport::ShellQuoted(fixture.Path()), &status);
    EXPECT_EQ(0, status) << read;
}

// Every record a cursor reads after a cut is the one its index names, though a cursor read the
// same blocks and indexes before: nothing opened on a file the cut replaced serves a read.
TEST(ColumnCut, ReadsAfterACutSeeTheRewrittenFiles)
{
    // Uses a new cursor each time, so whatever is stale in a second reading comes from what the
    // column kept and not from an old cursor.
    const auto readAll = [](CmTableColumn& column)
    {
        std::string read;
        CmReadCursor* cursor = column.OpenReadCursor(true);
        for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext())
            read += RecordData(*ReadRecord(*cursor)) + " ";
        column.CloseReadCursor(cursor);
        return read;
    };
    struct SmCase
    {
        const char* what;
        uint64_t from;
        uint64_t to;
        std::string left;
    };
    // At three records to a block, 100 to 150 is record 1 in the middle of block 0, 200 to 250 is
    // record 2 at its end, and 300 to 550 is all of block 1. The expected text includes r6 and r7,
    // which are written after the cut.
    const SmCase cases[] = {
        {"a block rewritten without its middle record", 100, 150, "r0 r2 r3 r4 r5 r6 r7 "},
        {"a block cut at its end", 200, 250, "r0 r1 r3 r4 r5 r6 r7 "},
        {"a whole block and index removed", 300, 550, "r0 r1 r2 r6 r7 "},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableColumnFixture fixture;
        CmTableColumn& column = Prepared(fixture, "cccccc");
        // This first reading matters beyond its check: it has the blocks and the index opened
        // before the cut replaces them.
        ASSERT_EQ("r0 r1 r2 r3 r4 r5 ", readAll(column));
        column.RemoveRecordsInTimeSlice(At(c.from), At(c.to), true, true, true);
        // Block 2 and index 2 come anew, where the removed ones may have been.
        CmWriteCursor* writer = column.OpenPlainWriteCursor();
        for (uint64_t i = 6; i < 8; ++i)
        {
            CmRecord record = MakeRecord(T0 + i * 100, T0 + i * 100 + 50, i, "r" + std::to_string(i));
            writer->AddRecord(record, false, false, 0, false);
        }
        column.CloseWriteCursor(writer);
        EXPECT_EQ(c.left, readAll(column));
    }
}

TEST(ColumnCut, AFailedCutIsLatchedAndLeavesTheColumnToRepair)
{
    NmPlatform::CmFileFaultScope faults;
    SmTableColumnFixture fixture;
    CmTableColumn& column = Prepared(fixture, "cccccc");
    // Block 0 keeps records 0 and 2: it is compacted through its temporary twin.
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Open, fixture.Path() + "/block0.blk,tmp", EIO, 100);
    EXPECT_EQ("19", CodesOf([&] { column.RemoveRecordsInTimeSlice(At(100), At(150), true, true, true); }));
    // The fault is lifted before the next calls, so the errors they report come from the latched
    // failure and not from the disk.
    NmPlatform::CmFileFaults::Clear();
    EXPECT_TRUE(column.HasFatalError());
    // A second cut is refused even though the file could be opened again, and so is counting the
    // records, with a code of its own.
    EXPECT_EQ("19/1", CodesOf([&] { column.RemoveRecordsInTimeSlice(At(0), At(50), true, true, true); }));
    EXPECT_EQ("13/1", CodesOf([&] { column.GetNumberOfRecords(true); }));
    // The index names what the failed pass edited; without it the next open repairs, even one
    // after a crash that came before this column's last close.
    EXPECT_FALSE(std::filesystem::exists(fixture.Path() + "/pindex.idx"));
    // Clears the latched state and makes the column readable again, which the reading below relies
    // on.
    column.HandleFatalError();
    EXPECT_FALSE(column.HasFatalError());
    // Either result is sound: record 1 is still there or it is wholly gone. No other record may be
    // missing.
    const std::vector<uint64_t> left = Visible(column, true);
    EXPECT_TRUE(left == (std::vector<uint64_t>{0, 1, 2, 3, 4, 5}) || left == (std::vector<uint64_t>{0, 2, 3, 4, 5}));
}

TEST(ColumnCut, ASliceEndingBeforeItBeginsIsNoCallEvenOnADeactivatedColumn)
{
    SmTableColumnFixture fixture;
    CmTableColumn& column = Prepared(fixture, "ccc");
    // The bounds are in the wrong order, so nothing is removed, although all three records lie
    // between them and every flag is set.
    column.RemoveRecordsInTimeSlice(At(250), At(0), true, true, true);
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 2}), Visible(column, true));
    column.Deactivate();
    // The same reversed slice raises no error on a deactivated column, so the order of the bounds
    // is looked at before the state of the column. A proper slice fails there, and that failure is
    // latched.
    EXPECT_EQ("", CodesOf([&] { column.RemoveRecordsInTimeSlice(At(250), At(0), true, true, true); }));
    EXPECT_EQ("19/0", CodesOf([&] { column.RemoveRecordsInTimeSlice(At(0), At(250), true, true, true); }));
    EXPECT_TRUE(column.HasFatalError());
}

TEST(ColumnCut, ATableWithAnArchiveSourceLearnsItsNewFirstAndLastRecord)
{
    SmTableColumnFixture fixture;
    // Must be set before the cut: on a table that is not live the cut tells the bank which record
    // is now the last. Records 2 and 3 go, so that is record 1.
    fixture.recordingTable.live = false;
    CmTableColumn& column = Prepared(fixture, "cccc");
    column.RemoveRecordsInTimeSlice(At(200), At(350), true, true, true);
    EXPECT_EQ(1u, fixture.bank->GetLastRecordMetaData());
    fixture.recordingTable.live = true;
    // Record 0 is now the last one, but the bank still names record 1, which shows that a cut on a
    // live table does not report to it.
    column.RemoveRecordsInTimeSlice(At(100), At(150), true, true, true);
    EXPECT_EQ(1u, fixture.bank->GetLastRecordMetaData()) << "a live table keeps its own account";
}

namespace
{
// The bytes of the files in the column directory: what opening the bank charges.
uint64_t DirectoryBytes(const std::string& path)
{
    // Subdirectories are neither entered nor counted.
    uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}
} // namespace

TEST(ColumnCut, EveryByteACutFreesIsFreedOnceOnTheBankAndItsParent)
{
    // After a cut the bank's figure is what loading its files would charge, and its parent moved
    // by as much; a cut of all that was written leaves both where they were before. A secondary
    // index takes 2001 records before the writer begins the next one.
    struct SmCase
    {
        const char* what;
        size_t records;
        uint64_t perBlock;
        bool preallocate;
        size_t cut;
        // Whether the cut takes every record of the first secondary index.
        bool emptied;
        // The first reads of that index fail, so the cut loads it read/write.
        bool unreadableFirst;
    };
    // The first three cut everything written. The fourth removes block 0 while the index keeps
    // records 3 to 5. In the last two, records 0 to 2000 fill the first index and four remain: at
    // 2001 to a block the first block goes whole, while at 10000 all records share one block,
    // which is rewritten for those four.
    const std::vector<SmCase> cases = {
        {"the only index is emptied and goes with its block", 3, 3, false, 3, true, false},
        {"the same over a preallocated block", 3, 3, true, 3, true, false},
        {"an index read only through a read/write load is emptied", 3, 3, false, 3, true, true},
        {"the index keeps some records and a whole block goes", 6, 3, false, 3, false, false},
        {"the first of two indexes is emptied and its block goes", 2005, 2001, false, 2001, true, false},
        {"the first of two indexes is emptied and the block it shares is rewritten", 2005, 10000, false, 2001, true,
         false},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Sleeping only moves this clock on, so waits in the case with failing opens need not take
        // real time.
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        NmPlatform::CmFileFaultScope faults;
        SmTableColumnFixture fixture;
        fixture.settings.m_maxRecordsPerBlock = c.perBlock;
        fixture.settings.m_preallocateBlockFiles = c.preallocate;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        // Taken after opening and before the first record is written, so it is the figure a cut of
        // everything has to come back to.
        const uint64_t usedBefore = fixture.bank->GetUsedBytes();
        const int64_t parentBefore = fixture.parent.allocated;
        std::vector<SmRunRecord> records;
        for (size_t i = 0; i < c.records; ++i)
            records.push_back(SmRunRecord{T0 + i * 100, T0 + i * 100 + 50, i, "r" + std::to_string(i), 'c'});
        WriteCommitted(column, records);
        SetRuns(column, records);
        const std::string index = fixture.Path() + "/sindex0.idx";
        // Without this, the later check that the index is gone could pass because it had never
        // been there.
        ASSERT_TRUE(std::filesystem::exists(index));
        if (c.unreadableFirst)
            NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Open, index, EIO, 6);

        // The end is the last tick of the last record to go. For three records that is 2 * 100 +
        // 50 = 250, and record 3 begins only at 300.
        column.RemoveRecordsInTimeSlice(At(0), At((c.cut - 1) * 100 + 50), true, true, true);

        ASSERT_FALSE(column.HasFatalError());
        // No injected failure is left over, so the case with the unreadable index really met all
        // of them. In the other cases there were none.
        EXPECT_EQ(0u, NmPlatform::CmFileFaults::Pending(NmPlatform::EmFileCall::Open, index));
        EXPECT_EQ(!c.emptied, std::filesystem::exists(index));
        EXPECT_EQ(c.records - c.cut, column.GetNumberOfRecords(true));
        const uint64_t used = fixture.bank->GetUsedBytes();
        // Bytes freed twice would leave the bank below the sum of its files, and bytes forgotten
        // would leave it above.
        EXPECT_EQ(DirectoryBytes(fixture.Path()), used);
        // Both sides are signed, since the figure may also drop below where it began, and an
        // unsigned difference would wrap.
        EXPECT_EQ(static_cast<int64_t>(used) - static_cast<int64_t>(usedBefore),
                  fixture.parent.allocated - parentBefore);
        if (c.cut == c.records)
        {
            EXPECT_EQ(usedBefore, used) << "every record written went";
            EXPECT_EQ(parentBefore, fixture.parent.allocated);
        }
    }
}
