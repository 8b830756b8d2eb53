// Buffered records leaving a table column: at the last writer and the last close, by clearing,
// and as outdated.
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/ColumnStore/WriteCursor.h"
#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// At 10,000 ticks to the millisecond this is ten minutes after 1970, so that the tests can name
// times by small offsets from it.
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 6'000'000'000;
// The largest signed 64-bit tick count, later than the end of every record written here. As a
// commit limit it leaves each buffered run buffered, because none reaches past it.
const NmTimeStamp::CmTimeStamp Far = NmTimeStamp::CmTimeStamp::FromTicks(~uint64_t{0} >> 1);

NmTimeStamp::CmTimeStamp At(uint64_t offset)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(T0 + offset);
}

// Records i every 100 ticks, 50 long, of the kinds given ('c' committed, 'b' buffered), through
// the column's write cursor, which stays open.
CmWriteCursor* Write(CmTableColumn& column, const std::string& kinds, uint64_t from = 0)
{
    // The caller has to close the cursor, or leave it to the column's last close, since buffered
    // records go with the last writer.
    CmWriteCursor* cursor = column.OpenPlainWriteCursor();
    for (size_t i = 0; i < kinds.size(); ++i)
    {
        // Buffering is switched only where the kind changes, so that neighbours of one kind form
        // one run: "ccbbcbb" switches on at record 2, off at 4 and on again at 5.
        if (kinds[i] == 'b' && !column.GetTimeSlices().IsBuffering())
            column.BeginBufferingRecords();
        else if (kinds[i] == 'c' && column.GetTimeSlices().IsBuffering())
            // Ends buffering without a commit, and without the outdated-record removal that
            // commits of types 2 and 3 make.
            column.GetTimeSlices().CommitFrom(Far);
        // The meta data equals the record's number, which is what the tests compare after reading:
        // record 4 of a column written from 0 spans 400 to 450 and carries 4.
        const uint64_t t = T0 + (from + i) * 100;
        CmRecord record = MakeRecord(t, t + 50, from + i, "r" + std::to_string(from + i));
        cursor->AddRecord(record, false, false, 0, false);
    }
    return cursor;
}

// The meta data of the records python reads from the closed column's files.
std::vector<uint64_t> OnDisk(const std::string& path)
{
    int status = 0;
    // Meant for a column after its last close, when the files alone have to tell which records are
    // left.
    std::istringstream lines(ColumnFormat("read " + NmTestSupport::ShellQuoted(path), &status));
    std::vector<uint64_t> metas;
    for (std::string line; std::getline(lines, line);)
    {
        std::istringstream fields(line);
        uint64_t begin = 0;
        uint64_t end = 0;
        uint64_t meta = 0;
        // A line that does not start with three numbers adds nothing. Begin and end are read only
        // to reach the meta data behind them.
        if (fields >> begin >> end >> meta)
            metas.push_back(meta);
    }
    // A failed expectation does not end the function, so the caller's comparison still shows which
    // records were read.
    EXPECT_EQ(0, status) << "inconsistent files";
    return metas;
}
} // namespace

TEST(ColumnBufferRemoval, BufferedRecordsDoNotOutliveTheLastWriterOrTheLastClose)
{
    struct SmCase
    {
        const char* what;
        bool closeWriter;
        // With two opens the column is still open once its writer is gone, which keeps the effect
        // of the last writer apart from that of the last close.
        uint64_t opens;
    };
    const std::vector<SmCase> cases = {
        {"last writer", true, 2},
        {"last close", false, 1},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableColumnFixture fixture;
        fixture.settings.m_maxRecordsPerBlock = 3;
        CmTableColumn& column = fixture.Attach();
        for (uint64_t i = 0; i < c.opens; ++i)
            column.Open();
        // Committed are 0, 1 and 4, buffered 2, 3, 5 and 6. Record 4 lies between two buffered
        // runs, so cutting everything after the first buffered record would lose it.
        CmWriteCursor* writer = Write(column, "ccbbcbb");
        // Opening and closing a second time must not count as the last writer leaving, so all
        // seven records are still there afterwards.
        CmWriteCursor* again = column.OpenPlainWriteCursor();
        column.CloseWriteCursor(again);
        EXPECT_EQ(7u, column.GetNumberOfRecords(true)) << "the writer is still open";
        if (c.closeWriter)
        {
            // The column is read with buffered records included, so a result of 0, 1 and 4 means
            // that the others are gone and not just hidden.
            column.CloseWriteCursor(writer);
            EXPECT_EQ((std::vector<uint64_t>{0, 1, 4}), Visible(column, true));
            column.Close();
        }
        column.Close();
        // In the second case the writer was never closed, and the column's last close alone has to
        // take the buffered records out of the files.
        EXPECT_EQ((std::vector<uint64_t>{0, 1, 4}), OnDisk(fixture.Path()));
    }
}

