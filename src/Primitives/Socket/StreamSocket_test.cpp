/*
 * Runs the plain TCP client, server and connection against each other over real loopback sockets
 * and checks results, error kinds, message texts and socket flags. Most tests start from a
 * connected pair built in one thread; calls that block run on a background thread while the test
 * cancels, shuts down or sends. Time-outs are mostly measured on a simulated clock: the test waits
 * until the call is waiting on that clock and then moves it, so the order of clock, call and
 * advance matters. Thrown errors are turned into values, and the start values 99 and 999 mean that
 * nothing was reported.
 */
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Socket/SocketCancelObject.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/StreamSocketServer.h"

#include "TestSupport/BackgroundCall.h"
#include "TestSupport/Loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace NmSocket;
using NmPlatform::CmSimulatedClock;
using NmTestSupport::CmBackgroundCall;
using NmTestSupport::EndsWhenClockReaches;
using NmTimeStamp::CmTimeSpan;

namespace
{
// The arguments run from days down to seconds, with milliseconds as an optional fifth: (0, 0, 0,
// 5) is five seconds, (0, 1, 0, 0) an hour and (0, 0, 0, 0, 300) 300 milliseconds.
const CmTimeSpan FiveSeconds(0, 0, 0, 5);

// A server and one client connection to it, both ends in hand.
struct SmConnectedPair
{
    // Connects and accepts in one thread, which works because the system completes a TCP connect
    // as soon as it is queued on the listener, before Listen is called. A constructor cannot use
    // the ASSERT macros, so failures show as null pointers and a test has to check them before
    // using either end.
    explicit SmConnectedPair(const std::string& host = "127.0.0.1", int family = AF_UNSPEC)
    {
        // Port 0 lets the system choose a free port; Open returns the one it got, which the client
        // then needs.
        port = server.Open(0, family, "", false);
        client.Open();
        outgoing = client.Connect(port, host, FiveSeconds, nullptr);
        uint32_t status = 99;
        // Without an outgoing connection there is nothing to accept, so Listen is skipped instead
        // of waiting out its five seconds.
        if (outgoing)
            incoming = server.Listen(FiveSeconds, status);
    }

