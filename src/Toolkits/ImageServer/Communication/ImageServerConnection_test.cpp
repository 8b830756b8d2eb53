/*
 * Runs the connection against a simulated image server on the local machine and checks states,
 * signals and the requests that arrive there. SmConnectedPair holds the server, a recording
 * signalling object and the connection; its Connect is used where the test starts from an
 * established connection. Outcomes arrive on worker threads, so the tests wait on the signalling
 * or the server before they look at counts and states. Request counts include the connect request,
 * which is the first one on a connection and has id 0.
 */
#include "Toolkits/ImageServer/Communication/ConnectionTestSupport.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Primitives/Socket/posix/SocketFaults.h"

#include "TestSupport/BackgroundCall.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/TestServerIdentity.h"

#include <gtest/gtest.h>

using namespace NmImageServer;
using namespace NmImageServerTest;
using NmTestSupport::CmSimulatedImageServer;
using NmTestSupport::SmConnectAnswer;
using NmTestSupport::SmImageServerRequest;

namespace
{
// Holds every answer to `method` back; the test sends it when it wants.
void Silence(CmSimulatedImageServer& server, const std::string& method)
{
    // With a null answer the server still records the request, so WaitForRequests works, but the
    // client gets no response until the test sends one.
    server.SetAnswer(method, nullptr);
}

// The id decides which awaited request the response releases, so a test can also pass one that
// matches nothing.
std::string Stop(const std::string& id)
{
    return NmTestSupport::MethodResponseText(id, "stop");
}
} // namespace

TEST(ImageServerConnection, ConnectsSendsItsConnectRequestAndTearsDown)
{
    SmConnectedPair pair;
    SmConnectAnswer answer;
    answer.connectUpdate = true;
    answer.adaptiveStreamingVersion = 2;
    // Sent as text and read back below as the number 2.
    answer.privacyMaskVersion = "2";
    pair.server.SetConnectAnswer(answer);
    EXPECT_EQ(CmImageServerConnection::Disconnected, pair.connection.GetState());
    ASSERT_TRUE(pair.Connect());

    const std::vector<SmImageServerRequest> requests = pair.server.GetRequests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_TRUE(requests[0].parsed) << requests[0].bytes;
    EXPECT_EQ("connect", requests[0].method);
    EXPECT_EQ(0, requests[0].id);
    EXPECT_EQ("camera-1", requests[0].Element("cameraid"));
    // Credentials travel only inside the connection token.
    EXPECT_TRUE(requests[0].Has("username") && requests[0].Element("username").empty());
    EXPECT_TRUE(requests[0].Has("password") && requests[0].Element("password").empty());
    // One line closed by an empty line.
    EXPECT_EQ(requests[0].bytes.find("\r\n"), requests[0].bytes.size() - 4);

    EXPECT_TRUE(pair.connection.SupportsConnectUpdate());
    EXPECT_EQ(2, pair.connection.GetAdaptiveStreamingVersion());
    EXPECT_EQ(2, pair.connection.GetPrivacyMaskVersion());
    EXPECT_NE(std::string::npos, pair.connection.GetDeviceXml().find("Simulated camera"));
    EXPECT_TRUE(pair.connection.GetDeviceXmlDocument() != nullptr);

    // The first command after the connect carries id 1.
    EXPECT_EQ(1, pair.connection.NextRequestId(false));
    EXPECT_TRUE(pair.connection.SendRequest(RequestText(1, "stop"), true, 1, ""));
    ASSERT_TRUE(pair.signalling.WaitForMethods(1));
    EXPECT_EQ(EmResponseType::Stop, pair.signalling.m_methods[0]->GetType());

    // Connecting has already caused a reset, because DoConnect begins with a teardown; the check
    // below therefore compares with the count taken here.
    const int resets = pair.signalling.Counts().reset;
    pair.connection.Disconnect();
    EXPECT_EQ(CmImageServerConnection::Disconnected, pair.connection.GetState());
    EXPECT_EQ(0u, pair.connection.GetDisconnectReason());
    EXPECT_EQ(resets + 1, pair.signalling.Counts().reset);
    // The teardown marks the state Broken before it stops the threads, so their end is not
    // reported as a loss.
    EXPECT_EQ(0, pair.signalling.Counts().connectionLost);
    EXPECT_TRUE(pair.server.WaitForClientClose());
    // Nothing but the two requests went out: a teardown sends nothing.
    EXPECT_EQ(2u, pair.server.GetRequests().size());
}

