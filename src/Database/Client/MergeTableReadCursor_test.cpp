/*
 * Runs the merging cursor over pairs of in-memory tables and checks which slices it shows, where
 * its searches land, how it fails and how much work it causes beneath. Expected timelines are
 * written out as millisecond slices, and walks or single calls on the merged cursor are compared
 * with them. The tables keep their own counters of moves and time reads, so a test takes a count
 * before and after a stretch of calls and judges caching by the difference. Some tests put an
 * uncounted face between table and merge, which withholds change counts from the merge while the
 * table beneath goes on counting.
 */
#include "Database/Client/MergeTableReadCursor.h"

#include "Database/Records/Record.h"
#include "Database/ClientErrors/ClientError.h"

#include "TestSupport/MemoryTableReadCursor.h"
#include "TestSupport/UncountedTableReadCursor.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace NmDatabase;
using NmTestSupport::CmMemoryTableReadCursor;
using NmTestSupport::SmMemoryMedia;
using NmTestSupport::SmMemoryTable;
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

namespace
{
using slices_t = std::vector<CmTimeSlice>;

// Two memory tables read as one; the first wins.
struct SmMerged
{
    // The tables come by value and are moved into the cursors. Callers passing const case data
    // thereby hand over a copy, so one table can serve several fixtures, as the plain and wrapping
    // pair of the stamp test does.
    SmMerged(SmMemoryTable first, SmMemoryTable second)
        : m_first(std::move(first))
        , m_second(std::move(second))
        , m_cursor({&m_first, &m_second})
        , m_media(m_cursor.GetColumnId("Media"))
        , m_sequence(m_cursor.GetColumnId("Sequence"))
    {
    }

    // The media slices from the first to the last, and back again.
    slices_t Walk(uint32_t column, bool forward)
    {
        // The bound of 50 ends the loop if a move keeps succeeding without getting anywhere; the
        // walk then fails its comparison instead of hanging.
        slices_t walked;
        bool found = forward ? m_cursor.MoveFirst(column) : m_cursor.MoveLast(column);
        while (found && walked.size() < 50)
        {
            walked.push_back(m_cursor.GetTimeSlice(column));
            found = forward ? m_cursor.MoveNext(column) : m_cursor.MovePrevious(column);
        }
        // A backward walk is turned round, so both directions are held against the same expected
        // list in time order.
        if (!forward)
            std::reverse(walked.begin(), walked.end());
        return walked;
    }

    // Members are built in the order they are declared: the merge cursor takes the addresses of
    // both tables, and the column ids are asked of the merge cursor. Moving a member up past one
    // it depends on would use it before it exists.
    CmMemoryTableReadCursor m_first;
    CmMemoryTableReadCursor m_second;
    CmMergeTableReadCursor m_cursor;
    uint32_t m_media;
    uint32_t m_sequence;
};

// Without subs the record has no inner boundaries at which it could be cut, which the cases below
// use on purpose.
SmMemoryMedia Media(int64_t begin, int64_t end, std::vector<CmTimeSlice> subs = {})
{
    return {{begin, end}, std::move(subs)};
}

// Eight short sequences in the first table, fewer than the trim cache has room for, and one far
// after them in the second; `expected` is the media a walk over the sequences shows.
struct SmTrimTables
{
    // The media is shorter than its sequence at both ends, so the sequence has to be trimmed: for
    // k = 1 the stored sequence is 100-160, its media 110-150, and a walk over the sequences must
    // show 110-150. The second table's sequence equals its media and shows unchanged as 2000-2100.
    SmTrimTables()
    {
        for (int64_t k = 0; k < 8; ++k)
        {
            first.m_sequences.emplace_back(k * 100, k * 100 + 60);
            first.m_media.push_back(Media(k * 100 + 10, k * 100 + 50));
            expected.emplace_back(k * 100 + 10, k * 100 + 50);
        }
        second.m_sequences = {{2000, 2100}};
        second.m_media = {Media(2000, 2100)};
        expected.emplace_back(2000, 2100);
    }

