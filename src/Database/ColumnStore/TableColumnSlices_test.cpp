#include "Database/ColumnStore/TableColumnSlices.h"

#include "Database/Records/Record.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

using namespace NmDatabase;

namespace
{
constexpr uint64_t Base = 130'000'000'000'000'000; // ticks of a day in 2012
constexpr int64_t Second = NmTimeStamp::CmTimeSpan::TicksPerSecond;

NmTimeStamp::CmTimeStamp At(double seconds)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(Base + static_cast<uint64_t>(seconds * Second));
}

NmTimeStamp::CmTimeSlice Slice(double begin, double end)
{
    return NmTimeStamp::CmTimeSlice(At(begin), At(end));
}

CmRecord Record(double begin, double end)
{
    static const uint8_t data[4] = {1, 2, 3, 4};
    return CmRecord(SmRecordDescription{At(begin), At(end), 0, sizeof(data), data});
}

NmTimeStamp::CmTimeSpan Seconds(int64_t seconds)
{
    return NmTimeStamp::CmTimeSpan::FromTicks(seconds * Second);
}

// Each run as "C" or "B", its record count and its first begin and last end in seconds.
std::string Runs(CmTableColumnSlices& slices)
{
    std::string text;
    for (const SmTableColumnSlice& run : slices.GetRuns())
    {
        const auto seconds = [](const NmTimeStamp::CmTimeStamp& t)
        { return std::to_string((t.GetTicks() - Base) / Second); };
        text += (run.m_committed ? "C" : "B") + std::to_string(run.m_numberOfRecords) + "[" +
                seconds(run.m_firstRecord.GetBegin()) + "," + seconds(run.m_lastRecord.GetEnd()) + "] ";
    }
    return text;
}
} // namespace

TEST(TableColumnSlices, BufferedRunLengthFollowsTheKeepSpan)
{
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {10, Second}, {600, 2 * Second}, {0, Second}, {3000, 10 * Second}};
    for (const auto& [keep, length] : cases)
        EXPECT_EQ(length, CmTableColumnSlices(0, Seconds(keep)).GetBufferedRunLength().GetTicks()) << keep;
}