TEST(ImageServerConnection, ADescriptionTheCallerGaveStays)
{
    SmConnectedPair pair;
    // The description is not empty, so the one in the connect response is not taken.
    pair.connection.Connect("127.0.0.1", pair.server.GetPort(), "c", SmConnectParameters{}, "<camera>mine</camera>",
                            false);
    ASSERT_TRUE(pair.signalling.WaitForConnected());
    EXPECT_EQ("<camera>mine</camera>", pair.connection.GetDeviceXml());
}

TEST(ImageServerConnection, RefusedAndFailedConnectsReportTheirReasons)
{
    {
        SmConnectedPair pair;
        SmConnectAnswer answer;
        answer.connected = false;
        answer.errorReason = "Unknown camera";
        pair.server.SetConnectAnswer(answer);
        pair.connection.Connect("127.0.0.1", pair.server.GetPort(), "c", SmConnectParameters{}, "", false);
        ASSERT_TRUE(pair.signalling.WaitForFailed());
        EXPECT_EQ(CmImageServerConnection::Disconnected, pair.connection.GetState());
        // 2 is Refused: the server was reached and answered no, and its reason text is kept.
        EXPECT_EQ(2u, pair.connection.GetDisconnectReason());
        EXPECT_EQ("Unknown camera", pair.connection.GetErrorText());
        EXPECT_EQ(-1, pair.connection.GetPrivacyMaskVersion());
    }
    {
        CmSimulatedImageServer::SmOptions options;
        options.refuse = true;
        SmConnectedPair pair(options);
        pair.connection.Connect("127.0.0.1", pair.server.GetPort(), "c", SmConnectParameters{}, "", false);
        ASSERT_TRUE(pair.signalling.WaitForFailed());
        // 1 is NotEstablished: there was no connection to send a connect request on, hence no
        // response and no error text.
        EXPECT_EQ(1u, pair.connection.GetDisconnectReason());
        EXPECT_EQ("", pair.connection.GetErrorText());
        EXPECT_EQ(0, pair.signalling.Counts().connected);
    }
}

TEST(ImageServerConnection, CommandsBeforeTheConnectResponseAreRefused)
{
    SmConnectedPair pair;
    Silence(pair.server, "connect");
    pair.connection.Connect("127.0.0.1", pair.server.GetPort(), "c", SmConnectParameters{}, "", false);
    // Once the connect request has arrived the write thread exists, so the false below comes from
    // the state Connecting and not from a missing thread.
    ASSERT_TRUE(pair.server.WaitForRequests(1));
    EXPECT_EQ(CmImageServerConnection::Connecting, pair.connection.GetState());
    EXPECT_FALSE(pair.connection.SendRequest(RequestText(1, "stop"), false, 1, ""));
    // A silent server holds no teardown.
    pair.connection.Disconnect();
    EXPECT_EQ(CmImageServerConnection::Disconnected, pair.connection.GetState());
    EXPECT_EQ(1u, pair.server.GetRequests().size());
}

TEST(ImageServerConnection, RequestIdsWrapFrom9999ToZero)
{
    CmImageServerConnection connection;
    EXPECT_EQ(0, connection.NextRequestId(true));
    // The loop uses up the 9998 ids from 1 to 9998, so the next call gives 9999 and the one after
    // it wraps to 0.
    for (int id = 1; id < 9999; ++id)
        connection.NextRequestId(false);
    EXPECT_EQ(9999, connection.NextRequestId(false));
    EXPECT_EQ(0, connection.NextRequestId(false));
    EXPECT_EQ(1, connection.NextRequestId(false));
}

