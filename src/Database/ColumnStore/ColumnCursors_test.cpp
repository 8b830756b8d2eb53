// The column's write and read cursors against python's own reading of the files they leave
// (testdata's columnfmt.py), and the read cursor's moves against a brute-force search.
#include "Database/ColumnStore/TableColumnTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <sstream>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 1'000'000'000;

struct SmWritten
{
    uint64_t begin;
    uint64_t end;
};

std::string Hex(const std::string& bytes)
{
    static const char* const digits = "0123456789abcdef";
    std::string text;
    for (const unsigned char c : bytes)
        text += {digits[c >> 4], digits[c & 15]};
    return text;
}

// Writes `count` records of random sizes and gaps, zero-length ones among them.
std::vector<SmWritten> WriteRandom(CmTableColumn& column, uint32_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<SmWritten> written;
    CmWriteCursor* cursor = column.OpenWriteCursor();
    uint64_t t = T0;
    for (uint32_t i = 0; i < count; ++i)
    {
        t += random() % 3 == 0 ? 0 : random() % 50;
        const uint64_t length = random() % 5 == 0 ? 0 : 1 + random() % 40;
        std::string data(random() % 4 == 0 ? 0 : random() % 700, '\0');
        for (char& c : data)
            c = static_cast<char>(random());
        // A record may not begin where a zero-length one ends.
        if (!written.empty() && written.back().begin == written.back().end && t == written.back().end)
            ++t;
        CmRecord record = MakeRecord(t, t + length, i, data);
        cursor->AddRecord(record, false, false, 0, true);
        written.push_back({t, t + length});
        t += length;
        if (i % 97 == 0)
            cursor->Flush();
    }
    column.CloseWriteCursor(cursor);
    return written;
}

// The read cursor's records in time order, one line each as columnfmt.py's read prints them.
std::string DumpByCursor(CmTableColumn& column)
{
    CmReadCursor* cursor = column.OpenReadCursor(true);
    std::ostringstream dump;
    bool first = true;
    for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext())
    {
        const std::unique_ptr<CmRecord> record = ReadRecord(*cursor);
        dump << (first ? "" : "\n") << record->GetBeginTime().GetTicks() << " " << record->GetEndTime().GetTicks()
             << " " << record->GetMetaData() << " " << record->GetNumberOfSubRecords() << " "
             << Hex(RecordData(*record));
        first = false;
    }
    column.CloseReadCursor(cursor);
    return dump.str() + "\n";
}

// Where MoveTo must land over records in time order: an index, or -1 when the move must report
// false. Searched record by record, without the indexes.
template <class Record> int64_t BruteForce(const std::vector<Record>& records, uint64_t t, movemode_t mode)
{
    const int64_t n = static_cast<int64_t>(records.size());
    switch (mode)
    {
    case Before:
        for (int64_t i = n - 1; i >= 0; --i)
            if (records[i].end <= t && records[i].begin != t)
                return i;
        return -1;
    case AtOrBefore:
        for (int64_t i = n - 1; i >= 0; --i)
            if (records[i].begin <= t)
                return i;
        return -1;
    case After:
        for (int64_t i = 0; i < n; ++i)
            if (records[i].begin > t)
                return i;
        return -1;
    case AtOrAfter:
        for (int64_t i = 0; i < n; ++i)
            if (records[i].end > t || records[i].begin == t)
                return i;
        return -1;
    default: break;
    }
    if (records.empty())
        return -1;
    // Nearest: the first record holding t, else the nearer neighbour, the earlier on a tie.
    if (t < records.front().begin)
        return 0;
    if (t >= records.back().begin)
        return n - 1;
    for (int64_t i = 0; i < n; ++i)
        if (records[i].begin <= t && t < records[i].end)
            return i;
    for (int64_t i = 0; i + 1 < n; ++i)
        if (records[i].end <= t && t < records[i + 1].begin)
            return records[i + 1].begin - t < t - records[i].end ? i + 1 : i;
    return -1;
}

