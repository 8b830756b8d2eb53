/*
 * Drives a CmServerClient against a scripted database and checks what a caller sees when an
 * operation is refused or fails. A CmDatabaseScript names the database call that must fail; the
 * client then throws, and may report an event either through the database for a table or through
 * the event queue, which a recording listener captures. The fixture's Check runs tables of such
 * failures and compares the error, the event and the number of bank checks. Further tests cover
 * requests the client turns down itself, how it numbers tables, cursors, columns and dumps, and
 * which of these end together. Handles are handed out in order, so the expected numbers depend on
 * what each test opened before.
 */
#include "Database/Core/DatabaseError.h"
#include "Database/Core/EventQueue.h"
#include "Database/Core/Logger.h"
#include "Database/ClientErrors/ClientError.h"
#include "Database/ClientErrors/ClientErrorTestSupport.h"
#include "Database/ClientErrors/RequestError.h"
#include "Database/Server/ServerClient.h"
#include "Database/Server/ServerInterfaces.h"
#include "Database/Server/ServerTestSupport.h"

#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

#include <functional>

using namespace NmDatabase;
using NmDatabaseTest::CmRecordingListener;
using NmTestSupport::CmDatabaseScript;
using NmTestSupport::CmScriptedDatabaseFacade;
using NmTestSupport::CmScriptedReadCursor;

namespace
{
using CmIntegrityError = NmError::CmGenericError<NmError::CmIntegrityErrorCode, NmError::CmError>;

// Answers the client's question whether the server stops with a plain flag, so a test can switch
// the client into its stopping behaviour without running a server.
class CmStillServer : public ImServer
{
public:
    // ImServer's own destructor is protected and not virtual, so nobody can delete this object
    // through the interface; the fixture owns it by value.
    virtual ~CmStillServer() = default;
    bool IsStopping() override { return m_stopping; }
    // Does nothing, so a test cannot tell from this server whether the client asked to have its
    // subscriptions dropped.
    void RemoveEventListeners() override {}
    // False while operations are expected to reach the database; BankFailureDetails sets it to
    // true to see them refused.
    bool m_stopping = false;
};

// Keeps the text of each logged error in order. The fixture hands it to the event queue, which is
// how an error that the client logs instead of posting becomes visible to a test.
class CmErrorLines : public VoidLogger
{
public:
    void LogError(const std::string& text) override { m_lines.push_back(text); }
    std::vector<std::string> m_lines;
};

// Raw storage that only lends its addresses. No table is ever constructed in it, so code under
// test may compare or pass on such a pointer but must not call anything through it. The alignment
// keeps the address fit for a pointer to a class type.
alignas(16) unsigned char g_table[2][64];
// The same trick for the write cursor: a distinct address that is not null, with no object behind
// it.
alignas(16) unsigned char g_writeCursor[64];

// Builds a table pointer that owns nothing. The aliasing constructor of shared_ptr takes an empty
// owner and a raw address, so get() is not null while the use count is 0, and nothing tries to
// delete the static storage when the last copy goes.
IDatabaseAPI::table_ptr_t FakeTable(int index)
{
    return IDatabaseAPI::table_ptr_t(std::shared_ptr<void>(), reinterpret_cast<NmInterface::ImTable*>(g_table[index]));
}

using NmDatabaseTest::ClientErrorCode;

// One row of a failure table: the operation fails in the database call named, and the client
// sees the event, the bank check and the error given here. Kind 0: the database's error passes
// on unchanged.
struct SmFailureCase
{
    // Must be the exact name of the client method: it labels the trace, and Check looks for it
    // behind "NmDatabase::CmServerClient::" in the error's location.
    const char* operation;
    std::function<void()> call;
    // Name under which the script knows the database call. It often differs from the operation:
    // OpenTable with mode 1 fails in "CreateTable", MoveFirst in "Cursor.MoveFirst".
    const char* failing;
    // With 0, Check demands that both the queue and the database stay without an event, and text,
    // forTable and path are not looked at.
    uint32_t eventId; // 0: none
    std::string text; // the event's text before the error's description
    bool forTable;    // raised through the database for the table, else posted to the server
    // True when the failure must lead to exactly one further CheckBanks call, false when it must
    // lead to none.
    bool bankCheck;
    // Selects the family of client error that wraps the database's error; for 0, code and message
    // are ignored.
    uint32_t kind;
    uint32_t code;
    std::string message;
    // Path carried by an event posted to the server. It stays empty for events raised through the
    // database, because Check reads a path only from the recorder. The default lets rows leave it
    // out.
    std::string path = {};
};

// Wires one client to a scripted database, a queue with a recorder, and a server that does not
// stop. GoogleTest builds a new fixture for each test, so handles start at 0 again and a failure
// left set in the script does not reach the next test.
class ServerOperationsTest : public testing::Test
{
protected:
    ServerOperationsTest()
    {
        // The recorder is declared before the queue and so is destroyed after it; the queue never
        // holds a pointer to a listener that is already gone.
        m_queue.AddListenerForNewEvents(&m_recorder, false);
        // All opens hand out this one table, whatever name the client asks for, so two handles
        // opened in a test refer to the same table.
        m_database.m_table = FakeTable(0);
        m_database.m_readCursor = m_cursor;
        m_database.m_writeCursor = reinterpret_cast<ImTableWriteCursor*>(g_writeCursor);
        // Identifier the database gives to dumps it opens. The failure rows for dumps name their
        // reader and writer by this 9.
        m_database.m_dumpId = 9;
    }

    // Table 0 open with read cursor 0 and write cursor 1 (column "Video" as id 0); a dump reader
    // and a writer of "Cam".
    void OpenAll()
    {
        // The expected values are the handles: the first table is 0. A failed ASSERT leaves only
        // OpenAll, so the calling test goes on and fails in its later steps too.
        ASSERT_EQ(0, m_client->OpenTable(0, "Cam", {}, {}, {}, 0, {}));
        // Read and write cursors draw from one sequence of handles, so the read cursor opened here
        // is 0 and the write cursor opened next is 1.
        ASSERT_EQ(0, m_client->OpenCursor(2, 0));
        ASSERT_EQ(1, m_client->OpenCursor(4, 0));
        // Registers the first column of write cursor 1. Rows that add records with column id 0
        // depend on it, since the client refuses ids it has not given out.
        ASSERT_EQ(0, m_client->GetColumnIdOfTableWriteCursor(1, "Video"));
        m_client->OpenTableDumpReader("Cam");
        m_client->OpenTableDumpWriter("Cam");
    }

