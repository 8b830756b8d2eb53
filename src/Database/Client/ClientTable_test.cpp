#include "Database/Client/ClientTable.h"
#include "Database/Client/ClientTableDump.h"
#include "Database/Client/ClientTestSupport.h"
#include "Database/Client/DirectTransport.h"

#include "Database/Records/Record.h"
#include "Database/ClientErrors/ClientError.h"
#include "Database/ClientErrors/ClientErrorTestSupport.h"
#include "Database/Server/Server.h"
#include "Database/Server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace NmDatabase;
using NmTestSupport::CmScriptedDatabaseFacade;

namespace
{
alignas(16) unsigned char g_writeCursor[64];

// A client table over the direct road to a server whose database is scripted.
class ClientTableTest : public testing::Test
{
protected:
    ClientTableTest()
    {
        m_install.m_prepare = [this](CmScriptedDatabaseFacade& facade)
        {
            NmDatabaseTest::ScriptOneTable(facade, m_install.m_script);
            facade.m_writeCursor = reinterpret_cast<ImTableWriteCursor*>(g_writeCursor);
            facade.m_dumpId = m_dumpId;
            facade.m_ranges = m_ranges;
            facade.m_companions = m_companions;
        };
    }

    void Connect()
    {
        m_server.Start(false);
        m_transport = std::make_unique<CmDirectTransport>(CmInProcessConnectionAttributes(&m_server));
    }

    size_t Calls(const std::string& operation) const { return m_install.m_script->Count(operation); }

    NmDatabaseTest::CmScriptedDatabaseInstall m_install;
    uint64_t m_dumpId = 0;
    client_time_slices_t m_ranges;
    client_time_slices_t m_companions;
    CmServer m_server;
    std::unique_ptr<CmDirectTransport> m_transport;
};

const NmError::CmError& Innermost(const NmError::CmError& error)
{
    const NmError::CmError* inner = &error;
    while (inner->GetInnerError() != nullptr)
        inner = inner->GetInnerError();
    return *inner;
}

struct SmOpenStateCase
{
    const char* name;
    std::function<void()> call;
    uint32_t kind;
    uint32_t code;
    std::string message;
};

void CheckOpenState(const std::vector<SmOpenStateCase>& cases, const std::string& inner)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        try
        {
            c.call();
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const CmClientError& error)
        {
            EXPECT_EQ(c.kind, error.GetKind());
            EXPECT_EQ(c.message, error.GetMessage());
            EXPECT_EQ(inner, Innermost(error).GetMessage());
            EXPECT_EQ(c.code, NmDatabaseTest::ClientErrorCode(error));
        }
    }
}
} // namespace

TEST_F(ClientTableTest, ClosedTableRefusesEveryOperation)
{
    Connect();
    CmClientTable table(*m_transport);
    std::set<SmExtendedColumnTimeRange> ext;
    std::list<SmColumnTimeRange> ranges;
    CheckOpenState(
        {
            {"GetColumnType", [&] { table.GetColumnType("Video"); }, 3, 28, "Error getting type of column!"},
            {"GetColumnTimeRangesExt", [&] { table.GetColumnTimeRangesExt("Video"); }, 3, 19,
             "Error getting time ranges of table column!"},
            {"GetTimeRangesExt", [&] { table.GetTimeRangesExt("Video", ext); }, 3, 19,
             "Error getting column time ranges!"},
            {"GetTableTimeRangesOfCommittedRecords", [&] { table.GetTableTimeRangesOfCommittedRecords({}); }, 3, 18,
             "Error getting time ranges of table!"},
            {"GetTimeRangesInTimeRange", [&] { table.GetTimeRangesInTimeRange("Video", false, {}, ranges); }, 3, 19,
             "Error getting column time ranges!"},
            {"ListColumnNames", [&] { table.ListColumnNames(); }, 3, 30, "Error listing column names!"},
            {"SetMetaData", [&] { table.SetMetaData("k", "v"); }, 3, 8, "Error setting meta data of table!"},
            {"OpenTableReadCursor", [&] { table.OpenTableReadCursor(false); }, 1, 0,
             "Error opening table read cursor!"},
            {"OpenTableWriteCursor", [&] { table.OpenTableWriteCursor(); }, 2, 0,
             "Table must be opened before it can be used!"},
        },
        "Table must be opened before it can be used!");
    EXPECT_EQ(0u, Calls("OpenTableReadCursor") + Calls("OpenTableWriteCursor"));

    table.Open("Cam", 1);
    CheckOpenState({{"Open", [&] { table.Open("Cam", 1); }, 3, 0, "Error opening table 'Cam'!"}},
                   "Table has already been opened!");
    EXPECT_EQ(1u, Calls("CreateTable"));
}

