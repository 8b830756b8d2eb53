/*
 * Drives a client, its in-process attributes, the direct transport and the connection against a
 * server object in the same process. The TEST_F cases share a fixture with the server and one
 * client, and judge cleanup by the server's own count of direct connections. Failures are caught
 * as clones, so a case can check the outer code and text and then the inner error behind them. A
 * connect succeeds only once the server is started and the client opened.
 */
#include "Database/Client/Client.h"

#include "Database/Client/ClientTransportFactory.h"
#include "Database/Client/ConnectionAttributes.h"
#include "Database/Client/DirectTransport.h"
#include "Database/ClientErrors/ClientError.h"
#include "Database/Server/Server.h"
#include "Database/Server/ServerError.h"
#include "Database/Server/ServerImpl.h"
#include "Database/Server/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <typeinfo>

using namespace NmDatabase;

namespace
{
// Clones the caught error because the reference ends with the handler; the clone is what the cases
// later cast to its concrete class. An error of an unrelated class is not caught here and leaves
// the calling test.
template <class Error, class Call> std::unique_ptr<NmError::CmError> Catch(Call call)
{
    try
    {
        call();
    }
    catch (const Error& error)
    {
        return error.Clone();
    }
    ADD_FAILURE() << "no error of the expected class";
    // The cases dereference the result straight away, so a call that did not throw still yields an
    // object.
    return std::make_unique<NmError::CmError>("", "");
}

// Answers 0xFFFF for an error of another class, so a wrong class shows up as a failed code
// comparison instead of a null access.
uint32_t ConnectionCode(const NmError::CmError& error)
{
    const auto* connection = dynamic_cast<const CmClientConnectionError*>(&error);
    return connection != nullptr ? connection->GetErrorCode() : 0xFFFF;
}

class ClientTest : public testing::Test
{
protected:
    // Members are destroyed in reverse order: the client goes first and can still disconnect from
    // a living server, and the install outlives both.
    NmDatabaseTest::CmScriptedDatabaseInstall m_install;
    CmServer m_server;
    CmClient m_client;
};
} // namespace

TEST_F(ClientTest, ConnectNeedsAnOpenClientAndARunningServer)
{
    // Neither side is ready here, and the inner text shows that the closed client is reported
    // before the stopped server. Both failures carry code 3, so the texts tell them apart.
    const auto closed = Catch<CmClientConnectionError>([&] { ConnectInProcess(&m_client, &m_server); });
    EXPECT_EQ(3u, ConnectionCode(*closed));
    EXPECT_STREQ("Error connecting to server", closed->what());
    ASSERT_NE(nullptr, closed->GetInnerError());
    EXPECT_STREQ("Client has not been opened!", closed->GetInnerError()->what());

    m_client.Open();
    const auto stopped = Catch<CmClientConnectionError>([&] { ConnectInProcess(&m_client, &m_server); });
    EXPECT_EQ(3u, ConnectionCode(*stopped));
    EXPECT_STREQ("Error opening connection to server!", stopped->what());
    ASSERT_NE(nullptr, stopped->GetInnerError());
    EXPECT_STREQ("Error connecting to server. It is not running!", stopped->GetInnerError()->what());
    EXPECT_NE(nullptr, dynamic_cast<const CmServerError*>(stopped->GetInnerError()));
    EXPECT_EQ(0u, m_server.GetImplementation().GetNumberOfDirectConnections());
}

TEST_F(ClientTest, OpenTwiceFailsAndCloseTwiceIsHarmless)
{
    m_client.Open();
    const auto error = Catch<CmClientError>([&] { m_client.Open(); });
    EXPECT_EQ(9u, dynamic_cast<const CmClientError&>(*error).GetKind());
    EXPECT_STREQ("Error opening database client!", error->what());
    ASSERT_NE(nullptr, error->GetInnerError());
    EXPECT_STREQ("Client has already been opened!", error->GetInnerError()->what());
    EXPECT_TRUE(m_client.IsOpen());
    m_client.Close();
    m_client.Close();
    EXPECT_FALSE(m_client.IsOpen());
    EXPECT_NO_THROW(m_client.Open());
}

TEST_F(ClientTest, ClosingOrDestroyingTheClientClosesItsServerConnections)
{
    m_server.Start(true);
    m_client.Open();
    ConnectInProcess(&m_client, &m_server);
    {
        CmClient other;
        other.Open();
        ImClientConnection* foreign = ConnectInProcess(&other, &m_server);
        ConnectInProcess(&other, &m_server);
        // One connection of m_client and two of the other client make 3.
        EXPECT_EQ(3u, m_server.GetImplementation().GetNumberOfDirectConnections());
        // Neither another client's connection nor null closes anything or raises an error, so the
        // count stays 3.
        m_client.Disconnect(foreign);
        m_client.Disconnect(nullptr);
        EXPECT_EQ(3u, m_server.GetImplementation().GetNumberOfDirectConnections());
    }
    // The inner client's destructor closed its two: 3 - 2 = 1.
    EXPECT_EQ(1u, m_server.GetImplementation().GetNumberOfDirectConnections());
    m_client.Close();
    EXPECT_EQ(0u, m_server.GetImplementation().GetNumberOfDirectConnections());
}

TEST_F(ClientTest, DisconnectClosesOneConnection)
{
    m_server.Start(true);
    m_client.Open();
    ImClientConnection* first = ConnectInProcess(&m_client, &m_server);
    ConnectInProcess(&m_client, &m_server);
    m_client.Disconnect(first);
    EXPECT_EQ(1u, m_server.GetImplementation().GetNumberOfDirectConnections());
    m_client.Disconnect(first);
    EXPECT_EQ(1u, m_server.GetImplementation().GetNumberOfDirectConnections());
}

