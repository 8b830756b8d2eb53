// Buffered runs of a table column: what a commit turns committed, what readers of committed
// records see, the records the column adds itself around open-ended records, and emptying it.
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/ColumnStore/WriteCursor.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// At 10,000 ticks to the millisecond this is 500 seconds after 1970, which leaves room for the
// expansion that starts before it.
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 5'000'000'000;
constexpr uint64_t Ms = 10'000;

NmTimeStamp::CmTimeStamp At(uint64_t offset)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(T0 + offset);
}

// One written run: records [from, to) every 100 ticks, 50 long; buffered or committed.
struct SmRun
{
    uint64_t from;
    uint64_t to;
    bool buffered;
};

void Write(CmTableColumn& column, const std::vector<SmRun>& runs)
{
    CmWriteCursor* cursor = column.OpenWriteCursor();
    for (const SmRun& run : runs)
    {
        // The commit for a committed run uses a limit later than any record, so it ends buffering
        // but turns none of the runs written before. For types 2 and 3 it would also remove those
        // runs as outdated, so this helper is not for such columns.
        if (run.buffered)
            column.BeginBufferingRecords();
        else
            column.CommitRecords(NmTimeStamp::CmTimeStamp::FromTicks(~uint64_t{0} >> 1));
        for (uint64_t i = run.from; i < run.to; ++i)
        {
            // The meta data is the record's number, so Range(0, 3) describes what a reader of the
            // first three records gets.
            CmRecord record = MakeRecord(T0 + i * 100, T0 + i * 100 + 50, i, "r" + std::to_string(i));
            cursor->AddRecord(record, false, false, 0, false);
        }
    }
    // The writer stays open to the column's last close: buffered records do not outlive it.
}

// The metadata of the records a reader sees, in order.
std::vector<uint64_t> Range(uint64_t from, uint64_t to)
{
    std::vector<uint64_t> values;
    for (uint64_t i = from; i < to; ++i)
        values.push_back(i);
    return values;
}
} // namespace

TEST(ColumnBuffering, CommitTurnsTheRunsThatReachPastTheLimit)
{
    // The result is the slice the commit returns, left invalid where no run turns. Committed lists
    // the meta data readers see afterwards, and buffered counts the records still held back.
    struct SmCase
    {
        const char* name;
        std::vector<SmRun> runs;
        uint64_t limit;
        NmTimeStamp::CmTimeSlice result;
        std::vector<uint64_t> committed;
        uint64_t buffered;
    };
    const std::vector<SmCase> cases = {
        {"no buffered run", {{0, 3, false}}, 0, {}, Range(0, 3), 0},
        {"limit after every buffered run", {{0, 2, false}, {2, 5, true}}, 1000, {}, Range(0, 2), 3},
        {"limit inside the newest run", {{0, 2, false}, {2, 5, true}}, 420, Ticks(T0 + 200, T0 + 250), Range(0, 5), 0},
        {"limit on the end of a record is not past it", {{0, 3, true}}, 250, {}, {}, 3},
        {"limit before everything", {{0, 3, true}}, 0, Ticks(T0, T0 + 50), Range(0, 3), 0},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SmTableColumnFixture fixture;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        Write(column, c.runs);
        // Checked before the commit: the column buffers exactly if the last run written was a
        // buffered one.
        EXPECT_EQ(c.runs.back().buffered, column.GetTimeSlices().IsBuffering());
        // Runs turn as a whole. Limit 420 falls into record 4, yet 2 and 3 are committed with it,
        // and the result is the run's first record, 200 to 250. A run ending on the limit of 250
        // stays buffered.
        EXPECT_EQ(c.result, column.CommitRecords(At(c.limit)));
        EXPECT_FALSE(column.GetTimeSlices().IsBuffering()) << "a commit always stops buffering";
        EXPECT_EQ(c.committed, Visible(column, false));
        EXPECT_EQ(c.buffered, column.GetTimeSlices().GetBufferedRecords());
        // A commit moves records from one kind to the other and loses none, so the two counts
        // still add up to the total.
        EXPECT_EQ(c.committed.size() + c.buffered, column.GetNumberOfRecords(true));
        EXPECT_EQ(c.committed.size(), column.GetNumberOfRecords(false));
        column.Close();
    }
}

