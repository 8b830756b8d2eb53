/*
 * Checks how repair stamps are put into table names and how integrity analysis reports its
 * progress. The naming tests compare results for fixed times, first as plain text and then against
 * a temporary directory that the test itself fills with colliding names. The progress test counts
 * the events that each step sends to a recording sink, and moves a simulated clock forward where a
 * report depends on elapsed time.
 */
#include "Database/Tables/RepairName.h"

#include "Database/Tables/TableAnalysisProgress.h"
#include "Database/Tables/TableManagerTestSupport.h"
#include "Platform/Clock/SimulatedClock.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace NmDatabase
{
namespace
{
NmPlatform::SmSystemTime Time(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                              uint16_t second)
{
    NmPlatform::SmSystemTime time;
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    return time;
}

const NmPlatform::SmSystemTime First = Time(2024, 3, 5, 7, 8, 9);
const NmPlatform::SmSystemTime Later = Time(2025, 11, 30, 23, 59, 58);

TEST(RepairNameTest, StampIsAppendedOrReplaced)
{
    EXPECT_EQ("2024-03-05_07-08-09", MakeTimeStampText(First));
    // A year below 1000 is padded to four digits, so the stamp keeps its 19 characters.
    EXPECT_EQ("0987-01-02_03-04-05", MakeTimeStampText(Time(987, 1, 2, 3, 4, 5)));
    struct Case
    {
        std::string name;
        std::string expected;
    };
    // All rows are stamped with First. In the third row the marker keeps its lower case and only
    // the stamp changes. A stamp cut short (16 characters instead of 19) or with a space for the
    // underscore counts as ordinary text, so a second marker is appended.
    const std::vector<Case> cases = {
        {"Cam1", "Cam1_REPAIR_2024-03-05_07-08-09"},
        {"Cam1_REPAIR_2023-01-01_00-00-00", "Cam1_REPAIR_2024-03-05_07-08-09"},
        {"Cam1_repair_2023-01-01_00-00-00", "Cam1_repair_2024-03-05_07-08-09"},
        // Whatever follows a whole stamp goes with it.
        {"Cam1_REPAIR_2023-01-01_00-00-00_1", "Cam1_REPAIR_2024-03-05_07-08-09"},
        // Only the last marker counts, and only with a whole stamp after it.
        {"A_REPAIR_2023-01-01_00-00-00_REPAIR_x", "A_REPAIR_2023-01-01_00-00-00_REPAIR_x_REPAIR_2024-03-05_07-08-09"},
        {"Cam1_REPAIR_2023-01-01_00-00", "Cam1_REPAIR_2023-01-01_00-00_REPAIR_2024-03-05_07-08-09"},
        {"Cam1_REPAIR_2023-01-01 00-00-00", "Cam1_REPAIR_2023-01-01 00-00-00_REPAIR_2024-03-05_07-08-09"},
        {"_REPAIR_", "_REPAIR__REPAIR_2024-03-05_07-08-09"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, MakeRepairName(c.name, First)) << c.name;
}

TEST(RepairNameTest, RepairDirectoryIsANewNameBesideTheTable)
{
    NmTestSupport::CmTempDirectory temp;
    const std::string bank = temp.Path().string();
    const std::string first = bank + "/Cam1_REPAIR_2024-03-05_07-08-09";
    EXPECT_EQ(first, MakeRepairDirectory(bank + "/Cam1", First));
    // MakeRepairDirectory only picks a name and creates nothing, so the test has to occupy each
    // name itself before the next number is due.
    std::filesystem::create_directory(first);
    EXPECT_EQ(first + "_1", MakeRepairDirectory(bank + "/Cam1", First));
    // A file of the name is in the way as well.
    std::ofstream(first + "_1") << "x";
    EXPECT_EQ(first + "_2", MakeRepairDirectory(bank + "/Cam1", First));
    // Repairing a repair directory again replaces its stamp, and never answers its own name.
    EXPECT_EQ(bank + "/Cam1_REPAIR_2025-11-30_23-59-58", MakeRepairDirectory(first, Later));
    // Replacing the stamp drops "_1" and gives the name in first, which exists. "_1" is both taken
    // and the given directory, so "_2" is the answer.
    EXPECT_EQ(first + "_2", MakeRepairDirectory(first + "_1", First));
    // A backslash separates directories too, and the parent "x" need not exist.
    EXPECT_EQ(bank + "\\x\\Cam1_REPAIR_2024-03-05_07-08-09", MakeRepairDirectory(bank + "\\x\\Cam1", First));
}

TEST(TableAnalysisProgressTest, ReportsEachTenthAndAfterAQuietMinute)
{
    NmPlatform::CmSimulatedClock clock;
    NmTableManagerTest::SmRecordingSink sink;
    const auto maker = [](uint32_t id, const std::string& text) { return SmEvent(id, 1, text); };
    SmTableAnalysisProgress progress(13, sink, maker, 10, 0);
    std::vector<std::string> texts;
    // The sink is emptied before each step, so the returned size counts the events of that step
    // alone.
    const auto step = [&]
    {
        sink.events.clear();
        progress.Step();
        for (const SmEvent& event : sink.events)
        {
            EXPECT_EQ(2028u, event.m_eventId);
            texts.push_back(event.m_text);
        }
        return sink.events.size();
    };
    // The first step reports although it is below a tenth. Percentages are rounded to the nearest
    // whole: 1/13 is 7.7 and shows as 8, 2/13 is 15.4 and shows as 15.
    EXPECT_EQ(1u, step());
    EXPECT_EQ(1u, step());
    EXPECT_EQ((std::vector<std::string>{"Analyzing table integrity 8% complete (1/13).",
                                        "Analyzing table integrity 15% complete (2/13)."}),
              texts);
    // 5/13 (38 %) and 9/13 (69 %) reach no new tenth.
    for (int i = 3; i <= 13; ++i)
        EXPECT_EQ(i == 5 || i == 9 ? 0u : 1u, step()) << i;
    EXPECT_EQ("Analyzing table integrity 100% complete (13/13).", texts.back());

    // Between tenths only a quiet minute makes a report due.
    SmTableAnalysisProgress slow(100, sink, maker, 10, 0);
    const auto slowStep = [&]
    {
        sink.events.clear();
        slow.Step();
        return sink.events.size();
    };
    EXPECT_EQ(1u, slowStep());
    EXPECT_EQ(0u, slowStep());
    // Exactly 60,000 ms since the last report is not enough; the one further millisecond makes the
    // fourth step report. That report starts the wait again, so the fifth step is silent.
    clock.AdvanceMilliseconds(60'000);
    EXPECT_EQ(0u, slowStep());
    clock.AdvanceMilliseconds(1);
    EXPECT_EQ(1u, slowStep());
    EXPECT_EQ("Analyzing table integrity 4% complete (4/100).", sink.events.back().m_text);
    EXPECT_EQ(0u, slowStep());

    struct Case
    {
        uint64_t total;
        uint64_t smallest;
        uint32_t suppress;
    };
    // Each case silences the progress for its own reason: a total of zero, a total of 9 under the
    // smallest of 10, and the suppress value with a total that reported above.
    for (const Case& c : {Case{0, 0, 0}, Case{9, 10, 0}, Case{13, 10, 1}})
    {
        SmTableAnalysisProgress quiet(c.total, sink, maker, c.smallest, c.suppress);
        sink.events.clear();
        for (int i = 0; i < 3; ++i)
            quiet.Step();
        EXPECT_TRUE(sink.events.empty()) << c.total << " " << c.smallest << " " << c.suppress;
    }
}
} // namespace
} // namespace NmDatabase