TEST(ColumnCursors, PythonReadsWhatTheWriteCursorWroteAndTheReadCursorAgrees)
{
    for (const uint64_t perBlock : {uint64_t{7}, uint64_t{2000}})
    {
        SCOPED_TRACE(perBlock);
        SmTableColumnFixture fixture;
        fixture.settings.m_maxRecordsPerBlock = perBlock;
        fixture.settings.m_maxBlockDataSize = perBlock == 7 ? 65536 : fixture.settings.m_maxBlockDataSize;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        WriteRandom(column, 4100, static_cast<uint32_t>(perBlock));
        column.Close();
        int status = -1;
        const std::string python = ColumnFormat("read " + NmTestSupport::ShellQuoted(fixture.Path()), &status);
        ASSERT_EQ(0, status) << python.substr(0, 300);
        column.Open();
        EXPECT_EQ(python, DumpByCursor(column));
        column.Close();
    }
}

TEST(ColumnCursors, MoveToInEveryModeMatchesABruteForceSearch)
{
    SmTableColumnFixture fixture;
    fixture.settings.m_maxRecordsPerBlock = 7;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    // Enough records for a second secondary index.
    const std::vector<SmWritten> written = WriteRandom(column, 2300, 5);
    CmReadCursor* cursor = column.OpenReadCursor(true);
    std::mt19937 random(11);
    const uint64_t span = written.back().end - T0 + 200;
    for (uint32_t i = 0; i < 3000; ++i)
    {
        // Times at record edges matter most.
        const SmWritten& near = written[random() % written.size()];
        const uint64_t t = random() % 3 == 0 ? T0 - 100 + random() % span
                                             : (random() % 2 == 0 ? near.begin : near.end) + random() % 3 - 1;
        const auto mode = static_cast<movemode_t>(random() % 5);
        const int64_t expected = BruteForce(written, t, mode);
        const bool moved = cursor->MoveTo(NmTimeStamp::CmTimeStamp::FromTicks(t), mode);
        ASSERT_EQ(expected >= 0, moved) << "t " << t - T0 << " mode " << mode;
        if (!moved)
            continue;
        NmTimeStamp::CmTimeSlice slice;
        cursor->GetTimeSlice(slice);
        // Equal slices may stand for one another; the meta data names the record itself.
        EXPECT_EQ(written[static_cast<size_t>(expected)].begin, slice.GetBegin().GetTicks())
            << "t " << t - T0 << " mode " << mode;
        EXPECT_EQ(written[static_cast<size_t>(expected)].end, slice.GetEnd().GetTicks());
    }
    column.CloseReadCursor(cursor);
    column.Close();
}

TEST(ColumnCursors, SeeksIntoClosedIndexesStepAndLookAroundAsTheWholeIndexWould)
{
    SmTableColumnFixture fixture;
    fixture.settings.m_maxRecordsPerBlock = 7;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    // Two secondary indexes, the first of 2001 records; a seek into one that no cursor holds
    // reads only what its search needs.
    const std::vector<SmWritten> written = WriteRandom(column, 2300, 23);
    std::mt19937 random(29);
    const uint64_t span = written.back().end - T0 + 200;
    const auto metaData = [](CmReadCursor& cursor) { return static_cast<int64_t>(cursor.GetMetaData()); };
    for (uint32_t i = 0; i < 120; ++i)
    {
        const SmWritten& near = written[random() % written.size()];
        const uint64_t t = random() % 3 == 0 ? T0 - 100 + random() % span
                                             : (random() % 2 == 0 ? near.begin : near.end) + random() % 3 - 1;
        const int64_t expected = BruteForce(written, t, Nearest);
        const uint32_t steps = 1 + random() % 700;
        // A fresh cursor holds the last index; after MoveFirst it holds the first.
        for (const bool fromFirst : {false, true})
        {
            for (const bool forward : {true, false})
            {
                CmReadCursor* cursor = column.OpenReadCursor(true);
                if (fromFirst)
                {
                    ASSERT_TRUE(cursor->MoveFirst());
                }
                ASSERT_TRUE(cursor->MoveTo(NmTimeStamp::CmTimeStamp::FromTicks(t), Nearest)) << "t " << t - T0;
                NmTimeStamp::CmTimeSlice slice;
                cursor->GetTimeSlice(slice);
                ASSERT_EQ(written[static_cast<size_t>(expected)].begin, slice.GetBegin().GetTicks()) << "t " << t - T0;
                ASSERT_EQ(written[static_cast<size_t>(expected)].end, slice.GetEnd().GetTicks()) << "t " << t - T0;
                int64_t at = metaData(*cursor);
                for (uint32_t step = 0; step < steps; ++step)
                {
                    const int64_t next = forward ? at + 1 : at - 1;
                    const bool inside = next >= 0 && next < static_cast<int64_t>(written.size());
                    NmTimeStamp::CmTimeSlice neighbour;
                    if (forward)
                        cursor->GetNextTimeSlice(neighbour);
                    else
                        cursor->GetPreviousTimeSlice(neighbour);
                    ASSERT_EQ(inside, neighbour.IsValid()) << "t " << t - T0 << " at " << at;
                    if (inside)
                    {
                        ASSERT_EQ(written[static_cast<size_t>(next)].begin, neighbour.GetBegin().GetTicks());
                    }
                    ASSERT_EQ(inside, forward ? cursor->MoveNext() : cursor->MovePrevious());
                    if (!inside)
                        break;
                    ASSERT_EQ(next, metaData(*cursor)) << "t " << t - T0 << " step " << step;
                    at = next;
                }
                column.CloseReadCursor(cursor);
            }
        }
    }
    column.Close();
}

