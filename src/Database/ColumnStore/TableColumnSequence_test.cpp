// The commit sequence of a table: a type-3 column whose records mark how far the table's records
// were committed, moved on from a time stamp and ended at the table's slices.
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/ColumnStore/WriteCursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
// A tick is 100 ns, as 10,000 of them make a millisecond, so this lies 600 seconds after the start
// of 1970. The tests give their times as tick offsets from here.
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 6'000'000'000;
constexpr uint64_t Ms = 10'000;

NmTimeStamp::CmTimeStamp At(uint64_t offset)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(T0 + offset);
}

NmTimeStamp::CmTimeSlice Offsets(uint64_t begin, uint64_t end)
{
    return Ticks(T0 + begin, T0 + end);
}

// Lies behind every mark the tests set, the latest being 300 ms, so an open-ended record always
// reads to a later end.
constexpr uint64_t End = 900 * Ms;

// The records of the column as they read, with their metadata; an open-ended record reads to the
// table's end.
std::vector<std::pair<NmTimeStamp::CmTimeSlice, uint64_t>> Records(CmTableColumn& column)
{
    std::vector<std::pair<NmTimeStamp::CmTimeSlice, uint64_t>> records;
    CmReadCursor* reader = column.OpenReadCursor(true);
    // On an empty column MoveFirst gives false and the list stays empty.
    for (bool on = reader->MoveFirst(); on; on = reader->MoveNext())
    {
        NmTimeStamp::CmTimeSlice slice;
        reader->GetTimeSlice(slice);
        records.emplace_back(slice, reader->GetMetaData());
    }
    column.CloseReadCursor(reader);
    return records;
}

// The metadata of a marker is its time stamp in milliseconds. The same conversion is used here as
// in the column, so rounding cannot make the two differ.
uint64_t MsOf(uint64_t offset)
{
    return static_cast<uint64_t>(At(offset).GetMilliseconds());
}

// An empty commit sequence column of a table that ends at End.
struct SmSequence
{
    SmTableColumnFixture fixture{ExtendedColumnName};
    // Belongs to the fixture, which therefore has to be declared, and so built, before it.
    CmTableColumn& column;

    SmSequence()
        : column(fixture.Attach())
    {
        // The end is set before the column is opened; open-ended records are read up to it.
        fixture.recordingTable.endTime = At(End);
        column.Open();
    }
    // Runs before the members are destroyed, so the column is closed while its fixture still
    // exists.
    ~SmSequence() { column.Close(); }
};

TEST(CommitSequence, MarkingFromATimeStampStartsOrReopensTheLastRecord)
{
    struct SmCase
    {
        const char* what;
        std::vector<uint64_t> marks;
        std::vector<std::pair<NmTimeStamp::CmTimeSlice, uint64_t>> records;
    };
    // In the second case the stored record begins before the mark, so nothing is removed, and
    // being open-ended it already covers the mark. In the third the record at 300 ms does not
    // begin before 100, so it is removed and a new one starts at 100, with the metadata of the new
    // mark.
    const std::vector<SmCase> cases = {
        {"the first mark starts an open-ended record", {100}, {{Offsets(100, End), MsOf(100)}}},
        {"a later mark leaves the open-ended record as it is", {100, 300 * Ms}, {{Offsets(100, End), MsOf(100)}}},
        {"an earlier mark replaces the open-ended record", {300 * Ms, 100}, {{Offsets(100, End), MsOf(100)}}},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmSequence sequence;
        for (uint64_t mark : c.marks)
            sequence.column.TruncateAndMarkFrom(At(mark));
        EXPECT_EQ(Records(sequence.column), c.records);
    }
}

TEST(CommitSequence, AMarkAfterAnEndedRecordStartsANewOneAndAMarkInsideReopensIt)
{
    struct SmCase
    {
        const char* what;
        uint64_t mark;
        std::vector<std::pair<NmTimeStamp::CmTimeSlice, uint64_t>> records;
    };
    // The record ends at 200 ms when the second mark comes. A mark at 300 ms lies behind that end
    // and gets a record of its own; one at 150 ms lies before it, so the record is opened again
    // and keeps its begin and metadata.
    const std::vector<SmCase> cases = {
        {"after", 300 * Ms, {{Offsets(100, 200 * Ms), MsOf(100)}, {Offsets(300 * Ms, End), MsOf(300 * Ms)}}},
        {"inside", 150 * Ms, {{Offsets(100, End), MsOf(100)}}},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmSequence sequence;
        sequence.column.TruncateAndMarkFrom(At(100));
        // Only the end of the target counts here: the record keeps its begin at 100 although the
        // target begins at 0.
        sequence.column.ExtendOpenEndedRecord(Offsets(0, 200 * Ms), nullptr);
        sequence.column.TruncateAndMarkFrom(At(c.mark));
        EXPECT_EQ(Records(sequence.column), c.records);
    }
}

TEST(CommitSequence, AligningEndsOnlyAnOpenEndedRecordOfACommitSequence)
{
    struct SmCase
    {
        const char* what;
        const std::string& column;
        // With 100 the record has no length and counts as open-ended; with 400 it has been ended.
        uint64_t lastEnd; // the last record [100, lastEnd)
        NmTimeStamp::CmTimeSlice target;
        bool ownCursor;
        NmTimeStamp::CmTimeSlice last;
    };
    // For the target [100, 100) the end would stay where it is, so it moves on by 1 ms to 100 +
    // 10,000 ticks. As the target begins where the record does, nothing is removed afterwards. The
    // invalid target takes the record's own slice and comes to the same end.
    const std::vector<SmCase> cases = {
        {"to the target's end", ExtendedColumnName, 100, Offsets(50, 700), true, Offsets(100, 700)},
        {"through the caller's cursor", ExtendedColumnName, 100, Offsets(50, 700), false, Offsets(100, 700)},
        {"a zero-length target on the record's begin ends 1 ms on", ExtendedColumnName, 100, Offsets(100, 100), true,
         Offsets(100, 100 + Ms)},
        {"an invalid target ends it 1 ms on, and it stays", ExtendedColumnName, 100, NmTimeStamp::CmTimeSlice(), true,
         Offsets(100, 100 + Ms)},
        {"an ended record stays", ExtendedColumnName, 400, Offsets(50, 700), true, Offsets(100, 400)},
        {"another column type stays", OpenEndedColumnName, 100, Offsets(50, 700), true, Offsets(100, 100)},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableColumnFixture fixture(c.column);
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* cursor = column.OpenPlainWriteCursor();
        CmRecord last = MakeRecord(T0 + 100, T0 + c.lastEnd, 2, "");
        cursor->AddRecord(last, false, true, 0, true);
        // With nullptr the column opens a cursor of its own while this one is still open;
        // otherwise it writes through this one and leaves closing it to the test.
        column.ExtendOpenEndedRecord(c.target, c.ownCursor ? nullptr : cursor);
        column.CloseWriteCursor(cursor);
        // This is the slice as stored, so the record left open-ended in the last case shows as
        // [100, 100) and not as reaching to the table's end.
        EXPECT_EQ(column.GetLastRecordTimeSlice(), c.last);
        column.Close();
    }
}
} // namespace