    SmMemoryTable first, second;
    slices_t expected;
};

TEST(MergeTableReadCursor, MergedTimelinesOfFixedPairs)
{
    // Both expected lists describe the merged result: media slices after cutting, and sequence
    // slices after trimming to the media that is left.
    struct SmCase
    {
        const char* m_name;
        SmMemoryTable m_first;
        SmMemoryTable m_second;
        slices_t m_media;
        slices_t m_sequences;
    };
    // Cuts fall on sub-record boundaries. In the second case the other table takes over at 45,
    // inside sub-record 40-50, so 30-50 shrinks to 30-40 and the sequence ends at 40 too. In the
    // third the first table begins at 14, inside 12-16, which leaves 8-12 of 8-20. The first table
    // does not win everywhere: its 20-30 is skipped where one record of the second, 0-100, spans
    // it.
    const SmCase cases[] = {
        {"equal stretches show the first table",
         {{{10, 60}}, {Media(10, 30), Media(30, 60)}},
         {{{10, 60}}, {Media(10, 60)}},
         {{10, 30}, {30, 60}},
         {{10, 60}}},
        {"the second takes over at its record reaching past the first's end",
         {{{10, 50}}, {Media(10, 30, {{10, 20}, {20, 30}}), Media(30, 50, {{30, 40}, {40, 50}})}},
         {{{45, 100}}, {Media(45, 70), Media(70, 100)}},
         {{10, 30}, {30, 40}, {45, 70}, {70, 100}},
         {{10, 40}, {45, 100}}},
        {"the second gives way at the first's next stretch",
         {{{14, 40}}, {Media(14, 40)}},
         {{{0, 20}}, {Media(0, 8, {{0, 4}, {4, 8}}), Media(8, 20, {{8, 12}, {12, 16}, {16, 20}})}},
         {{0, 8}, {8, 12}, {14, 40}},
         {{0, 12}, {14, 40}}},
        {"a stretch inside one media record of the second is skipped",
         {{{20, 30}}, {Media(20, 30)}},
         {{{0, 100}}, {Media(0, 100)}},
         {{0, 100}},
         {{0, 100}}},
        {"a sequence is trimmed to its media",
         {{{0, 100}}, {Media(20, 40), Media(50, 70)}},
         {{}, {}},
         {{20, 40}, {50, 70}},
         {{20, 70}}},
        {"a record of the second beginning with the first's stretch and reaching past it leaves nothing of it",
         {{{10, 40}}, {Media(10, 30)}},
         {{{10, 100}}, {Media(10, 50), Media(50, 90)}},
         {{10, 50}, {50, 90}},
         {{10, 90}}},
        // A cursor finds records by time, so two merged records never begin together: the
        // record taking over holds the instant it begins at.
        {"a zero-length record of the first where the second takes over is hidden",
         {{{30, 85}}, {Media(30, 70), Media(80, 80)}},
         {{{75, 200}}, {Media(80, 120)}},
         {{30, 70}, {80, 120}},
         {{30, 70}, {80, 120}}},
    };
    for (const SmCase& test : cases)
    {
        SCOPED_TRACE(test.m_name);
        // One fixture serves all four walks, so whatever the cursor keeps from a walk forward, or
        // over the other column, must not disturb the next one.
        SmMerged merged(test.m_first, test.m_second);
        EXPECT_EQ(merged.Walk(merged.m_media, true), test.m_media);
        EXPECT_EQ(merged.Walk(merged.m_media, false), test.m_media);
        EXPECT_EQ(merged.Walk(merged.m_sequence, true), test.m_sequences);
        EXPECT_EQ(merged.Walk(merged.m_sequence, false), test.m_sequences);
    }
}

// Seeks reduced from generated pairs where the merged timeline was missed.
TEST(MergeTableReadCursor, SeeksOnFixedPairs)
{
    // The flag m_sequence picks the column to search, sequences when true and media when false;
    // m_time and m_mode go to MoveTo as they are.
    struct SmCase
    {
        const char* m_name;
        SmMemoryTable m_first;
        SmMemoryTable m_second;
        bool m_sequence;
        int64_t m_time;
        uint32_t m_mode;
        CmTimeSlice m_expected; // invalid: none
    };
    // The first table's media ends at 82, and the second's 76-100 reaches past it and takes over.
    // Sub-record 74-82 would run into the takeover, so 60-82 shows as 60-74. The zero-length 75-75
    // lies under the first table's media and must be passed over, so the search from 62 goes on to
    // 76-100.
    const SmMemoryTable handOver[] = {
        {{{10, 100}}, {Media(10, 60, {{10, 30}, {30, 60}}), Media(60, 82, {{60, 74}, {74, 82}})}},
        {{{75, 150}}, {Media(75, 75), Media(76, 100, {{76, 90}, {90, 100}})}}};
    // The first table's media 221-241 lies inside the second's long sequence 173-333 and splits
    // it. The part before ends at 221, where the first begins. The part after begins at 233 and
    // not at 241, because the record 233-293 reaches past the first's end and takes over at its
    // own beginning.
    const SmMemoryTable split[] = {{{{211, 252}}, {Media(221, 241, {{221, 223}, {223, 226}, {226, 238}, {238, 241}})}},
                                   {{{173, 333}},
                                    {Media(173, 213, {{173, 190}, {190, 213}}), Media(213, 233, {{213, 233}}),
                                     Media(233, 293, {{233, 240}, {240, 293}})}}};
    // The first table shows 10-141 and again from 162, so the second table's sequence 30-181 is
    // visible only between the two. Its record 141-181 loses sub-record 162-181 to the first's
    // next stretch, which leaves 141-162 as the whole visible sequence.
    const SmMemoryTable raised[] = {
        {{{0, 151}, {162, 182}}, {Media(10, 141), Media(162, 182)}},
        {{{30, 181}}, {Media(30, 30), Media(41, 101), Media(141, 181, {{141, 150}, {150, 162}, {162, 181}})}}};
    const SmCase cases[] = {
        {"playing on from a record's end reaches the next record",
         {{{0, 30}}, {Media(0, 10), Media(20, 30)}},
         {{}, {}},
         false,
         10,
         4,
         {20, 30}},
        {"a record of the second table hidden by the first does not end the search",
         handOver[0],
         handOver[1],
         false,
         62,
         3,
         {76, 100}},
        {"the first table's stretch is cut where the second takes over",
         handOver[0],
         handOver[1],
         false,
         75,
         1,
         {60, 74}},
        {"a stretch of the first inside the second's splits the second's sequence",
         split[0],
         split[1],
         true,
         174,
         2,
         {173, 221}},
        {"the part after the first's stretch", split[0], split[1], true, 234, 2, {233, 293}},
        {"the second's sequence begins after the first's earlier stretch",
         raised[0],
         raised[1],
         true,
         163,
         1,
         {141, 162}},
    };
    for (const SmCase& test : cases)
    {
        SCOPED_TRACE(test.m_name);
        SmMerged merged(test.m_first, test.m_second);
        const uint32_t column = test.m_sequence ? merged.m_sequence : merged.m_media;
        const bool found = merged.m_cursor.MoveTo(column, CmTimeStamp(test.m_time), test.m_mode);
        // An invalid expected slice stands for a search that finds nothing. The assertion ends the
        // test on a mismatch, so the slice is read only after a move that succeeded as expected.
        ASSERT_EQ(found, test.m_expected.IsValid());
        if (found)
        {
            EXPECT_EQ(merged.m_cursor.GetTimeSlice(column), test.m_expected);
        }
    }
}

// The slice reported and the record delivered differ here. The first table begins at 50, so the
// merge reports 0-50, but the second's record 0-52 has no sub-records to drop and is handed over
// uncut. A reader of such a record must expect it to reach past the reported slice.
TEST(MergeTableReadCursor, RecordWithoutSubRecordsCutByTheOtherTableComesWhole)
{
    SmMerged merged({{{50, 60}}, {Media(50, 60)}}, {{{0, 55}}, {Media(0, 52)}});
    ASSERT_TRUE(merged.m_cursor.MoveFirst(merged.m_media));
    EXPECT_EQ(merged.m_cursor.GetTimeSlice(merged.m_media), CmTimeSlice(0, 50));
    EXPECT_EQ(merged.m_cursor.GetNumberOfSubRecords(merged.m_media), 0u);
    std::vector<SmRecordRequest> requests(1);
    merged.m_cursor.GetRecords({merged.m_media}, requests);
    // GetRecords leaves the record to the caller, so it goes into an owning pointer before the
    // first assertion that could leave the test.
    std::unique_ptr<CmRecord> record(requests[0].m_record);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetTimeSlice(), CmTimeSlice(0, 52));
}

