// What a table column answers about its records without reading them: time slices, data files,
// emptiness and the first and last record information it shares with its column bank.
#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/ColumnStore/WriteCursor.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

using namespace NmDatabase;
using namespace NmDatabase::NmColumnStoreTest;

namespace
{
constexpr uint64_t T0 = NmTimeStamp::CmTimeStamp::TicksAt1970 + 4'000'000'000;

NmTimeStamp::CmTimeStamp At(uint64_t offset)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(T0 + offset);
}

// Records i every 100 ticks, 50 long, meta data 10 + i, three to a block; committed ones first,
// then buffered ones. The write cursor stays open.
CmWriteCursor* Write(CmTableColumn& column, uint64_t committed, uint64_t buffered)
{
    CmWriteCursor* cursor = column.OpenPlainWriteCursor();
    for (uint64_t i = 0; i < committed + buffered; ++i)
    {
        if (i == committed)
            column.BeginBufferingRecords();
        CmRecord record = MakeRecord(T0 + i * 100, T0 + i * 100 + 50, 10 + i, "q");
        cursor->AddRecord(record, false, false, 0, false);
    }
    return cursor;
}

std::vector<std::string> Names(const std::list<NmFile::CmFile>& files)
{
    std::vector<std::string> names;
    for (const NmFile::CmFile& file : files)
        names.push_back(file.GetName());
    return names;
}
} // namespace

TEST(ColumnQueries, DataFilesAreTheBlocksTouchingTheSlice)
{
    SmTableColumnFixture fixture;
    fixture.settings.m_maxRecordsPerBlock = 3;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    column.CloseWriteCursor(Write(column, 9, 0));
    // Blocks: 0 holds [0, 250], 1 [300, 550], 2 [600, 850].
    struct SmCase
    {
        const char* what;
        NmTimeStamp::CmTimeSlice slice;
        std::vector<std::string> names;
    };
    const std::vector<SmCase> cases = {
        {"touching a block's end only", Ticks(T0 + 250, T0 + 260), {"block0.blk"}},
        {"across two blocks", Ticks(T0 + 200, T0 + 300), {"block0.blk", "block1.blk"}},
        {"between blocks", Ticks(T0 + 560, T0 + 590), {}},
        {"after every block", Ticks(T0 + 900, T0 + 990), {}},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::list<NmFile::CmFile>> files;
        column.GetDataFiles(c.slice, files);
        ASSERT_EQ(1u, files.count(fixture.Path())) << "the directory's entry is there even without files";
        EXPECT_EQ(c.names, Names(files[fixture.Path()]));
    }
    column.Close();
}

TEST(ColumnQueries, SummariesAndTheColumnBanksRecordInformation)
{
    SmTableColumnFixture fixture;
    CmTableColumn& column = fixture.Attach();
    column.Open();
    EXPECT_FALSE(column.GetFirstTimeSlice().IsValid());
    CmWriteCursor* writer = Write(column, 0, 3);
    const SmColumnSummary nothing = column.ComputeColumnSummary();
    EXPECT_EQ(2u, nothing.m_kind);
    EXPECT_FALSE(nothing.m_hasRecords) << "buffered records do not count";
    EXPECT_FALSE(nothing.m_firstRecord.IsValid());
    EXPECT_EQ(0u, nothing.m_lastRecordMetaData);
    EXPECT_EQ(0u, fixture.bank->GetLastRecordMetaData()) << "nothing was written to the column bank";
    EXPECT_TRUE(column.IsEmpty(false));
    EXPECT_FALSE(column.IsEmpty(true)) << "the column bank counts every record on disk";
    EXPECT_FALSE(column.HasRecords());
    EXPECT_TRUE(column.HasBufferedRecords());
    column.CloseWriteCursor(writer);
    // The last writer took the buffered records along; a commit of nothing ends buffering.
    column.CommitRecords(At(0));

    writer = Write(column, 4, 2);
    const SmColumnSummary computed = column.ComputeColumnSummary();
    EXPECT_TRUE(computed.m_hasRecords);
    EXPECT_EQ(Ticks(T0, T0 + 50), computed.m_firstRecord);
    EXPECT_EQ(Ticks(T0 + 300, T0 + 350), computed.m_lastRecord) << "the last committed record";
    EXPECT_EQ(10u, computed.m_firstRecordMetaData);
    EXPECT_EQ(13u, computed.m_lastRecordMetaData);
    EXPECT_EQ(Ticks(T0, T0 + 350), column.GetTimeSlice());
    const SmFirstAndLastMetaData metaData = column.GetFirstAndLastMetaData();
    EXPECT_TRUE(metaData.m_hasFirst && metaData.m_hasLast);
    EXPECT_EQ(13u, metaData.m_lastMetaData);

    column.RefreshFirstAndLastRecordInformation();
    EXPECT_EQ(15u, fixture.bank->GetLastRecordMetaData()) << "buffered records included";
    column.SynchronizeColumnBankInformation();
    const SmColumnSummary stored = column.GetColumnSummary();
    EXPECT_EQ(1u, stored.m_kind);
    EXPECT_TRUE(stored.m_hasRecords);
    EXPECT_EQ(13u, stored.m_lastRecordMetaData);
    EXPECT_EQ(computed.m_firstRecord.GetEnd(), stored.m_firstRecord.GetEnd());
    EXPECT_EQ(computed.m_lastRecord.GetBegin(), stored.m_lastRecord.GetBegin());
    EXPECT_TRUE(column.HasRecords());
    column.CloseWriteCursor(writer);
    column.Close();
    EXPECT_TRUE(column.HasRecords()) << "closed: from the column bank";
    EXPECT_FALSE(column.HasBufferedRecords());
    EXPECT_FALSE(column.IsColumnBankEmpty());
}

TEST(ColumnQueries, AnOpenEndedLastRecordLastsToTheTablesEnd)
{
    struct SmCase
    {
        const char* what;
        const std::string& name;
        uint64_t lastLength;
        NmTimeStamp::CmTimeSlice last;
    };
    const std::vector<SmCase> cases = {
        {"type 2 zero-length", OpenEndedColumnName, 0, Ticks(T0 + 100, T0 + 900)},
        {"type 3 zero-length", ExtendedColumnName, 0, Ticks(T0 + 100, T0 + 900)},
        {"type 0 zero-length", ColumnName, 0, Ticks(T0 + 100, T0 + 100)},
        {"type 2 with a length", OpenEndedColumnName, 30, Ticks(T0 + 100, T0 + 130)},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        SmTableColumnFixture fixture(c.name);
        fixture.recordingTable.endTime = At(900);
        CmTableColumn& column = fixture.Attach();
        column.Open();
        CmWriteCursor* cursor = column.OpenPlainWriteCursor();
        CmRecord first = MakeRecord(T0, T0 + 50, 1, "a");
        CmRecord last = MakeRecord(T0 + 100, T0 + 100 + c.lastLength, 2, "b");
        cursor->AddRecord(first, false, false, 0, false);
        cursor->AddRecord(last, false, false, 0, false);
        column.CloseWriteCursor(cursor);
        EXPECT_EQ(c.last, column.GetLastTimeSlice());
        column.Close();
    }
}
