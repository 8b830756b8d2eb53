/*
 * Checks the position rules of the in-memory table cursor on small hand-made time slices. The
 * first test runs the search and mode step of a single column, without a table. The others build a
 * cursor each from the same table and follow how a move in one column sets the current time that
 * the other column is then read at.
 */
#include "TestSupport/MemoryTableReadCursor.h"

#include <gtest/gtest.h>

using namespace NmTestSupport;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

namespace
{
// Touching records at 20 (the later one holds the time, as in the server's column), a
// zero-length one at 40, gaps before and after it, a tie at 35 keeping the earlier record.
const std::vector<CmTimeSlice> Slices = {{10, 20}, {20, 30}, {40, 40}, {50, 60}};

TEST(MemoryTableReadCursor, EachSeekModeFindsItsRecord)
{
    struct SmCase
    {
        int64_t m_time;
        uint32_t m_mode;
        int m_expected; // index, -1 for none
    };
    // Each case is time, mode, expected index. In the gap from 30 to 40, time 35 is 5 from both
    // neighbours and keeps record 1, while 36 is nearer to record 2. Mode 1 at 29 steps back from
    // record 1 to 0, but at 30 it stays, because ends are exclusive. The last case shows an
    // unlisted mode acting as a plain search.
    const SmCase cases[] = {
        {5, 0, 0},  {25, 0, 1}, {34, 0, 1}, {35, 0, 1}, {36, 0, 2},  {70, 0, 3},  {20, 0, 1},  {20, 1, 0},
        {30, 1, 1}, {29, 1, 0}, {40, 1, 1}, {41, 1, 2}, {10, 1, -1}, {5, 1, -1},  {20, 2, 1},  {25, 2, 1},
        {35, 2, 1}, {40, 2, 2}, {5, 2, -1}, {99, 2, 3}, {20, 3, 2},  {10, 3, 1},  {60, 3, -1}, {5, 3, 0},
        {39, 3, 2}, {20, 4, 1}, {30, 4, 2}, {31, 4, 2}, {40, 4, 2},  {61, 4, -1}, {7, 9, 0},
    };
    for (const SmCase& test : cases)
    {
        const std::optional<size_t> found =
            CmMemoryTableReadCursor::Find(Slices, CmTimeStamp(test.m_time), test.m_mode);
        EXPECT_EQ(found ? static_cast<int>(*found) : -1, test.m_expected)
            << "time " << test.m_time << " mode " << test.m_mode;
    }
}

SmMemoryTable MakeTable()
{
    SmMemoryTable table;
    table.m_sequences = {{10, 60}, {100, 120}};
    table.m_media = {{{10, 30}, {{10, 15}, {15, 22}, {22, 30}}}, {{30, 60}, {}}, {{100, 120}, {{100, 120}}}};
    return table;
}

TEST(MemoryTableReadCursor, OtherColumnsFollowTheCurrentTime)
{
    CmMemoryTableReadCursor cursor(MakeTable());
    const uint32_t media = cursor.GetColumnId("media");
    const uint32_t sequence = cursor.GetColumnId("SEQUENCE");
    EXPECT_EQ(cursor.GetColumnType(media), 1u);
    EXPECT_EQ(cursor.GetColumnType(sequence), 3u);
    EXPECT_THROW(cursor.GetColumnId("Audio"), NmError::CmError);

    // Time 35 lies in the record from 30 to 60, and the current time becomes that record's begin,
    // 30.
    ASSERT_TRUE(cursor.MoveTo(media, CmTimeStamp(35), 2));
    EXPECT_EQ(cursor.GetCurrentTimeStamp(), CmTimeStamp(30));
    EXPECT_EQ(cursor.GetTimeSlice(sequence), CmTimeSlice(10, 60));
    EXPECT_EQ(cursor.GetNumberOfSubRecords(media), 0u);
    EXPECT_TRUE(cursor.MovePrevious(media));
    EXPECT_EQ(cursor.GetNumberOfSubRecords(media), 3u);
    EXPECT_FALSE(cursor.MovePrevious(media));
    EXPECT_EQ(cursor.GetCurrentTimeStamp(), CmTimeStamp(10)) << "a failed move keeps the time";

    // The sequence column lost its synchronization to the media moves, so this searches from time
    // 10 and steps on to the record at 100.
    ASSERT_TRUE(cursor.MoveNext(sequence));
    EXPECT_EQ(cursor.GetTimeSlice(sequence), CmTimeSlice(100, 120));
    EXPECT_TRUE(cursor.MovePrevious(media)) << "the media column moves from the sequence's time";
    EXPECT_EQ(cursor.GetTimeSlice(media), CmTimeSlice(30, 60));
    EXPECT_EQ(cursor.m_moves, 5u) << "failed moves count too";
}

TEST(MemoryTableReadCursor, GetRecordsGivesSubRecordsAndNeighbours)
{
    CmMemoryTableReadCursor cursor(MakeTable());
    ASSERT_TRUE(cursor.MoveTo(CmMemoryTableReadCursor::MediaColumn, CmTimeStamp(12), 4));
    // The preset slices show that a missing neighbour is overwritten with an invalid slice.
    CmTimeSlice previous(1, 2), next, sequencePrevious(1, 2), sequenceNext;
    std::vector<NmDatabase::SmRecordRequest> requests = {{nullptr, &previous, &next},
                                                         {nullptr, &sequencePrevious, &sequenceNext}};
    cursor.GetRecords({CmMemoryTableReadCursor::MediaColumn, CmMemoryTableReadCursor::SequenceColumn}, requests);
    ASSERT_NE(requests[0].m_record, nullptr);
    EXPECT_EQ(requests[0].m_record->GetTimeSlice(), CmTimeSlice(10, 30));
    EXPECT_EQ(requests[0].m_record->GetNumberOfSubRecords(), 3u);
    EXPECT_FALSE(previous.IsValid());
    EXPECT_EQ(next, CmTimeSlice(30, 60));
    ASSERT_NE(requests[1].m_record, nullptr);
    EXPECT_EQ(requests[1].m_record->GetTimeSlice(), CmTimeSlice(10, 60));
    EXPECT_EQ(sequenceNext, CmTimeSlice(100, 120));

    // GetRecords hands over ownership of the records, so the caller deletes them.
    for (NmDatabase::SmRecordRequest& request : requests)
        delete request.m_record;
    // One column id against two requests throws before the loop that deletes old records, so the
    // pointers freed above are not touched again.
    EXPECT_THROW(cursor.GetRecords({0}, requests), NmError::CmError);
}
} // namespace