// Trimmed sequences stay cached when the stamps of the least-recently-used order wrap: a walk
// over the same sequences costs the same inner moves before and after the wrap.
TEST(MergeTableReadCursor, TrimCacheKeepsHittingAcrossTheStampWrap)
{
    const SmTrimTables tables;
    const SmMemoryTable& first = tables.first;
    const SmMemoryTable& second = tables.second;
    const slices_t& expected = tables.expected;
    // Measures one walk by the moves of both tables together, and checks on the way that the walk
    // still shows the right sequences; a cheap walk with wrong slices would prove nothing.
    const auto movesOfOneWalk = [&](SmMerged& merged)
    {
        const uint64_t before = merged.m_first.m_moves + merged.m_second.m_moves;
        EXPECT_EQ(merged.Walk(merged.m_sequence, true), expected);
        return merged.m_first.m_moves + merged.m_second.m_moves - before;
    };
    // Two merges over equal tables, differing only in where their stamp counters start. The plain
    // one supplies the number of moves to expect, so no count is written into the test.
    SmMerged plain(first, second);
    SmMerged wrapping(first, second);
    // Starting 20 short of 0xFFFF brings the wrap within a few short walks, instead of after tens
    // of thousands of stamps.
    wrapping.m_cursor.PresetTrimCounter(0, 0xFFFF - 20);
    wrapping.m_cursor.PresetTrimCounter(1, 0xFFFF - 20);
    // Walk by walk, the one that wraps included, both find every trimmed sequence they found.
    for (int walk = 0; walk < 6; ++walk)
        EXPECT_EQ(movesOfOneWalk(wrapping), movesOfOneWalk(plain)) << "walk " << walk;
}