// A reader that searched a closed index holds only part of it; a second reader and a writer
// opening the same index get it whole, the writer's close keeps every record, and the first
// reader steps on into what the writer added.
TEST(ColumnCursors, AnIndexAReaderSearchedIsWholeForOtherReadersAndTheWriter)
{
    SmTableColumnFixture fixture;
    fixture.settings.m_maxRecordsPerBlock = 7;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    // Indexes of 2001 and 999 records: the writer appends to the second.
    std::vector<SmWritten> written = WriteRandom(column, 3000, 41);
    const auto metaData = [](CmReadCursor& cursor) { return static_cast<int64_t>(cursor.GetMetaData()); };
    const auto moveTo = [&](CmReadCursor& cursor, size_t record)
    {
        ASSERT_TRUE(cursor.MoveTo(NmTimeStamp::CmTimeStamp::FromTicks(written[record].begin), AtOrBefore));
        ASSERT_EQ(static_cast<int64_t>(record), metaData(cursor));
    };
    // Far apart within each index, so that neither lies around the other.
    CmReadCursor* first = column.OpenReadCursor(true);
    CmReadCursor* second = column.OpenReadCursor(true);
    moveTo(*first, 1000);
    moveTo(*second, 10);
    for (int64_t at = 10; at < 1990; ++at)
    {
        ASSERT_TRUE(second->MoveNext());
        ASSERT_EQ(at + 1, metaData(*second));
    }
    // Only the first reader holds the second index when the writer opens it.
    moveTo(*first, 2900);

    CmWriteCursor* writer = column.OpenWriteCursor();
    uint64_t t = written.back().end + 10;
    for (uint32_t i = 0; i < 50; ++i, t += 10)
    {
        CmRecord record = MakeRecord(t, t + 5, written.size(), std::string(100, 'w'));
        writer->AddRecord(record, false, false, 0, true);
        written.push_back({t, t + 5});
    }
    column.CloseWriteCursor(writer);

    for (int64_t at = 2900; at + 1 < static_cast<int64_t>(written.size()); ++at)
    {
        ASSERT_TRUE(first->MoveNext()) << at;
        ASSERT_EQ(at + 1, metaData(*first));
    }
    EXPECT_FALSE(first->MoveNext());
    moveTo(*second, 2010);
    for (int64_t at = 2010; at > 2; --at)
    {
        ASSERT_TRUE(second->MovePrevious()) << at;
        ASSERT_EQ(at - 1, metaData(*second));
    }
    column.CloseReadCursor(first);
    column.CloseReadCursor(second);
    column.Close();

    // What the files hold after a fresh open: every record once, in order.
    CmTableColumn& reopened = fixture.Attach();
    reopened.Open();
    CmReadCursor* cursor = reopened.OpenReadCursor(true);
    int64_t count = 0;
    for (bool more = cursor->MoveFirst(); more; more = cursor->MoveNext(), ++count)
    {
        NmTimeStamp::CmTimeSlice slice;
        cursor->GetTimeSlice(slice);
        ASSERT_EQ(count, metaData(*cursor));
        ASSERT_EQ(written[static_cast<size_t>(count)].begin, slice.GetBegin().GetTicks());
    }
    EXPECT_EQ(static_cast<int64_t>(written.size()), count);
    reopened.CloseReadCursor(cursor);
    reopened.Close();
}

