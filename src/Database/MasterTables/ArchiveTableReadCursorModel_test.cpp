// The archive read cursor against a reference reader on generated master tables: archives and a
// live table with gaps, touching tables, single-record tables, empty columns and sequence runs
// of equal meta data crossing two and three tables and into the live table. The reference merges
// every record in time order, joins runs at table edges and answers each move and read.
#include "Database/MasterTables/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>

namespace NmDatabase::NmMasterTest
{
namespace
{
using NmTimeStamp::CmTimeSlice;
using NmTimeStamp::CmTimeStamp;

// One record as the reader should see it: a run joined across tables is one entry, its data that
// of its first piece.
struct SmSeen
{
    // Begins and ends are milliseconds after T0, the unit CurrentMs returns, so they compare
    // directly with the cursor's current time. The end is exclusive: 5-9 holds 5 to 8.
    uint64_t begin;
    uint64_t end;
    uint64_t metaData;
    std::string data;
};

// Answers moves and reads by plain scans over one sorted list, with no notion of switching tables,
// so it shares no logic with the cursor under test. The records must be in ascending order without
// overlap: the scans rely on it when they keep the first or the last match.
class CmReference
{
public:
    std::vector<SmSeen> records;

    CmTimeSlice SliceOf(size_t i) const { return SliceAt(records[i].begin, records[i].end); }
    // The record a read at `t` finds: the one holding it, else one ending there.
    std::optional<size_t> At(uint64_t t) const
    {
        // Holding wins over ending, hence two passes. With 0-5 and 5-9, time 5 gives the second
        // record; with 0-5 and 8-12 it gives the first through the second pass, and time 6 gives
        // none.
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].begin <= t && t < records[i].end)
                return i;
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].end == t)
                return i;
        return std::nullopt;
    }
    // The table of each record's last piece and of its first.
    std::vector<std::string> lastTables;
    // Both table lists run parallel to records and must grow with it. They differ at an index only
    // where a run was joined across tables.
    std::vector<std::string> firstTables;

    std::optional<size_t> MoveTo(uint64_t t, uint32_t mode) const
    {
        std::optional<size_t> before;
        std::optional<size_t> after;
        std::optional<size_t> atOrBefore;
        std::optional<size_t> atOrAfter;
        // One pass finds all four candidates. The backward ones are overwritten until the last
        // match remains, the forward ones are set once. For 0-5, 5-9, 12-15 at time 6: before is
        // 0-5, atOrBefore and atOrAfter are 5-9, after is 12-15.
        for (size_t i = 0; i < records.size(); ++i)
        {
            const SmSeen& r = records[i];
            if (r.end <= t)
                before = i;
            if (r.begin <= t)
                atOrBefore = i;
            if (!after && r.begin > t)
                after = i;
            if (!atOrAfter && r.end > t)
                atOrAfter = i;
        }
        switch (mode)
        {
        case 0:
            // A record holding the time is the nearest whatever the distances are; only a time in
            // a gap or outside the records goes on to compare them.
            if (atOrBefore && t < records[*atOrBefore].end)
                return atOrBefore;
            // Outside the records on one side, the only neighbour answers; with no records at all
            // both are empty and so is the result.
            if (!before || !after)
                return before ? before : after;
            {
                // Neither difference can wrap: before ends at or before t, and after begins later
                // than t.
                const uint64_t fromPrevious = t - records[*before].end;
                const uint64_t toNext = records[*after].begin - t;
                // Within one table the earlier record wins a tie, between tables the later one.
                if (lastTables[*before] == firstTables[*after])
                    return toNext < fromPrevious ? after : before;
                // With 0-5 and 11-15 at time 8 both distances are 3: this line picks 11-15 when
                // the tables differ, while the check above picks 0-5 within one table.
                return fromPrevious < toNext ? before : after;
            }
        case 1: return before;
        case 2: return atOrBefore;
        case 3: return after;
        case 4: return atOrAfter;
        default: return std::nullopt;
        }
    }
};

// A master table generated from the seed, with the reference of each column.
struct SmLayout
{
    // The test keeps pointers to these two references, so the layout has to outlive its use of
    // m_columns.
    CmReference video;
    CmReference run;
    std::string description;
};

