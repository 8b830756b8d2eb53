/*
 * Checks the connection from its public calls down to the database: the script's call counts show
 * what arrived there, and failures injected there show what comes back. One test walks a table of
 * operations and compares kind, code, message and the chain of causes. The other two follow the
 * number of listed tables while tables and read cursors are opened, closed and made to fail.
 */
#include "Database/Client/ClientConnection.h"

#include "Database/Client/ClientTestSupport.h"
#include "Database/Client/DirectTransport.h"
#include "Database/Client/MergeTableReadCursorContext.h"
#include "Database/ClientErrors/ClientError.h"
#include "Database/ClientErrors/ClientErrorTestSupport.h"
#include "Database/Server/Server.h"
#include "Database/Server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace NmDatabase;
using NmTestSupport::CmScriptedDatabaseFacade;

namespace
{
// A connection over the direct road to a server whose database is scripted.
class ClientConnectionTest : public testing::Test
{
protected:
    ClientConnectionTest()
    {
        // Set before the server starts, so a database made from then on already runs on the
        // script.
        m_install.m_prepare = [this](CmScriptedDatabaseFacade& facade)
        { NmDatabaseTest::ScriptOneTable(facade, m_install.m_script); };
        m_server.Start(false);
        m_connection = std::make_unique<CmClientConnection>(
            std::make_unique<CmDirectTransport>(CmInProcessConnectionAttributes(&m_server)));
    }

    size_t Calls(const std::string& operation) const { return m_install.m_script->Count(operation); }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // connection goes before the server whose address its transport was given, and the server
    // before the install.
    NmDatabaseTest::CmScriptedDatabaseInstall m_install;
    CmServer m_server;
    std::unique_ptr<CmClientConnection> m_connection;
};

// Runs the call and returns a copy of the CmError it throws, or null if it throws nothing. The
// copy outlives the handler and keeps its real class, so tests can dynamic_cast it. Exceptions of
// other types are not caught and fail the test.
template <class Call> std::unique_ptr<NmError::CmError> Caught(Call call)
{
    try
    {
        call();
    }
    catch (const NmError::CmError& error)
    {
        return error.Clone();
    }
    return nullptr;
}
} // namespace