TEST_F(ClientTableTest, UnopenedCursorsRefuseEveryOperation)
{
    Connect();
    CmClientTableReadCursor cursor(*m_transport, 0, false);
    std::vector<uint32_t> ids;
    std::vector<SmRecordRequest> requests;
    std::list<std::string> names;
    CheckOpenState(
        {
            {"GetCurrentTimeStamp", [&] { cursor.GetCurrentTimeStamp(); }, 1, 1,
             "Error getting current time stamp of table read cursor!"},
            {"GetColumnId", [&] { cursor.GetColumnId("Video"); }, 1, 2,
             "Error getting column id of table read cursor!"},
            {"MoveFirst", [&] { cursor.MoveFirst(0); }, 1, 3, "Error moving table read cursor to first record!"},
            {"MoveLast", [&] { cursor.MoveLast(0); }, 1, 4, "Error moving table read cursor to last record!"},
            {"MovePrevious", [&] { cursor.MovePrevious(0); }, 1, 5,
             "Error moving table read cursor to previous record!"},
            {"MoveNext", [&] { cursor.MoveNext(0); }, 1, 6, "Error moving table read cursor to next record!"},
            {"MoveTo", [&] { cursor.MoveTo(0, {}, 0); }, 1, 7, "Error moving table read cursor to time stamp!"},
            {"GetTimeSlice", [&] { cursor.GetTimeSlice(0); }, 1, 8, "Error getting time slice of table read cursor!"},
            {"GetNumberOfSubRecords", [&] { cursor.GetNumberOfSubRecords(0); }, 1, 9,
             "Error getting number of sub records of record at table read cursor!"},
            {"GetRecords", [&] { cursor.GetRecords(ids, requests); }, 1, 10,
             "Error getting records of table read cursor!"},
            {"GetColumnType", [&] { cursor.GetColumnType(0); }, 1, 11,
             "Error getting column type of table read cursor!"},
            {"GetColumnNamesOfType", [&] { cursor.GetColumnNamesOfType(0, names); }, 1, 11,
             "Error getting column names of table read cursor!"},
        },
        "Table read cursor must be opened before it can be used!");
    CmClientTableWriteCursor writer(*m_transport, 0, false);
    CheckOpenState(
        {
            {"GetColumnId", [&] { writer.GetColumnId("Video"); }, 2, 1,
             "Error getting column id of table write cursor!"},
            {"AddRecords", [&] { writer.AddRecords({}, {}); }, 2, 2, "Error adding records to table write cursor!"},
        },
        "Table write cursor must be opened before it can be used!");
}

TEST_F(ClientTableTest, TimeRangesAreReshaped)
{
    const NmTimeStamp::CmTimeSlice a(1000, 2000), b(3000, 4000), c(5000, 6000);
    m_ranges = {c, a, b, a};
    m_companions = {a, b, c, c};
    Connect();
    CmClientTable table(*m_transport);
    table.Open("Cam", 0);

    const auto ranges = table.GetTableTimeRangesOfCommittedRecords({});
    ASSERT_EQ(4u, ranges.size());
    std::vector<bool> flags;
    for (const auto& range : ranges)
        flags.push_back(range.m_flag);
    EXPECT_EQ((std::vector<bool>{false, false, false, true}), flags);
    EXPECT_EQ(c, ranges.front().m_range);

    // Sorted by range, one per range: the first of two equal ones stays.
    const auto ext = table.GetColumnTimeRangesExt("Video");
    ASSERT_EQ(3u, ext.size());
    auto range = ext.begin();
    EXPECT_EQ(a, range->m_range);
    EXPECT_EQ(b.GetBegin(), range->m_companionBegin);
    EXPECT_FALSE(range->m_flag);
    EXPECT_EQ(b, (++range)->m_range);
    EXPECT_EQ(c, (++range)->m_range);
    EXPECT_EQ(a.GetBegin(), range->m_companionBegin);
}