// Builds the tables one after the other on a single time line, writing each to the master and to
// the reference in the same pass. The live table comes last and may stay empty.
SmLayout Generate(CmMasterFixture& master, std::mt19937& random)
{
    SmLayout layout;
    // Bounds are inclusive. All draws share one generator, so adding, removing or reordering a
    // draw changes everything that follows for the same seed, including the test's later probes.
    // The distribution's mapping is up to the standard library, so a seed gives the same layout
    // only with the same library.
    const auto pick = [&](uint32_t low, uint32_t high)
    { return std::uniform_int_distribution<uint32_t>(low, high)(random); };
    const uint32_t archives = pick(1, 30);
    uint64_t start = 0;
    // Counted up for every new run, so two run records have equal meta data only when the second
    // continues the first.
    uint64_t metaData = 100;
    // The run column's record that may go on in the next table.
    bool goesOn = false;
    SmRec open{0, 0, 0};
    // Goes into the failure messages, for example "archive0 v 0-5 r 2-9:101; " for one video
    // record and one run with meta data 101.
    std::ostringstream description;
    for (uint32_t k = 0; k <= archives; ++k)
    {
        const bool isLive = k == archives;
        const std::string name = isLive ? "camera" : "archive" + std::to_string(k);
        std::vector<SmRec> video;
        std::vector<SmRec> run;
        const bool joined = goesOn && open.end == start;
        uint64_t t = start;
        // One table in five gets no video records on average; the others get one to five, with a
        // gap before about a third of them.
        for (uint32_t i = 0, n = pick(0, 4) == 0 ? 0 : pick(1, 5); i < n; ++i)
        {
            t += pick(0, 2) == 0 ? pick(1, 6) : 0;
            const uint64_t length = pick(3, 12);
            video.push_back({t, t + length, pick(1, 3)});
            t += length;
        }
        uint64_t end = t;
        t = start;
        // A continued run needs its next piece here, so a joined table has at least one run
        // record.
        const uint32_t runs = joined ? pick(1, 3) : (pick(0, 4) == 0 ? 0 : pick(1, 3));
        for (uint32_t i = 0; i < runs; ++i)
        {
            // The continuing piece must start exactly at the table's start; a gap would split the
            // run that the reference joins.
            if (!(joined && i == 0))
                t += pick(0, 1) == 0 ? pick(1, 5) : 0;
            const uint64_t length = pick(4, 15);
            const uint64_t meta = joined && i == 0 ? open.metaData : ++metaData;
            run.push_back({t, t + length, meta});
            t += length;
        }
        end = std::max(end, t);
        // An archive left without records in both columns gets one video record, so no archive is
        // added empty. The live table is exempt.
        if (!isLive && video.empty() && run.empty())
        {
            video.push_back({start, start + 5, 1});
            end = std::max(end, start + 5);
        }
        goesOn = false;
        // The last run may reach the table's end and go on in the next table.
        if (!run.empty() && !isLive && pick(0, 2) != 0)
        {
            // The table's end may come from the video column: with video ending at 20 and the run
            // at 14, the run is stretched to 20 and the next table starts at 20, so the pieces
            // touch. This has to precede the description and the reference entries below, which
            // take the changed end.
            run.back().end = end;
            open = run.back();
            goesOn = true;
        }
        description << name << (joined ? " joined" : "") << " v";
        for (const SmRec& r : video)
            description << " " << r.begin << "-" << r.end;
        description << " r";
        for (const SmRec& r : run)
            description << " " << r.begin << "-" << r.end << ":" << r.metaData;
        description << "; ";
        for (const SmRec& r : video)
        {
            layout.video.records.push_back({r.begin, r.end, r.metaData, DataAt(name, r.begin)});
            layout.video.lastTables.push_back(name);
            layout.video.firstTables.push_back(name);
        }
        for (size_t i = 0; i < run.size(); ++i)
        {
            const SmRec& r = run[i];
            if (i == 0 && joined)
            {
                // The continuing piece lengthens the existing entry instead of adding one; its
                // begin, data and first table stay those of the first piece. Pieces 5-20, 20-28
                // and 28-40 in three tables end up as one record 5-40.
                layout.run.records.back().end = r.end;
                layout.run.lastTables.back() = name;
                continue;
            }
            layout.run.records.push_back({r.begin, r.end, r.metaData, DataAt(name, r.begin)});
            layout.run.firstTables.push_back(name);
            layout.run.lastTables.push_back(name);
        }
        // A column without records is left out of the table altogether, so the cursor also meets
        // tables that lack a column.
        std::map<std::string, std::vector<SmRec>> columns;
        if (!video.empty())
            columns[VideoName] = video;
        if (!run.empty())
            columns[RunName] = run;
        if (isLive)
        {
            for (const auto& [column, records] : columns)
                master.WriteLive(column, records);
        }
        else
            master.AddArchive(name, columns);
        // A run that goes on forces touching tables; otherwise a third of them touch and the rest
        // leave a gap of 1 to 20.
        start = end + (goesOn || pick(0, 2) == 0 ? 0 : pick(1, 20));
    }
    layout.description = description.str();
    return layout;
}