TEST(ColumnBufferRemoval, ClearingTheBufferKeepsTheRecentPartOnRequest)
{
    struct SmCase
    {
        const char* what;
        uint64_t keep;
        bool keepRecent;
        std::vector<uint64_t> left;
    };
    // Committed 0 and 1, buffered 2 to 6; the latest end is at 650.
    const std::vector<SmCase> cases = {
        {"everything buffered", 0, false, {0, 1}},
        {"keep span ignored without keep recent", 300, false, {0, 1}},
        {"the latest 300 ticks stay", 300, true, {0, 1, 4, 5, 6}},
        {"a keep span past the buffer's begin keeps it all", 500, true, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableColumnFixture fixture;
        // Four records to a block put the committed 0 and 1 into one block with the buffered 2 and
        // 3, so clearing has to cut inside a block.
        fixture.settings.m_maxRecordsPerBlock = 4;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* writer = Write(column, "ccbbbbb");
        // The span counts back from the latest end: 650 less 300 is 350, so 2 and 3, which end at
        // 250 and 350, go and 4 stays. With 500 the cut is at 150, before the buffer begins at
        // 200, and nothing goes.
        column.ClearBuffer(NmTimeStamp::CmTimeSpan::FromTicks(c.keep), c.keepRecent);
        EXPECT_EQ(c.left, Visible(column, true));
        // Readers of committed records get the same answer in each case, whatever was kept of the
        // buffer.
        EXPECT_EQ((std::vector<uint64_t>{0, 1}), Visible(column, false));
        column.CloseWriteCursor(writer);
        column.Close();
    }

    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    // The column has not been opened yet, and the call has to return without throwing.
    column.ClearBufferIfOpen(NmTimeStamp::CmTimeSpan(), false);
    column.Open();
    column.Deactivate();
    // The codes run from the outer error to its cause: 25 for clearing, around the 0 of the failed
    // state check.
    EXPECT_EQ("25/0", CodesOf([&] { column.ClearBuffer(NmTimeStamp::CmTimeSpan(), false); }));
}

TEST(ColumnBufferRemoval, OutdatedBufferedRecordsGoInWholeBlocksOrUpToTheLimit)
{
    struct SmCase
    {
        const char* what;
        // A reference is enough, as the column names outlive the table of cases.
        const std::string& name;
        std::string kinds;
        uint64_t limit;
        std::vector<uint64_t> left;
        uint64_t master;
        std::vector<std::string> blocks;
    };
    // Three records to a block: block 0 holds 0 to 2 ([0, 250]), block 1 3 to 5, block 2 6 to 8.
    const std::vector<SmCase> cases = {
        {"only committed",
         ColumnName,
         "ccccccccc",
         700,
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         600,
         {"block0.blk", "block1.blk", "block2.blk"}},
        {"buffered at the end go by whole blocks",
         ColumnName,
         "cbbbbbbbb",
         700,
         {0, 6, 7, 8},
         600,
         {"block0.blk", "block2.blk"}},
        {"buffered between committed go up to the limit",
         ColumnName,
         "cbbbbbbbc",
         520,
         {0, 5, 6, 7, 8},
         500,
         {"block0.blk", "block1.blk", "block2.blk"}},
        {"type 2 cuts from each ended block's begin to the limit",
         OpenEndedColumnName,
         "cbbbbbbbc",
         720,
         {0, 7, 8},
         700,
         {"block0.blk", "block2.blk"}},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableColumnFixture fixture(c.name);
        fixture.settings.m_maxRecordsPerBlock = 3;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* writer = Write(column, c.kinds);
        // The returned stamp is the begin of the first record left past the cut. With limit 700
        // the second case removes 1 to 5 and gives 600, since block 2 ends at 850 and stays whole.
        // With limit 520 the third removes 1 to 4 and gives 500, as record 5 ends at 550.
        EXPECT_EQ(At(c.master), column.RemoveOutdatedBufferedRecordsOnMaster(At(c.limit)));
        EXPECT_EQ(c.left, Visible(column, true));
        std::vector<std::string> blocks;
        for (const auto& entry : std::filesystem::directory_iterator(fixture.Path()))
            if (entry.path().extension() == ".blk")
                blocks.push_back(entry.path().filename().string());
        // A directory iterator promises no order, so the names are sorted before the comparison.
        std::sort(blocks.begin(), blocks.end());
        EXPECT_EQ(c.blocks, blocks);
        column.CloseWriteCursor(writer);
        column.Close();
    }

    // A commit of type 2 drops the outdated buffered records before it commits the rest.
    SmTableColumnFixture openEnded(OpenEndedColumnName);
    openEnded.settings.m_maxRecordsPerBlock = 3;
    CmTableColumn& committing = openEnded.Attach();
    committing.Open();
    CmWriteCursor* writer = Write(committing, "cbbbbbbbc");
    // Records 1 to 6 end by 650 and are dropped. Record 7 ends at 750, past the limit of 720, and
    // is committed, so readers of committed records see it beside 0 and 8.
    committing.CommitRecords(At(720));
    EXPECT_EQ((std::vector<uint64_t>{0, 7, 8}), Visible(committing, false));
    committing.CloseWriteCursor(writer);
    committing.Close();

    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    // On a column that is not open this has to return quietly.
    column.RemoveOutdatedBufferedRecordsOnNonMaster(At(900));
    column.Open();
    // Without a buffered run there is nothing to cut, and the limit itself comes back.
    EXPECT_EQ(At(77), column.RemoveOutdatedBufferedRecordsOnMaster(At(77))) << "no run";
    column.Deactivate();
    // The state check's error comes through without a code of the removal around it.
    EXPECT_EQ("0", CodesOf([&] { column.RemoveOutdatedBufferedRecords(At(900)); }));
}

// Outdated buffered records of several runs go in one pass: the removal changes the files as one
// cut over its whole range does, not once more for each later run that range holds.
TEST(ColumnBufferRemoval, OutdatedRecordsOfSeveralRunsGoInOnePass)
{
    struct SmCase
    {
        const char* what;
        const std::string& name;
        // The one cut the removal amounts to ends at the last block's end or, for type 2, at the
        // limit.
        NmTimeStamp::CmTimeStamp end;
    };
    const std::vector<SmCase> cases = {
        {"plain", ColumnName, At(850)},
        {"type 2", OpenEndedColumnName, Far},
    };
    // Three records to a block; the later buffered run starts in block 1.
    const std::string kinds = "cbbbcbbbb";
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The changes made by the removal come first, those of the single cut second, each counted
        // on a fresh column with the same records.
        std::vector<uint64_t> changes;
        for (const bool outdated : {true, false})
        {
            SmTableColumnFixture fixture(c.name);
            fixture.settings.m_maxRecordsPerBlock = 3;
            CmTableColumn& column = fixture.Attach();
            column.Open();
            std::vector<SmRunRecord> records;
            for (uint64_t i = 0; i < kinds.size(); ++i)
                records.push_back({T0 + i * 100, T0 + i * 100 + 50, i, "r" + std::to_string(i), kinds[i]});
            WriteCommitted(column, records);
            SetRuns(column, records);
            NmPlatform::CmFileFaultScope faults;
            // Recording starts after the records are written and their runs set, so that the count
            // holds the removal's changes alone.
            NmPlatform::CmFileFaults::RecordPowerLoss(fixture.Path());
            // With Far as the limit all buffered records are outdated. The other branch cuts the
            // same range, from the first record's begin, in one call.
            if (outdated)
                column.RemoveOutdatedBufferedRecords(Far);
            else
                column.RemoveRecordsInTimeSlice(At(0), c.end, true, false, false);
            changes.push_back(NmPlatform::CmFileFaults::JournaledChanges());
            // Both ways must leave just the committed 0 and 4, otherwise equal counts would
            // compare different work.
            EXPECT_EQ((std::vector<uint64_t>{0, 4}), Visible(column, true));
            column.Close();
        }
        EXPECT_EQ(changes[1], changes[0]);
    }
}
