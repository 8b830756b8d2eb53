#include "Database/Tables/TableReadCursor.h"

#include "Database/ColumnStore/TableColumnTestSupport.h"
#include "Database/ColumnStore/WriteCursor.h"
#include "Database/Tables/TableCursorTestSupport.h"
#include "Database/Security/CertificateAlgorithm.h"
#include "Database/Security/HashingAlgorithm.h"
#include "Database/Security/Signature.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase
{
namespace
{
using namespace NmColumnStoreTest;
using NmTableCursorTest::CursorCodesOf;

const std::string MediaName = "7ea9b53b-749e-420b-891b-43b238f6144e";
const std::string SignatureName = "f3f39289-0372-410d-8936-802b1e627567";
const std::string PlainName = "2df16e48-06be-11e1-a0ff-e1314924019b";
const std::string OtherPlainName = "a127be95-b3ed-4f0b-999b-07efe8d16f9f";

// A table column that counts its open read cursors and can refuse to open one.
class CmCountingColumn : public CmTableColumn
{
public:
    using CmTableColumn::CmTableColumn;
    CmReadCursor* OpenReadCursor(bool includeBuffered) override
    {
        if (refuse)
            throw CmTableColumnError(QM_LOCATION, "refused", 99);
        ++openCursors;
        return CmTableColumn::OpenReadCursor(includeBuffered);
    }
    void CloseReadCursor(CmReadCursor* cursor) override
    {
        --openCursors;
        CmTableColumn::CloseReadCursor(cursor);
    }
    bool refuse = false;
    int openCursors = 0;
};

// Columns of one table directory under the table's lock.
struct SmTable : SmColumnFixture
{
    SmRecordingTable recordingTable;
    SmRecordingLogger logger;
    std::shared_ptr<NmThread::CmCriticalSection> sharedLock = std::make_shared<NmThread::CmCriticalSection>("table");
    NmThread::CmCriticalSection& tableLock = *sharedLock;
    Signatures::CmCertificate certificate;
    std::vector<std::unique_ptr<CmColumnBank>> banks;
    std::vector<std::unique_ptr<CmCountingColumn>> columns;
    CmTableReadCursor::columns_t byName;

    SmTable() { recordingTable.signingAlgorithm = Signatures::SigningAlgorithm::SHA2; }
    ~SmTable()
    {
        for (auto& column : columns)
            column->Close();
    }
    CmCountingColumn& Add(const std::string& tableName, const std::string& directory)
    {
        NewColumn(directory).reset();
        banks.push_back(Bank(directory));
        banks.back()->Open(true, logger);
        columns.push_back(std::make_unique<CmCountingColumn>(&recordingTable, *banks.back(), *banks.back(), &settings,
                                                             banks.back().get(), NmTimeStamp::CmTimeSpan()));
        columns.back()->Open();
        byName[tableName] = columns.back().get();
        return *columns.back();
    }
    // Records [begin, end) with data naming the column and the begin; hashed when `hash`.
    static void Write(CmTableColumn& column, const std::vector<std::pair<uint64_t, uint64_t>>& slices,
                      uint32_t hash = 0)
    {
        CmWriteCursor* cursor = column.OpenWriteCursor();
        for (const auto& [begin, end] : slices)
        {
            CmRecord record = MakeRecord(begin, end, begin, column.GetName() + "@" + std::to_string(begin));
            cursor->AddRecord(record, false, false, hash, true);
        }
        column.CloseWriteCursor(cursor);
    }
    std::unique_ptr<CmTableReadCursor> Cursor()
    {
        auto cursor = std::make_unique<CmTableReadCursor>(certificate, sharedLock);
        cursor->Open(byName);
        return cursor;
    }
};

NmTimeStamp::CmTimeStamp At(uint64_t ticks)
{
    return NmTimeStamp::CmTimeStamp::FromTicks(ticks);
}

// "begin" of the record a request holds, "-" for none.
std::string Held(const SmRecordRequest& request)
{
    return request.m_record == nullptr ? "-" : std::to_string(request.m_record->GetBeginTime().GetTicks());
}

// Column "A" holds [100,110) [200,210) [300,310); column "B" [105,150) [290,320).
struct TableReadCursorTest : ::testing::Test
{
    SmTable table;
    TableReadCursorTest()
    {
        SmTable::Write(table.Add("A", PlainName), {{100, 110}, {200, 210}, {300, 310}});
        SmTable::Write(table.Add("B", OtherPlainName), {{105, 150}, {290, 320}});
    }
    // The records of A and B at the current time as "a b".
    static std::string Both(CmTableReadCursor& cursor)
    {
        std::vector<SmRecordRequest> requests(2);
        cursor.GetRecords({0, 1}, requests);
        const std::string held = Held(requests[0]) + " " + Held(requests[1]);
        delete requests[0].m_record;
        delete requests[1].m_record;
        return held;
    }
};

TEST(TableReadCursor, ColumnIdsFollowTheCaseInsensitiveNameOrder)
{
    SmTable table;
    table.Add("b", PlainName);
    table.Add("A", OtherPlainName);
    table.Add("c", MediaName);
    auto cursor = table.Cursor();
    EXPECT_EQ(cursor->GetColumnId("b"), 1u);
    EXPECT_EQ(cursor->GetColumnId("a"), 0u);
    EXPECT_EQ(cursor->GetColumnId("C"), 2u);
    EXPECT_EQ(CursorCodesOf([&] { cursor->GetColumnId("d"); }), "8/3");
    EXPECT_EQ(CursorCodesOf([&] { cursor->MoveFirst(3); }), "8");
    EXPECT_EQ(cursor->GetColumnType(2), 1u);
    std::list<std::string> names{"kept"};
    cursor->GetColumnNamesOfType(0, names);
    EXPECT_EQ(names, (std::list<std::string>{"kept", "A", "b"}));
    EXPECT_TRUE(!cursor->IsSequenceColumn("b"));
    EXPECT_EQ(cursor->GetNumberOfRecordsOfColumn("A"), 0u);
    EXPECT_EQ(CursorCodesOf([&] { cursor->GetFirstTimeSliceOfColumn("x"); }), "3");
}

TEST_F(TableReadCursorTest, MovesTakeTheCurrentTimeAndGetRecordsReadsEveryColumnThere)
{
    auto cursor = table.Cursor();
    EXPECT_EQ(cursor->GetCurrentTimeStamp(), NmTimeStamp::CmTimeStamp());
    EXPECT_EQ(Both(*cursor), "- -");

    // Each step: the move, whether it found a record, then the current time and the records.
    struct SmStep
    {
        const char* what;
        std::function<bool(CmTableReadCursor&)> move;
        bool found;
        uint64_t time;
        const char* records;
    };
    // Records "" leaves the columns unread, which would synchronise them.
    const std::vector<SmStep> steps = {
        {"last of A", [](CmTableReadCursor& c) { return c.MoveLast(0); }, true, 300, "300 290"},
        {"first of B", [](CmTableReadCursor& c) { return c.MoveFirst(1); }, true, 105, ""},
        // A is not synchronised: its next record is the first beginning after 105, and its
        // previous one the last ending at or before 105.
        {"next of A from B's time", [](CmTableReadCursor& c) { return c.MoveNext(0); }, true, 200, ""},
        {"first of B again", [](CmTableReadCursor& c) { return c.MoveFirst(1); }, true, 105, ""},
        {"previous of A from B's time", [](CmTableReadCursor& c) { return c.MovePrevious(0); }, false, 105, "100 105"},
        {"first of A, which B does not cover", [](CmTableReadCursor& c) { return c.MoveFirst(0); }, true, 100, "100 -"},
        {"next of A", [](CmTableReadCursor& c) { return c.MoveNext(0); }, true, 200, "200 -"},
        {"next of B from 200", [](CmTableReadCursor& c) { return c.MoveNext(1); }, true, 290, "- 290"},
        {"previous of A from 290", [](CmTableReadCursor& c) { return c.MovePrevious(0); }, true, 200, "200 -"},
        {"last of A", [](CmTableReadCursor& c) { return c.MoveLast(0); }, true, 300, "300 290"},
        {"next of A at the end", [](CmTableReadCursor& c) { return c.MoveNext(0); }, false, 300, "300 290"},
        {"to 150 containing or after", [](CmTableReadCursor& c) { return c.MoveTo(1, At(150), AtOrAfter); }, true, 290,
         "- 290"},
        {"to 99 before", [](CmTableReadCursor& c) { return c.MoveTo(0, At(99), Before); }, false, 290, "- 290"},
    };
    for (const SmStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.move(*cursor), step.found);
        EXPECT_EQ(cursor->GetCurrentTimeStamp(), At(step.time));
        if (*step.records != '\0')
        {
            EXPECT_EQ(Both(*cursor), step.records);
        }
    }
}

TEST_F(TableReadCursorTest, GetRecordsReusesLargeRecordsAndLeavesNoneBehindOnFailure)
{
    auto cursor = table.Cursor();
    ASSERT_TRUE(cursor->MoveFirst(1));
    NmTimeStamp::CmTimeSlice previous = Ticks(1, 2), next;
    auto* large = new CmRecord(4096, 0);
    auto* small = new CmRecord(1, 0);
    std::vector<SmRecordRequest> requests{{large, nullptr, nullptr}, {small, &previous, &next}};
    cursor->GetRecords({0, 1}, requests);
    EXPECT_EQ(requests[0].m_record, large);
    EXPECT_NE(requests[1].m_record, nullptr);
    EXPECT_EQ(RecordData(*requests[0].m_record), PlainName + "@100");
    EXPECT_EQ(RecordData(*requests[1].m_record), OtherPlainName + "@105");
    EXPECT_TRUE(!previous.IsValid());
    EXPECT_EQ(next, Ticks(290, 320));

    // Two ids and three requests: nothing is read and the records passed in are gone.
    requests.push_back({});
    EXPECT_EQ(CursorCodesOf([&] { cursor->GetRecords({0, 1}, requests); }), "17/I1");
    for (const SmRecordRequest& request : requests)
        EXPECT_EQ(request.m_record, nullptr);
    EXPECT_EQ(CursorCodesOf([&] { cursor->GetRecords({0, 5}, requests); }), "17/8");
}

TEST_F(TableReadCursorTest, StatesRefuseWhatTheyDoNotAllow)
{
    CmTableReadCursor closed(table.certificate, table.sharedLock);
    EXPECT_TRUE(closed.Close().empty());
    EXPECT_EQ(CursorCodesOf([&] { closed.GetColumnType(0); }), "18/1");

    auto cursor = table.Cursor();
    EXPECT_EQ(table.columns[0]->openCursors, 1);
    // A second open is refused and lets every column cursor go.
    EXPECT_EQ(CursorCodesOf([&] { cursor->Open(table.byName); }), "5/2");
    EXPECT_EQ(table.columns[0]->openCursors + table.columns[1]->openCursors, 0);
    EXPECT_TRUE(!cursor->IsOpen());
    EXPECT_TRUE(cursor->Close().empty());
    EXPECT_EQ(CursorCodesOf([&] { cursor->GetFirstMetaDataOfColumn("A"); }), "3");

    cursor->Open(table.byName);
    EXPECT_EQ(cursor->GetFirstMetaDataOfColumn("B"), 105u);
    EXPECT_EQ(cursor->GetNumberOfRecordsOfColumn("a"), 3u);
    EXPECT_EQ(cursor->GetLastTimeSliceOfColumn("B"), Ticks(290, 320));
    EXPECT_EQ(cursor->Close().size(), 2u);

    cursor->Open(table.byName);
    cursor->Deactivate();
    EXPECT_TRUE(!cursor->IsActive());
    EXPECT_EQ(CursorCodesOf([&] { cursor->MoveFirst(0); }), "10/0");
    EXPECT_EQ(cursor->Close().size(), 2u);
    EXPECT_EQ(table.columns[0]->openCursors + table.columns[1]->openCursors, 0);
    EXPECT_EQ(CursorCodesOf([&] { cursor->Open(table.byName); }), "5/0");
}

TEST_F(TableReadCursorTest, AFailingThirdColumnClosesTheFirstTwoAgain)
{
    table.Add("C", MediaName).refuse = true;
    CmTableReadCursor cursor(table.certificate, table.sharedLock);
    EXPECT_EQ(CursorCodesOf([&] { cursor.Open(table.byName); }), "5/C99");
    EXPECT_EQ(table.columns[0]->openCursors + table.columns[1]->openCursors, 0);
    EXPECT_TRUE(!cursor.IsOpen());
    EXPECT_EQ(CursorCodesOf([&] { cursor.GetColumnId("A"); }), "8/3");
}

TEST(TableReadCursor, ASignatureColumnWithoutRecordAnswersWithAnUnwrittenSignature)
{
    SmTable table;
    table.certificate.Generate("table", Signatures::CertificateAlgorithm::ECDSA);
    CmCountingColumn& media = table.Add("media", MediaName);
    table.Add("signature", SignatureName);
    // Signatures keep milliseconds.
    constexpr uint64_t Ms = 10000;
    SmTable::Write(media, {{100 * Ms, 110 * Ms}, {200 * Ms, 210 * Ms}}, Signatures::SigningAlgorithm::SHA2);
    SmTable::Write(table.Add("early", PlainName), {{50 * Ms, 60 * Ms}});
    std::list<std::list<Signatures::SmTimeRangeEntry>> pending;
    media.GetRecordHashes(pending);
    auto cursor = table.Cursor();
    const uint32_t signature = cursor->GetColumnId("signature");

    // Before the first pending hash there is nothing to sign; from there on there is.
    const std::vector<std::pair<uint64_t, bool>> cases = {{50, false}, {100, true}, {200, true}};
    for (const auto& [time, provisional] : cases)
    {
        SCOPED_TRACE(time);
        ASSERT_TRUE(cursor->MoveTo(cursor->GetColumnId(time == 50 ? "early" : "media"), At(time * Ms), AtOrBefore));
        NmTimeStamp::CmTimeSlice previous = Ticks(1, 2);
        std::vector<SmRecordRequest> requests{{nullptr, &previous, nullptr}};
        cursor->GetRecords({signature}, requests);
        std::unique_ptr<CmRecord> record(requests[0].m_record);
        EXPECT_TRUE(!previous.IsValid());
        ASSERT_EQ(record != nullptr, provisional);
        if (!provisional)
            continue;
        auto read = Signatures::CmSignature::CreateFromRecord(*record);
        EXPECT_TRUE(read->HasInitialHash("Unwritten!"));
        EXPECT_TRUE(read->VerifySignature());
        Signatures::HashMap expected;
        for (const auto& group : pending)
            for (const auto& entry : group)
                expected[entry.slice] = entry.hash;
        EXPECT_EQ(read->GetHashes(), expected);
        EXPECT_EQ(expected.size(), 2u);
    }
}

TEST(TableReadCursor, FileReadsGoWithoutTheLocksAndARecordChangedMeanwhileIsReadAgain)
{
    SmTable table;
    // Block files are read 16 bytes at a time: a record's begin and end stamps come first.
    for (auto& sizes : table.settings.m_blockStreamSizes)
        sizes.m_blockReadSize = 16;
    CmCountingColumn& column = table.Add("A", PlainName);
    CmWriteCursor* writer = column.OpenWriteCursor();
    for (const uint64_t begin : {100, 200, 300})
    {
        CmRecord record = MakeRecord(begin, begin + 10, begin, PlainName + "@" + std::to_string(begin));
        writer->AddRecord(record, false, false, 0, true);
    }
    auto cursor = table.Cursor();
    ASSERT_TRUE(cursor->MoveLast(0));
    // The end and the data of the record at the current time.
    const auto read = [&]
    {
        std::vector<SmRecordRequest> requests(1);
        cursor->GetRecords({0}, requests);
        const std::unique_ptr<CmRecord> record(requests[0].m_record);
        return record == nullptr ? std::string("-")
                                 : std::to_string(record->GetEndTime().GetTicks()) + " " + RecordData(*record);
    };
    EXPECT_EQ(read(), "310 " + PlainName + "@300");

    NmPlatform::CmSimulatedClock clock;
    NmPlatform::CmFileFaultScope faults;
    const std::string block = table.ColumnPath(PlainName) + "/block0.blk";
    // The next read takes the stamps, then finds the file offline and waits for the clock.
    NmPlatform::CmFileFaults::SetOffline(block, true);
    NmPlatform::CmFileFaults::Inject(NmPlatform::EmFileCall::Read, block, NmPlatform::ErrorFileOffline, 1, 1);
    std::string got;
    NmTestSupport::CmBackgroundCall reader([&] { got = read(); });
    ASSERT_TRUE(clock.WaitForWaiters(1));
    // Meanwhile the table's lock and the column's are free: the writer moves the end of the
    // record whose stamps the reader holds.
    NmTestSupport::CmBackgroundCall change(
        [&]
        {
            {
                NmThread::CmCriticalSectionScope scope(table.tableLock, true);
            }
            writer->ExtendRecord(NmTimeStamp::CmTimeStamp::FromTicks(400));
        });
    EXPECT_TRUE(change.WaitForEnd()) << "the reader holds a lock across its file read";
    clock.AdvanceMilliseconds(500);
    EXPECT_TRUE(reader.WaitForEnd());
    EXPECT_TRUE(change.WaitForEnd());
    EXPECT_EQ(got, "400 " + PlainName + "@300");
    EXPECT_EQ(read(), "400 " + PlainName + "@300");
    column.CloseWriteCursor(writer);
}

// A column the table does not move reads, row after row, what a nearest move of its own
// committed-only cursor finds there: over gaps, touching and zero-length records, a record that
// ends at the current time, the ends of the column and records still buffered, while both
// columns grow between the rows.
TEST(TableReadCursor, AnUnsynchronisedColumnReadsWhatANearestMoveFindsWhileColumnsGrow)
{
    SmTable table;
    CmCountingColumn& moved = table.Add("A", PlainName);
    CmCountingColumn& other = table.Add("B", OtherPlainName);
    SmTable::Write(moved, {{100, 110}, {200, 210}, {210, 220}, {300, 300}, {400, 450}});
    SmTable::Write(other, {{95, 100}, {105, 150}, {190, 200}, {210, 210}, {215, 215}, {290, 320}, {400, 410}});
    CmWriteCursor* movedWriter = moved.OpenWriteCursor();
    CmWriteCursor* otherWriter = other.OpenWriteCursor();
    const auto append = [](CmTableColumn& column, CmWriteCursor& writer, uint64_t begin, uint64_t end, bool committed)
    {
        CmRecord record = MakeRecord(begin, end, begin, column.GetName() + "@" + std::to_string(begin));
        writer.AddRecord(record, false, false, 0, committed);
    };
    CmReadCursor* reference = other.OpenReadCursor(false);
    auto cursor = table.Cursor();
    size_t rows = 0;
    for (bool more = cursor->MoveFirst(0); more; more = cursor->MoveNext(0), ++rows)
    {
        const NmTimeStamp::CmTimeStamp time = cursor->GetCurrentTimeStamp();
        SCOPED_TRACE(time.GetTicks());
        std::string expected = "-";
        if (reference->MoveTo(time, Nearest))
        {
            NmTimeStamp::CmTimeSlice slice;
            reference->GetTimeSlice(slice);
            if (slice.Contains(time))
                expected = std::to_string(reference->GetMetaData());
        }
        std::vector<SmRecordRequest> requests(2);
        cursor->GetRecords({0, 1}, requests);
        EXPECT_EQ(Held(requests[0]), std::to_string(time.GetTicks()));
        EXPECT_EQ(Held(requests[1]), expected);
        delete requests[0].m_record;
        delete requests[1].m_record;
        // Eight more rows come in while reading; from the fifth on the other column buffers.
        if (rows < 8)
        {
            const uint64_t at = 500 + rows * 20;
            if (rows == 4)
                other.GetTimeSlices().BeginBuffering();
            append(moved, *movedWriter, at, at + 10, true);
            append(other, *otherWriter, at + (rows % 2 == 0 ? 0 : 5), at + 15, rows < 4);
        }
    }
    EXPECT_EQ(rows, 13u);
    other.CloseReadCursor(reference);
    other.CloseWriteCursor(otherWriter);
    moved.CloseWriteCursor(movedWriter);
}
} // namespace
} // namespace NmDatabase