// Where a cursor over mixed runs must land: an index into `records`, or -1 when the move must
// report false. A committed-only cursor steps over buffered records as the all-records search
// over the committed ones alone; its nearest record is the one of all records unless that is
// buffered, in which case the nearer committed neighbour run wins, the later one on a tie. With
// `openEnded`, a zero-length newest visible record lasts to `tableEnd`.
int64_t Model(const std::vector<SmRunRecord>& records, bool includeBuffered, bool openEnded, uint64_t tableEnd,
              uint64_t t, movemode_t mode)
{
    std::vector<SmRunRecord> visible;
    std::vector<int64_t> index;
    for (size_t i = 0; i < records.size(); ++i)
        if (includeBuffered || records[i].kind == 'c')
        {
            visible.push_back(records[i]);
            index.push_back(static_cast<int64_t>(i));
        }
    if (openEnded && !visible.empty() && visible.back().begin == visible.back().end)
        visible.back().end = tableEnd;
    if (mode >= Before && mode <= AtOrAfter)
    {
        const int64_t found = BruteForce(visible, t, mode);
        return found < 0 ? -1 : index[static_cast<size_t>(found)];
    }
    const int64_t found = BruteForce(records, t, Nearest);
    if (visible.empty() || includeBuffered || records[static_cast<size_t>(found)].kind == 'c')
        return visible.empty() ? -1 : found;
    int64_t previous = found;
    while (previous >= 0 && records[static_cast<size_t>(previous)].kind != 'c')
        --previous;
    int64_t next = found;
    while (next < static_cast<int64_t>(records.size()) && records[static_cast<size_t>(next)].kind != 'c')
        ++next;
    if (previous < 0)
        return next;
    if (next == static_cast<int64_t>(records.size()))
        return previous;
    const auto before = static_cast<int64_t>(t - records[static_cast<size_t>(previous)].end);
    const auto after = static_cast<int64_t>(records[static_cast<size_t>(next)].begin - t);
    return before < after ? previous : next;
}

// A column of a random layout round: open-ended in even rounds, blocks of 2 to 9 records.
struct SmLayoutColumn
{
    SmLayoutColumn(uint32_t seed, std::mt19937_64& random)
        : openEnded(seed % 2 == 0)
        , fixture(openEnded ? OpenEndedColumnName : ColumnName)
    {
        fixture.settings.m_maxRecordsPerBlock = 2 + random() % 8;
        fixture.settings.m_preallocateBlockFiles = false;
        tableEnd = fixture.recordingTable.endTime.GetTicks();
        column = &fixture.Attach();
        column->Open();
    }

    bool openEnded;
    SmTableColumnFixture fixture;
    uint64_t tableEnd = 0;
    CmTableColumn* column = nullptr;
};