TEST_F(ClientTableTest, UnequalSliceListsFailAtTwoLevels)
{
    m_ranges = {NmTimeStamp::CmTimeSlice(1, 2), NmTimeStamp::CmTimeSlice(3, 4), NmTimeStamp::CmTimeSlice(5, 6)};
    m_companions = {NmTimeStamp::CmTimeSlice(1, 2), NmTimeStamp::CmTimeSlice(3, 4)};
    Connect();
    CmClientTable table(*m_transport);
    table.Open("Cam", 0);
    try
    {
        table.GetColumnTimeRangesExt("Video");
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const CmClientTableError& error)
    {
        EXPECT_EQ("Error getting time ranges of table column!", error.GetMessage());
        ASSERT_NE(nullptr, error.GetInnerError());
        EXPECT_EQ("Error getting column time ranges!", error.GetInnerError()->GetMessage());
        EXPECT_EQ("Response error: the two time slice lists do not have same size!", Innermost(error).GetMessage());
    }
}

TEST_F(ClientTableTest, CursorsLiveInTheirTable)
{
    Connect();
    CmClientTable table(*m_transport);
    CmClientTable other(table);
    table.Open("Cam", 0);
    other.Open("Cam", 0);
    ImClientTableReadCursor* first = table.OpenTableReadCursor(false);
    table.OpenTableReadCursor(true);
    EXPECT_EQ(1u, Calls("OpenArchiveReadCursor"));

    // One write cursor at a time; the first stays usable.
    CmClientTableWriteCursor* writer = table.OpenTableWriteCursor(false);
    EXPECT_EQ(1u, Calls("OpenTableWriteCursor"));
    try
    {
        table.OpenTableWriteCursor();
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const CmClientTableWriteCursorError& error)
    {
        EXPECT_EQ("Only one table write cursor can be open at any one time.", error.GetMessage());
        EXPECT_EQ(nullptr, error.GetInnerError());
    }
    EXPECT_EQ(0u, writer->GetColumnId("Video"));
    std::vector<SmRecordToAdd> records(3);
    EXPECT_THROW(writer->AddRecords({0, 0}, records), CmClientTableWriteCursorError);
    EXPECT_EQ(0u, Calls("AddRecords"));
    table.CloseTableWriteCursor(writer);
    EXPECT_NE(nullptr, table.OpenTableWriteCursor());
    EXPECT_EQ(1u, Calls("OpenWriteCursorOfTable"));

    // A cursor of another table, or one closed already, is ignored.
    other.CloseTableReadCursor(first);
    EXPECT_EQ(0u, Calls("CloseTableReadCursor"));
    table.CloseTableReadCursor(first);
    EXPECT_EQ(1u, Calls("CloseTableReadCursor"));
}

TEST_F(ClientTableTest, GetRecordsReleasesHeldRecordsFirst)
{
    Connect();
    CmClientTable table(*m_transport);
    table.Open("Cam", 0);
    ImClientTableReadCursor* cursor = table.OpenTableReadCursor(false);
    std::vector<SmRecordRequest> requests(2);
    requests[0].m_record = new CmRecord(16, 16);
    try
    {
        cursor->GetRecords({1, 2, 3}, requests);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const CmClientTableReadCursorError& error)
    {
        EXPECT_EQ(10u, error.GetErrorCode());
        EXPECT_EQ("Size of column identification array and record pointer array must match!",
                  Innermost(error).GetMessage());
    }
    EXPECT_NE(nullptr, requests[0].m_record);
    EXPECT_EQ(0u, Calls("Cursor.GetRecords"));
    // The held record is deleted (the leak check sees it otherwise) before the server fills in.
    cursor->GetRecords({1, 2}, requests);
    EXPECT_EQ(nullptr, requests[0].m_record);
    EXPECT_EQ(1u, Calls("Cursor.GetRecords"));
}

