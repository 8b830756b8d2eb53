#include "Database/ArchiveTables/TableArchives.h"
#include "Database/ArchiveTables/TableArchivesTestSupport.h"

#include <gtest/gtest.h>

namespace NmDatabase::NmTableArchivesTest
{
namespace
{
using NmTimeStamp::CmTimeSlice;
using slices_t = TableArchives::slices_t;

// An archive whose column "video" has the given first and last records.
std::shared_ptr<CmScriptedTable> Video(const std::string& name, CmTimeSlice first, uint64_t firstMetaData,
                                       CmTimeSlice last, uint64_t lastMetaData)
{
    auto table = MakeTable(name, first.GetBegin().GetMilliseconds(), last.GetEnd().GetMilliseconds());
    table->columns = {{"video", first, firstMetaData, last, lastMetaData}};
    return table;
}

class TableArchivesBrowseTest : public ::testing::Test
{
protected:
    void Add(const std::shared_ptr<CmScriptedTable>& table) { m_archives.AddArchiveTable("camera", table); }
    // Three archives of [0, 100], [200, 300] and [400, 500].
    void AddThree()
    {
        Add(MakeTable("A", 0, 100));
        Add(MakeTable("B", 200, 300));
        Add(MakeTable("C", 400, 500));
    }

    CmArchivesSink m_sink;
    TableArchives m_archives{m_sink};
};

TEST_F(TableArchivesBrowseTest, AnEmptyRegisterFindsNothingAndFallsBackToTheLiveSlice)
{
    const auto t = Ms(5);
    EXPECT_EQ(m_archives.GetNextArchiveOfColumn("camera", "video", false, t), "");
    EXPECT_EQ(m_archives.GetPreviousArchiveOfColumn("camera", "video", true, t), "");
    EXPECT_EQ(m_archives.GetFirstArchiveOfColumn("camera", "video"), "");
    EXPECT_EQ(m_archives.GetLastArchiveOfColumn("camera", "video"), "");
    EXPECT_EQ(m_archives.GetNearestArchiveOfColumn("camera", "video", t, Slice(0, 10)), "");
    EXPECT_EQ(m_archives.GetArchiveOfColumnAtOrBefore("camera", "video", t), "");
    EXPECT_EQ(m_archives.GetArchiveOfColumnAtOrAfter("camera", "video", t), "");
    EXPECT_EQ(m_archives.GetEarliestArchiveTime(Ms(77)), Ms(77));
    EXPECT_EQ(m_archives.GetEarliestArchiveTimeInBank(1 << 4), NmTimeStamp::CmTimeStamp::FromTicks(UINT64_MAX));
    slices_t slices;
    m_archives.GetArchiveTimeSlicesAround(Slice(0, 10), false, slices);
    EXPECT_TRUE(slices.empty());

    struct SmCase
    {
        int64_t time;
        uint64_t metaData;
        CmTimeSlice expected;
    } const cases[] = {{5, 1, Slice(0, 10)}, {5, 2, CmTimeSlice()}, {10, 1, CmTimeSlice()}, {0, 1, Slice(0, 10)}};
    for (const auto& c : cases)
        EXPECT_EQ(m_archives.GetSequenceTimeSlice("camera", "video", Ms(c.time), c.metaData, Slice(0, 10), 1),
                  c.expected)
            << c.time;
    EXPECT_FALSE(m_archives.GetSequenceTimeSlice("camera", "video", Ms(5), 1, CmTimeSlice(), 1).IsValid());
}

TEST_F(TableArchivesBrowseTest, SlicesAroundAQuery)
{
    AddThree();
    struct SmCase
    {
        int64_t begin, end;
        std::vector<CmTimeSlice> expected;
    } const cases[] = {
        {120, 150, {Slice(0, 100), Slice(200, 300)}},                  // wholly in a gap
        {450, 460, {Slice(400, 500)}},                                 // after the newest's begin
        {400, 900, {Slice(400, 500)}},                                 // at the newest's begin
        {50, 250, {Slice(0, 100), Slice(200, 300)}},                   // from inside the first
        {150, 350, {Slice(0, 100), Slice(200, 300), Slice(400, 500)}}, // across a whole archive
        {250, 260, {Slice(200, 300)}},                                 // inside one
        {310, 320, {Slice(200, 300), Slice(400, 500)}},                // the last one before is kept
        {-50, -10, {Slice(0, 100)}},                                   // before everything
    };
    for (const auto& c : cases)
    {
        slices_t slices;
        m_archives.GetArchiveTimeSlicesAround(Slice(c.begin, c.end), false, slices);
        EXPECT_EQ(slices, c.expected) << c.begin << ".." << c.end;
    }

    // From the tables, the slices are the tables' own; the caller's elements stay.
    auto newest = MakeTable("D", 600, 700);
    newest->tableSlice = Slice(601, 650);
    Add(newest);
    slices_t slices{Slice(1, 2)};
    m_archives.GetArchiveTimeSlicesAround(Slice(650, 660), true, slices);
    EXPECT_EQ(slices, (slices_t{Slice(1, 2), Slice(601, 650)}));
    slices = {Slice(1, 2)};
    m_archives.GetArchiveTimeSlicesAround(Slice(520, 530), false, slices);
    EXPECT_EQ(slices, (slices_t{Slice(1, 2), Slice(400, 500), Slice(600, 700)}));
}

TEST_F(TableArchivesBrowseTest, ColumnRangesInATimeRange)
{
    AddThree();
    auto noVideo = MakeTable("N", 700, 800);
    noVideo->columns[0].name = "audio";
    Add(noVideo);
    Add(MakeTable("E", 900, 1000));
    struct SmCase
    {
        int64_t begin, end;
        std::vector<CmTimeSlice> expected;
    } const cases[] = {
        {50, 250, {Slice(0, 100), Slice(200, 300)}},
        {150, 250, {Slice(0, 100), Slice(200, 300)}}, // the archive before the first overlap
        {120, 150, {}},                               // wholly in a gap
        {250, 350, {Slice(200, 300), Slice(400, 500)}},
        {450, 600, {Slice(400, 500)}},  // the next archive lacks the column
        {750, 950, {Slice(900, 1000)}}, // an overlapping archive lacks the column
        {-20, -10, {}},
    };
    for (const auto& c : cases)
    {
        slices_t ranges;
        m_archives.GetTimeRangesOfColumnInTimeRange("VIDEO", Slice(c.begin, c.end), ranges);
        EXPECT_EQ(ranges, c.expected) << c.begin << ".." << c.end;
    }

    slices_t all, outer, inner;
    m_archives.GetTimeRangesOfColumn("video", all);
    m_archives.GetTimeRangesOfColumnExt("video", outer, inner);
    const slices_t expected{Slice(0, 100), Slice(200, 300), Slice(400, 500), Slice(900, 1000)};
    EXPECT_EQ(all, expected);
    EXPECT_EQ(outer, expected);
    EXPECT_EQ(inner, (slices_t{Slice(1, 99), Slice(201, 299), Slice(401, 499), Slice(901, 999)}));
    TableArchives::names_t names;
    m_archives.GetArchiveNamesOverlapping(Slice(100, 400), names);
    EXPECT_EQ(names, (TableArchives::names_t{"A", "B", "C"}));
}

TEST_F(TableArchivesBrowseTest, NearestArchive)
{
    Add(Video("A", Slice(100, 110), 1, Slice(190, 200), 1));
    Add(Video("B", Slice(300, 310), 1, Slice(390, 400), 1));
    struct SmCase
    {
        int64_t time;
        CmTimeSlice defaultSlice;
        const char* column;
        const char* expected;
    } const cases[] = {
        {450, Slice(500, 600), "video", "live"}, // after the newest, equally far: the later one
        {420, Slice(500, 600), "video", "B"},    {480, Slice(500, 600), "video", "live"},
        {550, Slice(500, 600), "video", "live"}, // inside the default slice
        {450, CmTimeSlice(), "video", "B"},      // no default slice to be nearer
        {250, Slice(500, 600), "video", "B"},    // equal distances between archives: the later
        {240, Slice(500, 600), "video", "A"},    {150, Slice(500, 600), "video", "A"},
        {395, Slice(500, 600), "video", "B"}, // inside the last record
        {50, Slice(500, 600), "video", "A"},  // before the oldest
        {50, Slice(500, 600), "audio", ""},   // no archive has the column
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_archives.GetNearestArchiveOfColumn("live", c.column, Ms(c.time), c.defaultSlice), c.expected)
            << c.time;
}

TEST_F(TableArchivesBrowseTest, NextAndPreviousPassOverContinuations)
{
    Add(Video("A", Slice(0, 10), 5, Slice(90, 100), 5));
    Add(Video("B", Slice(100, 110), 5, Slice(190, 200), 5)); // continues A
    Add(Video("C", Slice(250, 260), 5, Slice(290, 300), 5)); // after a gap
    Add(Video("D", Slice(300, 310), 6, Slice(390, 400), 6)); // touches C with other meta data
    Add(Video("E", Slice(500, 500), 6, Slice(500, 500), 6)); // one instant
    struct SmCase
    {
        int64_t time;
        bool continuity;
        const char* next;
        const char* previous;
    } const cases[] = {
        {50, false, "A", "A"},  {95, false, "B", "A"}, {95, true, "C", ""},    {150, false, "B", "B"},
        {150, true, "C", "B"},  {270, true, "C", "C"}, {305, false, "D", "C"}, {305, true, "D", "C"},
        {450, false, "E", "D"}, {500, false, "", "D"}, {501, false, "", "E"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(m_archives.GetNextArchiveOfColumn("camera", "video", c.continuity, Ms(c.time)), c.next)
            << c.time << " " << c.continuity;
        EXPECT_EQ(m_archives.GetPreviousArchiveOfColumn("camera", "video", c.continuity, Ms(c.time)), c.previous)
            << c.time << " " << c.continuity;
    }
}

TEST_F(TableArchivesBrowseTest, FirstLastAtOrBeforeAndAtOrAfter)
{
    auto audioFirst = MakeTable("E", -100, -50);
    audioFirst->columns[0].name = "audio";
    Add(audioFirst);
    Add(Video("A", Slice(100, 110), 1, Slice(190, 200), 1));
    Add(Video("B", Slice(300, 310), 1, Slice(390, 400), 1));
    auto audioLast = MakeTable("F", 500, 600);
    audioLast->columns[0].name = "Audio";
    Add(audioLast);

    EXPECT_EQ(m_archives.GetFirstArchiveOfColumn("camera", "VIDEO"), "A");
    EXPECT_EQ(m_archives.GetLastArchiveOfColumn("camera", "video"), "B");
    EXPECT_EQ(m_archives.GetFirstArchiveOfColumn("camera", "audio"), "E");
    EXPECT_EQ(m_archives.GetLastArchiveOfColumn("camera", "AUDIO"), "F");
    struct SmCase
    {
        int64_t time;
        const char* atOrBefore;
        const char* atOrAfter;
    } const cases[] = {{99, "", "A"},   {100, "A", "A"}, {200, "A", "B"}, {299, "A", "B"},
                       {300, "B", "B"}, {390, "B", "B"}, {400, "B", ""}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(m_archives.GetArchiveOfColumnAtOrBefore("camera", "video", Ms(c.time)), c.atOrBefore) << c.time;
        EXPECT_EQ(m_archives.GetArchiveOfColumnAtOrAfter("camera", "video", Ms(c.time)), c.atOrAfter) << c.time;
    }
}

TEST_F(TableArchivesBrowseTest, SequenceSlicesJoinAcrossArchivesAndIntoTheLiveTable)
{
    Add(Video("A", Slice(0, 10), 5, Slice(90, 100), 5));
    Add(Video("B", Slice(100, 110), 5, Slice(190, 200), 5));
    Add(Video("C", Slice(200, 210), 5, Slice(290, 300), 5));
    const CmTimeSlice live = Slice(300, 400);
    struct SmCase
    {
        int64_t time;
        uint64_t metaData;
        CmTimeSlice liveSlice;
        uint64_t liveMetaData;
        CmTimeSlice expected;
    } const cases[] = {
        {150, 5, live, 5, Slice(0, 400)},            // from the middle archive both ways
        {350, 5, live, 5, Slice(0, 400)},            // from the live table backwards
        {50, 5, live, 5, Slice(0, 400)},             // from the oldest archive forwards
        {150, 5, live, 6, Slice(0, 300)},            // the live table carries other meta data
        {150, 5, Slice(301, 400), 5, Slice(0, 300)}, // the live table does not touch
        {350, 6, live, 5, CmTimeSlice()},            // in the live table with other meta data
        {150, 7, live, 5, CmTimeSlice()},            // no record carries it
        {400, 5, live, 5, CmTimeSlice()},            // at the end of everything
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            m_archives.GetSequenceTimeSlice("camera", "video", Ms(c.time), c.metaData, c.liveSlice, c.liveMetaData),
            c.expected)
            << c.time << " " << c.metaData;
}

TEST_F(TableArchivesBrowseTest, SequenceSlicesStopAtGapsAndAtOtherMetaData)
{
    Add(Video("A", Slice(0, 10), 5, Slice(90, 100), 5));
    Add(Video("B", Slice(100, 110), 5, Slice(190, 200), 6)); // the run ends inside B
    Add(Video("C", Slice(200, 210), 6, Slice(290, 300), 6));
    Add(Video("D", Slice(400, 410), 6, Slice(490, 500), 6)); // after a gap
    struct SmCase
    {
        int64_t time;
        uint64_t metaData;
        CmTimeSlice expected;
    } const cases[] = {
        {105, 5, Slice(0, 110)},   {195, 6, Slice(190, 300)}, {350, 6, CmTimeSlice()},
        {450, 6, Slice(400, 500)}, {150, 5, CmTimeSlice()},   {150, 6, CmTimeSlice()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_archives.GetSequenceTimeSlice("camera", "video", Ms(c.time), c.metaData, CmTimeSlice(), 0),
                  c.expected)
            << c.time << " " << c.metaData;
}
} // namespace
} // namespace NmDatabase::NmTableArchivesTest