// A cursor of committed records (or of all) walks `records` backwards as the model says, and
// moves to each of `probes` times and modes that `probe` picks as the model says.
void CheckCursorAgainstModel(SmLayoutColumn& layout, const std::vector<SmRunRecord>& records, bool includeBuffered,
                             uint32_t probes, const std::function<std::pair<uint64_t, movemode_t>()>& probe)
{
    CmTableColumn& column = *layout.column;
    std::vector<uint64_t> seen;
    for (const SmRunRecord& r : records)
        if (includeBuffered || r.kind == 'c')
            seen.push_back(r.metaData);
    ASSERT_EQ(seen, Visible(column, includeBuffered)) << "include buffered " << includeBuffered;
    CmReadCursor* cursor = column.OpenReadCursor(includeBuffered);
    std::vector<uint64_t> backwards;
    for (bool on = cursor->MoveLast(); on; on = cursor->MovePrevious())
        backwards.insert(backwards.begin(), cursor->GetMetaData());
    EXPECT_EQ(seen, backwards) << "include buffered " << includeBuffered;
    for (uint32_t i = 0; i < probes; ++i)
    {
        const auto [t, mode] = probe();
        const int64_t expected = Model(records, includeBuffered, layout.openEnded, layout.tableEnd, t, mode);
        const bool moved = cursor->MoveTo(NmTimeStamp::CmTimeStamp::FromTicks(t), mode);
        const std::string what = "t " + std::to_string(static_cast<int64_t>(t - T0)) + " mode " + std::to_string(mode) +
                                 " include buffered " + std::to_string(includeBuffered);
        ASSERT_EQ(expected >= 0, moved) << what;
        if (moved)
        {
            ASSERT_EQ(records[static_cast<size_t>(expected)].metaData, cursor->GetMetaData()) << what;
        }
    }
    column.CloseReadCursor(cursor);
}
} // namespace

TEST(ColumnCursors, CursorsOverCommittedAndBufferedRunsMoveAsTheModelSays)
{
    // Runs that touch, zero-length records on their seams, open-ended columns in even rounds, a
    // second secondary index in round 1; the writer refuses overlapping records and records that
    // begin on a zero-length one.
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE("layout seed " + std::to_string(seed));
        std::mt19937_64 random(seed);
        SmLayoutColumn layout(seed, random);
        CmTableColumn& column = *layout.column;
        const std::vector<SmRunRecord> records = RandomRecords(random, T0, seed == 1 ? 2300 : 1 + random() % 40);
        WriteCommitted(column, records);
        SetRuns(column, records);
        const uint64_t span = records.back().end - T0 + 100;
        for (const bool includeBuffered : {false, true})
            ASSERT_NO_FATAL_FAILURE(CheckCursorAgainstModel(
                layout, records, includeBuffered, 400,
                [&]
                {
                    const SmRunRecord& near = records[random() % records.size()];
                    const uint64_t t = random() % 4 == 0
                                           ? T0 - 50 + random() % span
                                           : (random() % 2 == 0 ? near.begin : near.end) + random() % 3 - 1;
                    // 7 is no mode of its own and moves as the nearest.
                    const auto mode = static_cast<movemode_t>(random() % 6 == 5 ? 7 : random() % 5);
                    return std::pair{t, mode};
                }));
        column.Close();
    }
}

namespace
{
// The column's records as an all-records cursor reads them, each with the kind of the run that
// holds it.
std::vector<SmRunRecord> RecordsWithKinds(CmTableColumn& column)
{
    std::vector<SmRunRecord> records;
    CmReadCursor* cursor = column.OpenReadCursor(true);
    for (bool on = cursor->MoveFirst(); on; on = cursor->MoveNext())
    {
        NmTimeStamp::CmTimeSlice slice;
        cursor->GetTimeSlice(slice);
        // An open-ended newest record reads as lasting to the table's end; its runs hold it as
        // stored, with zero length.
        const bool last = cursor->IsLastRecord();
        const NmTimeStamp::CmTimeSlice stored = last && column.GetTimeSlices().IsLastRecordZeroLength()
                                                    ? NmTimeStamp::CmTimeSlice(slice.GetBegin(), slice.GetBegin())
                                                    : slice;
        const char kind = column.GetTimeSlices().IsBuffered(stored) ? 'b' : 'c';
        records.push_back({slice.GetBegin().GetTicks(), slice.GetEnd().GetTicks(), cursor->GetMetaData(), "", kind});
    }
    column.CloseReadCursor(cursor);
    return records;
}
} // namespace