    // Runs each row in turn: makes one database call fail, invokes the operation, then compares
    // the thrown error, the reported event and the bank checks. The same client serves all rows,
    // so a row must leave the handles that later rows use as they were.
    void Check(const std::vector<SmFailureCase>& cases)
    {
        // One error serves all rows; its description is searched for both in the error chain and
        // at the end of the event's text.
        const CmDatabaseError failure(QM_LOCATION, "the database failed", 3);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.operation);
            m_script->Fail(c.failing, failure);
            // Both places an event can go to are emptied, otherwise the event of the previous row
            // would break the count of one below.
            m_recorder.Clear();
            m_database.m_raised.clear();
            // The script counts over the whole test, so the row is judged by the difference. If 4
            // checks happened before, a row with bankCheck expects 5 afterwards and one without
            // expects 4.
            const size_t checks = m_script->Count("CheckBanks");
            try
            {
                c.call();
                // Not fatal on purpose of the flow: the event and bank checks after the try block
                // still run and show what the operation did instead.
                ADD_FAILURE() << "nothing thrown";
            }
            catch (const NmError::CmError& error)
            {
                // Null for errors that are not client errors. This separates a database error
                // passed on as it is from one wrapped for the client.
                const auto* client = dynamic_cast<const CmClientError*>(&error);
                if (c.kind == 0)
                {
                    // For kind 0 a wrapped error would be a failure even if its description
                    // happened to match, so the type is checked as well.
                    EXPECT_EQ(nullptr, client);
                    EXPECT_EQ(failure.GetDescription(), error.GetDescription());
                }
                else if (client == nullptr)
                    ADD_FAILURE() << "not a client error: " << error.GetDescription();
                else
                {
                    EXPECT_EQ(c.kind, client->GetKind());
                    EXPECT_EQ(c.code, ClientErrorCode(error));
                    EXPECT_EQ(c.message, error.GetMessage());
                    // Guards the dereference in the next line. A missing inner error ends Check at
                    // once, so the remaining rows do not run.
                    ASSERT_NE(nullptr, error.GetInnerError());
                    EXPECT_EQ(failure.GetDescription(), error.GetInnerError()->GetDescription());
                    // Searches instead of comparing, as the location may hold more than the
                    // method's name. It proves that the error was made in the operation itself and
                    // not in a method it calls.
                    EXPECT_NE(std::string::npos,
                              error.GetLocation().find(std::string("NmDatabase::CmServerClient::") + c.operation))
                        << error.GetLocation();
                }
            }
            // Brings both kinds of event into one form, id and text, so that the comparisons below
            // need no second version.
            std::vector<std::pair<uint32_t, std::string>> events;
            std::string path;
            if (c.forTable)
                events = m_database.m_raised;
            else
                for (const auto& event : m_recorder.Events())
                {
                    events.emplace_back(event.m_eventId, event.m_text);
                    // Keeps the path of the last event, which is the only one once the size check
                    // below has passed.
                    path = event.m_path;
                }
            // The list built above covers just one destination, so for a row without an event both
            // are checked directly.
            if (c.eventId == 0)
            {
                EXPECT_TRUE(m_recorder.Events().empty());
                EXPECT_TRUE(m_database.m_raised.empty());
            }
            else
            {
                // Fatal because the lines below read the first entry. An operation that reported
                // the same failure twice would be caught here.
                ASSERT_EQ(1u, events.size());
                EXPECT_EQ(c.eventId, events[0].first);
                // Compares the whole text: the row's prefix followed directly by the database
                // error's description. Spacing and line breaks in the prefixes therefore count.
                EXPECT_EQ(c.text + failure.GetDescription(), events[0].second);
                EXPECT_EQ(c.path, path);
            }
            EXPECT_EQ(checks + (c.bankCheck ? 1 : 0), m_script->Count("CheckBanks"));
            // Lifts the failure again, since a call can matter to later rows or to steps after
            // Check. Without it OpenCursor after the cursor rows would still fail in
            // "OpenTableReadCursor".
            m_script->Succeed(c.failing);
        }
    }

    // Declared first because the database and the read cursor are built from it; all three share
    // one record of calls and failures.
    std::shared_ptr<CmDatabaseScript> m_script = std::make_shared<CmDatabaseScript>();
    CmScriptedDatabaseFacade m_database{m_script};
    std::shared_ptr<CmScriptedReadCursor> m_cursor = std::make_shared<CmScriptedReadCursor>(m_script);
    CmRecordingListener m_recorder;
    CmErrorLines m_log;
    // Takes the address of m_log, which must therefore be declared before it and outlive it.
    CmEventQueue m_queue{&m_log, 0};
    CmStillServer m_server;
    // Declared last so that it is destroyed first, while the queue, the database and the server it
    // refers to still exist. It is held by pointer so that a test can end the client early and
    // look at what its destruction does.
    std::unique_ptr<CmServerClient> m_client = std::make_unique<CmServerClient>(m_queue, m_database, m_server);
};
} // namespace

