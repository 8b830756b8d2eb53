#include "Database/MasterTables/ArchiveOperationTexts.h"
#include "Database/MasterTables/ArchivingTestSupport.h"
#include "Database/Banks/BankCacheTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
using NmArchivingTest::CmScriptedBank;
using NmTimeStamp::CmTimeSpan;

const SmArchiveTableInfo Table{"cam1_ARCHIVE_2024-01-02_03-04-05", "cam1", NmTimeStamp::CmTimeStamp(), 1234000000};

TEST(ArchiveOperationTexts, ByteSizesCutTheHundredthsOfTheLastDivision)
{
    const struct
    {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.00B"},
        {1023, "1023.00B"},
        {1024, "1.00KB"},
        {1536, "1.50KB"},
        {1'048'575, "1023.99KB"},
        // Only the remainder of the last division counts: 5 MB and 51 KB.
        {5'295'104, "5.04MB"},
        {1'073'741'824, "1.00GB"},
        {1'099'511'627'776, "1.00TB"},
        {UINT64_MAX, "15.99EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, FormatByteSize(c.bytes)) << c.bytes;
}

TEST(ArchiveOperationTexts, OperationTextShowsTheSizeOnlyWhenAsked)
{
    EXPECT_EQ("Archiving table cam1_ARCHIVE_2024-01-02_03-04-05 (size 1.234e+09) in D:\\Archive succeeded.",
              FormatTableOperationText(ArchivingVerb, "D:\\Archive", Table, true, "succeeded"));
    EXPECT_EQ("Deleting table cam1_ARCHIVE_2024-01-02_03-04-05 in /banks/a failed.",
              FormatTableOperationText(DeletingVerb, "/banks/a", Table, false, "failed"));
    SmArchiveTableInfo empty = Table;
    empty.m_size = 0;
    EXPECT_EQ("Deleting table cam1_ARCHIVE_2024-01-02_03-04-05 (size 0.000e+00) in /b succeeded.",
              FormatTableOperationText(DeletingVerb, "/b", empty, true, "succeeded"));
}

TEST(ArchiveOperationTexts, SizesPrintAsPythonPrintsThem)
{
    std::mt19937_64 random(129);
    std::vector<uint64_t> sizes = {0, 1, 999, 9995, 99'950, 1ull << 53, (1ull << 53) + 1, UINT64_MAX};
    while (sizes.size() < 1000)
        sizes.push_back(random() >> (random() % 64));
    std::ostringstream input;
    for (uint64_t size : sizes)
        input << size << "\n";
    const std::string output = NmArchivingTest::PythonOutput(
        "import sys\nfor line in open(sys.argv[1]): print('(size %.3e) ' % float(int(line)))", input.str());
    std::istringstream expected(output);
    for (uint64_t size : sizes)
    {
        std::string line;
        ASSERT_TRUE(std::getline(expected, line));
        const SmArchiveTableInfo table{"t", "", NmTimeStamp::CmTimeStamp(), size};
        EXPECT_EQ("Archiving table t " + line + "in /b succeeded.",
                  FormatTableOperationText(ArchivingVerb, "/b", table, true, "succeeded"));
    }
}

TEST(ArchiveOperationTexts, BegunTextsNameTheReasonWithoutSeparator)
{
    const CmTimeSpan twoDays(2, 0, 0, 0);
    const struct
    {
        SmOperationReason reason;
        uint32_t number;
        uint32_t level;
        const char* text;
    } cases[] = {
        {ScheduledMoveReason(), 4001, 0, ""},
        {ArchiveLimitMoveReason(1536), 4009, 1, "Minimum disk space requirement (archive limit: 1.50KB) reached."},
        {BankLimitMoveReason(true, true, 2048, twoDays), 4010, 0,
         "Maximum time(2 days) and size limit(2.00KB) reached for bank."},
        {BankLimitMoveReason(false, true, 2048, twoDays), 4011, 0, "Maximum time limit(2 days) reached for bank!"},
        {BankLimitMoveReason(true, false, 2048, twoDays), 4012, 0, "Maximum size limit (2.00KB) reached for bank."},
        {DeleteLimitDeletionReason(1024, false, twoDays), 4207, 1,
         "Minimum disk space requirement (delete limit: 1.00KB) reached."},
        {DeleteLimitDeletionReason(1024, true, twoDays), 4208, 1,
         "Minimum disk space requirement(delete limit: 1.00KB) reached before bank time limit(2 days)"},
        {ArchiveLimitDeletionReason(1024, false, twoDays), 4207, 1,
         "Minimum disk space requirement(archive limit : 1.00KB) reached."},
        {ArchiveLimitDeletionReason(1024, true, twoDays), 4208, 1,
         "Minimum disk space requirement(archive limit : 1.00KB) reached before bank time limit(2 days)."},
        {BankLimitDeletionReason(true, true, 2048, twoDays), 4209, 0,
         "Maximum time (2 days) and size limit (2.00KB) reached for bank."},
        {BankLimitDeletionReason(false, true, 2048, twoDays), 4210, 0, "Maximum time limit(2 days) reached for bank."},
        {BankLimitDeletionReason(true, false, 2048, twoDays), 4201, 0, "Maximum size limit(2.00KB) reached for bank."},
    };
    CmScriptedBank bank("/banks/a", "storage-7");
    for (const auto& c : cases)
    {
        const bool move = c.number < 4200;
        const SmOperationEvents events =
            move ? MakeArchiveEvents(bank, Table, c.reason) : MakeDeletionEvents(bank, Table, c.reason);
        const std::string verb = move ? "Archiving table " : "Deleting table ";
        const std::string prefix = verb + Table.m_name + " ";
        EXPECT_EQ(c.number, events.m_begun.m_eventId) << c.text;
        EXPECT_EQ(c.level, events.m_begun.m_severity) << c.text;
        EXPECT_EQ(prefix + "in /banks/a begun." + c.text, events.m_begun.m_text);
        EXPECT_EQ(move ? 4002u : 4202u, events.m_succeeded.m_eventId);
        EXPECT_EQ(0u, events.m_succeeded.m_severity);
        EXPECT_EQ(prefix + "(size 1.234e+09) in /banks/a succeeded.", events.m_succeeded.m_text);
        EXPECT_EQ(move ? 4003u : 4203u, events.m_failed.m_eventId);
        EXPECT_EQ(2u, events.m_failed.m_severity);
        EXPECT_EQ(prefix + "in /banks/a failed.", events.m_failed.m_text);
        for (const SmEvent* event : {&events.m_begun, &events.m_succeeded, &events.m_failed})
        {
            EXPECT_EQ("/banks/a", event->m_path);
            EXPECT_EQ((std::array<std::string, 4>{"storage-7", Table.m_name, "cam1", ""}), event->m_names);
        }
    }
}

TEST(ArchiveOperationTexts, MovingTableEventsNameTheDisplayName)
{
    const SmOperationEvents events =
        MakeMovingTableEvents(NmFile::CmDirectory("/banks/a/"), "cam1_LOCAL_1", "cam1_moved", "cam1");
    const struct
    {
        const SmEvent& event;
        uint32_t number;
        uint32_t level;
        const char* text;
    } cases[] = {
        {events.m_begun, 4013, 0, "Moving table 'cam1_moved' begun!"},
        {events.m_succeeded, 4014, 0, "Moving table 'cam1_moved' succeeded!"},
        {events.m_failed, 4015, 2, "Moving table 'cam1_moved' failed!"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.number, c.event.m_eventId);
        EXPECT_EQ(c.level, c.event.m_severity);
        EXPECT_EQ(c.text, c.event.m_text);
        EXPECT_EQ("/banks/a", c.event.m_path);
        EXPECT_EQ((std::array<std::string, 4>{"cam1_LOCAL_1", "cam1_moved", "cam1", ""}), c.event.m_names);
    }
}

TEST(ArchiveOperationTexts, SkippedReportListsEachLiveTableOnceInOrder)
{
    NmBankCacheTest::CmRecordingSink sink;
    ReportSkippedOperations(sink, 0, {"a"});
    EXPECT_TRUE(sink.Events().empty());
    ReportSkippedOperations(sink, 3, {"b", "a"});
    ASSERT_EQ(1u, sink.Events().size());
    const SmEvent event = sink.Events()[0];
    EXPECT_EQ(4016u, event.m_eventId);
    EXPECT_EQ(0u, event.m_severity);
    EXPECT_EQ("Scheduling of 3 archive operations were skipped due to missing live table.\r\n"
              "Live tables missing: a,b\r\n",
              event.m_text);
    EXPECT_EQ("", event.m_path);
    EXPECT_EQ((std::array<std::string, 4>{}), event.m_names);
}
} // namespace
} // namespace NmDatabase