// Layouts that the column's own buffering leaves: committed and buffered writes, commits at
// record edges, clears and removals of outdated buffered records. After every step cursors of
// committed records and of all records walk and move as the model says over the records and the
// run kinds the column holds, and none fails.
TEST(ColumnCursors, CursorsOverRunsThatBufferingLeftMoveAsTheModelSays)
{
    constexpr uint64_t Ms = 10'000;
    for (uint32_t seed = 1; seed <= 60; ++seed)
    {
        SCOPED_TRACE("layout seed " + std::to_string(seed));
        std::mt19937_64 random(seed);
        SmLayoutColumn layout(seed, random);
        CmTableColumn& column = *layout.column;
        // The writer stays open: buffered records do not outlive its last close.
        CmWriteCursor* writer = column.OpenPlainWriteCursor();
        uint64_t t = T0;
        uint64_t next = 0;
        bool previousZero = false;
        std::vector<uint64_t> edges = {T0};
        std::string steps;
        for (uint32_t step = 0; step < 14; ++step)
        {
            const uint64_t pick = random() % 6;
            const auto edge = [&] { return edges[random() % edges.size()] + (random() % 3 - 1) * Ms; };
            if (pick <= 2)
            {
                // Buffered runs last at most a second, so gaps of up to 0.6 s split some.
                const bool buffered = pick != 0;
                if (buffered)
                    column.BeginBufferingRecords();
                for (uint64_t k = 1 + random() % 6; k > 0; --k)
                {
                    uint64_t gap = random() % 3 == 0 ? 0 : (1 + random() % 600) * Ms;
                    if (gap == 0 && previousZero)
                        gap = Ms;
                    t += gap;
                    const uint64_t length = random() % 4 == 0 ? 0 : (1 + random() % 40) * Ms;
                    CmRecord record = MakeRecord(t, t + length, next++, "r");
                    writer->AddRecord(record, false, false, 0, !buffered);
                    edges.push_back(t);
                    edges.push_back(t + length);
                    previousZero = length == 0;
                    t += length;
                }
                steps += buffered ? "buffered " : "committed ";
            }
            else if (pick == 3)
            {
                column.CommitRecords(NmTimeStamp::CmTimeStamp::FromTicks(edge()));
                steps += "commit ";
            }
            else if (pick == 4)
            {
                column.ClearBuffer(NmTimeStamp::CmTimeSpan::FromTicks(static_cast<int64_t>(random() % 800) * Ms),
                                   random() % 2 == 0);
                steps += "clear ";
            }
            else
            {
                column.RemoveOutdatedBufferedRecords(NmTimeStamp::CmTimeStamp::FromTicks(edge()));
                steps += "remove ";
            }
            SCOPED_TRACE("steps " + steps);
            const std::vector<SmRunRecord> records = RecordsWithKinds(column);
            if (records.empty())
                continue;
            for (const bool includeBuffered : {false, true})
                ASSERT_NO_FATAL_FAILURE(CheckCursorAgainstModel(
                    layout, records, includeBuffered, 100,
                    [&]
                    {
                        const SmRunRecord& near = records[random() % records.size()];
                        const uint64_t at = (random() % 2 == 0 ? near.begin : near.end) + (random() % 3 - 1) * Ms;
                        return std::pair{at, static_cast<movemode_t>(random() % 5)};
                    }));
        }
        column.CloseWriteCursor(writer);
        column.Close();
    }
}