TEST(ConnectionAttributes, EqualWhenTheyNameTheSameServerObject)
{
    // Derives from the base interface, which has no CreateTransport, so a cast to the class that
    // makes transports fails with std::bad_cast.
    class CmOtherAttributes : public ImConnectionAttributes
    {
    public:
        std::unique_ptr<ImConnectionAttributes> Clone() const override { return std::make_unique<CmOtherAttributes>(); }
        bool Equals(const ImConnectionAttributes&) const override { return false; }
        bool NotEquals(const ImConnectionAttributes&) const override { return true; }
    };
    // Made-up addresses are enough: the comparisons look at the pointer value and never follow it.
    CmServer* const one = reinterpret_cast<CmServer*>(0x1000);
    CmServer* const two = reinterpret_cast<CmServer*>(0x2000);
    const CmInProcessConnectionAttributes a(one);
    const auto b = CmInProcessAttributesFactory::GetInstance().CreateAttributes(one);
    const CmInProcessConnectionAttributes c(two);
    const CmOtherAttributes other;
    EXPECT_TRUE(a.Equals(*b));
    EXPECT_FALSE(a.NotEquals(*b));
    EXPECT_TRUE(a.NotEquals(c));
    EXPECT_FALSE(a.Equals(other));
    EXPECT_TRUE(a.NotEquals(other));
    EXPECT_TRUE(a.Equals(*a.Clone()));

    NmSocket::CmStreamSocketClient socketClient;
    EXPECT_THROW(CmClientTransportFactory::GetInstance().CreateTransport(other, socketClient), std::bad_cast);
    CmClient client;
    client.Open();
    // The cast error leaves Connect as it is, not wrapped in a connection error.
    EXPECT_THROW(client.Connect(other), std::bad_cast);
}

TEST(ClientTransportFactory, MissingTransportIsAConnectionError)
{
    class CmNullFactory : public ImClientTransportFactory
    {
    public:
        virtual ~CmNullFactory() = default;
        std::unique_ptr<ImClientTransport> CreateTransport(const ImConnectionAttributes&,
                                                           NmSocket::CmStreamSocketClient&) override
        {
            return nullptr;
        }
    };
    CmNullFactory factory;
    NmSocket::CmStreamSocketClient socketClient;
    // A null server does no harm here, since this factory ignores the attributes and connects
    // nothing.
    const CmInProcessConnectionAttributes attributes(nullptr);
    const auto error = Catch<CmClientConnectionError>([&] { CreateTransport(factory, attributes, socketClient); });
    EXPECT_EQ(3u, ConnectionCode(*error));
    EXPECT_STREQ("Error opening connection to server!", error->what());
    EXPECT_EQ(nullptr, error->GetInnerError());
}

TEST_F(ClientTest, DirectTransportForwardsAndAnswersForItself)
{
    m_server.Start(true);
    // With parentheses instead of braces this would declare a function whose parameter is a
    // reference named m_server.
    CmDirectTransport transport{CmInProcessConnectionAttributes(&m_server)};
    EXPECT_EQ(1u, m_server.GetImplementation().GetNumberOfDirectConnections());
    EXPECT_THROW(transport.Clone(), std::logic_error);
    try
    {
        transport.Clone();
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ("dont know how to clone myself", error.what());
    }
    // The extra parentheses keep the comma in the pair's type from splitting the macro's
    // arguments.
    EXPECT_EQ((std::pair<uint32_t, uint32_t>(114, 135)), transport.GetVersion());
    EXPECT_FALSE(transport.IsServerStopping());
    transport.StartListeningForEvents(4, {});
    EXPECT_EQ(CmEventHandler::NoEventId, transport.GetEvent(0).m_eventId);
}

TEST_F(ClientTest, ConnectionWrapsFailuresInItsOwnErrors)
{
    m_server.Start(true);
    m_client.Open();
    auto* connection = dynamic_cast<CmClientConnection*>(ConnectInProcess(&m_client, &m_server));
    ASSERT_NE(nullptr, connection);
    EXPECT_TRUE(connection->IsServerRunning());
    connection->StartListeningForEvents(4);
    // Listening is already on, so the second start fails: code 7 from the connection around code
    // 34 from below.
    const auto duplicate = Catch<CmClientConnectionError>([&] { connection->StartListeningForEvents(4, {1}); });
    EXPECT_EQ(7u, ConnectionCode(*duplicate));
    EXPECT_STREQ("Error start listening for events!", duplicate->what());
    EXPECT_EQ(34u, ConnectionCode(*duplicate->GetInnerError()));
    // The failed start did not end the first one: an event can still be asked for, and a wait of 0
    // with nothing queued gives NoEventId.
    EXPECT_EQ(CmEventHandler::NoEventId, connection->GetEvent(0).m_eventId);

    connection->Close();
    connection->Close();
    const auto transport = Catch<CmClientConnectionError>([&] { connection->GetTransport(); });
    EXPECT_EQ(1u, ConnectionCode(*transport));
    EXPECT_STREQ("Cannot get version info using an invalid connection!", transport->what());
    // After the close GetEvent fails with its own code 9 and carries code 1, the code GetTransport
    // gives directly.
    const auto event = Catch<CmClientConnectionError>([&] { connection->GetEvent(0); });
    EXPECT_EQ(9u, ConnectionCode(*event));
    EXPECT_STREQ("Error getting event!", event->what());
    EXPECT_EQ(1u, ConnectionCode(*event->GetInnerError()));
    EXPECT_EQ(0u, m_server.GetImplementation().GetNumberOfDirectConnections());

    const auto null = Catch<NmError::CmError>([] { CmClientConnection(nullptr); });
    EXPECT_STREQ("Connection created with a null transport!", null->what());
}