// Rows that pass a handle expect the name 'Table' in the event although the table was opened as
// "Cam": that name comes from the table, not from the client's request. Rows that pass a name
// expect that same name back.
TEST_F(ServerOperationsTest, TableOperationsReportTheirFailures)
{
    // The rows with table handle 0 need this open table. The failing OpenTable row asks for a new
    // handle and does not touch it.
    OpenAll();
    const NmFile::CmDirectory bank("/banks/a");
    const NmFile::CmDirectory other("/banks/b");
    std::vector<SmTableDiskUsage> usage;
    SmTableBankCacheInformation configuration;
    std::list<NmFile::CmFile> files;
    client_time_slices_t slices;
    bool flag = false;
    // The rows for committing and breaking a sequence format this same value for their expected
    // text, so they do not depend on what a default time stamp prints.
    const NmTimeStamp::CmTimeStamp time;
    // The three GetTimeRanges rows share event 5099 and error code 19 and can be told apart only
    // by the message and the location. CloseTable stands at the end, after all rows that need
    // handle 0.
    Check({
        {"TableHasData", [&] { m_client->TableHasData("Cam"); }, "TableHasData", 5113,
         "Checking whether table 'Cam' has data failed!\n\n", false, true, 3, 25,
         "Error determining whether table 'Cam' has any data!"},
        {"ListTableNames", [&] { m_client->ListTableNames(bank, true); }, "ListTableNames", 5007,
         "Listing table names of database failed!\n\n", false, true, 3, 3, "Error listing table names!"},
        {"OpenTable", [&] { m_client->OpenTable(1, "Cam", bank, {}, {}, 0, {}); }, "CreateTable", 5009,
         "Opening / creating table 'Cam' failed!\n\n", false, true, 3, 0, "Error opening table 'Cam'!"},
        {"DeleteTable",
         [&] { m_client->DeleteTable("Cam", 1); },
         "DeleteTable",
         0,
         {},
         false,
         false,
         3,
         1,
         "Error deleting table 'Cam'!"},
        {"MoveTableToOtherBank", [&] { m_client->MoveTableToOtherBank("Cam", other, {}, "AES", 0, false); },
         "MoveTableToOtherBank", 5091, "Moving table 'Cam' to bank '/banks/b'failed!\n\n", false, true, 3, 14,
         "Error moving table 'Cam' to bank '/banks/b'!"},
        {"MoveAllTablesToOtherBank", [&] { m_client->MoveAllTablesToOtherBank(bank, other); },
         "MoveAllTablesToOtherBank", 5092, "Moving all tables from bank '/banks/a' to bank '/banks/b'failed!\n\n",
         false, true, 3, 14, "Error moving all tables of bank '/banks/a' to bank '/banks/b'!"},
        {"EncryptTable", [&] { m_client->EncryptTable("Cam", "secret", "DES", 0); }, "EncryptTable", 5086,
         "Encrypting table 'Cam' failed!\n\n", false, true, 3, 15, "Error encrypting table 'Cam'!"},
        {"SignTable", [&] { m_client->SignTable("Cam", false); }, "SignTable", 5097,
         "Setting signing for table 'Cam' failed!\n\n", false, true, 3, 16, "Error disabling signing for table 'Cam'!"},
        {"MakeTableArchiveOfOtherTable", [&] { m_client->MakeTableArchiveOfOtherTable("Cam", "Live"); },
         "MakeTableArchiveOfOtherTable", 5096, "Making table 'Cam' archive of 'Live'failed!\n\n", false, true, 3, 17,
         "Error make table 'Cam' an archive of 'Live'!"},
        {"CreateLocalArchiveOfTable", [&] { m_client->CreateLocalArchiveOfTable("Cam"); }, "CreateLocalArchiveOfTable",
         5101, "Error making local archive of table 'Cam'!\n\n", false, true, 3, 21,
         "Error creating local archive of table 'Cam'!"},
        {"ListColumnNames", [&] { m_client->ListColumnNames(0); }, "ListColumnNames", 5012,
         "Listing column names of table 'Table' failed!\n\n", true, true, 3, 30, "Error listing column names!"},
        {"GetDescriptionOfTable", [&] { m_client->GetDescriptionOfTable(0); }, "GetDescriptionOfTable", 5013,
         "Getting description of table 'Table' failed!\n\n", true, true, 3, 4, "Error getting description of table!"},
        {"GetDiskUsageOfTable", [&] { m_client->GetDiskUsageOfTable("Cam", usage); }, "GetDiskUsageOfTable", 5014,
         "Getting disk usage of table 'Cam' failed!\n\n", false, true, 3, 5, "Error getting disk usage of table!",
         "Cam"},
        {"GetArchiveSourceOfTable", [&] { m_client->GetArchiveSourceOfTable(0); }, "GetArchiveSourceOfTable", 5069,
         "Getting archive source of table 'Table' failed!\n\n", true, true, 3, 6,
         "Error getting archive source of table!"},
        {"GetConfigurationOfTable",
         [&] { m_client->GetConfigurationOfTable("Cam", configuration); },
         "GetConfigurationOfTable",
         0,
         {},
         false,
         false,
         6,
         30,
         "Error getting configuration of table 'Cam '!"},
        {"GetMetaDataOfTable", [&] { m_client->GetMetaDataOfTable(0, "k"); }, "GetMetaDataOfTable", 5093,
         "Getting meta data of table 'Table' failed!\n\n", false, true, 3, 7, "Getting meta data of table failed!",
         "Table"},
        {"SetMetaDataOfTable", [&] { m_client->SetMetaDataOfTable(0, "k", "v"); }, "SetMetaDataOfTable", 5094,
         "Setting meta data of table 'Table' failed!\n\n", false, true, 3, 8, "Setting meta data of table failed!",
         "Table"},
        {"GetDataFilesOfTable", [&] { m_client->GetDataFilesOfTable(0, files, {}); }, "GetDataFilesOfTable", 5104,
         "Getting data files of table 'Table' failed!\n\n", true, true, 3, 23, "Error getting data files of table!"},
        {"ClearBufferOfTable", [&] { m_client->ClearBufferOfTable(0, true); }, "ClearBufferOfTable", 5102,
         "Clearing buffer of table 'Table' failed!\n\n", false, true, 3, 22, "Error clearing buffer of table!",
         "Table"},
        {"BeginBufferingRecordsOfTable", [&] { m_client->BeginBufferingRecordsOfTable(0); },
         "BeginBufferingRecordsOfTable", 5015, "Beginning buffering records of table 'Table' failed!\n\n", false, true,
         3, 10, "Error buffering records of table!", "Table"},
        {"CommitRecordsOfTable", [&] { m_client->CommitRecordsOfTable(0, time); }, "CommitRecordsOfTable", 5016,
         "Committing records of table 'Table from " + time.GetAsRFC3339String(true) + "' failed!\n\n", false, true, 3,
         11, "Error committing records of table!", "Table"},
        {"BreakSequenceOfTable", [&] { m_client->BreakSequenceOfTable(0, time); }, "BreakSequenceOfTable", 5118,
         "Breaking sequence of table 'Table from " + time.GetAsRFC3339String(true) + "' failed!\n\n", false, true, 3,
         26, "Error break sequence of table!", "Table"},
        {"GetTimeRangesOfColumn", [&] { m_client->GetTimeRangesOfColumn(0, "Video", false, slices, flag); },
         "GetTimeRangesOfColumn", 5099, "Getting time ranges of table column 'Video' on table 'Table' failed!\n\n",
         true, true, 3, 19, "Error getting time ranges!"},
        {"GetTimeRangesOfColumnInTimeRange",
         [&] { m_client->GetTimeRangesOfColumnInTimeRange(0, "Video", false, {}, slices, flag); },
         "GetTimeRangesOfColumnInTimeRange", 5099,
         "Getting time ranges of table column 'Video' on table 'Table' failed!\n\n", true, true, 3, 19,
         "Error getting time ranges in time range!"},
        {"GetTimeRangesOfColumnExt", [&] { m_client->GetTimeRangesOfColumnExt(0, "Video", slices, slices, flag); },
         "GetTimeRangesOfColumnExt", 5099, "Getting time ranges of table column 'Video' on table 'Table' failed!\n\n",
         true, true, 3, 19, "Error getting time ranges ext!"},
        {"GetTypeOfColumn",
         [&] { m_client->GetTypeOfColumn(0, "Video"); },
         "GetTypeOfColumn",
         5022,
         "Getting type of column 'Video' of table 'Table' failed!\n\n",
         true,
         true,
         0,
         0,
         {}},
        {"TableExists", [&] { m_client->TableExists("Cam", true); }, "TableExists", 5117,
         "Checking whether table exists failed!\n\n", false, true, 6, 41, "Error determining whether table exists!"},
        {"CloseTable",
         [&] { m_client->CloseTable(0); },
         "CloseTable",
         5010,
         "Closing table 'Table' failed!\n\n",
         true,
         true,
         0,
         0,
         {}},
    });
}

