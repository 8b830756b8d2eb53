// The client road over the database engine: what a client writes through its connection is read
// back through it, and a failure reaches the connections that listen for events.
#include "Database/Client/Client.h"
#include "Database/Client/ClientTable.h"
#include "Database/Client/ClientTableReadCursor.h"
#include "Database/Engine/DatabaseFacade.h"
#include "Database/Records/Record.h"
#include "Database/Records/DatabaseFacadeMaker.h"
#include "Database/Server/Server.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

using namespace NmDatabase;
using NmTimeStamp::CmTimeStamp;

namespace
{
constexpr const char* MediaColumn = "7ea9b53b-749e-420b-891b-43b238f6144e";

class ClientEngineRoadTest : public testing::Test
{
protected:
    ClientEngineRoadTest()
    {
        DatabaseFacade::InstallMaker();
        m_server.Start(true);
        m_client.Open();
        m_connection = ConnectInProcess(&m_client, &m_server);
        m_connection->SetStickers({});
        SmAddBankParameters bank;
        bank.m_bankDirectory = m_bank;
        m_connection->AddBank(bank);
    }
    ~ClientEngineRoadTest() override
    {
        m_client.Close();
        m_server.Stop();
        CmDatabaseFacadeMaker::Clear();
    }

    NmTestSupport::CmScopedEnvironmentVariable m_master{"QM_DATABASE_DEFAULT_MASTER_PASSWORD", "fourteen chars"};
    NmTestSupport::CmTempDirectory m_root;
    std::string m_bank = m_root / "bank";
    CmServer m_server;
    CmClient m_client;
    CmClientConnection* m_connection = nullptr;
};

TEST_F(ClientEngineRoadTest, ATableWrittenThroughAConnectionReadsBack)
{
    CmClientTable* table = m_connection->CreateTable("Cam", NmFile::CmDirectory(m_bank), "camera", {}, 7, {});
    CmClientTableWriteCursor* writer = table->OpenTableWriteCursor();
    const uint32_t id = writer->GetColumnId(MediaColumn);
    std::vector<std::string> data;
    for (int i = 0; i < 5; ++i)
    {
        data.push_back("frame " + std::to_string(i) + std::string(static_cast<size_t>(i) * 100, 'x'));
        CmRecord record(SmRecordDescription{CmTimeStamp(1'700'000'000'000 + i * 40),
                                            CmTimeStamp(1'700'000'000'039 + i * 40), static_cast<uint64_t>(i),
                                            data.back().size(), reinterpret_cast<const uint8_t*>(data.back().data())});
        writer->AddRecords({id}, {SmRecordToAdd{&record, 0}});
    }
    table->CloseTableWriteCursor(writer);

    ImClientTableReadCursor* reader = table->OpenTableReadCursor(false);
    const uint32_t readId = reader->GetColumnId(MediaColumn);
    size_t count = 0;
    for (bool found = reader->MoveFirst(readId); found; found = reader->MoveNext(readId), ++count)
    {
        std::vector<SmRecordRequest> requests(1);
        reader->GetRecords({readId}, requests);
        const std::unique_ptr<CmRecord> record(requests[0].m_record);
        ASSERT_NE(nullptr, record);
        ASSERT_LT(count, data.size());
        EXPECT_EQ(count, record->GetMetaData());
        EXPECT_EQ(CmTimeStamp(1'700'000'000'000 + static_cast<int64_t>(count) * 40), record->GetBeginTime());
        EXPECT_EQ(data[count], std::string(reinterpret_cast<const char*>(record->GetData()), record->GetSize()));
    }
    EXPECT_EQ(data.size(), count);
    table->CloseTableReadCursor(reader);
}

TEST_F(ClientEngineRoadTest, AListeningConnectionHearsOfAFailure)
{
    ImClientConnection* listener = ConnectInProcess(&m_client, &m_server);
    listener->StartListeningForEvents(16);
    EXPECT_THROW(m_connection->OpenTable("Missing"), NmError::CmError);
    const SmEvent event = listener->GetEvent(0);
    EXPECT_EQ(5009u, event.m_eventId);
    EXPECT_EQ(0u, event.m_text.find("Opening / creating table 'Missing' failed!")) << event.m_text;
}
} // namespace