TEST(ColumnBuffering, ReadersOfCommittedRecordsSkipTheBufferedRuns)
{
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    Write(column, {{0, 2, false}, {2, 4, true}});
    EXPECT_EQ(Range(0, 2), Visible(column, false));
    EXPECT_EQ(Range(0, 4), Visible(column, true));
    // The stamp lies in record 3, but the answer spans the run of records 2 and 3, from 200 to
    // 350.
    EXPECT_EQ(Ticks(T0 + 200, T0 + 350), column.GetBufferedTimeSliceContaining(At(300)));
    EXPECT_FALSE(column.GetBufferedTimeSliceContaining(At(100)).IsValid()) << "committed";
    EXPECT_EQ(Ticks(T0 + 300, T0 + 350), column.GetLastRecordTimeSlice());
    EXPECT_EQ(At(350), column.GetLatestEndTime());

    CmTableColumnSlices other(column.GetColumnType(), NmTimeStamp::CmTimeSpan());
    // The two buffered records move to the other object, and the column then knows no last record
    // although its files are unchanged.
    column.SwapTimeSlices(other);
    EXPECT_EQ(2u, other.GetBufferedRecords());
    EXPECT_FALSE(column.GetLastRecordTimeSlice().IsValid());
    // Swapped back before the close, so that the column closes with the runs that match its files.
    column.SwapTimeSlices(other);
    column.Close();
}

TEST(ColumnBuffering, StateChecksAreWrappedInTheOperationsCodes)
{
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    // Deactivating makes the state check fail, and each operation puts its own code in front of
    // the check's 0.
    column.Deactivate();
    EXPECT_EQ("16/0", CodesOf([&] { column.BeginBufferingRecords(); }));
    EXPECT_EQ("17/0", CodesOf([&] { column.CommitRecords(At(0)); }));
}

TEST(ColumnBuffering, ClosingAnOpenEndedRecord)
{
    // The last record is written with lastBegin and lastEnd, equal ones making it zero-length. The
    // final slice is what the column reports for its last record after the call.
    struct SmCase
    {
        const char* name;
        const std::string& column;
        uint64_t lastBegin;
        uint64_t lastEnd;
        uint64_t tableEnd;
        bool closed;
        NmTimeStamp::CmTimeSlice last;
    };
    const std::vector<SmCase> cases = {
        {"type 2 ending at the table's end closes 1 ms later", OpenEndedColumnName, 100, 100, 100, true,
         Ticks(T0 + 100, T0 + 100 + Ms)},
        {"type 2 closes at the table's end", OpenEndedColumnName, 100, 100, 900, true, Ticks(T0 + 100, T0 + 900)},
        {"type 2 with a closed last record", OpenEndedColumnName, 100, 150, 900, false, Ticks(T0 + 100, T0 + 150)},
        {"type 3 extends to the slice's end", ExtendedColumnName, 100, 100, 900, true, Ticks(T0 + 100, T0 + 700)},
        {"type 0 has no open-ended records", ColumnName, 100, 100, 900, false, Ticks(T0 + 100, T0 + 100)},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SmTableColumnFixture fixture(c.column);
        // Type 2 takes its closing time from the table's end: with 900 the last record becomes 100
        // to 900. With 100 the end would equal the begin, so it moves on by 10,000 ticks.
        fixture.recordingTable.endTime = At(c.tableEnd);
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* cursor = column.OpenPlainWriteCursor();
        CmRecord first = MakeRecord(T0, T0 + 50, 1, "a");
        CmRecord last = MakeRecord(T0 + c.lastBegin, T0 + c.lastEnd, 2, "");
        cursor->AddRecord(first, false, false, 0, true);
        cursor->AddRecord(last, false, true, 0, true);
        // The cursor is closed first, because closing an open-ended record opens one of its own.
        column.CloseWriteCursor(cursor);
        // Only type 3 uses this slice, and just its end of 700. For type 0 a zero-length record
        // does not count as open-ended, so the call returns false and changes nothing.
        EXPECT_EQ(c.closed, column.CloseOpenEndedRecord(Ticks(T0 + 600, T0 + 700)));
        EXPECT_EQ(c.last, column.GetLastRecordTimeSlice());
        column.Close();
    }
}