// What the server client itself refuses fails like the database would, with the server's form of
// the event where no table is known.
TEST_F(ServerOperationsTest, RequestErrorsOfTableOperations)
{
    // The rows use handles and values the client must turn down without help from the database, so
    // no failure is set in the script. Table handle 4 was never opened, nor was any other in this
    // test.
    struct
    {
        const char* name;
        std::function<void()> call;
        // Each row here expects exactly one event, so there is no value for none as in the other
        // tables.
        uint32_t eventId;
        std::string eventText;
        // The event for buffering on an unknown handle carries 'Unknown' both as the table name in
        // its text and as its path.
        std::string path;
        // Message of the innermost error, because some rows wrap the refusal in a client error and
        // others throw it unchanged.
        std::string inner;
    } const cases[] = {
        {"create mode 3", [&] { m_client->OpenTable(3, "Cam", {}, {}, {}, 0, {}); }, 5009,
         "Opening / creating table 'Cam' failed!\n\n", "", "Request error: create mode invalid!"},
        {"close unknown", [&] { m_client->CloseTable(4); }, 5010, "Closing table failed!\n\n", "",
         "Request error: unknown table specified!"},
        {"buffer unknown", [&] { m_client->BeginBufferingRecordsOfTable(4); }, 5015,
         "Beginning buffering records of table 'Unknown' failed!\n\n", "Unknown",
         "Request error: unknown table specified!"},
        {"encrypt aes", [&] { m_client->EncryptTable("Cam", "secret", "aes", 0); }, 5086,
         "Encrypting table 'Cam' failed!\n\n", "", "Unknown encryption algorithm 'aes'!"},
        {"move des3", [&] { m_client->MoveTableToOtherBank("Cam", {}, {}, "3DES", 0, false); }, 5091,
         "Moving table 'Cam' to bank ''failed!\n\n", "", "Unknown encryption algorithm '3DES'!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clearing the recorder is enough: without a known table these events go to the server's
        // queue and not through the database.
        m_recorder.Clear();
        try
        {
            c.call();
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const NmError::CmError& error)
        {
            // The walk starts at the thrown error itself, so it also works when there is no inner
            // error, as when CloseTable passes the refusal on unwrapped.
            const NmError::CmError* innermost = &error;
            while (innermost->GetInnerError() != nullptr)
                innermost = innermost->GetInnerError();
            EXPECT_EQ(c.inner, innermost->GetMessage());
            const auto events = m_recorder.Events();
            ASSERT_EQ(1u, events.size());
            EXPECT_EQ(c.eventId, events[0].m_eventId);
            // A result of 0 means that the text begins with the expected part. What follows is the
            // description of the refusal, which is not pinned here.
            EXPECT_EQ(0u, events[0].m_text.find(c.eventText)) << events[0].m_text;
            EXPECT_EQ(c.path, events[0].m_path);
        }
    }
    // The algorithm is looked up before the database is asked. Names must match in letter case
    // too: 'aes' is refused here, while "AES" is accepted in the next test.
    EXPECT_EQ(0u, m_script->Count("EncryptTable") + m_script->Count("MoveTableToOtherBank"));
}

// The create mode picks one of three database calls; the array index is the mode, so the order of
// the names matters.
TEST_F(ServerOperationsTest, CreateModesCallTheirOperation)
{
    const char* const operations[] = {"OpenTable", "CreateTable", "CreateTableExclusively"};
    for (uint32_t mode = 0; mode < 3; ++mode)
    {
        // Handles count up from 0 with each open, which is why in this loop the handle equals the
        // mode.
        EXPECT_EQ(static_cast<int32_t>(mode), m_client->OpenTable(mode, "Cam", {}, {}, {}, 0, {}));
        EXPECT_EQ(1u, m_script->Count(operations[mode])) << mode;
    }
    EXPECT_EQ(3u, m_client->GetTables().size());
    // The three opens gave the same table, so their entries must share one lock. With a lock for
    // each handle, two handles of one client would not exclude each other on the same table.
    EXPECT_EQ(m_client->GetTables().at(0).m_lock, m_client->GetTables().at(2).m_lock);
    EXPECT_EQ(1u, m_client->GetDescriptionOfTable(1).size());
    m_client->EncryptTable("Cam", "secret", "AES", 0);
    // The client translates the algorithm's name into a number before calling the database; "AES"
    // arrives as 2.
    EXPECT_EQ(2u, m_database.m_algorithm);
}

// OpenAll uses cursor handles 0 and 1, so each failing open tries handle 2 and names "(2)" in its
// event. If a failed open kept its entry, the next row would say "(3)".
TEST_F(ServerOperationsTest, CursorOperationsReportTheirFailures)
{
    OpenAll();
    NmTimeStamp::CmTimeSlice slice;
    // One id and one record holder: the sizes must match, or the client would refuse the request
    // before "Cursor.GetRecords" is reached.
    std::vector<uint32_t> ids{7};
    std::vector<SmRecordRequest> records(1);
    std::vector<SmRecordToAdd> added(1);
    // A fixed time whose text is built once with the same formatting the MoveTo row expects in its
    // event.
    const NmTimeStamp::CmTimeStamp time(2024, 5, 6, 12, 0, 0, 0, true);
    const std::string at = time.GetAsString();
    // The write cursor row asks for "Audio" because "Video" already has its id from OpenAll and
    // would be answered without the database. The open after the rows must yield 2, which also
    // shows that the failed CloseCursor kept handle 0 in use, since the lowest free handle is
    // given out first.
    Check({
        {"OpenCursor",
         [&] { m_client->OpenCursor(2, 0); },
         "OpenTableReadCursor",
         5034,
         "Opening table read cursor (2) failed!\n\n",
         true,
         true,
         0,
         0,
         {}},
        {"OpenCursor",
         [&] { m_client->OpenCursor(3, 0); },
         "OpenArchiveReadCursor",
         5034,
         "Opening archive table read cursor (2) failed!\n\n",
         true,
         true,
         0,
         0,
         {}},
        {"OpenCursor",
         [&] { m_client->OpenCursor(4, 0); },
         "OpenTableWriteCursor",
         5035,
         "Opening table write cursor (2) failed!\n\n",
         true,
         true,
         0,
         0,
         {}},
        {"OpenCursor", [&] { m_client->OpenCursor(5, 0); }, "OpenWriteCursorOfTable", 0, {}, true, false, 0, 0, {}},
        {"GetCurrentTimeStampOfTableReadCursor",
         [&] { m_client->GetCurrentTimeStampOfTableReadCursor(0); },
         "Cursor.GetCurrentTimeStamp",
         5039,
         "Getting current time stamp of table read cursor (0) failed!\n\n",
         true,
         true,
         0,
         0,
         {}},
        {"GetColumnIdOfTableReadCursor",
         [&] { m_client->GetColumnIdOfTableReadCursor(0, "Video"); },
         "Cursor.GetColumnId",
         5040,
         "Getting column id of table read cursor (0) for column 'Video' failed!\n\n",
         true,
         true,
         0,
         0,
         {}},
        {"GetColumnTypeByIdOfTableReadCursor",
         [&] { m_client->GetColumnTypeByIdOfTableReadCursor(0, 7); },
         "Cursor.GetColumnType",
         5040,
         "Getting column id of table read cursor (0) failed!\n\n",
         true,
         true,
         0,
         0,
         {}},
        {"GetColumnNamesByTypeOfTheTableReadCursor",
         [&] { m_client->GetColumnNamesByTypeOfTheTableReadCursor(0, 1); },
         "Cursor.GetColumnNamesOfType",
         5040,
         "Getting column id of table read cursor (0) failed!\n\n",
         true,
         true,
         0,
         0,
         {}},
        {"GetColumnIdOfTableWriteCursor",
         [&] { m_client->GetColumnIdOfTableWriteCursor(1, "Audio"); },
         "GetColumnIdOfTableWriteCursor",
         5041,
         "Getting column id of table write cursor (1) for column 'Audio' failed!\n\n",
         true,
         true,
         0,
         0,
         {}},
        {"MoveFirst", [&] { m_client->MoveFirst(0, 7); }, "Cursor.MoveFirst", 5044,
         "Moving table read cursor (0) to first record failed!\n\n", true, true, 1, 3,
         "Error moving to first record of column!"},
        {"MoveLast", [&] { m_client->MoveLast(0, 7); }, "Cursor.MoveLast", 5047,
         "Moving table read cursor (0) to last record of table 'Table' failed!\n\n", true, true, 1, 4,
         "Error moving to last record of column!"},
        {"MovePrevious", [&] { m_client->MovePrevious(0, 7); }, "Cursor.MovePrevious", 5050,
         "Moving table read cursor (0) to previous record of table 'Table' failed!\n\n", true, true, 1, 5,
         "Error moving to previous record of column!"},
        {"MoveNext", [&] { m_client->MoveNext(0, 7); }, "Cursor.MoveNext", 5053,
         "Moving table read cursor (0) to next record of table 'Table' failed!\n\n", true, true, 1, 6,
         "Error moving to next record of column!"},
        {"MoveTo", [&] { m_client->MoveTo(0, 7, time, 4); }, "Cursor.MoveTo", 5056,
         "Moving table read cursor (0) to time stamp " + at + " of table 'Table' failed!\n\n", true, true, 1, 7,
         "Error moving to to record of column!"},
        {"GetTimeSliceOfCursor", [&] { m_client->GetTimeSliceOfCursor(0, 7, slice); }, "Cursor.GetTimeSlice", 5059,
         "Getting time slice of table read cursor (0) of table 'Table' failed!\n\n", true, true, 1, 13,
         "Error getting time slice!"},
        {"GetNumberOfSubRecordsOfCursor",
         [&] { m_client->GetNumberOfSubRecordsOfCursor(0, 7); },
         "Cursor.GetNumberOfSubRecords",
         5062,
         "Getting number of sub records of table read cursor (0) of table 'Table' failed!\n\n",
         true,
         true,
         0,
         0,
         {}},
        {"GetRecords", [&] { m_client->GetRecords(0, ids, records); }, "Cursor.GetRecords", 5064,
         "Getting records of table read cursor (0) of table 'Table' failed!\n\n", true, true, 1, 10,
         "Error getting records!"},
        {"AddRecords", [&] { m_client->AddRecords(1, added, {0}); }, "AddRecords", 5067,
         "Adding record to table write cursor (1) of table 'Table' failed!\n\n", true, true, 2, 2,
         "Error adding records to table write cursor!"},
        {"CloseCursor",
         [&] { m_client->CloseCursor(0); },
         "CloseTableReadCursor",
         5038,
         "Closing table read / write cursor (0) failed!\n\n",
         true,
         true,
         0,
         0,
         {}},
    });
    // Every failed open took its entry back: the next handle is the one the failures tried.
    EXPECT_EQ(2, m_client->OpenCursor(2, 0));
}

// Checks of the server client itself: where no fitting cursor is known the event goes to the
// server in its own words.
TEST_F(ServerOperationsTest, RequestErrorsOfCursorOperations)
{
    // Gives read cursor 0 and write cursor 1, so that rows can pass a known cursor of the wrong
    // kind as well as handles such as 5 and 6 that do not exist.
    OpenAll();
    // Two ids against three holders: the request must be refused for its sizes before any record
    // is read.
    std::vector<uint32_t> twoIds{1, 2};
    std::vector<SmRecordRequest> threeHolders(3);
    std::vector<SmRecordToAdd> records(1);
    // The event id tells how much the client knew. MoveFirst on write cursor 1 gives 5042, while
    // the same move failing on a proper read cursor gives 5044; likewise 5054 and 5056 for MoveTo,
    // and 5036 and 5038 for closing. With a fitting cursor and only bad arguments, as for 2 ids
    // and 3 holders, the usual 5064 stays.
    struct
    {
        const char* name;
        std::function<void()> call;
        uint32_t eventId; // 0: none
        std::string eventText;
        // The value ~0 is also what ClientErrorCode is expected to return for an error that is not
        // a client error, so one comparison serves both cases.
        uint32_t code; // of the client error; ~0: the request error itself
        std::string inner;
    } const cases[] = {
        {"access mode 0", [&] { m_client->OpenCursor(0, 0); }, 0, {}, ~0u, "Request error: access mode invalid!"},
        {"access mode 1", [&] { m_client->OpenCursor(1, 0); }, 0, {}, ~0u, "Request error: access mode invalid!"},
        {"access mode 6", [&] { m_client->OpenCursor(6, 0); }, 0, {}, ~0u, "Request error: access mode invalid!"},
        {"open on unknown table", [&] { m_client->OpenCursor(4, 3); }, 5035,
         "Opening table write cursor (2) failed!\n\n", ~0u, "Request error: unknown table specified!"},
        {"move a write cursor", [&] { m_client->MoveFirst(1, 0); }, 5042,
         "Moving cursor (1) to first record failed!\n\n", 3,
         "Request error: cursor is neither a read cursor or a table read cursor!"},
        {"move unknown", [&] { m_client->MoveTo(5, 0, {}, 0); }, 5054, "Moving cursor (5) to time stamp ", 7,
         "Request error: unknown cursor specified!"},
        {"write id of a read cursor", [&] { m_client->GetColumnIdOfTableWriteCursor(0, "Video"); }, 5041,
         "Getting column id of table write cursor (0) for column 'Video' failed!\n\n", ~0u,
         "Request error: mismatched cursor id specified!"},
        {"unknown column id", [&] { m_client->AddRecords(1, records, {3}); }, 5067,
         "Adding record to table write cursor (1) of table 'Table' failed!\n\n", 2,
         "Request error: column id of table write cursor does not exist!"},
        {"add to a read cursor", [&] { m_client->AddRecords(0, records, {0}); }, 5067,
         "Adding record to table write cursor (0) failed!\n\n", 2,
         "Request error: did not get a table write cursor as expected!"},
        {"2 ids and 3 holders", [&] { m_client->GetRecords(0, twoIds, threeHolders); }, 5064,
         "Getting records of table read cursor (0) of table 'Table' failed!\n\n", 10,
         "Request error: column ids and record array sizes must match!"},
        {"close unknown", [&] { m_client->CloseCursor(6); }, 5036, "Closing cursor (6) failed!\n\n", ~0u,
         "Request error: unknown cursor specified!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Both destinations are emptied, as the rows differ in where their event goes.
        m_recorder.Clear();
        m_database.m_raised.clear();
        try
        {
            c.call();
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const NmError::CmError& error)
        {
            // Picks the error that holds the refusal: the thrown one when it was not wrapped, else
            // its direct inner error. For "move unknown" with code 7 the message is read one level
            // down.
            const NmError::CmError* request = c.code == ~0u ? &error : error.GetInnerError();
            ASSERT_NE(nullptr, request);
            EXPECT_EQ(c.code, ClientErrorCode(error));
            EXPECT_EQ(c.inner, request->GetMessage());
        }
        // Joins the events of both destinations, so a size of one also rules out that a failure
        // was reported to the table and to the server.
        std::vector<std::pair<uint32_t, std::string>> events = m_database.m_raised;
        for (const auto& event : m_recorder.Events())
            events.emplace_back(event.m_eventId, event.m_text);
        // An invalid access mode, 0, 1 or 6, is refused before any event is made; modes 2 to 5 are
        // the ones the other tests open.
        if (c.eventId == 0)
            EXPECT_TRUE(events.empty());
        else
        {
            ASSERT_EQ(1u, events.size());
            EXPECT_EQ(c.eventId, events[0].first);
            EXPECT_EQ(0u, events[0].second.find(c.eventText)) << events[0].second;
        }
    }
    // Both bad AddRecords requests, the unknown column id and the wrong cursor kind, must stop
    // before the database call.
    EXPECT_EQ(0u, m_script->Count("AddRecords"));
    // Handle 2 is still free, so neither the refused access modes nor the open on an unknown table
    // left an entry behind.
    EXPECT_EQ(2, m_client->OpenCursor(2, 0));
}

// The client hands out its own small column ids for each write cursor, counting from 0, and
// translates them to the database's ids when records are added.
TEST_F(ServerOperationsTest, WriteCursorColumnIdsAreTheClientsOwn)
{
    OpenAll();
    // Column names match in any letter case, so "VIDEO" finds the id 0 that OpenAll got for
    // "Video".
    EXPECT_EQ(0, m_client->GetColumnIdOfTableWriteCursor(1, "VIDEO"));
    EXPECT_EQ(1, m_client->GetColumnIdOfTableWriteCursor(1, "Audio"));
    // The 1 taken off is the lookup in OpenAll. What is left is the one for "Audio": the repeated
    // "VIDEO" was answered from the client's own list.
    EXPECT_EQ(1u, m_script->Count("GetColumnIdOfTableWriteCursor") - 1);
    // A failed lookup in the database keeps the id free.
    m_script->Fail("GetColumnIdOfTableWriteCursor", CmDatabaseError(QM_LOCATION, "no such column", 3));
    // The next id would be 2. Were it used up by this failure, the successful try below would
    // return 3 and later positions would no longer match the database's ids.
    EXPECT_THROW(m_client->GetColumnIdOfTableWriteCursor(1, "Meta"), NmError::CmError);
    m_script->Succeed("GetColumnIdOfTableWriteCursor");
    EXPECT_EQ(2, m_client->GetColumnIdOfTableWriteCursor(1, "Meta"));

    std::vector<SmRecordToAdd> records(3);
    // The ids are given out of order to show that each is translated by its value: 2, 0, 1 become
    // "#Meta", "#Video", "#Audio", in the order of the records.
    m_client->AddRecords(1, records, {2, 0, 1});
    EXPECT_EQ((std::vector<NmCommon::cistring_t>{"#Meta", "#Video", "#Audio"}), m_database.m_addedColumnIds);
    // An empty request still reaches the database; the list recorded by the call before is
    // replaced by an empty one.
    m_client->AddRecords(1, {}, {});
    EXPECT_TRUE(m_database.m_addedColumnIds.empty());

    // A reopened write cursor asks for its ids again.
    m_client->CloseCursor(1);
    // The freed handle 1 is given out again, this time by access mode 5, which also opens a write
    // cursor.
    ASSERT_EQ(1, m_client->OpenCursor(5, 0));
    // Ids 0, 1 and 2 belonged to the closed cursor. Although the handle is the same, the new
    // cursor knows none of them, so old ids cannot end up on wrong columns.
    EXPECT_THROW(m_client->AddRecords(1, records, {0, 1, 2}), CmClientTableWriteCursorError);
}

// Follows cursors spread over two handles of one table: cursors 0 and 2 belong to handle 0,
// cursors 1 and 3 to handle 1. Closing one handle must take along its own cursors and no others.
TEST_F(ServerOperationsTest, CursorHandlesAndClosingATable)
{
    ASSERT_EQ(0, m_client->OpenTable(0, "Cam", {}, {}, {}, 0, {}));
    ASSERT_EQ(1, m_client->OpenTable(0, "Cam", {}, {}, {}, 0, {}));
    EXPECT_EQ(0, m_client->OpenCursor(2, 0));
    EXPECT_EQ(1, m_client->OpenCursor(3, 1));
    EXPECT_EQ(2, m_client->OpenCursor(4, 0));
    EXPECT_EQ(3, m_client->OpenCursor(2, 1));
    // This cursor was opened with access mode 3, yet its closing is counted under
    // "CloseTableReadCursor" like that of mode 2.
    m_client->CloseCursor(1);
    // Reuses the freed 1 instead of going on with 4: the lowest free handle comes first.
    EXPECT_EQ(1, m_client->OpenCursor(2, 1));

    m_client->CloseTable(0);
    // Cursor 1 closed by itself before, cursor 0 with its table.
    EXPECT_EQ(2u, m_script->Count("CloseTableReadCursor"));
    // Write cursor 2 was closed along with its table, through the call meant for write cursors.
    EXPECT_EQ(1u, m_script->Count("CloseTableWriteCursor"));
    // The second handle's cursors stay open, and its lock with it.
    EXPECT_NO_THROW(m_client->MoveNext(1, 0));
    EXPECT_NO_THROW(m_client->MoveNext(3, 0));
    // Cursor 0 went with table handle 0, so its handle is now unknown even though the same table
    // is still open through handle 1.
    EXPECT_THROW(m_client->MoveNext(0, 0), CmClientTableReadCursorError);
    // The table's closing freed 0 and 2 while 1 and 3 are taken, so the next two opens fill the
    // gaps in that order.
    EXPECT_EQ(0, m_client->OpenCursor(2, 1));
    EXPECT_EQ(2, m_client->OpenCursor(2, 1));
    ASSERT_EQ(1u, m_client->GetTables().size());
    // The lock is shared by the handles of a table, so closing one handle must not take it from
    // the other.
    EXPECT_NE(nullptr, m_client->GetTables().at(1).m_lock);

    // Handle 5 was never given out; the refusal is an integrity error, the same as for closing
    // cursor 3 a second time below.
    EXPECT_THROW(m_client->CloseCursor(5), CmIntegrityError);
    m_client->CloseCursor(3);
    EXPECT_THROW(m_client->CloseCursor(3), CmIntegrityError);
}

TEST_F(ServerOperationsTest, DumpAndStickerOperationsReportTheirFailures)
{
    // Opens a dump reader and a dump writer for "Cam", both with identifier 9, which the rows for
    // chunks and closing rely on.
    OpenAll();
    CmChunk chunk;
    const SmSticker sticker{"s1", {}, {}};
    // The two rows that fail to open use the table "Other", so the dumps of "Cam" remain for the
    // rows after them. Closing a reader and closing a writer share event 5076. The sticker rows
    // expect no event and no bank check, just the wrapped error.
    Check({
        {"OpenTableDumpReader",
         [&] { m_client->OpenTableDumpReader("Other"); },
         "OpenTableDumpReader",
         5074,
         "Opening dump reader for table 'Other' failed!\n\n",
         false,
         true,
         0,
         0,
         {}},
        {"OpenTableDumpWriter",
         [&] { m_client->OpenTableDumpWriter("Other"); },
         "OpenTableDumpWriter",
         5075,
         "Opening dump writer for table 'Other' failed!\n\n",
         false,
         false,
         0,
         0,
         {}},
        {"GetNumberOfChunksInTableDump", [&] { m_client->GetNumberOfChunksInTableDump("Cam", 9); },
         "GetNumberOfChunksInTableDump", 5077, "Getting number of chunks in table dump failed!\n\n", false, true, 4, 1,
         "Error getting number of chunks in table dump!"},
        {"GetNextChunkOfTableDump", [&] { m_client->GetNextChunkOfTableDump("Cam", 9); }, "GetNextChunkOfTableDump",
         5078, "Getting next chunk of table dump failed!\n\n", false, true, 4, 2,
         "Error getting next chunk of table dump!"},
        {"PutNextChunkOfTableDump", [&] { m_client->PutNextChunkOfTableDump("Cam", 9, chunk); },
         "PutNextChunkOfTableDump", 5079, "Putting next chunk of table dump failed!\n\n", false, true, 5, 1,
         "Error putting next chunk of table dump!"},
        {"CloseTableDumpReader",
         [&] { m_client->CloseTableDumpReader("Cam", 9); },
         "CloseTableDumpReader",
         5076,
         "Closing dump (9) failed!\n\n",
         false,
         true,
         0,
         0,
         {}},
        {"CloseTableDumpWriter",
         [&] { m_client->CloseTableDumpWriter("Cam", 9, "Live", true); },
         "CloseTableDumpWriter",
         5076,
         "Closing dump (9) failed!\n\n",
         false,
         true,
         0,
         0,
         {}},
        {"UpdateSticker",
         [&] { m_client->UpdateSticker("Cam", sticker); },
         "UpdateSticker",
         0,
         {},
         false,
         false,
         6,
         30,
         "Error updating sticker!"},
        {"CreateSticker",
         [&] { m_client->CreateSticker("Cam", sticker); },
         "CreateSticker",
         0,
         {},
         false,
         false,
         6,
         30,
         "Error creating sticker!"},
        {"DeleteSticker",
         [&] { m_client->DeleteSticker("Cam", "s1"); },
         "DeleteSticker",
         0,
         {},
         false,
         false,
         6,
         32,
         "Error deleting sticker 's1'!"},
        {"SetStickers",
         [&] {
             // The nested braces make one entry for the table "Cam" that holds a list with a
             // single sticker.
             m_client->SetStickers({{"Cam", {sticker}}});
         },
         "SetStickers",
         0,
         {},
         false,
         false,
         6,
         31,
         "Error setting stickers!"},
        {"GetStickerSize",
         [&] { m_client->GetStickerSize("Cam", "s1"); },
         "GetStickerSize",
         0,
         {},
         false,
         false,
         6,
         33,
         "Error getting size of sticker 's1"},
    });
}

// Dumps are named by table, in any letter case, and identifier; readers and writers apart.
TEST_F(ServerOperationsTest, DumpsAreNamedByTableAndIdentifier)
{
    // This is 4294967301, whose lower 32 bits are 5. An identifier cut to 32 bits anywhere on its
    // way would show up in the checks below.
    m_database.m_dumpId = (uint64_t(1) << 32) + 5;
    const uint64_t reader = m_client->OpenTableDumpReader("Cam");
    const uint64_t writer = m_client->OpenTableDumpWriter("Cam");
    EXPECT_EQ(m_database.m_dumpId, reader);

    const std::string unknown = "Request error: unknown dump specified!";
    // Must not match the open reader: 5 equals its identifier only when the upper half is lost.
    EXPECT_THROW(m_client->CloseTableDumpReader("Cam", 5), CmIntegrityError);
    // The refused close is still reported, with the same event id as a close that fails in the
    // database.
    EXPECT_EQ(1u, m_recorder.Texts(5076).size());
    try
    {
        // The identifier is right but the table is not. Both together name a dump, so the request
        // is refused and wrapped in the reader's own error with code 1.
        m_client->GetNumberOfChunksInTableDump("Other", reader);
        ADD_FAILURE() << "nothing thrown";
    }
    catch (const CmClientTableDumpReaderError& error)
    {
        EXPECT_EQ(1u, error.GetErrorCode());
        EXPECT_EQ(unknown, error.GetInnerError()->GetMessage());
    }

    // Two chunks are left, so two reads give a chunk and the third gives null, which marks the end
    // of the dump and is not an error.
    m_database.m_chunksLeft = 2;
    // The changing letter case of the table's name must lead to the same reader each time;
    // otherwise the count of chunks would not be reached.
    EXPECT_NE(nullptr, m_client->GetNextChunkOfTableDump("CAM", reader));
    EXPECT_NE(nullptr, m_client->GetNextChunkOfTableDump("cam", reader));
    EXPECT_EQ(nullptr, m_client->GetNextChunkOfTableDump("Cam", reader));

    m_client->CloseTableDumpReader("cAM", reader);
    // A closed reader is forgotten, so closing it again is refused as an unknown dump.
    EXPECT_THROW(m_client->CloseTableDumpReader("Cam", reader), CmIntegrityError);
    CmChunk chunk;
    // The writer outlives the reader of the same table, which shows that the two are kept in
    // separate lists.
    EXPECT_NO_THROW(m_client->PutNextChunkOfTableDump("Cam", writer, chunk));
    m_client->CloseTableDumpWriter("CAM", writer, "Live", false);
    // A writer closed in the regular way is finished and must not be dropped as well.
    EXPECT_EQ(0u, m_script->Count("DropTableDumpWriter"));
}

// A second writer for a table leaves the first one unnamed: it is dropped once the new one is
// open, and only then.
TEST_F(ServerOperationsTest, ReopenedDumpWriterDropsTheEarlierOne)
{
    m_database.m_dumpId = 1;
    m_client->OpenTableDumpWriter("Cam");
    m_script->Fail("OpenTableDumpWriter", CmDatabaseError(QM_LOCATION, "busy", 3));
    // The open failed, so there is no new writer to replace the first one. The error passes on
    // with its own type, and the drop count must stay at 0.
    EXPECT_THROW(m_client->OpenTableDumpWriter("CAM"), CmDatabaseError);
    EXPECT_EQ(0u, m_script->Count("DropTableDumpWriter"));
    m_script->Succeed("OpenTableDumpWriter");
    // A new identifier, so that the two writers of the one table can be told apart below.
    m_database.m_dumpId = 2;
    m_client->OpenTableDumpWriter("CAM");
    EXPECT_EQ(1u, m_script->Count("DropTableDumpWriter"));
    // Identifier 1 belonged to the dropped writer. The table name matches, as "CAM" and "Cam" are
    // the same, but its entry now holds 2.
    EXPECT_THROW(m_client->CloseTableDumpWriter("Cam", 1, {}, false), CmIntegrityError);
    m_client->CloseTableDumpWriter("Cam", 2, {}, false);
    // Ending the client must not drop anything more: writer 1 was dropped before and writer 2
    // closed, so the count stays at 1.
    m_client.reset();
    EXPECT_EQ(1u, m_script->Count("DropTableDumpWriter"));
}

TEST_F(ServerOperationsTest, BankOperationsReportTheirFailures)
{
    // Some methods take a directory and some a plain string; both forms must print as '/banks/a'
    // in events and messages.
    const NmFile::CmDirectory bank("/banks/a");
    SmAddBankParameters parameters;
    parameters.m_bankDirectory = "/banks/a";
    // The rows below compare only the path of the event; that this id is carried too is checked in
    // BankFailureDetails.
    parameters.m_alternateId = "alt-1";
    // Client_HasTables reaches the database as "HasTables", so its operation and its failing call
    // differ. The two rows for verifying a bank directory expect the same event and error and
    // differ only in the call and the location. The four Apply rows share code 19 without an
    // event, so their message is what tells them apart.
    Check({
        {"ListBanks", [&] { m_client->ListBanks(); }, "ListBanks", 5001,
         "Listing banks currently added to database failed!\n\n", false, true, 6, 13,
         "Error listing banks in database!"},
        {"Client_HasTables", [&] { m_client->Client_HasTables(bank); }, "HasTables", 5100,
         "Checking whether bank has at least one table failed!\n\n", false, true, 3, 20,
         "Error determining whether bank contains tables!"},
        {"BankHasData", [&] { m_client->BankHasData(bank); }, "BankHasData", 5116,
         "Checking whether bank has data failed", false, true, 6, 34,
         "Error determining whether bank contains any data!"},
        {"AddBank", [&] { m_client->AddBank(parameters); }, "AddBank", 5002,
         "Adding bank '/banks/a' to database failed!\n\n", false, false, 6, 14,
         "Error adding bank '/banks/a' to database!", "/banks/a"},
        {"RemoveBank",
         [&] { m_client->RemoveBank("/banks/a", true); },
         "RemoveBank",
         0,
         {},
         false,
         false,
         6,
         15,
         "Error removing bank '/banks/a' from database!"},
        {"VerifyDirectoryAsBank", [&] { m_client->VerifyDirectoryAsBank(bank, true); }, "VerifyDirectoryAsBank", 5083,
         "Verifying directory '/banks/a' as bank failed!\n\n", false, true, 6, 21,
         "Error verifing directory '/banks/a' as bank!", "/banks/a"},
        {"VerifyDirectoryAsNewBank", [&] { m_client->VerifyDirectoryAsNewBank(bank); }, "VerifyDirectoryAsNewBank",
         5083, "Verifying directory '/banks/a' as bank failed!\n\n", false, true, 6, 21,
         "Error verifing directory '/banks/a' as bank!", "/banks/a"},
        {"VerifyDirectoryExistence", [&] { m_client->VerifyDirectoryExistence(bank); }, "VerifyDirectoryExistence",
         5098, "Verifying if directory '/banks/a' exists failed!\n\n", false, true, 6, 28,
         "Error verifing if directory '/banks/a' exists!", "/banks/a"},
        {"SetMasterPasswordOfBank", [&] { m_client->SetMasterPasswordOfBank(bank, "pw"); }, "SetMasterPasswordOfBank",
         5085, "Setting master password of bank '/banks/a'failed!\n\n", false, true, 6, 23,
         "Error setting master password of bank '/banks/a'!", "/banks/a"},
        {"TriggerArchivingOfBank",
         [&] { m_client->TriggerArchivingOfBank("/banks/a"); },
         "TriggerArchivingOfBank",
         0,
         {},
         false,
         false,
         6,
         25,
         "Error triggering archiving of bank '/banks/a'!"},
        {"GetBankConfiguration",
         [&] { m_client->GetBankConfiguration("/banks/a"); },
         "GetBankConfiguration",
         0,
         {},
         false,
         false,
         6,
         45,
         "Error getting bankconfiguration '/banks/a'!"},
        {"MakeDirectory", [&] { m_client->MakeDirectory(bank); }, "MakeDirectory", 5089,
         "Making directory '/banks/a' failed!\n\n", false, false, 6, 26, "Error making directory!"},
        {"ListDirectories", [&] { m_client->ListDirectories(bank); }, "ListDirectories", 5084,
         "Listing directories visible to database failed!\n\n", false, true, 6, 22, "Error listing directories!"},
        {"ListBankStatus", [&] { m_client->ListBankStatus(); }, "ListBankStatus", 5114,
         "Listing status database banks failed!\n\n", false, false, 6, 29, "Error listing bank status of database!"},
        {"ListFilesystemDiskUsage", [&] { m_client->ListFilesystemDiskUsage(); }, "ListFilesystemDiskUsage", 5095,
         "Listing filesystem disk usage of database failed!\n\n", false, true, 6, 27,
         "Error listing filesystem disk usage of database!"},
        {"GetDiskUsageOfBank",
         [&] { m_client->GetDiskUsageOfBank("/banks/a"); },
         "GetDiskUsageOfBank",
         0,
         {},
         false,
         false,
         6,
         16,
         "Error getting disk usage of bank /banks/a"},
        {"GetArchiveProgressInfo", [&] { m_client->GetArchiveProgressInfo(); }, "GetArchiveProgressInfo", 5070,
         "Getting archive info of database failed!\n\n", false, true, 6, 17, "Error getting archive info of database!"},
        {"GetRepairInfo", [&] { m_client->GetRepairInfo(); }, "GetRepairInfo", 5087,
         "Getting repair info of database failed!\n\n", false, true, 6, 24, "Error getting repair info of database!"},
        {"ApplyCertificate",
         [&] { m_client->ApplyCertificate("<c/>"); },
         "ApplyCertificate",
         0,
         {},
         false,
         false,
         6,
         19,
         "Apply certificate"},
        {"ApplyBankDescription",
         [&] { m_client->ApplyBankDescription("/banks/a", "d"); },
         "ApplyBankDescription",
         0,
         {},
         false,
         false,
         6,
         19,
         "Apply bank description"},
        {"ApplyTableConfiguration",
         [&] { m_client->ApplyTableConfiguration({}); },
         "ApplyTableConfiguration",
         0,
         {},
         false,
         false,
         6,
         19,
         "Apply table configuration"},
        {"ApplyStorageConfiguration",
         [&] { m_client->ApplyStorageConfiguration({}); },
         "ApplyStorageConfiguration",
         0,
         {},
         false,
         false,
         6,
         19,
         "Apply storage configuration"},
        {"GetEarliestMediaTime", [&] { m_client->GetEarliestMediaTime("Cam"); }, "GetEarliestMediaTime", 5119,
         "Getting earliest media time of table failed!\n\n", false, false, 3, 31,
         "Error getting earliest media time of table!"},
        {"IsBankMasterPasswordValid", [&] { m_client->IsBankMasterPasswordValid("pw", "/banks/a"); },
         "IsBankMasterPasswordValid", 5120, "Checking bank master password failed", false, false, 6, 43,
         "Checking bank master password failed"},
    });
}

// The event of a failed attach names the bank and its alternate id; the configuration that is
// applied is logged, not posted; passwords reach the database as given.
TEST_F(ServerOperationsTest, BankFailureDetails)
{
    SmAddBankParameters parameters;
    parameters.m_bankDirectory = "/banks/a";
    parameters.m_alternateId = "alt-1";
    // This failure is never lifted, as the test does not add a bank again.
    m_script->Fail("AddBank", CmDatabaseError(QM_LOCATION, "no", 3));
    EXPECT_THROW(m_client->AddBank(parameters), CmClientConnectionError);
    // Fatal because the next line reads the first event.
    ASSERT_EQ(1u, m_recorder.Events().size());
    EXPECT_EQ("alt-1", m_recorder.Events()[0].m_names[0]);

    m_script->Fail("ApplyBankDescription", CmDatabaseError(QM_LOCATION, "no", 3));
    EXPECT_THROW(m_client->ApplyBankDescription("/banks/a", "d"), CmClientConnectionError);
    // The only line so far: the failed AddBank before it was posted as an event and not logged.
    ASSERT_EQ(1u, m_log.m_lines.size());
    EXPECT_EQ(0u, m_log.m_lines[0].find("Apply bank description\n"));
    // Still the one event of AddBank, so the failed bank description added none.
    EXPECT_EQ(1u, m_recorder.Events().size());

    m_client->IsBankMasterPasswordValid("pw", "/banks/a");
    // The bank comes first here although the client's method takes the password first; the
    // arguments change places on the way to the database.
    EXPECT_EQ((std::vector<std::string>{"/banks/a", "pw"}), m_database.m_texts);

    // While the server stops nothing is asked, reported or translated.
    m_server.m_stopping = true;
    m_recorder.Clear();
    // The refusal comes out as the request error itself, not wrapped in the client error that a
    // failing ListBanks otherwise gives.
    EXPECT_THROW(m_client->ListBanks(), CmRequestError);
    EXPECT_TRUE(m_recorder.Events().empty());
    // The count covers the whole test, and ListBanks was not called earlier, so 0 proves that the
    // client stopped before asking the database.
    EXPECT_EQ(0u, m_script->Count("ListBanks"));
}