// Without change counts nothing found outlives its operation but the trimmed sequences: a walk
// over as many sequences as the cache holds finds them all there the second time, and trims
// none of them again. Trimming is what moves the first table's media column back from past a
// sequence's end (mode 1) in a walk over the sequences.
TEST(MergeTableReadCursor, TrimCacheKeepsEverySequenceItHasRoomFor)
{
    const SmTrimTables tables;
    const SmMemoryTable& first = tables.first;
    const SmMemoryTable& second = tables.second;
    const slices_t& expected = tables.expected;
    // The counters are read from the tables, while the merge sees only the faces put over them.
    // The tables must be declared before their faces, and the faces before the cursor, so that
    // they outlive what refers to them.
    CmMemoryTableReadCursor firstTable(first), secondTable(second);
    NmTestSupport::CmUncountedTableReadCursor firstFace(firstTable), secondFace(secondTable);
    CmMergeTableReadCursor cursor({&firstFace, &secondFace});
    const uint32_t sequence = cursor.GetColumnId("Sequence");
    const auto trimsOfOneWalk = [&]
    {
        // A reference into the table's counters, so it moves on during the walk; the value from
        // before has to be copied to get a difference.
        uint64_t& trims = firstTable.m_movesTo[CmMemoryTableReadCursor::MediaColumn][1];
        const uint64_t before = trims;
        slices_t walked;
        for (bool found = cursor.MoveFirst(sequence); found && walked.size() < 20; found = cursor.MoveNext(sequence))
            walked.push_back(cursor.GetTimeSlice(sequence));
        EXPECT_EQ(walked, expected);
        return trims - before;
    };
    // The first walk must trim something, or the zero expected of the second would also hold for a
    // counter that never moves.
    EXPECT_GT(trimsOfOneWalk(), 0u);
    EXPECT_EQ(trimsOfOneWalk(), 0u);
}

// Forty sequences of one media record each in the first table, more than the trim cache holds,
// and one far after them in the second, read without change counts.
SmMemoryTable FortySequences()
{
    // Neighbouring sequences lie 40 apart, such as 0-60 and 100-160, so trimming one never drops
    // another for touching it. That leaves lack of room as the reason for a sequence to go.
    SmMemoryTable table;
    for (int64_t k = 0; k < 40; ++k)
    {
        table.m_sequences.emplace_back(k * 100, k * 100 + 60);
        table.m_media.push_back(Media(k * 100 + 10, k * 100 + 50));
    }
    return table;
}

// Shared setting for the two tests of what a full cache gives up. The members form a chain, each
// built from earlier ones: tables, faces, cursor, column id, and a reference to the first table's
// counter. Their order must stay.
struct SmTrimCacheRoad
{
    CmMemoryTableReadCursor firstTable{FortySequences()};
    CmMemoryTableReadCursor secondTable{SmMemoryTable{{{9000, 9100}}, {Media(9000, 9100)}}};
    NmTestSupport::CmUncountedTableReadCursor firstFace{firstTable}, secondFace{secondTable};
    // The vector is named because a bare brace list would hand the two pointers to the constructor
    // as separate arguments.
    CmMergeTableReadCursor cursor{std::vector<NmInterface::ImTableReadCursor*>{&firstFace, &secondFace}};
    const uint32_t sequence = cursor.GetColumnId("Sequence");
    // The first table's trimming searches.
    const uint64_t& trims = firstTable.m_movesTo[CmMemoryTableReadCursor::MediaColumn][1];
};