// Each forwarding operation reaches the database once, and a failure there comes back as the
// operation's own error with the cause inside.
TEST_F(ClientConnectionTest, ForwardingOperationsWrapFailuresInTheirOwnErrors)
{
    SmAddBankParameters bank;
    bank.m_bankDirectory = "/banks/b1";
    struct SmCase
    {
        const char* m_operation; // of the database
        std::function<void(CmClientConnection&)> m_call;
        uint32_t m_kind; // 3 table errors, 6 connection errors
        uint32_t m_code;
        std::string m_message;
    };
    // One row for each operation, with the error expected when the database fails. The first
    // column is the database's name for it, which can differ from the connection's:
    // CreateLocalArchive arrives as CreateLocalArchiveOfTable.
    const SmCase cases[] = {
        {"DeleteSticker", [](CmClientConnection& c) { c.DeleteSticker("Cam", "s7"); }, 6, 32,
         "Error deleting sticker 's7'!"},
        {"CreateSticker", [](CmClientConnection& c) { c.CreateSticker("Cam", {}); }, 6, 30, "Error creating sticker!"},
        {"UpdateSticker", [](CmClientConnection& c) { c.UpdateSticker("Cam", {}); }, 6, 30, "Error updating sticker!"},
        {"SetStickers", [](CmClientConnection& c) { c.SetStickers({}); }, 6, 31, "Error setting stickers!"},
        {"AddBank", [&](CmClientConnection& c) { c.AddBank(bank); }, 6, 14,
         "Error adding bank '/banks/b1' to database!"},
        {"RemoveBank", [](CmClientConnection& c) { c.RemoveBank("/banks/b2", true); }, 6, 15,
         "Error removing bank '/banks/b2' from database!"},
        {"SetMasterPasswordOfBank",
         [](CmClientConnection& c) { c.SetMasterPasswordOfBank(NmFile::CmDirectory("/banks/b3"), "pw"); }, 6, 23,
         "Error setting master password of bank '/banks/b3'!"},
        {"DeleteTable", [](CmClientConnection& c) { c.DeleteTable("Cam", 1); }, 3, 1, "Error deleting table 'Cam'!"},
        {"TableExists", [](CmClientConnection& c) { c.TableExists("Cam", false); }, 3, 25,
         "Error determining whether table 'Cam' exists!"},
        {"EncryptTable", [](CmClientConnection& c) { c.EncryptTable("Cam", "pw", "AES", 0); }, 3, 15,
         "Error encrypting table 'Cam'!"},
        {"SignTable", [](CmClientConnection& c) { c.SignTable("Cam", true); }, 3, 16,
         "Error enabling/disabling signing for table 'Cam'!"},
        {"CreateLocalArchiveOfTable", [](CmClientConnection& c) { c.CreateLocalArchive("Cam"); }, 3, 21,
         "Error creating local archive of table 'Cam'!"},
        {"GetEarliestMediaTime", [](CmClientConnection& c) { c.GetEarliestMediaTime("Cam"); }, 3, 31,
         "Error getting earliest media time!"},
        {"GetDiskUsageOfTable", [](CmClientConnection& c) { c.GetDiskUsage("Cam"); }, 3, 5,
         "Error getting disk usage of table!"},
    };
    for (const SmCase& test : cases)
    {
        SCOPED_TRACE(test.m_operation);
        // The count is compared with its value before the call, so calls made earlier do not
        // matter.
        const size_t before = Calls(test.m_operation);
        EXPECT_EQ(nullptr, Caught([&] { test.m_call(*m_connection); }));
        EXPECT_EQ(before + 1, Calls(test.m_operation));

        // The same call a second time, now with the database failing.
        m_install.m_script->Fail(test.m_operation, NmError::CmError("here", "the database failed"));
        const std::unique_ptr<NmError::CmError> error = Caught([&] { test.m_call(*m_connection); });
        m_install.m_script->Succeed(test.m_operation);
        // Asserted, not just expected, because the lines below read through the pointer.
        ASSERT_NE(nullptr, error);
        const auto* client = dynamic_cast<const CmClientError*>(error.get());
        ASSERT_NE(nullptr, client);
        EXPECT_EQ(test.m_kind, client->GetKind());
        EXPECT_EQ(test.m_code, NmDatabaseTest::ClientErrorCode(*error));
        EXPECT_EQ(test.m_message, error->GetMessage());
        // The connection's error holds the server client's, which holds the database's.
        std::vector<std::string> chain;
        for (const NmError::CmError* inner = error->GetInnerError(); inner != nullptr; inner = inner->GetInnerError())
            chain.push_back(inner->GetMessage());
        // The size is asserted before chain[1] is read. For DeleteSticker the outer error is the
        // connection's with code 32, chain[0] is the middle one, whose text is not checked, and
        // chain[1] is the injected failure.
        ASSERT_EQ(2u, chain.size());
        EXPECT_EQ("the database failed", chain[1]);
    }
}