TEST_F(ClientTableTest, DestroyingAnOpenTableClosesItOnTheServer)
{
    Connect();
    {
        CmClientTable table(*m_transport);
        table.Open("Cam", 2);
        table.OpenTableReadCursor(false);
        table.OpenTableReadCursor(false);
        table.OpenTableWriteCursor(false);
    }
    EXPECT_EQ(2u, Calls("CloseTableReadCursor"));
    EXPECT_EQ(1u, Calls("CloseTableWriteCursor"));
    EXPECT_EQ(1u, Calls("CloseTable"));
    CmClientTable closed(*m_transport);
    closed.Close();
    EXPECT_EQ(1u, Calls("CloseTable"));
}

// The server's identifier is kept whole, so a dump numbered above 2^32 closes.
TEST_F(ClientTableTest, DumpsCloseWithTheirFullIdentifier)
{
    m_dumpId = (uint64_t(1) << 32) + 3;
    Connect();
    const uint64_t readerId = m_transport->OpenTableDumpReader("Cam");
    const uint64_t writerId = m_transport->OpenTableDumpWriter("Cam");
    CmClientTableDumpReader reader(*m_transport, "Cam", readerId);
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    {
        CmClientTableDumpWriter writer(*m_transport, "Cam", writerId);
    }
    EXPECT_EQ(1u, Calls("CloseTableDumpReader"));
    EXPECT_EQ(1u, Calls("CloseTableDumpWriter"));
    CmClientTableDumpReader stale(*m_transport, "Cam", readerId);
    stale.Close();
    EXPECT_TRUE(stale.IsOpen());
}

// What a client write cursor adds comes back byte for byte through a client read cursor, plain
// records and records of sub-records alike.
TEST_F(ClientTableTest, RecordsWrittenAreReadBackByteForByte)
{
    Connect();
    CmClientTable table(*m_transport);
    table.Open("Cam", 0);
    CmClientTableWriteCursor* writer = table.OpenTableWriteCursor(false);
    const uint32_t video = writer->GetColumnId("Video");
    std::vector<CmRecord> written;
    written.reserve(10000);
    for (uint32_t i = 0; i < 10000; ++i)
    {
        std::vector<uint8_t> bytes(1 + i % 97);
        for (size_t b = 0; b < bytes.size(); ++b)
            bytes[b] = static_cast<uint8_t>(i * 7 + b);
        const NmTimeStamp::CmTimeStamp begin(int64_t(i) * 40);
        const NmTimeStamp::CmTimeStamp end(int64_t(i) * 40 + 39);
        const SmRecordDescription description{begin, end, i, bytes.size(), bytes.data()};
        if (i % 2 == 0)
            written.emplace_back(description);
        else
            written.emplace_back(std::vector<SmRecordDescription>{description, description});
        writer->AddRecords({video}, {SmRecordToAdd{&written.back(), 0}});
    }
    table.CloseTableWriteCursor(writer);

    ImClientTableReadCursor* reader = table.OpenTableReadCursor(false);
    const uint32_t id = reader->GetColumnId("Video");
    std::vector<SmRecordRequest> requests(1);
    size_t read = 0;
    for (bool more = reader->MoveFirst(id); more; more = reader->MoveNext(id), ++read)
    {
        ASSERT_LT(read, written.size());
        reader->GetRecords({id}, requests);
        ASSERT_NE(nullptr, requests[0].m_record);
        const CmRecord& expected = written[read];
        ASSERT_EQ(expected.GetRecordSize(), requests[0].m_record->GetRecordSize()) << read;
        ASSERT_EQ(0, std::memcmp(expected.GetBuffer(), requests[0].m_record->GetBuffer(), expected.GetRecordSize()))
            << read;
        EXPECT_EQ(expected.GetNumberOfSubRecords(), requests[0].m_record->GetNumberOfSubRecords());
    }
    EXPECT_EQ(written.size(), read);
    delete requests[0].m_record;
}