TEST(ColumnBuffering, MarkerAndZeroLengthRecords)
{
    // The marker is the stamp asked for, as an offset like the last record's begin and end; added
    // tells whether a second record must appear.
    struct SmCase
    {
        const char* name;
        uint64_t lastBegin;
        uint64_t lastEnd;
        uint64_t marker;
        bool added;
    };
    const std::vector<SmCase> cases = {
        {"after the last record", 100, 150, 400, true},
        {"on the last record's end", 100, 150, 150, true},
        {"before the last record's end", 100, 150, 120, false},
        {"after a zero-length last record", 100, 100, 400, false},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SmTableColumnFixture fixture;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* cursor = column.OpenWriteCursor();
        CmRecord last = MakeRecord(T0 + c.lastBegin, T0 + c.lastEnd, 2, "x");
        cursor->AddRecord(last, false, true, 0, true);
        // The marker goes through the cursor that wrote the last record. At 150, on the end of 100
        // to 150, it is added; at 120 it would overlap and is left out.
        column.AppendMarkerRecord(At(c.marker), *cursor);
        column.CloseWriteCursor(cursor);
        EXPECT_EQ(c.added ? 2u : 1u, column.GetNumberOfRecords(true));
        if (c.added)
        {
            EXPECT_EQ(Ticks(T0 + c.marker, T0 + c.marker), column.GetLastRecordTimeSlice());
            // A marker carries its own stamp in milliseconds as meta data, so it can be told from
            // the record with meta data 2.
            EXPECT_EQ(static_cast<uint64_t>(At(c.marker).GetMilliseconds()), Visible(column, true).back());
        }
        column.Close();
    }

    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    // On an empty column this becomes the only record, with begin and end both at 500 and the meta
    // data passed in.
    column.AddZeroLengthRecord(At(500), 77);
    EXPECT_EQ(Ticks(T0 + 500, T0 + 500), column.GetLastRecordTimeSlice());
    EXPECT_EQ(std::vector<uint64_t>{77}, Visible(column, true));
    column.Close();
}