TEST(TableColumnSlices, RunsFormAndCommitAlongTheEdgeList)
{
    struct Step
    {
        char action; // 'c' committed record, 'b' buffered record, 'B' begin buffering, 'C' commit
        double begin;
        double end;
        std::string runs;
        std::string result = {}; // commit's result, "-" for invalid
    };
    struct Case
    {
        const char* name;
        uint32_t type;
        int64_t keep;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"committed records form one run", 0, 10, {{'c', 0, 1, "C1[0,1] "}, {'c', 100, 101, "C2[0,101] "}}},
        {"buffered runs last one run length",
         0,
         10,
         {{'B', 0, 0, ""},
          {'b', 0, 0.5, "B1[0,0] "},
          {'b', 0.5, 1, "B2[0,1] "},
          {'b', 1, 1.5, "B2[0,1] B1[1,1] "},
          {'c', 2, 3, "B2[0,1] B1[1,1] C1[2,3] "}}},
        {"commit inside the newest run joins the rest",
         0,
         600,
         {{'c', 0, 1, "C1[0,1] "},
          {'B', 0, 0, "C1[0,1] "},
          {'b', 10, 11, "C1[0,1] B1[10,11] "},
          {'b', 20, 21, "C1[0,1] B1[10,11] B1[20,21] "},
          {'C', 15, 0, "C1[0,1] B1[10,11] C1[20,21] ", "20"},
          {'B', 0, 0, "C1[0,1] B1[10,11] C1[20,21] "},
          {'b', 30, 31, "C1[0,1] B1[10,11] C1[20,21] B1[30,31] "},
          {'C', 5, 0, "C4[0,31] ", "10"}}},
        {"commit after the newest run commits nothing",
         0,
         600,
         {{'B', 0, 0, ""}, {'b', 10, 11, "B1[10,11] "}, {'C', 50, 0, "B1[10,11] ", "-"}}},
        {"type 2 commits a zero-length newest record",
         2,
         600,
         {{'B', 0, 0, ""}, {'b', 10, 10, "B1[10,10] "}, {'C', 50, 0, "C1[10,10] ", "10"}}},
        {"other types keep it buffered",
         3,
         600,
         {{'B', 0, 0, ""}, {'b', 10, 10, "B1[10,10] "}, {'C', 50, 0, "B1[10,10] ", "-"}}},
        {"old buffered runs merge pairwise",
         0,
         10,
         {{'B', 0, 0, ""},
          {'b', 0, 0.5, "B1[0,0] "},
          {'b', 2, 2.5, "B1[0,0] B1[2,2] "},
          {'b', 4, 4.5, "B1[0,0] B1[2,2] B1[4,4] "},
          {'b', 20, 20.5, "B2[0,2] B1[4,4] B1[20,20] "},
          {'b', 40, 40.5, "B3[0,4] B1[20,20] B1[40,40] "}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmTableColumnSlices slices(c.type, Seconds(c.keep));
        for (const Step& step : c.steps)
        {
            switch (step.action)
            {
            case 'c':
            case 'b': slices.AddRecord(Record(step.begin, step.end), step.action == 'c', 0); break;
            case 'B': slices.BeginBuffering(); break;
            default:
            {
                const NmTimeStamp::CmTimeSlice result = slices.CommitFrom(At(step.begin));
                EXPECT_EQ(step.result,
                          result.IsValid() ? std::to_string((result.GetBegin().GetTicks() - Base) / Second) : "-");
                EXPECT_FALSE(slices.IsBuffering());
            }
            }
            EXPECT_EQ(step.runs, Runs(slices));
        }
        uint64_t committed = 0, buffered = 0;
        for (const SmTableColumnSlice& run : slices.GetRuns())
            (run.m_committed ? committed : buffered) += run.m_numberOfRecords;
        EXPECT_EQ(committed, slices.GetCommittedRecords());
        EXPECT_EQ(buffered, slices.GetBufferedRecords());
    }
}

TEST(TableColumnSlices, QueriesAnswerForCommittedReaders)
{
    CmTableColumnSlices slices(2, Seconds(600));
    slices.AddRecord(Record(0, 1), true, 0);
    slices.BeginBuffering();
    slices.AddRecord(Record(10, 11), false, 0);
    slices.AddRecord(Record(20, 20), true, 0);
    slices.BeginBuffering();
    slices.AddRecord(Record(30, 31), false, 0);
    const NmTimeStamp::CmTimeStamp tableEnd = At(100);
    const NmTimeStamp::CmTimeSlice invalid;

    EXPECT_FALSE(slices.IsBuffered(Slice(0, 1)));
    EXPECT_TRUE(slices.IsBuffered(Slice(10, 11)));
    EXPECT_THROW(slices.IsBuffered(Slice(5, 6)), NmError::CmIntegrityError);
    EXPECT_EQ(Slice(20, 20), slices.GetNextCommittedTimeSlice(Slice(10, 11), At(10)));
    EXPECT_EQ(Slice(20, 100), slices.GetNextCommittedTimeSlice(Slice(10, 11), tableEnd));
    EXPECT_EQ(invalid, slices.GetNextCommittedTimeSlice(Slice(30, 31), tableEnd));
    EXPECT_EQ(Slice(0, 1), slices.GetPreviousCommittedTimeSlice(Slice(10, 11), tableEnd));
    EXPECT_EQ(invalid, slices.GetPreviousCommittedTimeSlice(Slice(5, 6), tableEnd));
    // The open-ended newest committed record lasts to the table end, unless that ends before it.
    EXPECT_EQ(Slice(20, 100), slices.GetLastCommittedTimeSlice(tableEnd));
    EXPECT_EQ(Slice(20, 20), slices.GetLastCommittedTimeSlice(At(19)));
    EXPECT_EQ(Slice(30, 31), slices.GetLastTimeSliceAny(tableEnd));
    EXPECT_EQ(Slice(0, 1), slices.GetFirstCommittedTimeSlice(tableEnd));
    EXPECT_EQ(Slice(10, 31), slices.GetBufferedTimeSlice());
    EXPECT_EQ(Slice(30, 31), slices.GetBufferedTimeSliceContaining(At(30.5)));
    EXPECT_EQ(invalid, slices.GetBufferedTimeSliceContaining(At(20)));
    EXPECT_FALSE(slices.IsLastRecordZeroLength());

    slices.SetLastRecordEnd(At(35));
    slices.SetFirstRecordBegin(At(-1));
    EXPECT_EQ(Slice(30, 35), slices.GetLastRecordTimeSlice());
    EXPECT_EQ(Slice(-1, 1), slices.GetFirstTimeSliceAny(tableEnd));

    slices.Reset(Slice(0, 1), Slice(5, 5), 9);
    EXPECT_EQ("C9[0,5] ", Runs(slices));
    EXPECT_TRUE(slices.IsLastRecordZeroLength());
    EXPECT_FALSE(slices.HasBufferedSlices());
    slices.Clear();
    EXPECT_EQ(invalid, slices.GetLastTimeSliceAny(tableEnd));
    EXPECT_EQ(0u, slices.GetCommittedRecords());
}

TEST(TableColumnSlices, RecordHashesMoveFromTheFirstCommittedRun)
{
    CmTableColumnSlices slices(0, Seconds(600));
    for (int i = 0; i < 4; ++i)
        slices.AddRecord(Record(i * 10, i * 10 + 5), true, 2);
    CmTableColumnSlices::hashes_t all;
    slices.GetRecordHashes(all);
    ASSERT_EQ(4u, all.size());
    EXPECT_EQ(Slice(10, 15), std::next(all.begin())->front().slice);

    struct Case
    {
        int64_t minimumSeconds;
        uint64_t keep;
        size_t taken;
    };
    // Too many kept, too short a span, then the oldest two of three.
    for (const Case& c : {Case{0, 5, 0}, Case{0, 4, 0}, Case{100, 1, 0}, Case{25, 1, 3}})
    {
        CmTableColumnSlices copy = slices;
        CmTableColumnSlices::hashes_t taken;
        copy.TakeRecordHashes(Seconds(c.minimumSeconds), c.keep, taken);
        EXPECT_EQ(c.taken, taken.size()) << c.minimumSeconds << " " << c.keep;
        CmTableColumnSlices::hashes_t left;
        copy.GetRecordHashes(left);
        EXPECT_EQ(4u - c.taken, left.size());
    }
}