// A full cache gives up the sequence trimmed longest ago: after a walk over more sequences than
// it holds, the last ones it walked are all still there.
TEST(MergeTableReadCursor, TrimCacheGivesUpTheSequenceUsedLongestAgo)
{
    // The walk passes 41 sequences, forty of the first table and one of the second; the bound of
    // 50 only guards against a walk without end.
    SmTrimCacheRoad road;
    CmMergeTableReadCursor& cursor = road.cursor;
    const uint32_t sequence = road.sequence;
    size_t walked = 0;
    for (bool found = cursor.MoveFirst(sequence); found && walked < 50; found = cursor.MoveNext(sequence))
        ++walked;
    EXPECT_EQ(walked, 41u);
    // The last 24 of the first table's sequences, walked again.
    const uint64_t before = road.trims;
    // The search from 1600 lands on k = 16, shown trimmed as 1610-1650, and the moves for k = 17
    // to 39 add 23 more, which makes 24. No trimming search in that stretch means that all 24 were
    // still cached after the long walk.
    ASSERT_TRUE(cursor.MoveTo(sequence, CmTimeStamp(1600), 4));
    EXPECT_EQ(cursor.GetTimeSlice(sequence), CmTimeSlice(1610, 1650));
    for (int k = 17; k < 40; ++k)
        ASSERT_TRUE(cursor.MoveNext(sequence)) << k;
    EXPECT_EQ(cursor.GetTimeSlice(sequence), CmTimeSlice(3910, 3950));
    EXPECT_EQ(road.trims - before, 0u);
}

// The sequence given up is the one used longest ago, not the earliest: one found again after a
// walk stays while later ones, found once, go.
TEST(MergeTableReadCursor, TrimCacheKeepsTheSequenceFoundAgain)
{
    SmTrimCacheRoad road;
    CmMergeTableReadCursor& cursor = road.cursor;
    const uint32_t sequence = road.sequence;
    // Trims k = 0 to 23, with k = 0 the earliest of them.
    ASSERT_TRUE(cursor.MoveFirst(sequence));
    for (int k = 1; k < 24; ++k)
        ASSERT_TRUE(cursor.MoveNext(sequence)) << k;
    // Finding k = 0 again is the step under test: it must renew the sequence's place in the order
    // of use. Without that it would still count as the oldest and be the first to go.
    ASSERT_TRUE(cursor.MoveTo(sequence, CmTimeStamp(0), 4));
    EXPECT_EQ(cursor.GetTimeSlice(sequence), CmTimeSlice(10, 50));
    // Brings in sixteen sequences not met before, k = 24 to 39, so room has to be made by dropping
    // older ones.
    ASSERT_TRUE(cursor.MoveTo(sequence, CmTimeStamp(2400), 4));
    for (int k = 25; k < 40; ++k)
        ASSERT_TRUE(cursor.MoveNext(sequence)) << k;
    EXPECT_EQ(cursor.GetTimeSlice(sequence), CmTimeSlice(3910, 3950));
    // The count is taken only now, after the sixteen were trimmed, so the difference covers just
    // the return to k = 0.
    const uint64_t before = road.trims;
    ASSERT_TRUE(cursor.MoveTo(sequence, CmTimeStamp(0), 4));
    EXPECT_EQ(cursor.GetTimeSlice(sequence), CmTimeSlice(10, 50));
    EXPECT_EQ(road.trims - before, 0u);
}

// A sequence trimmed drops the kept ones it overlaps, touching ends included: after the one that
// begins where the first ends is trimmed, the first is trimmed anew.
TEST(MergeTableReadCursor, TrimCacheDropsTheSequenceTheNextOneTouches)
{
    // The stored sequences 0-100 and 100-200 meet at 100, but their trimmed forms 10-90 and
    // 110-190 do not. The drop expected below therefore depends on the stored bounds being
    // compared.
    SmMemoryTable first, second;
    first.m_sequences = {{0, 100}, {100, 200}};
    first.m_media = {Media(10, 90), Media(110, 190)};
    second.m_sequences = {{9000, 9100}};
    second.m_media = {Media(9000, 9100)};
    CmMemoryTableReadCursor firstTable(first), secondTable(second);
    NmTestSupport::CmUncountedTableReadCursor firstFace(firstTable), secondFace(secondTable);
    CmMergeTableReadCursor cursor({&firstFace, &secondFace});
    const uint32_t sequence = cursor.GetColumnId("Sequence");
    const uint64_t& trims = firstTable.m_movesTo[CmMemoryTableReadCursor::MediaColumn][1];
    ASSERT_TRUE(cursor.MoveTo(sequence, CmTimeStamp(50), 4));
    EXPECT_EQ(cursor.GetTimeSlice(sequence), CmTimeSlice(10, 90));
    // First shows that the sequence is kept at all: the same search again costs no trimming. Only
    // then does the renewed trimming at the end prove that the neighbour at 150 drove it out.
    uint64_t before = trims;
    ASSERT_TRUE(cursor.MoveTo(sequence, CmTimeStamp(50), 4));
    EXPECT_EQ(trims - before, 0u);
    ASSERT_TRUE(cursor.MoveTo(sequence, CmTimeStamp(150), 4));
    EXPECT_EQ(cursor.GetTimeSlice(sequence), CmTimeSlice(110, 190));
    before = trims;
    ASSERT_TRUE(cursor.MoveTo(sequence, CmTimeStamp(50), 4));
    EXPECT_EQ(cursor.GetTimeSlice(sequence), CmTimeSlice(10, 90));
    EXPECT_GT(trims - before, 0u);
}