TEST(ColumnBuffering, ExpansionStretchesTheOuterRecordsEverywhere)
{
    // The first and last slices are those expected after the expansion. With a single record, or
    // none before, they are the same.
    struct SmCase
    {
        const char* name;
        uint64_t records;
        NmTimeStamp::CmTimeSlice expansion;
        NmTimeStamp::CmTimeSlice first;
        NmTimeStamp::CmTimeSlice last;
    };
    const std::vector<SmCase> cases = {
        {"empty column gets one record", 0, Ticks(T0 + 10, T0 + 90), Ticks(T0 + 10, T0 + 90), Ticks(T0 + 10, T0 + 90)},
        {"inside writes nothing", 3, Ticks(T0 + 20, T0 + 240), Ticks(T0, T0 + 50), Ticks(T0 + 200, T0 + 250)},
        {"one record both ends", 1, Ticks(T0 - 500, T0 + 900), Ticks(T0 - 500, T0 + 900), Ticks(T0 - 500, T0 + 900)},
        {"earlier only", 3, Ticks(T0 - 40, T0 + 100), Ticks(T0 - 40, T0 + 50), Ticks(T0 + 200, T0 + 250)},
        {"later only", 3, Ticks(T0 + 100, T0 + 700), Ticks(T0, T0 + 50), Ticks(T0 + 200, T0 + 700)},
        {"across blocks and secondary indexes", 2100, Ticks(T0 - 1, T0 + 300'000), Ticks(T0 - 1, T0 + 50),
         Ticks(T0 + 209'900, T0 + 300'000)},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SmTableColumnFixture fixture;
        // At 500 to a block, 2100 records fill four blocks and start a fifth, so the first and
        // last record lie in different files. The last one begins at 2099 times 100, which is
        // 209,900.
        fixture.settings.m_maxRecordsPerBlock = 500;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        if (c.records > 0)
            Write(column, {{0, c.records, false}});
        column.ExpandTimeSlice(c.expansion);
        // Stretching adds no record; only the empty column gains one.
        EXPECT_EQ(std::max<uint64_t>(c.records, 1), column.GetNumberOfRecords(true));
        column.Close();

        // What a fresh open reads from the files, and python's reading of them.
        CmTableColumn& again = fixture.Attach();
        // A new column object on the same files shows that the new times were written and not just
        // kept in memory.
        again.Open();
        EXPECT_EQ(c.first, again.GetFirstTimeSlice());
        EXPECT_EQ(c.last, again.GetLastTimeSlice());
        CmReadCursor* reader = again.OpenReadCursor(true);
        // The first and last slices asked from the column and the ones a cursor finds at its
        // records come by different ways, and an expansion has to change both.
        ASSERT_TRUE(reader->MoveFirst());
        NmTimeStamp::CmTimeSlice slice;
        reader->GetTimeSlice(slice);
        EXPECT_EQ(c.first, slice);
        ASSERT_TRUE(reader->MoveLast());
        reader->GetTimeSlice(slice);
        EXPECT_EQ(c.last, slice);
        again.CloseReadCursor(reader);
        again.Close();
        // Starts at a value that fails the check, so a status that was never set does not pass for
        // success.
        int status = -1;
        const std::string records = ColumnFormat("read " + NmTestSupport::ShellQuoted(fixture.Path()), &status);
        EXPECT_EQ(0, status) << records;
        const auto stamps = [](const NmTimeStamp::CmTimeSlice& s)
        { return std::to_string(s.GetBegin().GetTicks()) + " " + std::to_string(s.GetEnd().GetTicks()) + " "; };
        // Each line starts with the begin and end ticks, so finding them at position 0 checks the
        // first record.
        EXPECT_EQ(0u, records.find(stamps(c.first))) << records.substr(0, 200);
        // The search starts before the final newline and finds the one ahead of the last line.
        // With a single line there is none, and the comparison starts at 0.
        const size_t lastLine = records.rfind('\n', records.size() - 2);
        EXPECT_EQ(stamps(c.last),
                  records.substr(lastLine == std::string::npos ? 0 : lastLine + 1, stamps(c.last).size()));
    }
}

TEST(ColumnBuffering, ExpansionRefusesAnInvalidSlice)
{
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    // The end lies before the begin. This is refused before the state check, so 18 stands alone,
    // whereas a valid slice on a deactivated column gives 18 with the check's 0 behind it.
    EXPECT_EQ("18", CodesOf([&] { column.ExpandTimeSlice(Ticks(T0 + 5, T0)); }));
    column.Deactivate();
    EXPECT_EQ("18/0", CodesOf([&] { column.ExpandTimeSlice(Ticks(T0, T0 + 5)); }));
}

TEST(ColumnRemoval, RemovingAllRecordsLeavesEmptyIndexesAndTheConfiguration)
{
    SmTableColumnFixture fixture;
    fixture.settings.m_maxRecordsPerBlock = 5;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    // Twelve records at five to a block make three block files, with both kinds of run present
    // when everything is removed.
    Write(column, {{0, 8, false}, {8, 12, true}});
    // The reader and the writer stay open across the removal, to show that both can be used
    // afterwards.
    CmReadCursor* reader = column.OpenReadCursor(true);
    ASSERT_TRUE(reader->MoveFirst());
    CmWriteCursor* writer = column.OpenWriteCursor();
    const std::string configuration = "<Column Type=\"0\"/>";
    WriteBytes(fixture.Path() + "/config.xml", configuration);
    // A file the column does not own, which must neither be deleted nor counted in the used bytes.
    WriteBytes(fixture.Path() + "/notes.txt", "kept");

    column.RemoveAllRecords();

    std::set<std::string> names;
    uint64_t indexBytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixture.Path()))
    {
        names.insert(entry.path().filename().string());
        if (entry.path().extension() == ".idx")
            indexBytes += entry.file_size();
    }
    // The set is exact: the block files and secondary indexes are gone, while both main indexes
    // stay.
    EXPECT_EQ((std::set<std::string>{"cindex.idx", "config.xml", "notes.txt", "pindex.idx"}), names);
    EXPECT_EQ(configuration, ReadBytes(fixture.Path() + "/config.xml"));
    // The bank's count must come down to the files that are left to the column, its configuration
    // and the two indexes.
    EXPECT_EQ(configuration.size() + indexBytes, fixture.bank->GetUsedBytes()) << "notes.txt is not the column's";
    EXPECT_FALSE(fixture.bank->HasTimeRange());
    EXPECT_EQ(0u, column.GetNumberOfRecords(true));
    EXPECT_FALSE(reader->IsValid()) << "its record is gone";
    // The reader finds no record, but moving it returns false and does not throw.
    EXPECT_FALSE(reader->MoveFirst());
    EXPECT_EQ(0u, column.GetTimeSlices().GetBufferedRecords() + column.GetTimeSlices().GetCommittedRecords());

    // The write cursor reopened on the empty column and goes on writing.
    CmRecord record = MakeRecord(T0 + 5000, T0 + 5050, 9, "again");
    writer->AddRecord(record, false, false, 0, true);
    column.CloseWriteCursor(writer);
    EXPECT_EQ(std::vector<uint64_t>{9}, Visible(column, true));
    column.CloseReadCursor(reader);
    column.Close();
    int status = -1;
    const std::string records = ColumnFormat("read " + NmTestSupport::ShellQuoted(fixture.Path()), &status);
    EXPECT_EQ(0, status) << records;
    // The files hold the new record alone, with its begin, end and meta data leading the output.
    EXPECT_EQ(0u, records.find(std::to_string(T0 + 5000) + " " + std::to_string(T0 + 5050) + " 9 ")) << records;

    SmTableColumnFixture deactivated;
    CmTableColumn& other = deactivated.Attach();
    other.Open();
    other.Deactivate();
    EXPECT_EQ("19/0", CodesOf([&] { other.RemoveAllRecords(); }));
    // A removal that fails leaves the column marked with a fatal error, not just an exception for
    // the caller.
    EXPECT_TRUE(other.HasFatalError());
}