TEST_F(ClientConnectionTest, TablesStayListedUntilClosed)
{
    ImClientTable* first = m_connection->OpenTable("Cam1");
    CmClientTable* second = m_connection->CreateTable("Cam2", NmFile::CmDirectory("/banks/b1"), "", "", 0, "");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2u, m_connection->GetNumberOfTables());
    // The counts are added up, which leaves open which of the two database calls CreateTable
    // makes.
    EXPECT_EQ(2u, Calls("OpenTable") + Calls("CreateTable"));

    // Null, a table of another connection and one closed twice (its memory freed) change nothing.
    CmClientConnection other(std::make_unique<CmDirectTransport>(CmInProcessConnectionAttributes(&m_server)));
    // The other connection lives until the end of the test, so closing Cam3 in its destructor does
    // not disturb the CloseTable counts below.
    ImClientTable* foreign = other.OpenTable("Cam3");
    m_connection->CloseTable(nullptr);
    m_connection->CloseTable(foreign);
    EXPECT_EQ(2u, m_connection->GetNumberOfTables());
    m_connection->CloseTable(first);
    m_connection->CloseTable(first);
    EXPECT_EQ(1u, m_connection->GetNumberOfTables());
    // Of the four CloseTable calls above, only the one that found a listed table reached the
    // database.
    EXPECT_EQ(1u, Calls("CloseTable"));

    // A table that cannot be opened reports its own error and is not listed.
    m_install.m_script->Fail("OpenTable", NmError::CmError("here", "no such table"));
    const auto missing = Caught([&] { m_connection->OpenTable("Gone"); });
    m_install.m_script->Succeed("OpenTable");
    ASSERT_NE(nullptr, missing);
    EXPECT_NE(nullptr, dynamic_cast<const CmClientTableError*>(missing.get()));
    // This is the table's own wording, not OpenListed's "Error opening existing table", which
    // shows that a table error passes through unwrapped.
    EXPECT_EQ("Error opening table 'Gone'!", missing->GetMessage());
    EXPECT_EQ(1u, m_connection->GetNumberOfTables());

    // Closing the connection closes what it lists; afterwards it opens nothing.
    m_connection->Close();
    EXPECT_EQ(0u, m_connection->GetNumberOfTables());
    // One call for Cam1 earlier and one for Cam2, the only table still listed when Close ran; the
    // failed open of Gone adds none.
    EXPECT_EQ(2u, Calls("CloseTable"));
    const auto closed = Caught([&] { m_connection->CreateTable("Cam4", {}, "", "", 0, ""); });
    ASSERT_NE(nullptr, closed);
    // The cause here is GetTransport's connection error and not a table error, so OpenListed wraps
    // it: code 0 outside, code 1 inside.
    EXPECT_EQ(0u, NmDatabaseTest::ClientErrorCode(*closed));
    EXPECT_EQ("Error opening / creating table 'Cam4'!", closed->GetMessage());
    ASSERT_NE(nullptr, closed->GetInnerError());
    EXPECT_EQ(1u, NmDatabaseTest::ClientErrorCode(*closed->GetInnerError()));
    EXPECT_EQ("Error opening existing table 'Cam5'!", Caught([&] { m_connection->OpenTable("Cam5"); })->GetMessage());
    const auto cursor = Caught([&] { m_connection->OpenTableReadCursor({"Cam1"}, false); });
    ASSERT_NE(nullptr, cursor);
    // What the helper gives for the plain CmError of OpenTableReadCursor, which has no client
    // error code.
    EXPECT_EQ(0xFFFFFFFFu, NmDatabaseTest::ClientErrorCode(*cursor));
    EXPECT_EQ("Connection must be opened before it can be used!", cursor->GetMessage());
    EXPECT_EQ(0u, m_connection->GetNumberOfTables());
}

// A read cursor over named tables opens them through the connection and closes them with itself.
TEST_F(ClientConnectionTest, ReadCursorOpensAndClosesItsTablesThroughTheConnection)
{
    // Runs with one table, then with two. The first vector is spelled out to give the list its
    // element type; the bare braces after it convert to that type.
    for (const std::vector<std::string>& names : {std::vector<std::string>{"Cam1"}, {"Cam1", "Cam2"}})
    {
        SCOPED_TRACE(names.size());
        const size_t closedBefore = Calls("CloseTable");
        std::unique_ptr<CmMergeTableReadCursorContext> cursor = m_connection->OpenTableReadCursor(names, false);
        // The tables are opened while the cursor is being made, so they are listed before anything
        // is read.
        EXPECT_EQ(names.size(), m_connection->GetNumberOfTables());
        // Destroying the merge context destroys the inner one too, whose destructor hands its
        // tables back. The CloseTable count grows by 1 in the first round and by 2 in the second.
        cursor.reset();
        EXPECT_EQ(0u, m_connection->GetNumberOfTables());
        EXPECT_EQ(closedBefore + names.size(), Calls("CloseTable"));
    }
    // A table failing to open leaves nothing listed.
    m_install.m_script->Fail("OpenTable", NmError::CmError("here", "no such table"));
    // The failure comes while the cursor is being made, so the caller has no object to clean up
    // with; OpenListed must already have taken its entry back.
    EXPECT_NE(nullptr, Caught([&] { m_connection->OpenTableReadCursor({"Cam1", "Cam2"}, false); }));
    EXPECT_EQ(0u, m_connection->GetNumberOfTables());
}