TEST(ImageServerConnection, ConnectWhileConnectedTearsTheOldConnectionDown)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    const int resets = pair.signalling.Counts().reset;
    EXPECT_TRUE(pair.connection.Reconnect());
    // The teardown is finished when Reconnect returns, so its reset can be checked without
    // waiting. The new connection is made in the background and needs the wait that follows.
    EXPECT_EQ(resets + 1, pair.signalling.Counts().reset);
    ASSERT_TRUE(pair.signalling.WaitFor([](const CmRecordingSignalling& s) { return s.counts.connected >= 2; }));
    EXPECT_EQ(2u, pair.server.GetConnectionCount());
    EXPECT_TRUE(pair.connection.IsConnected());
    EXPECT_EQ(0, pair.signalling.Counts().connectionLost);
}

TEST(ImageServerConnection, SetSignallingTearsTheConnectionDown)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    // Declared after the pair and thus destroyed before it, so it has to be detached again by the
    // end of the test; the connection's destructor would otherwise call OnReset on a dead object.
    CmRecordingSignalling other;
    EXPECT_TRUE(pair.connection.SetSignalling(nullptr));
    EXPECT_EQ(CmImageServerConnection::Disconnected, pair.connection.GetState());
    EXPECT_TRUE(pair.server.WaitForClientClose());
    EXPECT_TRUE(pair.connection.SetSignalling(&other));
    // One reset, from being installed: the teardown in the same call had no signalling object to
    // tell.
    EXPECT_EQ(1, other.Counts().reset);
    // The old object hears the teardown it was detached by.
    pair.connection.SetSignalling(nullptr);
    EXPECT_EQ(2, other.Counts().reset);
}

TEST(ImageServerConnection, TheServerClosingOrAnUnparsableResponseBreaksTheConnection)
{
    // Closing and half-closing end the stream for the read thread. The third fault leaves the
    // connection open but sends a response whose root element is not closed, so it cannot be
    // parsed.
    const std::vector<std::function<void(CmSimulatedImageServer&)>> faults = {
        [](CmSimulatedImageServer& s) { s.CloseClient(); },
        [](CmSimulatedImageServer& s) { s.HalfClose(); },
        [](CmSimulatedImageServer& s) { s.Send("<methodresponse><requestid>1</requestid>\r\n\r\n"); },
    };
    for (size_t i = 0; i < faults.size(); ++i)
    {
        SCOPED_TRACE(i);
        SmConnectedPair pair;
        ASSERT_TRUE(pair.Connect());
        faults[i](pair.server);
        ASSERT_TRUE(pair.signalling.WaitForLost());
        // The state stays Broken until the owner disconnects or connects again, so this check does
        // not depend on timing.
        EXPECT_EQ(CmImageServerConnection::Broken, pair.connection.GetState());
        EXPECT_EQ(0u, pair.connection.GetDisconnectReason());
        EXPECT_FALSE(pair.connection.SendRequest(RequestText(1, "stop"), false, 1, ""));
    }
}

TEST(ImageServerConnection, ARefusedConnectUpdateBreaksTheConnectionAfterItsResponse)
{
    SmConnectedPair pair;
    SmConnectAnswer answer;
    answer.connectUpdate = true;
    pair.server.SetConnectAnswer(answer);
    pair.server.SetAnswer("connectupdate",
                          [](CmSimulatedImageServer& s, const SmImageServerRequest& r)
                          {
                              s.Send(NmTestSupport::MethodResponseText(
                                  r.Element("requestid"), "connectupdate",
                                  "<connected>no</connected><errorreason>Token expired</errorreason>"));
                          });
    ASSERT_TRUE(pair.Connect());
    SmConnectParameters parameters;
    parameters.connectionToken = "t2";
    // True says that the update was queued; the refusal comes later, as a response.
    EXPECT_TRUE(pair.connection.UpdateConnectParameters(parameters));
    ASSERT_TRUE(pair.signalling.WaitForLost());
    // The response is handed over before OnConnectionLost, so it is already counted here. It is
    // the only one, because the connect response is not passed on as a method response.
    EXPECT_EQ(1u, pair.signalling.MethodCount());
    EXPECT_EQ(CmImageServerConnection::Broken, pair.connection.GetState());
    // Meaningful only once disconnected, and cleared by the teardown.
    EXPECT_EQ(0u, pair.connection.GetDisconnectReason());
    EXPECT_EQ("", pair.connection.GetErrorText());
    pair.connection.Disconnect();
    EXPECT_EQ(0u, pair.connection.GetDisconnectReason());
}