TEST(MergeTableReadCursor, CutRecordReportsFewerSubRecords)
{
    // The first table begins at 14, inside sub-record 12-16, so of 8-20 only sub-record 8-12 is
    // left and the count falls from three to one.
    SmMerged merged({{{14, 40}}, {Media(14, 40)}},
                    {{{0, 20}}, {Media(0, 8), Media(8, 20, {{8, 12}, {12, 16}, {16, 20}})}});
    ASSERT_TRUE(merged.m_cursor.MoveTo(merged.m_media, CmTimeStamp(9), 2));
    EXPECT_EQ(merged.m_cursor.GetTimeSlice(merged.m_media), CmTimeSlice(8, 12));
    EXPECT_EQ(merged.m_cursor.GetNumberOfSubRecords(merged.m_media), 1u);
    // The request holds pointers to these two slices, which GetRecords fills in. The neighbours
    // are merged ones: 0-8 comes from the same table, 14-40 from the other.
    CmTimeSlice previous, next;
    std::vector<SmRecordRequest> requests = {{nullptr, &previous, &next}};
    merged.m_cursor.GetRecords({merged.m_media}, requests);
    std::unique_ptr<CmRecord> record(requests[0].m_record);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetNumberOfSubRecords(), 1u);
    EXPECT_EQ(previous, CmTimeSlice(0, 8));
    EXPECT_EQ(next, CmTimeSlice(14, 40));
    EXPECT_EQ(merged.m_cursor.GetTimeSlice(merged.m_media), CmTimeSlice(8, 12)) << "reading kept the position";

    // The other column's slice is computed without moving.
    EXPECT_EQ(merged.m_cursor.GetTimeSlice(merged.m_sequence), CmTimeSlice(0, 12));
    // The position is the beginning of the record found, 8, and not the time 9 that was searched
    // for. Asking for the sequence's slice must leave it there.
    EXPECT_EQ(merged.m_cursor.GetCurrentTimeStamp(), CmTimeStamp(8));
    EXPECT_EQ(merged.m_cursor.GetTimeSlice(merged.m_media), CmTimeSlice(8, 12));
}

// Played record by record, then one table gains records as a live table does: the answers kept
// from before the change must not be given after it.
TEST(MergeTableReadCursor, TableGainingRecordsBetweenStepsIsSeenAnew)
{
    struct SmCase
    {
        const char* m_name;
        SmMemoryTable m_first;
        SmMemoryTable m_second;
        // Picks the table that m_added is appended to: the first when true, otherwise the second.
        bool m_firstGains;
        SmMemoryTable m_added;
        // Passed to Append along with the records. In the first case the second table gains media
        // 80-100 but no sequence, and the value 100 goes with its sequence 60-80 then showing as
        // 60-100.
        std::optional<int64_t> m_newestEnd;
        slices_t m_played;
        // What playing on from the last position finds, then the whole timeline.
        slices_t m_continued;
        // The whole timeline after the change, as opposed to m_continued, which begins after the
        // last record played.
        slices_t m_media;
        slices_t m_sequences;
    };
    // In the second case 40-100 has been played whole when the first table gains 70-110. That cuts
    // the record inside sub-record 60-80, leaving 40-60, and playing on gives 70-110. In the third
    // the new 35-45 lies before the position 50-70, so playing on finds nothing, yet a fresh walk
    // must show it.
    const SmCase cases[] = {
        {"the second grows past the merged end",
         {{{10, 50}}, {Media(10, 30), Media(30, 50)}},
         {{{60, 80}}, {Media(60, 80)}},
         false,
         {{}, {Media(80, 100)}},
         100,
         {{10, 30}, {30, 50}, {60, 80}},
         {{80, 100}},
         {{10, 30}, {30, 50}, {60, 80}, {80, 100}},
         {{10, 50}, {60, 100}}},
        {"a new stretch of the first cuts the second's record",
         {{{10, 30}}, {Media(10, 30)}},
         {{{40, 100}}, {Media(40, 100, {{40, 60}, {60, 80}, {80, 100}})}},
         true,
         {{{70, 110}}, {Media(70, 110)}},
         std::nullopt,
         {{10, 30}, {40, 100}},
         {{70, 110}},
         {{10, 30}, {40, 60}, {70, 110}},
         {{10, 30}, {40, 60}, {70, 110}}},
        {"the first fills a gap behind the position",
         {{{10, 30}}, {Media(10, 30)}},
         {{{50, 70}}, {Media(50, 70)}},
         true,
         {{{35, 45}}, {Media(35, 45)}},
         std::nullopt,
         {{10, 30}, {50, 70}},
         {},
         {{10, 30}, {35, 45}, {50, 70}},
         {{10, 30}, {35, 45}, {50, 70}}},
    };
    for (const SmCase& test : cases)
    {
        SCOPED_TRACE(test.m_name);
        SmMerged merged(test.m_first, test.m_second);
        NmInterface::ImTableReadCursor& cursor = merged.m_cursor;
        CmTimeSlice previous, next;
        std::vector<SmRecordRequest> requests = {{nullptr, &previous, &next}};
        // The record and its neighbours, then on to the next while one is reported: the slices
        // passed. The table gains its records after the last record was read.
        const auto play = [&]
        {
            // Starts with the record the cursor stands on and leaves the cursor on the last one
            // played. The change to the table then happens with that position and the answers
            // about it still held.
            slices_t played;
            while (played.size() < 10)
            {
                played.push_back(cursor.GetTimeSlice(merged.m_media));
                cursor.GetRecords({merged.m_media}, requests);
                // The record belongs to the caller and is not needed here, so it is freed in each
                // pass before the request is used again.
                delete requests[0].m_record;
                requests[0].m_record = nullptr;
                if (!next.IsValid() || !cursor.MoveNext(merged.m_media))
                    break;
            }
            return played;
        };
        ASSERT_TRUE(cursor.MoveFirst(merged.m_media));
        EXPECT_EQ(play(), test.m_played);
        (test.m_firstGains ? merged.m_first : merged.m_second)
            .Append(test.m_added,
                    test.m_newestEnd ? std::optional<CmTimeStamp>(CmTimeStamp(*test.m_newestEnd)) : std::nullopt);
        // The move comes first because play begins by recording the current position; without it
        // the last record played would appear a second time. If the move fails, nothing was
        // continued and the list is empty.
        EXPECT_EQ(cursor.MoveNext(merged.m_media) ? play() : slices_t(), test.m_continued);
        EXPECT_EQ(merged.Walk(merged.m_media, true), test.m_media);
        EXPECT_EQ(merged.Walk(merged.m_media, false), test.m_media);
        EXPECT_EQ(merged.Walk(merged.m_sequence, true), test.m_sequences);
    }
}