TEST(ColumnBuffering, RefusedRecordTextsNameTheFourTimesAsPythonReadsThem)
{
    // The flag chooses which of the two reports is called, and middle is the part of the text that
    // differs between them.
    struct SmCase
    {
        const char* what;
        bool matching;
        std::string middle;
    };
    const std::vector<SmCase> cases = {
        {"slot 8", false, "that was earlier than the end time stamp of the latest added record"},
        {"slot 9", true, "that matches both the begin and end time stamp of the latest added record"},
    };
    // Milliseconds since 1970 of the refused record's begin and end and the latest's.
    const uint64_t stamps[4] = {1'767'225'600'123, 1'767'225'601'000, 1'767'225'599'999, 1'767'225'602'500};
    const auto at = [&](size_t i)
    { return NmTimeStamp::CmTimeStamp::FromTicks(NmTimeStamp::CmTimeStamp::TicksAt1970 + stamps[i] * Ms); };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableColumnFixture fixture;
        CmTableColumn& column = fixture.Attach();
        if (c.matching)
            column.ReportRecordMatchingLatest(at(0), at(1), at(2), at(3));
        else
            column.ReportRecordBeforeLatest(at(0), at(1), at(2), at(3));
        // An ASSERT, because the next line takes the first event and there has to be one.
        ASSERT_EQ(1u, fixture.recordingTable.events.size());
        const std::string& text = fixture.recordingTable.events[0].text;
        EXPECT_EQ(7001u, fixture.recordingTable.events[0].id);
        EXPECT_EQ(1u, fixture.recordingTable.events[0].severity);
        // The four texts between the brackets, in order.
        std::vector<std::string> times;
        // Each bracket holds a begin and an end parted by a semicolon, so two brackets give four
        // times: the refused record's first, then the latest one's.
        for (size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1))
        {
            const size_t semicolon = text.find(';', open);
            const size_t close = text.find(']', open);
            // A missing semicolon gives npos, the largest value, and fails here before the text is
            // cut up.
            ASSERT_LT(semicolon, close) << text;
            times.push_back(text.substr(open + 1, semicolon - open - 1));
            times.push_back(text.substr(semicolon + 1, close - semicolon - 1));
        }
        ASSERT_EQ(4u, times.size()) << text;
        // The message is rebuilt from the extracted times, so all the wording around them is
        // compared exactly and the times are checked separately below.
        EXPECT_EQ("Ignoring record! It could not be added to column " + ColumnName +
                      " of table table since it had a begin time stamp (time slice: [" + times[0] + ";" + times[1] +
                      "]) " + c.middle + " (time slice: [" + times[2] + ";" + times[3] + "]).",
                  text);
        // Python prints one line of milliseconds for each argument. A text without an offset is
        // read as local time, and rounding removes the error of seconds held as a floating-point
        // number.
        std::string command = NmTestSupport::PythonCommand() +
                              " -c 'import sys, datetime\nfor a in sys.argv[1:]: "
                              "print(round(datetime.datetime.fromisoformat(a).timestamp() * 1000))'";
        for (const std::string& time : times)
            command += " " + NmTestSupport::ShellQuoted(time);
        std::istringstream read(NmTestSupport::CommandOutput(command));
        for (size_t i = 0; i < 4; ++i)
        {
            // If a line is missing the value stays 0, which matches none of the stamps.
            uint64_t milliseconds = 0;
            read >> milliseconds;
            EXPECT_EQ(stamps[i], milliseconds) << times[i];
        }
    }
}
