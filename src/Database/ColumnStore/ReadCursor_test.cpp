// The column read cursor and its data view at the edges: empty columns, the ends of the column,
// gaps, records hidden in buffered runs, deactivation, and a secondary index that cannot open.
#include "Database/ColumnStore/TableColumnTestSupport.h"

#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 7'000'000'000;

NmTimeStamp::CmTimeStamp At(uint64_t offset)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(T0 + offset);
}

// A column whose records are given as (begin, end) offsets from T0, meta data their index; the
// write cursor stays open, records from `bufferedFrom` on are buffered.
struct SmReadFixture : SmTableColumnFixture
{
    CmWriteCursor* writer = nullptr;

    explicit SmReadFixture(const std::vector<std::pair<uint64_t, uint64_t>>& records, size_t bufferedFrom = ~size_t{0})
    {
        CmTableColumn& column = Attach();
        column.Open();
        writer = column.OpenWriteCursor();
        for (size_t i = 0; i < records.size(); ++i)
        {
            if (i == bufferedFrom)
                column.GetTimeSlices().BeginBuffering();
            CmRecord record = MakeRecord(T0 + records[i].first, T0 + records[i].second, i, "r" + std::to_string(i));
            writer->AddRecord(record, false, false, 0, i < bufferedFrom);
        }
    }
    ~SmReadFixture() { column.reset(); }
};

// The meta data of the record the cursor stands on, or -1 when it is not valid.
int64_t Where(CmReadCursor& cursor)
{
    return cursor.IsValid() ? static_cast<int64_t>(cursor.GetMetaData()) : -1;
}

TEST(ColumnReadCursor, AnEmptyColumnGivesNothing)
{
    SmReadFixture fixture({});
    CmReadCursor* cursor = fixture.column->OpenReadCursor(true);
    EXPECT_FALSE(cursor->IsValid());
    EXPECT_FALSE(cursor->MoveFirst());
    EXPECT_FALSE(cursor->MoveLast());
    EXPECT_FALSE(cursor->MoveTo(At(0), Nearest));
    CmRecord record(64, 0);
    EXPECT_EQ("15/1", CodesOf([&] { cursor->GetRecord(record); }));
    EXPECT_EQ("8", CodesOf([&] { cursor->GetMetaData(); }));
    EXPECT_EQ("6/1", CodesOf(
                         [&]
                         {
                             NmTimeStamp::CmTimeSlice slice;
                             cursor->GetNextTimeSlice(slice);
                         }));
    EXPECT_EQ("13/1", CodesOf([&] { cursor->MoveNext(); }));
}

TEST(ColumnReadCursor, MovesAtTheEndsAndInGapsLandWhereTheSearchRuleSays)
{
    // Gaps of 10 ticks between records 0 and 1 and between 2 and 3; 1 and 2 have equal slices.
    SmReadFixture fixture({{0, 10}, {20, 30}, {30, 30}, {40, 50}});
    CmReadCursor* cursor = fixture.column->OpenReadCursor(true);
    EXPECT_EQ(3, Where(*cursor)) << "a fresh cursor stands on the last record";
    struct SmCase
    {
        uint64_t t;
        movemode_t mode;
        bool result;
        int64_t at;
    };
    const SmCase cases[] = {
        {14, Nearest, true, 0},   {16, Nearest, true, 1},   {15, Nearest, true, 0},   {10, Nearest, true, 0},
        {0, AtOrBefore, true, 0}, {40, After, false, 3},    {60, After, false, 3},    {45, Nearest, true, 3},
        {25, Before, true, 0},    {30, AtOrAfter, true, 2}, {31, AtOrAfter, true, 3}, {35, AtOrBefore, true, 2},
    };
    for (const SmCase& c : cases)
    {
        EXPECT_EQ(c.result, cursor->MoveTo(At(c.t), c.mode)) << c.t << " mode " << c.mode;
        EXPECT_EQ(c.at, Where(*cursor)) << c.t << " mode " << c.mode;
    }
    // Before the first record: the first; AtOrBefore stands there but reports false.
    const uint64_t before = T0 - 5;
    EXPECT_TRUE(cursor->MoveTo(NmTimeStamp::CmTimeStamp::FromTicks(before), Nearest));
    EXPECT_EQ(0, Where(*cursor));
    EXPECT_FALSE(cursor->MoveTo(NmTimeStamp::CmTimeStamp::FromTicks(before), AtOrBefore));
    EXPECT_EQ(0, Where(*cursor));
    EXPECT_FALSE(cursor->MovePrevious());
    EXPECT_EQ(0, Where(*cursor));
    EXPECT_TRUE(cursor->IsFirstRecord());
    ASSERT_TRUE(cursor->MoveLast());
    EXPECT_FALSE(cursor->MoveNext());
    EXPECT_EQ(3, Where(*cursor));
    EXPECT_TRUE(cursor->IsLastRecord());
    NmTimeStamp::CmTimeSlice slice;
    cursor->GetPreviousTimeSlice(slice);
    EXPECT_EQ(NmTimeStamp::CmTimeSlice(At(30), At(30)), slice);
    cursor->GetNextTimeSlice(slice);
    EXPECT_FALSE(slice.IsValid());
    EXPECT_EQ("r3", RecordData(*ReadRecord(*cursor)));
}