TEST(ImageServerConnection, UpdatesWithoutServerSupportAreRefused)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    SmConnectParameters parameters;
    parameters.connectionToken = "t2";
    // The connect answer here grants no connect updates, so the call stops before it numbers or
    // builds a request. The count of 1 below is the connect request.
    EXPECT_FALSE(pair.connection.UpdateConnectParameters(parameters));
    EXPECT_EQ(1u, pair.server.GetRequests().size());
}

TEST(ImageServerConnection, AwaitedRequestsHoldTheNextOneUntilTheirId)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    Silence(pair.server, "stop");
    EXPECT_TRUE(pair.connection.SendRequest(RequestText(1, "stop"), true, 1, ""));
    EXPECT_TRUE(pair.connection.SendRequest(RequestText(2, "stop"), true, 2, ""));
    // The connect request and the first stop. The second stop waits in the queue, because the
    // first awaits an answer that the server holds back.
    ASSERT_TRUE(pair.server.WaitForRequests(2));
    // An answer with another id releases nothing.
    pair.server.Send(Stop("7"));
    // The write thread is told of a response before the signalling is, so once this wait ends, id
    // 7 has had its chance to release the second stop.
    ASSERT_TRUE(pair.signalling.WaitForMethods(1));
    EXPECT_FALSE(pair.server.WaitForRequests(3, 200));
    pair.server.Send(Stop("1"));
    ASSERT_TRUE(pair.server.WaitForRequests(3));
    // Index 2 is the third request, after the connect request and the stop with id 1.
    EXPECT_EQ(2, pair.server.GetRequests()[2].id);
}

TEST(ImageServerConnection, TheQueueHoldsTenAndAdaptiveUpdatesReplaceEachOther)
{
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    Silence(pair.server, "stop");
    Silence(pair.server, "ptz");
    ASSERT_TRUE(pair.connection.SendRequest(RequestText(1, "stop"), true, 1, ""));
    // Without this wait, id 1 could still be in the queue and take one of the ten places counted
    // below.
    ASSERT_TRUE(pair.server.WaitForRequests(2));
    // The first is out and awaits its answer; ten more wait in the queue.
    EXPECT_TRUE(pair.connection.SendRequest(RequestText(2, "ptz"), false, 2, "adaptive"));
    for (uint32_t id = 3; id <= 10; ++id)
        EXPECT_TRUE(pair.connection.SendRequest(RequestText(id, "ptz"), false, id, ""));
    // Ids 2 to 10 fill nine places. Id 11 has the key of id 2 and replaces it, so there are still
    // nine; id 12 takes the tenth and id 13 is turned away.
    EXPECT_TRUE(pair.connection.SendRequest(RequestText(11, "ptz"), false, 11, "adaptive"));
    EXPECT_TRUE(pair.connection.SendRequest(RequestText(12, "ptz"), false, 12, ""));
    EXPECT_FALSE(pair.connection.SendRequest(RequestText(13, "ptz"), false, 13, ""));
    pair.server.Send(Stop("1"));
    // Twelve in total: the connect request, id 1 and the ten that were queued. Ids 2 and 13 never
    // reach the server.
    ASSERT_TRUE(pair.server.WaitForRequests(12));
    const std::vector<SmImageServerRequest> requests = pair.server.GetRequests();
    ASSERT_EQ(12u, requests.size());
    // The replacement took the first one's place.
    const std::vector<int64_t> expected = {0, 1, 11, 3, 4, 5, 6, 7, 8, 9, 10, 12};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(expected[i], requests[i].id) << i;
}

TEST(ImageServerConnection, AFailedWriteBreaksTheConnectionAndEndsTheWriter)
{
    // Declared before the pair, so it is destroyed after it and spans the connection's teardown as
    // well.
    NmSocket::CmSocketFaultScope faults;
    SmConnectedPair pair;
    ASSERT_TRUE(pair.Connect());
    // Set up after the connect, so the connect request still goes out and the next send to this
    // port is the one that fails.
    NmSocket::CmSocketFaults::Inject(NmSocket::EmSocketCall::Send, pair.server.GetPort(), 10054);
    // Still true, because the call only queues; the failure happens on the write thread and
    // arrives as OnConnectionLost.
    EXPECT_TRUE(pair.connection.SendRequest(RequestText(1, "stop"), true, 1, ""));
    ASSERT_TRUE(pair.signalling.WaitForLost());
    EXPECT_EQ(CmImageServerConnection::Broken, pair.connection.GetState());
    pair.connection.Disconnect();
    // Just the connect request: the stop was lost with the failed send.
    EXPECT_EQ(1u, pair.server.GetRequests().size());
}