class ArchiveTableReadCursorModelTest : public ::testing::Test
{
protected:
    struct SmColumn
    {
        uint32_t id;
        const CmReference* reference;
        bool sequence;
        std::string name;
    };

    std::shared_ptr<CmArchiveTableReadCursor> m_cursor;
    std::vector<SmColumn> m_columns;
    std::string m_where;

    uint64_t CurrentMs() { return (m_cursor->GetCurrentTimeStamp().GetTicks() - T0) / Ms; }

    // Every read of every column at the current time against the reference.
    void ExpectReads()
    {
        // Taken once for all columns: the column that was not moved must also answer for the time
        // the other one set.
        const uint64_t t = CurrentMs();
        for (const SmColumn& column : m_columns)
        {
            const std::optional<size_t> expected = column.reference->At(t);
            CmTimeSlice previous;
            CmTimeSlice next;
            std::vector<SmRecordRequest> requests(1);
            requests[0].m_previousSlice = &previous;
            requests[0].m_nextSlice = &next;
            m_cursor->GetRecords({column.id}, requests);
            // Takes ownership before the first assertion, so the record is freed even when that
            // assertion leaves the function.
            std::unique_ptr<CmRecord> record(requests[0].m_record);
            const std::string where = m_where + " reading " + column.name + " at " + std::to_string(t);
            ASSERT_EQ(expected.has_value(), record != nullptr) << where;
            if (!expected)
                continue;
            const SmSeen& seen = column.reference->records[*expected];
            EXPECT_EQ(column.reference->SliceOf(*expected), record->GetTimeSlice()) << where;
            EXPECT_EQ(seen.metaData, record->GetMetaData()) << where;
            // For a joined run the reference holds only the first piece's data, while the current
            // time may lie in a later piece, so data is compared for the plain column alone.
            if (!column.sequence)
            {
                EXPECT_EQ(seen.data, RecordData(*record)) << where;
            }
            // An invalid slice stands for a missing neighbour at either end of the column.
            // Validity is compared first, and the times only when there is a neighbour.
            const CmTimeSlice before = *expected > 0 ? column.reference->SliceOf(*expected - 1) : CmTimeSlice();
            const CmTimeSlice after = *expected + 1 < column.reference->records.size()
                                          ? column.reference->SliceOf(*expected + 1)
                                          : CmTimeSlice();
            EXPECT_EQ(before.IsValid(), previous.IsValid()) << where << " previous";
            if (before.IsValid())
            {
                EXPECT_EQ(before, previous) << where << " previous";
            }
            EXPECT_EQ(after.IsValid(), next.IsValid()) << where << " next";
            if (after.IsValid())
            {
                EXPECT_EQ(after, next) << where << " next";
            }
            EXPECT_EQ(column.reference->SliceOf(*expected), m_cursor->GetTimeSlice(column.id)) << where;
            EXPECT_EQ(record->GetNumberOfSubRecords(), m_cursor->GetNumberOfSubRecords(column.id)) << where;
        }
    }
    // The move's answer and where it leaves the current time: at the begin of the record found,
    // or, for a sequence column found by time, somewhere within its run.
    void ExpectMove(const SmColumn& column, bool moved, const std::optional<size_t>& expected, bool byTime,
                    uint64_t before)
    {
        // A fatal assertion leaves only this helper, not the test, which is why the loops of the
        // test ask HasFatalFailure.
        ASSERT_EQ(expected.has_value(), moved) << m_where;
        if (!expected)
        {
            EXPECT_EQ(before, CurrentMs()) << m_where << ": a failed move keeps the current time";
            return;
        }
        const SmSeen& seen = column.reference->records[*expected];
        if (byTime && column.sequence)
        {
            // For a run 5-40 joined at 20, a move to 25 may leave the time at 20 or at 25; both
            // pass, and the reads below must still give 5-40.
            EXPECT_LE(seen.begin, CurrentMs()) << m_where;
            EXPECT_LT(CurrentMs(), seen.end) << m_where;
        }
        else
            EXPECT_EQ(seen.begin, CurrentMs()) << m_where;
        ExpectReads();
    }
};

