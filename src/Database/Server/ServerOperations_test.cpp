#include "Database/Core/DatabaseError.h"
#include "Database/Core/EventQueue.h"
#include "Database/Server/Common/ClientError.h"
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

class CmStillServer : public ImServer
{
public:
    virtual ~CmStillServer() = default;
    bool IsStopping() override { return m_stopping; }
    void RemoveEventListeners() override {}
    bool m_stopping = false;
};

alignas(16) unsigned char g_table[2][64];
alignas(16) unsigned char g_writeCursor[64];

IDatabaseAPI::table_ptr_t FakeTable(int index)
{
    return IDatabaseAPI::table_ptr_t(std::shared_ptr<void>(), reinterpret_cast<NmInterface::ImTable*>(g_table[index]));
}

// The code of a client error of any of the six classes.
uint32_t CodeOf(const NmError::CmError& error)
{
    if (const auto* e = dynamic_cast<const CmClientTableReadCursorError*>(&error))
        return e->GetErrorCode();
    if (const auto* e = dynamic_cast<const CmClientTableWriteCursorError*>(&error))
        return e->GetErrorCode();
    if (const auto* e = dynamic_cast<const CmClientTableError*>(&error))
        return e->GetErrorCode();
    if (const auto* e = dynamic_cast<const CmClientTableDumpReaderError*>(&error))
        return e->GetErrorCode();
    if (const auto* e = dynamic_cast<const CmClientTableDumpWriterError*>(&error))
        return e->GetErrorCode();
    if (const auto* e = dynamic_cast<const CmClientConnectionError*>(&error))
        return e->GetErrorCode();
    return ~0u;
}

// One row of a failure table: the operation fails in the database call named, and the client
// sees the event, the bank check and the error given here. Kind 0: the database's error passes
// on unchanged.
struct SmFailureCase
{
    const char* operation;
    std::function<void()> call;
    const char* failing;
    uint32_t eventId; // 0: none
    std::string text; // the event's text before the error's description
    bool forTable;    // raised through the database for the table, else posted to the server
    bool bankCheck;
    uint32_t kind;
    uint32_t code;
    std::string message;
    std::string path = {};
};

class ServerOperationsTest : public testing::Test
{
protected:
    ServerOperationsTest()
    {
        m_queue.AddListenerForNewEvents(&m_recorder, false);
        m_database.m_table = FakeTable(0);
        m_database.m_readCursor = m_cursor;
        m_database.m_writeCursor = reinterpret_cast<ImTableWriteCursor*>(g_writeCursor);
        m_database.m_dumpId = 9;
    }

    // Table 0 open with read cursor 0 and write cursor 1 (column "Video" as id 0); a dump reader
    // and a writer of "Cam".
    void OpenAll()
    {
        ASSERT_EQ(0, m_client->OpenTable(0, "Cam", {}, {}, {}, 0, {}));
        ASSERT_EQ(0, m_client->OpenCursor(2, 0));
        ASSERT_EQ(1, m_client->OpenCursor(4, 0));
        ASSERT_EQ(0, m_client->GetColumnIdOfTableWriteCursor(1, "Video"));
        m_client->OpenTableDumpReader("Cam");
        m_client->OpenTableDumpWriter("Cam");
    }