    // Members are destroyed in reverse order, so the client goes before the server. The two raw
    // pointers below come from these objects and are closed through them; the tests do not delete
    // them.
    CmStreamSocketServer server;
    CmStreamSocketClient client;
    uint16_t port = 0;
    CmStreamSocketConnection* outgoing = nullptr;
    CmStreamSocketConnection* incoming = nullptr;
};

// Runs the call and hands back the socket error it threw as a value, so a test can look at kind,
// text and inner error in plain statements. If nothing was thrown the result has kind 999, which
// fails a comparison with an expected kind. Exceptions of other types pass through.
template <class F> const CmSocketError Caught(F&& call)
{
    try
    {
        call();
    }
    catch (const CmSocketError& error)
    {
        // This copies the error out of the handler, and tests read its inner error after the
        // exception itself is gone, so a copy has to keep the inner error alive.
        return error;
    }
    return CmSocketError("", "no error", 999);
}

// Gives 999 both for a null pointer and for an error of another type, since dynamic_cast yields
// null in either case. A missing inner error therefore fails the comparison instead of crashing
// the test.
uint32_t KindOf(const NmError::CmError* error)
{
    const auto* socketError = dynamic_cast<const CmSocketError*>(error);
    return socketError ? socketError->GetErrorCode() : 999;
}

// A listener that never accepts, its backlog already full: connects to it are never answered.
struct SmSilentListener
{
    // Binds to port 0 on loopback, reads the chosen port back and then uses up the queue with
    // connects of its own. The results of the system calls are not checked here.
    SmSilentListener()
    {
        handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads this as the size of the buffer and writes back the size of the
        // address, so it must be set beforehand.
        socklen_t length = sizeof address;
        ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(handle, 0);
        ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
        // The port field is zero until getsockname has filled it in, and it is in network byte
        // order.
        port = ntohs(address.sin_port);
        for (int& filler : fillers)
        {
            // Non-blocking, because a connect that finds the queue full gets no answer and would
            // otherwise hold up the constructor.
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        // The connects above return before they are settled; this pause lets them take the queue
        // before the test's own connect arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~SmSilentListener()
    {
        for (const int filler : fillers)
            ::close(filler);
        ::close(handle);
    }
    int handle = -1;
    // Four connects against a backlog of 0 are more than the queue takes, and they stay open until
    // the destructor so that the queue stays full.
    int fillers[4] = {};
    uint16_t port = 0;
};
} // namespace

TEST(StreamSocket, ConnectReadWriteAndRemoteAddress)
{
    // The capture has to exist before the pair, since the expected lines are written while the
    // pair opens and connects.
    NmPlatform::CmDebugOutputCapture capture;
    SmConnectedPair pair;
    ASSERT_NE(nullptr, pair.outgoing);
    ASSERT_NE(nullptr, pair.incoming);
    EXPECT_NE(std::string::npos,
              capture.GetText().find("CmStreamSocketClient connecting to: 127.0.0.1 on port: " +
                                     std::to_string(pair.port) + "\n" + "CmStreamSocketClient NOT using WinSSL\n"));
    // The two literals join without a separator, so the expected text reads
    // "port:0CmStreamSocketServer". The number is the port asked for, 0, and not the one the
    // system chose.
    EXPECT_NE(std::string::npos, capture.GetText().find("CmStreamSocketServer listening on port:0"
                                                        "CmStreamSocketServer NOT using WinSSL"));
    EXPECT_EQ(CmStreamSocketConnection::mode_blocking, pair.outgoing->GetMode());
    EXPECT_EQ(5u, pair.outgoing->Write("hello", 5, CmStreamSocketConnection::mode_default));
    char buffer[16] = {};
    // Read returns what has arrived and does not wait to fill the 16 bytes.
    EXPECT_EQ(5u, pair.incoming->Read(buffer, sizeof buffer, CmStreamSocketConnection::mode_default));
    EXPECT_EQ("hello", std::string(buffer, 5));
    EXPECT_EQ("127.0.0.1", pair.incoming->GetRemoteAddress());
    EXPECT_EQ("127.0.0.1", pair.outgoing->GetRemoteAddress());
    EXPECT_EQ(pair.port, pair.outgoing->GetRemotePort());
    EXPECT_FALSE(pair.incoming->GetRemoteHostname().empty());
    // The five bytes have been taken, so nothing is left on this blocking connection. A read of
    // length 0 must return at once instead of waiting for data.
    EXPECT_EQ(0u, pair.incoming->Read(buffer, 0, CmStreamSocketConnection::mode_default));

    // Non-blocking for one call: nothing there gives 0, and the connection stays blocking.
    EXPECT_EQ(0u, pair.incoming->Read(buffer, sizeof buffer, CmStreamSocketConnection::mode_non_blocking));
    EXPECT_EQ(CmStreamSocketConnection::mode_blocking, pair.incoming->GetMode());
    // Looks at the descriptor itself: GetMode reports the recorded mode, while this shows that the
    // flag of the socket is clear after the call.
    EXPECT_EQ(0, ::fcntl(pair.incoming->GetSocketHandle(), F_GETFL) & O_NONBLOCK);
    // A read without waiting takes what has arrived and leaves the mode alone.
    EXPECT_EQ(0u, pair.incoming->ReadWithoutWaiting(buffer, sizeof buffer));
    pair.outgoing->Write("abc", 3, CmStreamSocketConnection::mode_default);
    // The three flags go in as what to wait for and come out as what is ready. The wait is needed
    // because the read after it does not wait and could run before the bytes arrive.
    bool readable = true, writable = false, error = false;
    pair.incoming->Wait(readable, writable, error, FiveSeconds);
    EXPECT_EQ(3u, pair.incoming->ReadWithoutWaiting(buffer, sizeof buffer));
    EXPECT_EQ("abc", std::string(buffer, 3));
    EXPECT_EQ(0, ::fcntl(pair.incoming->GetSocketHandle(), F_GETFL) & O_NONBLOCK);

    // The peer's close is kind 12 around kind 1, for either read.
    pair.client.CloseConnection(pair.outgoing);
    const CmSocketError closed =
        Caught([&] { pair.incoming->Read(buffer, sizeof buffer, CmStreamSocketConnection::mode_default); });
    EXPECT_EQ(KindRead, closed.GetErrorCode());
    EXPECT_STREQ("Error reading data from stream socket!", closed.what());
    EXPECT_EQ(KindDisconnected, KindOf(closed.GetInnerError()));
    EXPECT_STREQ("Disconnected by other end!", closed.GetInnerError()->what());
    // The end of the stream stays visible, so a second read reports the same pair of errors as the
    // first.
    const CmSocketError closedToo = Caught([&] { pair.incoming->ReadWithoutWaiting(buffer, sizeof buffer); });
    EXPECT_EQ(KindRead, closedToo.GetErrorCode());
    EXPECT_EQ(KindDisconnected, KindOf(closedToo.GetInnerError()));
}

TEST(StreamSocket, BothFamiliesOnOnePort)
{
    if (!NmTestSupport::HasIpv6Loopback())
        GTEST_SKIP() << "no ::1 here";
    NmPlatform::CmDebugOutputCapture capture;
    CmStreamSocketServer server;
    // AF_UNSPEC opens one listener for IPv4 and one for IPv6 under the same port number.
    const uint16_t port = server.Open(0, AF_UNSPEC, "", false);
    std::vector<SOCKET> listeners;
    server.GetSocketHandles(listeners);
    EXPECT_EQ(2u, listeners.size());
    // With two listeners there is no single handle to return, so callers have to use
    // GetSocketHandles.
    EXPECT_EQ(INVALID_SOCKET, server.GetSocketHandle());
    CmStreamSocketClient client;
    client.Open();
    for (const char* host : {"127.0.0.1", "[::1]", "localhost"})
    {
        SCOPED_TRACE(host);
        CmStreamSocketConnection* outgoing = client.Connect(port, host, FiveSeconds, nullptr);
        ASSERT_NE(nullptr, outgoing);
        uint32_t status = 99;
        CmStreamSocketConnection* incoming = server.Listen(FiveSeconds, status);
        ASSERT_NE(nullptr, incoming);
        EXPECT_EQ(CmStreamSocketServer::StatusConnection, status);
        EXPECT_EQ(std::string(host) == "[::1]" ? "::1" : incoming->GetRemoteAddress(), incoming->GetRemoteAddress());
    }
    // The text shows the host as given; the address lookup does not see the brackets.
    EXPECT_NE(std::string::npos, capture.GetText().find("connecting to: [::1] on port"));
}

TEST(StreamSocket, RefusedConnectNamesTheHostAndTheSystemCode)
{
    // Opening a listener and closing it at once yields a port number on which nobody listens, so
    // the connects below are refused.
    uint16_t port = 0;
    ::close(NmTestSupport::ListenOnLoopback(port));
    CmStreamSocketClient client;
    client.Open();
    // Both spellings must give the same message: the brackets are gone from the host by the time
    // the error text is built.
    for (const std::string host : {"127.0.0.1", "[127.0.0.1]"})
    {
        const CmSocketError error = Caught([&] { client.Connect(port, host, FiveSeconds, nullptr); });
        EXPECT_EQ(KindConnect, error.GetErrorCode());
        EXPECT_EQ("Error connecting to port " + std::to_string(port) + " on server 127.0.0.1!",
                  std::string(error.what()));
        ASSERT_NE(nullptr, error.GetInnerError());
        EXPECT_STREQ("Establishing connection using non-blocking socket failed! (10061)",
                     error.GetInnerError()->what());
        // Compares just the function name within the location, so any further detail in that text
        // does not matter.
        EXPECT_NE(std::string::npos,
                  error.GetInnerError()->GetLocation().find("NmSocket::CmStreamSocketClient::DoConnect"));
    }
}

TEST(StreamSocket, ConnectTimesOutAndIsCancelledFromAnotherThread)
{
    SmSilentListener silent;
    CmStreamSocketClient client;
    client.Open();
    // Its address is the start value of the result pointers. A null afterwards therefore proves
    // that Connect returned null, and was not simply left over from the start.
    CmStreamSocketConnection unset;
    CmSimulatedClock clock;
    {
        CmStreamSocketConnection* outgoing = &unset;
        CmBackgroundCall connecting(
            [&] { outgoing = client.Connect(silent.port, "127.0.0.1", CmTimeSpan(0, 0, 0, 0, 300), nullptr); });
        // The clock may move only after Connect has begun to wait on it; moved earlier, the 300
        // milliseconds would be counted from a later start.
        ASSERT_TRUE(clock.WaitForWaiters(1));
        ASSERT_TRUE(EndsWhenClockReaches(clock, connecting, 300));
        EXPECT_EQ(nullptr, outgoing);
    }

    // The cancellation ends a connect that would wait 20 seconds, while the clock stands still.
    for (const bool throwOnCancel : {false, true})
    {
        SCOPED_TRACE(throwOnCancel);
        // Declared before the background call that uses it, as are the other captured variables,
        // so it is destroyed after that call object.
        CmSocketCancelObject cancel;
        uint32_t kind = 999;
        CmStreamSocketConnection* outgoing = &unset;
        CmBackgroundCall connecting(
            [&]
            {
                kind =
                    Caught([&]
                           { outgoing = client.Connect(silent.port, "127.0.0.1", CmTimeSpan(0, 0, 0, 20), &cancel); })
                        .GetErrorCode();
            });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        cancel.Cancel(throwOnCancel);
        ASSERT_TRUE(connecting.WaitForEnd());
        if (throwOnCancel)
        {
            // Cancel(true) makes the connect throw, while Cancel(false) makes it return null
            // without an error, which shows as kind 999 from Caught.
            EXPECT_EQ(KindCanceled, kind);
        }
        else
        {
            EXPECT_EQ(999u, kind);
            EXPECT_EQ(nullptr, outgoing);
        }
        EXPECT_FALSE(cancel.HandleCancelSignal()); // consumed by the connect
    }
}

// A cancellation made before the connect is kept until a connect takes it. The same object then
// serves again: the first call returns null for false, the second throws for true.
TEST(StreamSocket, PendingCancellationEndsConnectBeforeAnySocket)
{
    CmStreamSocketClient client;
    client.Open();
    CmSocketCancelObject cancel;
    cancel.Cancel(false);
    EXPECT_EQ(nullptr, client.Connect(1, "127.0.0.1", FiveSeconds, &cancel));
    cancel.Cancel(true);
    const CmSocketError error = Caught([&] { client.Connect(1, "127.0.0.1", FiveSeconds, &cancel); });
    EXPECT_EQ(KindCanceled, error.GetErrorCode());
    EXPECT_STREQ("Operation has been canceled!", error.what());
    client.CloseConnection(nullptr); // not one of ours: nothing happens
}

TEST(StreamSocket, WaitModesAndOptions)
{
    SmConnectedPair pair;
    ASSERT_NE(nullptr, pair.incoming);
    // With all three flags false there is nothing to wait for. That is a mistake of the caller, so
    // the KindWait error carries a CmIntegrityError inside it and not another socket error.
    bool readable = false, writable = false, error = false;
    const CmSocketError none = Caught([&] { pair.incoming->Wait(readable, writable, error, FiveSeconds); });
    EXPECT_EQ(KindWait, none.GetErrorCode());
    ASSERT_NE(nullptr, none.GetInnerError());
    EXPECT_STREQ("No activity specified to wait for!", none.GetInnerError()->what());
    EXPECT_NE(nullptr, dynamic_cast<const NmError::CmIntegrityError*>(none.GetInnerError()));

    {
        CmSimulatedClock clock;
        readable = true;
        CmBackgroundCall waiting([&] { pair.incoming->Wait(readable, writable, error, CmTimeSpan(0, 0, 0, 0, 300)); });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        ASSERT_TRUE(EndsWhenClockReaches(clock, waiting, 300));
        // On a time-out Wait does not throw; it clears the flag that was asked for.
        EXPECT_FALSE(readable);
    }
    // Both flags must be set again, as the wait before cleared readable. One byte has arrived and
    // the send buffer is empty, so both come back true.
    readable = writable = true;
    pair.outgoing->Write("x", 1, CmStreamSocketConnection::mode_default);
    pair.incoming->Wait(readable, writable, error, FiveSeconds);
    EXPECT_TRUE(readable);
    EXPECT_TRUE(writable);

    // 3 is not a valid mode. The refusal has the same shape as above: a socket error around a
    // CmIntegrityError.
    const CmSocketError mode = Caught([&] { pair.incoming->SetMode(3); });
    EXPECT_EQ(KindMode, mode.GetErrorCode());
    EXPECT_NE(nullptr, dynamic_cast<const NmError::CmIntegrityError*>(mode.GetInnerError()));
    pair.incoming->SetMode(CmStreamSocketConnection::mode_non_blocking);
    // Setting mode_default on a connection means blocking. In a Read or Write call the same value
    // means the mode the connection already has.
    pair.incoming->SetMode(CmStreamSocketConnection::mode_default);
    EXPECT_EQ(CmStreamSocketConnection::mode_blocking, pair.incoming->GetMode());
    pair.incoming->SetReceiveBufferSize(65536);
    pair.incoming->SetSendBufferSize(65536);
    pair.incoming->SetLingerValue(false, CmTimeSpan());

    // A full send buffer: short writes, then 0.
    pair.outgoing->SetMode(CmStreamSocketConnection::mode_non_blocking);
    pair.outgoing->SetSendBufferSize(4096);
    std::vector<char> block(1 << 20, 'z');
    uint64_t total = 0;
    uint64_t written = 0;
    // The peer does not read, so the buffers of both ends fill up and Write finally returns 0. The
    // limit of 64 rounds keeps the loop finite if that does not happen.
    for (int i = 0; i < 64 && (written = pair.outgoing->Write(block.data(), block.size(),
                                                              CmStreamSocketConnection::mode_default)) != 0;
         ++i)
        total += written;
    EXPECT_EQ(0u, written);
    // 64 blocks of 1 MiB are 67108864 bytes; staying below that shows that the buffers, and not
    // the round limit, stopped the sending.
    EXPECT_LT(total, 64u * block.size());

    pair.server.CloseConnection(pair.incoming);
    // A connection made without a socket counts as closed. This error has no inner one, unlike the
    // wait without any flag.
    CmStreamSocketConnection closed;
    const CmSocketError onClosed = Caught([&] { closed.Wait(readable, writable, error, FiveSeconds); });
    EXPECT_EQ(KindWait, onClosed.GetErrorCode());
    EXPECT_STREQ("Cannot wait for activity on a closed stream socket!", onClosed.what());
    EXPECT_EQ(nullptr, onClosed.GetInnerError());
}

// Receives that wait: the socket blocks underneath, every other call keeps its mode. The turn is
// an hour, so a read or write that waited by mistake would hold the test.
TEST(StreamSocket, ReceivesThatWaitLeaveOtherCallsTheirMode)
{
    SmConnectedPair pair;
    ASSERT_NE(nullptr, pair.incoming);
    CmStreamSocketConnection& incoming = *pair.incoming;
    const int handle = static_cast<int>(incoming.GetSocketHandle());
    // The mode is set first, so that the switch to waiting receives has a non-blocking mode to
    // preserve.
    incoming.SetMode(CmStreamSocketConnection::mode_non_blocking);
    ASSERT_TRUE(incoming.WaitInReceives(CmTimeSpan(0, 1, 0, 0)));
    EXPECT_EQ(0, ::fcntl(handle, F_GETFL) & O_NONBLOCK);
    // From here the recorded mode and the flag of the descriptor differ: the socket blocks, yet
    // GetMode still says non-blocking.
    EXPECT_EQ(CmStreamSocketConnection::mode_non_blocking, incoming.GetMode());
    // Mode changes are recorded, the socket stays blocking.
    incoming.SetMode(CmStreamSocketConnection::mode_blocking);
    incoming.SetMode(CmStreamSocketConnection::mode_non_blocking);
    EXPECT_EQ(0, ::fcntl(handle, F_GETFL) & O_NONBLOCK);

    char bytes[16] = {};
    // The default mode resolves to the recorded non-blocking one, so the call must return 0
    // although the socket underneath would block.
    EXPECT_EQ(0u, incoming.Read(bytes, sizeof bytes, CmStreamSocketConnection::mode_default));
    EXPECT_EQ(0u, incoming.Read(bytes, sizeof bytes, CmStreamSocketConnection::mode_non_blocking));
    incoming.SetSendBufferSize(4096);
    std::vector<char> block(1 << 20, 'z');
    uint64_t written = 0;
    // The work is done in the condition, so the body is empty. Sends must keep to the non-blocking
    // mode as well and return 0 once the buffers are full.
    for (int i = 0;
         i < 64 && (written = incoming.Write(block.data(), block.size(), CmStreamSocketConnection::mode_default)) != 0;
         ++i)
    {
    }
    EXPECT_EQ(0u, written);

    pair.outgoing->Write("abc", 3, CmStreamSocketConnection::mode_default);
    EXPECT_EQ(3u, incoming.ReadWithinTurn(bytes, sizeof bytes));
    EXPECT_EQ("abc", std::string(bytes, 3));
    pair.outgoing->Write("de", 2, CmStreamSocketConnection::mode_default);
    // Asking for a blocking read in the call overrides the recorded non-blocking mode for this one
    // read.
    EXPECT_EQ(2u, incoming.Read(bytes, sizeof bytes, CmStreamSocketConnection::mode_blocking));
    EXPECT_EQ(0, ::fcntl(handle, F_GETFL) & O_NONBLOCK);

    // A shutdown from another thread ends a receive that waits.
    CmBackgroundCall waiting(
        [&]
        {
            const CmSocketError ended = Caught([&] { incoming.ReadWithinTurn(bytes, sizeof bytes); });
            EXPECT_EQ(KindRead, ended.GetErrorCode());
            EXPECT_EQ(KindDisconnected, KindOf(ended.GetInnerError()));
        });
    // It does not matter whether the shutdown comes before or after the receive has begun to wait:
    // in both cases the receive ends with the disconnected error.
    incoming.Shutdown();
}

// Ending the receives wakes a receive that waits, as a close would, and leaves the rest alone:
// the peer learns of nothing, and sends in both directions go on.
TEST(StreamSocket, EndingReceivesWakesAWaitingReceiveAndKeepsSending)
{
    SmConnectedPair pair;
    ASSERT_NE(nullptr, pair.incoming);
    CmStreamSocketConnection& incoming = *pair.incoming;
    ASSERT_TRUE(incoming.WaitInReceives(CmTimeSpan(0, 1, 0, 0)));
    char bytes[8] = {};
    CmBackgroundCall waiting(
        [&]
        {
            const CmSocketError ended = Caught([&] { incoming.ReadWithinTurn(bytes, sizeof bytes); });
            EXPECT_EQ(KindRead, ended.GetErrorCode());
            EXPECT_EQ(KindDisconnected, KindOf(ended.GetInnerError()));
        });
    // To the waiting thread this looks like a close by the peer: KindRead around KindDisconnected,
    // well before the turn of one hour is over.
    incoming.ShutdownReceives();
    EXPECT_TRUE(waiting.WaitForEnd());

    EXPECT_EQ(3u, incoming.Write("abc", 3, CmStreamSocketConnection::mode_default));
    EXPECT_EQ(3u, pair.outgoing->Read(bytes, sizeof bytes, CmStreamSocketConnection::mode_blocking));
    EXPECT_EQ("abc", std::string(bytes, 3));
    EXPECT_EQ(2u, pair.outgoing->Write("de", 2, CmStreamSocketConnection::mode_default));
    bool readable = true;
    bool writable = false;
    bool error = true;
    // An empty time span asks for the present state without waiting. A close or shutdown seen by
    // the peer would make its socket readable, so false here shows that it noticed nothing.
    pair.outgoing->Wait(readable, writable, error, CmTimeSpan());
    EXPECT_FALSE(readable);
    EXPECT_FALSE(error);
}

// A read without waiting fills its buffer first and only then the room beyond it, in one call.
TEST(StreamSocket, AReadWithoutWaitingGoesOnBeyondAFullBuffer)
{
    SmConnectedPair pair;
    ASSERT_NE(nullptr, pair.incoming);
    CmStreamSocketConnection& incoming = *pair.incoming;
    // The buffer holds 3 bytes and the room beyond it 4. Of the 11 bytes "abcdefghijk", "abc" goes
    // into the buffer, "defg" beyond it, the count is 7 and the 4 bytes "hijk" stay in the socket.
    const struct
    {
        std::string sent;
        std::string buffer;
        std::string beyond;
    } cases[] = {{"", "", ""}, {"ab", "ab", ""}, {"abcdef", "abc", "def"}, {"abcdefghijk", "abc", "defg"}};
    for (const auto& c : cases)
    {
        // For the empty case nothing is sent, so a wait for data would just run out its five
        // seconds.
        if (!c.sent.empty())
        {
            pair.outgoing->Write(c.sent.data(), c.sent.size(), CmStreamSocketConnection::mode_default);
            bool readable = true;
            bool writable = false;
            bool error = false;
            incoming.Wait(readable, writable, error, FiveSeconds);
            ASSERT_TRUE(readable);
        }
        char buffer[3] = {};
        char beyond[4] = {};
        const uint64_t count = incoming.ReadWithoutWaiting(buffer, sizeof buffer, beyond, sizeof beyond);
        ASSERT_EQ(c.buffer.size() + c.beyond.size(), count) << c.sent;
        EXPECT_EQ(c.buffer, std::string(buffer, c.buffer.size()));
        EXPECT_EQ(c.beyond, std::string(beyond, c.beyond.size()));
        // What did not fit waits for the next read.
        char rest[16] = {};
        const size_t left = c.sent.size() - static_cast<size_t>(count);
        // Taking the rest also empties the stream, so the next case starts with its own bytes.
        EXPECT_EQ(left, left == 0 ? 0 : incoming.ReadWithoutWaiting(rest, sizeof rest));
    }
    pair.outgoing->Close();
    bool readable = true;
    bool writable = false;
    bool error = false;
    incoming.Wait(readable, writable, error, FiveSeconds);
    ASSERT_TRUE(readable);
    char buffer[3] = {};
    char beyond[4] = {};
    // A count of 0 means that nothing has arrived yet, as in the empty case; the end of the stream
    // is told apart from it by throwing.
    const CmSocketError closed =
        Caught([&] { incoming.ReadWithoutWaiting(buffer, sizeof buffer, beyond, sizeof beyond); });
    EXPECT_EQ(KindRead, closed.GetErrorCode());
    EXPECT_EQ(KindDisconnected, KindOf(closed.GetInnerError()));
}

// A receive that waits gives up after its turn with nothing; a blocking read does not.
TEST(StreamSocket, ReceiveWithinTurnEndsWithTheTurn)
{
    SmConnectedPair pair;
    ASSERT_NE(nullptr, pair.incoming);
    CmStreamSocketConnection& incoming = *pair.incoming;
    // ReadWithinTurn needs a successful WaitInReceives first and fails with KindRead until then.
    const CmSocketError notYet = Caught([&] { incoming.ReadWithinTurn(nullptr, 1); });
    EXPECT_EQ(KindRead, notYet.GetErrorCode());
    ASSERT_TRUE(incoming.WaitInReceives(CmTimeSpan(0, 0, 0, 0, 10)));
    char bytes[4] = {};
    // The turn of 10 milliseconds passes without data, which is a result of 0 and not an error.
    EXPECT_EQ(0u, incoming.ReadWithinTurn(bytes, sizeof bytes));
    // Turns pass before the byte comes; the blocking read waits through them for it.
    CmBackgroundCall reading(
        [&] { EXPECT_EQ(1u, incoming.Read(bytes, sizeof bytes, CmStreamSocketConnection::mode_blocking)); });
    EXPECT_FALSE(reading.WaitForEnd(100));
    pair.outgoing->Write("x", 1, CmStreamSocketConnection::mode_default);
    EXPECT_TRUE(reading.WaitForEnd());
}

TEST(StreamSocketServer, ListenTimesOutAndWakesOnCancel)
{
    CmStreamSocketServer server;
    server.Open(0, AF_INET, "", false);
    uint32_t status = 99;
    CmStreamSocketConnection unset;
    CmStreamSocketConnection* accepted = &unset;
    {
        CmSimulatedClock clock;
        CmBackgroundCall listening([&] { accepted = server.Listen(CmTimeSpan(0, 0, 0, 0, 300), status); });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        ASSERT_TRUE(EndsWhenClockReaches(clock, listening, 300));
        EXPECT_EQ(nullptr, accepted);
        // A time-out and a cancellation both return null, so a caller has to look at the status to
        // tell them apart.
        EXPECT_EQ(CmStreamSocketServer::StatusTimeout, status);
    }

    // The wake-up ends a wait of 30 seconds while the clock stands still.
    {
        CmSimulatedClock clock;
        accepted = &unset;
        status = 99;
        CmBackgroundCall listening([&] { accepted = server.Listen(CmTimeSpan(0, 0, 0, 30), status); });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        server.Cancel();
        ASSERT_TRUE(listening.WaitForEnd());
        EXPECT_EQ(nullptr, accepted);
        EXPECT_EQ(CmStreamSocketServer::StatusCanceled, status);
    }

    // Two wake-ups before one Listen wake that one and the next.
    server.Cancel();
    server.Cancel();
    // These calls run on real time, so a wake-up that had been lost would show as a time-out
    // status after five seconds.
    for (int i = 0; i < 2; ++i)
    {
        status = 99;
        EXPECT_EQ(nullptr, server.Listen(FiveSeconds, status));
        EXPECT_EQ(CmStreamSocketServer::StatusCanceled, status);
    }
    {
        // A third Listen runs to its time-out, which shows that the two wake-ups were used up one
        // by one and none is left.
        CmSimulatedClock clock;
        accepted = &unset;
        status = 99;
        CmBackgroundCall listening([&] { accepted = server.Listen(CmTimeSpan(0, 0, 0, 0, 50), status); });
        ASSERT_TRUE(clock.WaitForWaiters(1));
        ASSERT_TRUE(EndsWhenClockReaches(clock, listening, 50));
        EXPECT_EQ(nullptr, accepted);
        EXPECT_EQ(CmStreamSocketServer::StatusTimeout, status);
    }
    server.CloseConnection(nullptr);
}

TEST(StreamSocketServer, PortInUseAndUnknownThumbprint)
{
    uint16_t port = 0;
    const int taken = NmTestSupport::ListenOnLoopback(port);
    CmStreamSocketServer server;
    // The loopback listener holds the port on 127.0.0.1; the server binds every address.
    const CmSocketError error = Caught([&] { server.Open(port, AF_INET, "", false); });
    ::close(taken);
    EXPECT_EQ(KindOpen, error.GetErrorCode());
    EXPECT_EQ("Error opening stream socket server on port " + std::to_string(port) + " of IPv4!",
              std::string(error.what()));
    ASSERT_NE(nullptr, error.GetInnerError());
    // rfind with position 0 looks just at the start of the text, so 0 means that it begins with
    // this prefix; the system's own message follows and is not compared.
    EXPECT_EQ(0u, std::string(error.GetInnerError()->what()).rfind("Error binding listener socket to port! : ", 0));
    // Closed again, and usable.
    EXPECT_NE(0, server.Open(0, AF_INET, "", false));
    server.Close();

    ::setenv("QM_CERTIFICATE_STORE_USER", "/nonexistent-store-root", 1);
    ::setenv("QM_CERTIFICATE_STORE_MACHINE", "/nonexistent-store-root", 1);
    NmPlatform::CmDebugOutputCapture capture;
    try
    {
        // A thumbprint that is not empty makes Open look up a certificate, and both stores point
        // to a directory that should not exist.
        server.Open(0, AF_INET, "00112233", false);
        FAIL() << "no error";
    }
    catch (const NmError::CmError& caught)
    {
        // A missing certificate is not reported as a socket error. Caught would let this exception
        // through, which is why the test has its own handler.
        EXPECT_EQ(nullptr, dynamic_cast<const CmSocketError*>(&caught));
        EXPECT_EQ(
            0u, std::string(caught.what()).rfind("Error finding/initializing certificate with Thumpprint00112233", 0));
    }
    ::unsetenv("QM_CERTIFICATE_STORE_USER");
    ::unsetenv("QM_CERTIFICATE_STORE_MACHINE");
    EXPECT_NE(std::string::npos, capture.GetText().find("Cert NOT Found : 00112233"));
    // After the failed lookup the server holds no listening socket.
    EXPECT_EQ(INVALID_SOCKET, server.GetSocketHandle());
}

// A listener closed with connections open is followed on its port at once, whether their peers
// have gone too (the closed side waits out TIME_WAIT) or not (FIN_WAIT2): a server's restart.
TEST(StreamSocketServer, PortBindsAgainAtOnceAfterCloseWithConnectionsOpen)
{
    for (const bool peerCloses : {true, false})
    {
        SCOPED_TRACE(peerCloses ? "peer closed too" : "peer still open");
        SmConnectedPair pair("127.0.0.1", AF_INET);
        ASSERT_NE(nullptr, pair.incoming);
        // A byte sent across and read shows that the connection works at both ends before the
        // server closes it.
        ASSERT_EQ(1u, pair.incoming->Write("q", 1, CmStreamSocketConnection::mode_blocking));
        char byte = 0;
        ASSERT_EQ(1u, pair.outgoing->Read(&byte, 1, CmStreamSocketConnection::mode_blocking));
        // The server closes first, so its side of the connection is the one that lingers on the
        // port.
        pair.server.Close();
        if (peerCloses)
        {
            // The end reaches the peer before it closes, so the server's side is the one waiting.
            EXPECT_EQ(
                KindRead,
                Caught([&] { pair.outgoing->Read(&byte, 1, CmStreamSocketConnection::mode_blocking); }).GetErrorCode());
            pair.client.Close();
        }
        CmStreamSocketServer again;
        EXPECT_EQ(pair.port, again.Open(pair.port, AF_INET, "", false));
        CmStreamSocketClient client;
        client.Open();
        // Binding alone is not enough: the new listener must also receive a connection on the old
        // port.
        EXPECT_NE(nullptr, client.Connect(pair.port, "127.0.0.1", FiveSeconds, nullptr));
        uint32_t status = 99;
        EXPECT_NE(nullptr, again.Listen(FiveSeconds, status));
        again.Close();
    }
}

// A port that another socket listens on stays refused, whatever that socket asked for.
TEST(StreamSocketServer, PortOfALiveListenerStaysRefused)
{
    struct SmCase
    {
        const char* holder;
        bool reuse;
    };
    // Together with the inner loop this covers the four combinations of reuse asked for or not by
    // the holder and by the newcomer.
    for (const SmCase& holder : {SmCase{"stream server", false}, SmCase{"stream server asking reuse", true}})
    {
        SCOPED_TRACE(holder.holder);
        CmStreamSocketServer first;
        const uint16_t port = first.Open(0, AF_INET, "", holder.reuse);
        for (const bool reuse : {false, true})
        {
            CmStreamSocketServer second;
            const CmSocketError error = Caught([&] { second.Open(port, AF_INET, "", reuse); });
            EXPECT_EQ(KindOpen, error.GetErrorCode());
            ASSERT_NE(nullptr, error.GetInnerError());
            EXPECT_EQ(0u,
                      std::string(error.GetInnerError()->what()).rfind("Error binding listener socket to port! : ", 0));
        }
        first.Close();
    }
}

// The limit by default and as set: one below it is the most held.
TEST(StreamSocketServer, RefusesThe512thConnectionUntilOneCloses)
{
    // A set value of 0 leaves the default of 512 in place; otherwise the limit is set before the
    // server opens.
    struct SmCase
    {
        size_t set;
        size_t limit;
        const char* text;
    };
    for (const SmCase& test : {SmCase{0, 512, "Cannot handle more than 512 connections!"},
                               SmCase{8, 8, "Cannot handle more than 8 connections!"}})
    {
        SCOPED_TRACE(test.text);
        CmStreamSocketServer server;
        if (test.set > 0)
            server.SetMaximumConnections(test.set);
        const size_t limit = test.limit;
        const uint16_t port = server.Open(0, AF_INET, "", false);
        std::vector<int> clients;
        // The clients connect before the first Listen and wait in the queue of the listener, so
        // the accepts below find them ready.
        for (size_t i = 0; i < limit; ++i)
            clients.push_back(NmTestSupport::ConnectToLoopback(port));
        uint32_t status = 99;
        CmStreamSocketConnection* first = nullptr;
        // Accepts one connection fewer than the limit: 511 by default, or 7 with a limit of 8.
        for (size_t i = 0; i + 1 < limit; ++i)
        {
            CmStreamSocketConnection* connection = server.Listen(FiveSeconds, status);
            ASSERT_NE(nullptr, connection) << i;
            if (!first)
                first = connection;
        }
        // One client is still queued, so this Listen has a connection to take and fails because of
        // the limit, not because of a time-out.
        const CmSocketError refused = Caught([&] { server.Listen(FiveSeconds, status); });
        EXPECT_EQ(KindListen, refused.GetErrorCode());
        EXPECT_EQ(KindConnect, KindOf(refused.GetInnerError()));
        EXPECT_STREQ(test.text, refused.GetInnerError()->what());
        server.CloseConnection(first);
        // There are just as many clients as the limit, so the connection returned here is the one
        // turned away before: the refusal has to leave it in the queue.
        EXPECT_NE(nullptr, server.Listen(FiveSeconds, status));
        // With a limit of 8 the count goes from 7 to 6 by the close and back to 7 by this accept.
        EXPECT_EQ(limit - 1, server.GetConnectionCount());
        server.Close();
        for (const int client : clients)
            ::close(client);
    }
}