// The layout that once sent a committed-only cursor round until the stack gave out, as the
// writer makes it: a zero-length committed record written at the end of a buffered run belongs
// to the committed run it begins, so committed readers find it in every mode.
TEST(ColumnCursors, AZeroLengthCommittedRecordEndingABufferedRunIsCommitted)
{
    constexpr uint64_t Ms = 10'000;
    SmTableColumnFixture fixture;
    fixture.settings.m_preallocateBlockFiles = false;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    CmWriteCursor* writer = column.OpenPlainWriteCursor();
    CmRecord committed = MakeRecord(T0, T0 + 10 * Ms, 1, "c");
    writer->AddRecord(committed, false, false, 0, true);
    column.BeginBufferingRecords();
    CmRecord buffered = MakeRecord(T0 + 20 * Ms, T0 + 30 * Ms, 2, "b");
    writer->AddRecord(buffered, false, false, 0, false);
    CmRecord seam = MakeRecord(T0 + 30 * Ms, T0 + 30 * Ms, 3, "s");
    writer->AddRecord(seam, false, false, 0, true);
    EXPECT_EQ((std::vector<uint64_t>{1, 3}), Visible(column, false));
    CmReadCursor* cursor = column.OpenReadCursor(false);
    for (uint32_t mode = Nearest; mode <= AtOrAfter; ++mode)
    {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const bool moved =
            cursor->MoveTo(NmTimeStamp::CmTimeStamp::FromTicks(T0 + 30 * Ms), static_cast<movemode_t>(mode));
        // Before: the committed record ending before it; After: none begins later.
        const uint64_t expected = mode == Before ? 1 : 3;
        ASSERT_EQ(mode != After, moved);
        if (moved)
        {
            EXPECT_EQ(expected, cursor->GetMetaData());
        }
    }
    column.CloseReadCursor(cursor);
    column.CloseWriteCursor(writer);
    column.Close();
}

namespace
{
// The records of each block, by its number, as python reads the secondary indexes of the closed
// column.
std::map<uint64_t, uint64_t> RecordsPerBlock(const std::string& path)
{
    std::map<uint64_t, uint64_t> counts;
    std::istringstream described(ColumnFormat("column " + NmTestSupport::ShellQuoted(path)));
    std::string name;
    bool secondary = false;
    for (std::string line; std::getline(described, line);)
    {
        std::istringstream fields(line);
        std::vector<uint64_t> values;
        if (line.rfind("  ", 0) != 0)
        {
            fields >> name;
            secondary = name.rfind("sindex", 0) == 0;
            continue;
        }
        for (uint64_t value = 0; fields >> value;)
            values.push_back(value);
        // begin, end, meta data, block, start, end offset, sub-records
        if (secondary && values.size() == 7)
            ++counts[values[3]];
    }
    return counts;
}
} // namespace

// A writer suspended around a removal takes up its block again with the records it had put
// there, so the block keeps its record limit; when the removal took that block, the block before
// it counts as full and the next record starts a new one.
TEST(ColumnCursors, ABlockKeepsItsRecordLimitAcrossASuspension)
{
    constexpr uint64_t Ms = 10'000;
    struct SmCase
    {
        const char* name;
        uint64_t buffered;
        std::map<uint64_t, uint64_t> perBlock;
    };
    const SmCase cases[] = {
        {"a removal that removes nothing", 0, {{0, 4}, {1, 2}}},
        {"a removal of the newest block", 2, {{0, 4}, {1, 3}}},
    };
    for (const SmCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        SmTableColumnFixture fixture;
        fixture.settings.m_maxRecordsPerBlock = 4;
        fixture.settings.m_preallocateBlockFiles = false;
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* writer = column.OpenPlainWriteCursor();
        uint64_t t = T0;
        const auto write = [&](uint64_t count, bool committed)
        {
            for (uint64_t k = 0; k < count; ++k, t += 20 * Ms)
            {
                CmRecord record = MakeRecord(t, t + 10 * Ms, t, "r");
                writer->AddRecord(record, false, false, 0, committed);
            }
        };
        write(test.buffered == 0 ? 3 : 4, true);
        if (test.buffered > 0)
        {
            column.BeginBufferingRecords();
            write(test.buffered, false);
        }
        // Both suspend the writer; the first removes nothing, the second the buffered records.
        column.RemoveRecordsInTimeSlice(NmTimeStamp::CmTimeStamp::FromTicks(t), NmTimeStamp::CmTimeStamp::FromTicks(t),
                                        true, false, false);
        column.ClearBuffer(NmTimeStamp::CmTimeSpan(), false);
        write(3, true);
        column.CloseWriteCursor(writer);
        column.Close();
        EXPECT_EQ(test.perBlock, RecordsPerBlock(fixture.Path()));
    }
}