// Only moves change where a cursor stands, and the merge makes them all: playing on from record
// to record, with or without change counts, it knows each inner cursor's time without asking.
TEST(MergeTableReadCursor, PlaybackAsksNoInnerCursorForItsTime)
{
    // Records alternate between the two tables, so a step of the playback crosses from one table
    // to the other. Slices run 0-90, 100-190 and so on, with a gap of 10 between them.
    SmMemoryTable even, odd;
    slices_t timeline;
    for (int64_t k = 0; k < 12; ++k)
    {
        SmMemoryTable& table = k % 2 == 0 ? even : odd;
        table.m_sequences.emplace_back(k * 100, k * 100 + 90);
        table.m_media.push_back(Media(k * 100, k * 100 + 90, {{k * 100, k * 100 + 45}, {k * 100 + 45, k * 100 + 90}}));
        timeline.emplace_back(k * 100, k * 100 + 90);
    }
    for (const bool counted : {true, false})
    {
        SCOPED_TRACE(counted ? "counted" : "uncounted");
        // New tables and faces for each pass, so neither counters nor positions carry over from
        // the counted run to the uncounted one.
        CmMemoryTableReadCursor first(even), second(odd);
        NmTestSupport::CmUncountedTableReadCursor firstFace(first), secondFace(second);
        CmMergeTableReadCursor merged(counted ? std::vector<NmInterface::ImTableReadCursor*>{&first, &second}
                                              : std::vector<NmInterface::ImTableReadCursor*>{&firstFace, &secondFace});
        const uint32_t media = merged.GetColumnId("Media");
        CmTimeSlice previous, next;
        std::vector<SmRecordRequest> requests = {{nullptr, &previous, &next}};
        ASSERT_TRUE(merged.MoveFirst(media));
        // Taken after MoveFirst, so a time read needed to get started is not held against the
        // playback.
        const uint64_t before = first.m_timeReads + second.m_timeReads;
        slices_t played;
        do
        {
            merged.GetRecords({media}, requests);
            ASSERT_NE(requests[0].m_record, nullptr);
            // The slice is taken from the record itself, which keeps the loop to GetRecords and
            // MoveNext as the only calls on the merge. The assertion before it guards the pointer.
            played.push_back(requests[0].m_record->GetTimeSlice());
            delete requests[0].m_record;
            requests[0].m_record = nullptr;
        } while (played.size() < 20 && merged.MoveNext(media));
        EXPECT_EQ(played, timeline);
        EXPECT_EQ(first.m_timeReads + second.m_timeReads - before, 0u);
    }
}