TEST(ImageServerConnection, TlsConnectsAndAStalledHandshakeHoldsNoTeardown)
{
    NmTestSupport::CmTempDirectory directory;
    NmTestSupport::CmTestServerIdentity identity(directory.Path());
    CmSimulatedImageServer::SmOptions options;
    options.tls = true;
    options.certificateFile = identity.Certificates().PemPath("server");
    options.keyFile = identity.Certificates().KeyPath("server");
    {
        SmConnectedPair pair(options);
        ASSERT_TRUE(pair.Connect("localhost", true));
        EXPECT_TRUE(pair.connection.IsSecure());
        EXPECT_TRUE(pair.connection.SendRequest(RequestText(1, "stop"), true, 1, ""));
        ASSERT_TRUE(pair.signalling.WaitForMethods(1));
    }
    {
        options.stallHandshake = true;
        SmConnectedPair pair(options);
        pair.connection.Connect("localhost", pair.server.GetPort(), "c", SmConnectParameters{}, "", true);
        // The server has the connection but does not complete the handshake, so the teardown meets
        // a connect thread that is still busy.
        ASSERT_TRUE(pair.server.WaitForConnections(1));
        // Runs in the background so that a teardown that hangs shows up as a failed expectation
        // instead of blocking the test. DoDisconnect has to cancel the connect thread before
        // joining it for this to end.
        NmTestSupport::CmBackgroundCall teardown([&] { pair.connection.Disconnect(); });
        EXPECT_TRUE(teardown.WaitForEnd());
        EXPECT_EQ(CmImageServerConnection::Disconnected, pair.connection.GetState());
        EXPECT_EQ(0, pair.signalling.Counts().connected);
    }
}

// Three threads use one connection at once: this one connects and disconnects, one sends commands
// and one asks for the state. What counts is that each round ends, without a deadlock, in the
// state Disconnected.
TEST(ImageServerConnection, CommandsResponsesAndTeardownsRace)
{
    SmConnectedPair pair;
    NmTestSupport::SmImageReply image;
    image.body = std::string(500, 'j');
    pair.server.SetLiveImages({image}, 0, 0);
    for (int round = 0; round < 5; ++round)
    {
        const size_t before = pair.signalling.MediaCount();
        pair.connection.Connect("127.0.0.1", pair.server.GetPort(), "c", SmConnectParameters{}, "", false);
        NmTestSupport::CmBackgroundCall commands(
            [&]
            {
                // The count of connects runs over the rounds, so round 0 waits for the first
                // OnConnected and round 4 for the fifth.
                pair.signalling.WaitFor([round](const CmRecordingSignalling& s) { return s.counts.connected > round; });
                // Id 1 starts the live images; of the others the even ids await a response and
                // hold back the queue. Results are ignored, since a full queue or a teardown under
                // way rightly gives false.
                for (uint32_t id = 1; id < 200; ++id)
                    pair.connection.SendRequest(RequestText(id, id == 1 ? "live" : "ptz"), id % 2 == 0, id, "");
            });
        NmTestSupport::CmBackgroundCall states(
            [&]
            {
                for (int i = 0; i < 200; ++i)
                    (void)pair.connection.GetState();
            });
        // An image has arrived, so the read thread is busy with the stream when the teardown
        // begins, and commands may still be on their way.
        EXPECT_TRUE(pair.signalling.WaitForMedia(before + 1));
        pair.connection.Disconnect();
        // Both calls use the pair and variables of this round, so they have to end before the next
        // round starts.
        EXPECT_TRUE(commands.WaitForEnd());
        EXPECT_TRUE(states.WaitForEnd());
        EXPECT_EQ(CmImageServerConnection::Disconnected, pair.connection.GetState());
    }
}