    void Check(const std::vector<SmFailureCase>& cases)
    {
        const CmDatabaseError failure(QM_LOCATION, "the database failed", 3);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.operation);
            m_script->Fail(c.failing, failure);
            m_recorder.Clear();
            m_database.m_raised.clear();
            const size_t checks = m_script->Count("CheckBanks");
            try
            {
                c.call();
                ADD_FAILURE() << "nothing thrown";
            }
            catch (const NmError::CmError& error)
            {
                const auto* client = dynamic_cast<const CmClientError*>(&error);
                if (c.kind == 0)
                {
                    EXPECT_EQ(nullptr, client);
                    EXPECT_EQ(failure.GetDescription(), error.GetDescription());
                }
                else if (client == nullptr)
                    ADD_FAILURE() << "not a client error: " << error.GetDescription();
                else
                {
                    EXPECT_EQ(c.kind, client->GetKind());
                    EXPECT_EQ(c.code, CodeOf(error));
                    EXPECT_EQ(c.message, error.GetMessage());
                    ASSERT_NE(nullptr, error.GetInnerError());
                    EXPECT_EQ(failure.GetDescription(), error.GetInnerError()->GetDescription());
                    EXPECT_NE(std::string::npos,
                              error.GetLocation().find(std::string("NmDatabase::CmServerClient::") + c.operation))
                        << error.GetLocation();
                }
            }
            std::vector<std::pair<uint32_t, std::string>> events;
            std::string path;
            if (c.forTable)
                events = m_database.m_raised;
            else
                for (const auto& event : m_recorder.Events())
                {
                    events.emplace_back(event.m_eventId, event.m_text);
                    path = event.m_path;
                }
            if (c.eventId == 0)
            {
                EXPECT_TRUE(m_recorder.Events().empty());
                EXPECT_TRUE(m_database.m_raised.empty());
            }
            else
            {
                ASSERT_EQ(1u, events.size());
                EXPECT_EQ(c.eventId, events[0].first);
                EXPECT_EQ(c.text + failure.GetDescription(), events[0].second);
                EXPECT_EQ(c.path, path);
            }
            EXPECT_EQ(checks + (c.bankCheck ? 1 : 0), m_script->Count("CheckBanks"));
            m_script->Succeed(c.failing);
        }
    }

    std::shared_ptr<CmDatabaseScript> m_script = std::make_shared<CmDatabaseScript>();
    CmScriptedDatabaseFacade m_database{m_script};
    std::shared_ptr<CmScriptedReadCursor> m_cursor = std::make_shared<CmScriptedReadCursor>(m_script);
    CmRecordingListener m_recorder;
    CmEventQueue m_queue{nullptr, 0};
    CmStillServer m_server;
    std::unique_ptr<CmServerClient> m_client = std::make_unique<CmServerClient>(m_queue, m_database, m_server);
};
} // namespace

TEST_F(ServerOperationsTest, TableOperationsReportTheirFailures)
{
    OpenAll();
    const NmFile::CmDirectory bank("/banks/a");
    const NmFile::CmDirectory other("/banks/b");
    std::vector<SmTableDiskUsage> usage;
    SmTableBankCacheInformation configuration;
    std::list<NmFile::CmFile> files;
    client_time_slices_t slices;
    bool flag = false;
    const NmTimeStamp::CmTimeStamp time;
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
    struct
    {
        const char* name;
        std::function<void()> call;
        uint32_t eventId;
        std::string eventText;
        std::string path;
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
        m_recorder.Clear();
        try
        {
            c.call();
            ADD_FAILURE() << "nothing thrown";
        }
        catch (const NmError::CmError& error)
        {
            const NmError::CmError* innermost = &error;
            while (innermost->GetInnerError() != nullptr)
                innermost = innermost->GetInnerError();
            EXPECT_EQ(c.inner, innermost->GetMessage());
            const auto events = m_recorder.Events();
            ASSERT_EQ(1u, events.size());
            EXPECT_EQ(c.eventId, events[0].m_eventId);
            EXPECT_EQ(0u, events[0].m_text.find(c.eventText)) << events[0].m_text;
            EXPECT_EQ(c.path, events[0].m_path);
        }
    }
    EXPECT_EQ(0u, m_script->Count("EncryptTable") + m_script->Count("MoveTableToOtherBank"));
}

TEST_F(ServerOperationsTest, CreateModesCallTheirOperation)
{
    const char* const operations[] = {"OpenTable", "CreateTable", "CreateTableExclusively"};
    for (uint32_t mode = 0; mode < 3; ++mode)
    {
        EXPECT_EQ(static_cast<int32_t>(mode), m_client->OpenTable(mode, "Cam", {}, {}, {}, 0, {}));
        EXPECT_EQ(1u, m_script->Count(operations[mode])) << mode;
    }
    EXPECT_EQ(3u, m_client->GetTables().size());
    EXPECT_EQ(m_client->GetTables().at(0).m_lock, m_client->GetTables().at(2).m_lock);
    EXPECT_EQ(1u, m_client->GetDescriptionOfTable(1).size());
    m_client->EncryptTable("Cam", "secret", "AES", 0);
    EXPECT_EQ(2u, m_database.m_algorithm);
}