TEST(MergeTableReadCursor, PastTheEndsKeepsThePosition)
{
    // A move that fails must leave the cursor where it was. The last search, from 41, finds
    // nothing after the final record 30-40, so the time stays at 10, where MoveFirst had put it.
    SmMerged merged({{{10, 20}}, {Media(10, 20)}}, {{{30, 40}}, {Media(30, 40)}});
    ASSERT_TRUE(merged.m_cursor.MoveLast(merged.m_media));
    EXPECT_FALSE(merged.m_cursor.MoveNext(merged.m_media));
    EXPECT_EQ(merged.m_cursor.GetTimeSlice(merged.m_media), CmTimeSlice(30, 40));
    ASSERT_TRUE(merged.m_cursor.MoveFirst(merged.m_media));
    EXPECT_FALSE(merged.m_cursor.MovePrevious(merged.m_media));
    EXPECT_EQ(merged.m_cursor.GetTimeSlice(merged.m_media), CmTimeSlice(10, 20));
    EXPECT_FALSE(merged.m_cursor.MoveTo(merged.m_media, CmTimeStamp(41), 3));
    EXPECT_EQ(merged.m_cursor.GetCurrentTimeStamp(), CmTimeStamp(10));
}

TEST(MergeTableReadCursor, RefusalsAndErrors)
{
    // Tables without records let the calls below fail for want of a position, with no other setup.
    SmMemoryTable empty;
    CmMemoryTableReadCursor a(empty), b(empty), c(empty);
    try
    {
        CmMergeTableReadCursor three({&a, &b, &c});
        ADD_FAILURE() << "three cursors taken";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ(error.what(), "Error only 2 cursors supported!");
    }
    CmMergeTableReadCursor merged({&a, &b});
    try
    {
        // The error comes in two layers: the outer one names the operation and carries code 2, and
        // the inner one names the column refused.
        merged.GetColumnId("Events");
        ADD_FAILURE() << "events column taken";
    }
    catch (const CmClientTableReadCursorError& error)
    {
        EXPECT_EQ(error.GetMessage(), "Failed to get column id of merge table read cursor!");
        EXPECT_EQ(error.GetErrorCode(), 2u);
        ASSERT_NE(error.GetInnerError(), nullptr);
        EXPECT_EQ(error.GetInnerError()->GetMessage(), "Merge table read cursor does not support column Events!");
    }
    // Column names are matched without regard to case.
    EXPECT_EQ(merged.GetColumnId("media"), merged.GetColumnId("MEDIA"));
    struct SmFailure
    {
        const char* m_name;
        std::function<void()> m_call;
        // Zero marks the case in which the cursor itself must not throw its own error type.
        uint32_t m_code;
    };
    // Nothing has been moved to, so asking for a time, a sub-record count or records must throw,
    // each with its own code. MoveFirst on empty tables is different: it returns false, and the
    // lambda then throws a plain runtime error itself so that the case fits the same loop.
    const SmFailure failures[] = {
        {"time stamp", [&] { merged.GetCurrentTimeStamp(); }, 1},
        {"sub-records", [&] { merged.GetNumberOfSubRecords(0); }, 9},
        {"records",
         [&]
         {
             std::vector<SmRecordRequest> r(1);
             merged.GetRecords({0}, r);
         },
         10},
        {"first of nothing",
         [&]
         {
             EXPECT_FALSE(merged.MoveFirst(0));
             throw std::runtime_error("none");
         },
         0},
    };
    for (const SmFailure& failure : failures)
    {
        SCOPED_TRACE(failure.m_name);
        try
        {
            failure.m_call();
            ADD_FAILURE() << "no error";
        }
        catch (const CmClientTableReadCursorError& error)
        {
            EXPECT_EQ(error.GetErrorCode(), failure.m_code);
        }
        catch (const std::runtime_error&)
        {
            // Reached with a code other than 0, this means a call that should have given a coded
            // error threw a different one.
            EXPECT_EQ(failure.m_code, 0u);
        }
    }
}
} // namespace

namespace NmTimeStamp
{
// GoogleTest finds this by the namespace of its argument, so it has to stand in NmTimeStamp and
// not among the tests. Failed comparisons then print slices as [10,30] in milliseconds.
void PrintTo(const CmTimeSlice& slice, std::ostream* out)
{
    *out << "[" << slice.GetBegin().GetMilliseconds() << "," << slice.GetEnd().GetMilliseconds() << "]";
}
} // namespace NmTimeStamp