TEST(ColumnReadCursor, ACommittedOnlyCursorStepsOverBufferedRecords)
{
    // Records 2 and 3 are buffered.
    SmReadFixture fixture({{0, 10}, {20, 30}, {40, 50}, {60, 70}}, 2);
    CmReadCursor* committed = fixture.column->OpenReadCursor(false);
    CmReadCursor* all = fixture.column->OpenReadCursor(true);
    EXPECT_EQ(1, Where(*committed));
    EXPECT_EQ(3, Where(*all));
    EXPECT_TRUE(committed->MoveTo(At(65), Nearest)) << "found buffered, moved to the committed one before";
    EXPECT_EQ(1, Where(*committed));
    EXPECT_FALSE(committed->MoveNext());
    EXPECT_EQ(1, Where(*committed)) << "back on the record it came from";
    EXPECT_TRUE(committed->IsLastRecord());
    NmTimeStamp::CmTimeSlice slice;
    committed->GetNextTimeSlice(slice);
    EXPECT_FALSE(slice.IsValid());
    fixture.column->CloseReadCursor(all);
    fixture.column->CloseReadCursor(committed);
}

TEST(ColumnReadCursor, RunsThatTouchKeepTheirRecordsApart)
{
    // Offsets from T0 with their kinds; "mangled" lets the buffered run claim the seam record
    // too, as runs that disagree with the indexes would.
    struct SmCase
    {
        const char* what;
        std::vector<SmRunRecord> records;
        bool mangled;
        std::vector<uint64_t> committed;
        uint64_t t;
        std::string codes;
        int64_t at; // when the move succeeds
    };
    const SmCase cases[] = {
        {"zero-length committed record ending a buffered run",
         {{0, 10, 0, "a", 'b'}, {10, 10, 1, "b", 'c'}},
         false,
         {1},
         5,
         "",
         1},
        {"zero-length buffered record ending a committed run",
         {{0, 10, 0, "a", 'c'}, {10, 10, 1, "b", 'b'}, {20, 30, 2, "c", 'c'}},
         false,
         {0, 2},
         10,
         "",
         0},
        {"both runs claim the seam record", {{0, 10, 0, "a", 'b'}, {10, 10, 1, "b", 'c'}}, true, {}, 5, "14", 0},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableColumnFixture fixture;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        std::vector<SmRunRecord> records = c.records;
        for (SmRunRecord& r : records)
        {
            r.begin += T0;
            r.end += T0;
        }
        WriteCommitted(column, records);
        SetRuns(column, records);
        CmReadCursor* cursor = column.OpenReadCursor(false);
        if (c.mangled)
            column.GetTimeSlices().GetRuns().front().m_lastRecord = records.back().begin == records.back().end
                                                                        ? NmTimeStamp::CmTimeSlice(At(10), At(10))
                                                                        : NmTimeStamp::CmTimeSlice();
        else
            EXPECT_EQ(c.committed, Visible(column, false));
        EXPECT_EQ(c.codes, CodesOf([&] { cursor->MoveTo(At(c.t), Nearest); }));
        if (c.codes.empty())
        {
            EXPECT_EQ(c.at, Where(*cursor));
        }
        EXPECT_EQ(c.mangled, column.HasFatalError());
        column.CloseReadCursor(cursor);
    }
}

TEST(ColumnReadCursor, ADeactivatedCursorCountsItsOpensAndRefusesWork)
{
    SmReadFixture fixture({{0, 10}});
    CmReadCursor* cursor = fixture.column->OpenReadCursor(true);
    cursor->Open(false);
    cursor->Deactivate();
    EXPECT_TRUE(cursor->IsOpen());
    EXPECT_EQ("10/0", CodesOf([&] { cursor->MoveFirst(); }));
    EXPECT_EQ("0", CodesOf([&] { cursor->GetFileSize(); }));
    cursor->Close(false);
    EXPECT_TRUE(cursor->IsOpen());
    fixture.column->CloseReadCursor(cursor);
}