TEST_F(ArchiveTableReadCursorModelTest, AgreesWithTheReferenceOnGeneratedLayouts)
{
    for (uint32_t layoutNumber = 0; layoutNumber < 20; ++layoutNumber)
    {
        // Each layout starts its own generator, so a failing one can be reproduced from the seed
        // in its message without running those before it.
        const uint32_t seed = 20'261'228 + layoutNumber;
        std::mt19937 random(seed);
        CmMasterFixture master;
        const SmLayout layout = Generate(master, random);
        m_cursor = master.OpenCursor();
        {
            TableArchives::names_t names;
            master.archives.GetArchiveNames(names);
        }
        m_columns = {{m_cursor->GetColumnId(NmCommon::cistring_t(VideoName)), &layout.video, false, "video"},
                     {m_cursor->GetColumnId(NmCommon::cistring_t(RunName)), &layout.run, true, "run"}};
        const std::string prefix = "seed " + std::to_string(seed) + " (" + layout.description + ")";
        for (const SmColumn& column : m_columns)
        {
            const size_t count = column.reference->records.size();
            m_where = prefix + " " + column.name + " forwards";
            uint64_t before = CurrentMs();
            bool moved = m_cursor->MoveFirst(column.id);
            ExpectMove(column, moved, count ? std::optional<size_t>(0) : std::nullopt, false, before);
            // Runs one step past the last record: with three records, i = 1 and 2 must succeed and
            // i = 3 must fail and keep the current time, which ends the loop.
            for (size_t i = 1; moved; ++i)
            {
                m_where = prefix + " " + column.name + " next to " + std::to_string(i);
                before = CurrentMs();
                moved = m_cursor->MoveNext(column.id);
                ExpectMove(column, moved, i < count ? std::optional<size_t>(i) : std::nullopt, false, before);
                if (HasFatalFailure() || i > count)
                    break;
            }
            m_where = prefix + " " + column.name + " backwards";
            before = CurrentMs();
            moved = m_cursor->MoveLast(column.id);
            ExpectMove(column, moved, count ? std::optional<size_t>(count - 1) : std::nullopt, false, before);
            for (size_t i = count; moved && i > 0; --i)
            {
                m_where = prefix + " " + column.name + " previous to " + std::to_string(i - 1);
                before = CurrentMs();
                moved = m_cursor->MovePrevious(column.id);
                // At i the column stands on record i - 1, so the step should reach i - 2. The
                // guard keeps the unsigned index from wrapping at i = 1, where the step must fail.
                ExpectMove(column, moved, i >= 2 ? std::optional<size_t>(i - 2) : std::nullopt, false, before);
                if (HasFatalFailure())
                    break;
            }
            const uint64_t last = column.reference->records.empty() ? 10 : column.reference->records.back().end;
            for (int probe = 0; probe < 40 && !HasFatalFailure(); ++probe)
            {
                // The range reaches 10 past the column's last end, so times after all records are
                // tried as well as those in records and gaps.
                const uint64_t t = std::uniform_int_distribution<uint64_t>(0, last + 10)(random);
                const uint32_t mode = std::uniform_int_distribution<uint32_t>(0, 4)(random);
                m_where = prefix + " " + column.name + " to " + std::to_string(t) + " mode " + std::to_string(mode);
                before = CurrentMs();
                std::optional<size_t> expected = column.reference->MoveTo(t, mode);
                ExpectMove(column, m_cursor->MoveTo(column.id, At(t), mode), expected, true, before);
                if (!expected || HasFatalFailure())
                    continue;
                // A step on from where the move landed.
                const bool forwards = probe % 2 == 0;
                m_where += forwards ? " then next" : " then previous";
                before = CurrentMs();
                const size_t count = column.reference->records.size();
                const size_t at = *expected;
                std::optional<size_t> stepped;
                // The expected step counts reference records, not table records: from anywhere
                // inside a joined run it must leave the whole run.
                if (forwards && at + 1 < count)
                    stepped = at + 1;
                else if (!forwards && at > 0)
                    stepped = at - 1;
                // A step is checked as not by time, so even a sequence column must land on the
                // exact begin; stepping back onto a run over several tables means reaching its
                // first piece.
                ExpectMove(column, forwards ? m_cursor->MoveNext(column.id) : m_cursor->MovePrevious(column.id),
                           stepped, false, before);
            }
            if (HasFatalFailure())
                return;
        }
        // The cursor belongs to the fixture and would outlive the master, a local of this
        // iteration, so it is closed while the tables still exist.
        master.CloseCursor(m_cursor);
        m_cursor.reset();
    }
}
} // namespace
} // namespace NmDatabase::NmMasterTest