TEST(ColumnReadCursor, ASecondaryIndexThatCannotOpenLatchesTheFatalError)
{
    NmPlatform::CmFileFaultScope faults;
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    CmWriteCursor* writer = column.OpenWriteCursor();
    for (uint64_t i = 0; i < 2003; ++i)
    {
        CmRecord record = MakeRecord(T0 + i * 10, T0 + i * 10 + 5, i, "x");
        writer->AddRecord(record, false, false, 0, true);
    }
    column.CloseWriteCursor(writer);
    CmReadCursor* cursor = column.OpenReadCursor(true);
    CmReadCursor* other = column.OpenReadCursor(true);
    ASSERT_TRUE(cursor->MoveTo(At(2000 * 10), Nearest));
    ASSERT_TRUE(other->MoveFirst());
    ASSERT_EQ(2000, Where(*cursor));
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Open, fixture.Path() + "/sindex1.idx", EACCES, 100);
    EXPECT_EQ("13", CodesOf([&] { cursor->MoveNext(); }));
    NmPlatform::CmFileFaults::Clear();
    EXPECT_FALSE(cursor->IsValid());
    EXPECT_TRUE(column.HasFatalError());
    EXPECT_EQ("13/4", CodesOf([&] { other->MoveNext(); }));
    {
        // A table's read of a cursor standing on its record checks the state as the slice does.
        bool placed = true;
        NmThread::CmCriticalSectionScope scope(column.GetCriticalSection(), true);
        EXPECT_EQ("4", CodesOf([&] { other->PlaceAtHeld(At(0), placed, nullptr); }));
    }
    column.HandleFatalError();
    EXPECT_EQ(0, Where(*other)) << "back on its record";
    EXPECT_FALSE(cursor->IsValid());
    EXPECT_TRUE(other->MoveTo(At(2002 * 10), Nearest));
    EXPECT_EQ(2002, Where(*other));
}
} // namespace

// PlaceAtHeld answers what the moves it stands for answer: a cursor not yet placed as MoveTo(time,
// Nearest) and then the slice of its record, a placed one as the slice of the record it stands
// on; for every start and time over records with gaps, touching ends and an empty record, it
// lands where they land and is covered exactly when that slice holds the time.
TEST(ColumnReadCursor, PlaceAtHeldAgreesWithANearestMoveAndTheSliceItFinds)
{
    SmReadFixture fixture({{0, 10}, {20, 30}, {30, 30}, {40, 50}, {60, 70}}, 4);
    for (const bool includeBuffered : {true, false})
    {
        CmReadCursor* placing = fixture.column->OpenReadCursor(includeBuffered);
        CmReadCursor* moving = fixture.column->OpenReadCursor(includeBuffered);
        for (uint64_t start = 0; start <= 70; start += 5)
            for (uint64_t t = 0; t <= 75; ++t)
                for (const bool placed : {false, true})
                {
                    SCOPED_TRACE(testing::Message() << "buffered " << includeBuffered << " start " << start << " t "
                                                    << t << " placed " << placed);
                    ASSERT_TRUE(placing->MoveTo(At(start), Nearest));
                    ASSERT_TRUE(moving->MoveTo(At(start), Nearest));
                    bool found = true;
                    if (!placed)
                        found = moving->MoveTo(At(t), Nearest);
                    NmTimeStamp::CmTimeSlice slice;
                    if (found)
                        moving->GetTimeSlice(slice);
                    const bool covered = found && slice.GetBegin() <= At(t) && At(t) <= slice.GetEnd();
                    bool nowPlaced = placed;
                    NmThread::CmCriticalSectionScope scope(fixture.column->GetCriticalSection(), true);
                    EXPECT_EQ(covered, placing->PlaceAtHeld(At(t), nowPlaced, nullptr));
                    EXPECT_TRUE(nowPlaced);
                    EXPECT_EQ(Where(*moving), Where(*placing));
                }
        fixture.column->CloseReadCursor(moving);
        fixture.column->CloseReadCursor(placing);
    }
}

// A cursor the move fails on stays unplaced, and the failure is the move's; one with no record
// is not covered.
TEST(ColumnReadCursor, PlaceAtHeldFailsAsTheMoveAndCoversNothingWithoutARecord)
{
    SmReadFixture empty({});
    CmReadCursor* nothing = empty.column->OpenReadCursor(true);
    NmThread::CmCriticalSectionScope emptyScope(empty.column->GetCriticalSection(), true);
    for (const bool placed : {false, true})
    {
        bool nowPlaced = placed;
        EXPECT_FALSE(nothing->PlaceAtHeld(At(0), nowPlaced, nullptr));
        EXPECT_TRUE(nowPlaced);
    }
    empty.column->CloseReadCursor(nothing);

    SmReadFixture fixture({{0, 10}});
    CmReadCursor* cursor = fixture.column->OpenReadCursor(true);
    cursor->Deactivate();
    bool placed = false;
    NmThread::CmCriticalSectionScope scope(fixture.column->GetCriticalSection(), true);
    EXPECT_EQ("14/0", CodesOf([&] { cursor->PlaceAtHeld(At(5), placed, nullptr); }));
    EXPECT_FALSE(placed);
    fixture.column->CloseReadCursor(cursor);
}
