/*
 * Drives real loopback connections through injected faults and checks what the stream classes make
 * of them. SmPair supplies both ends, and each test injects a fault for a port, makes the call
 * that should meet it, and checks the result or the error. Faults on the client's side are keyed
 * by the server's port, and those on the server's side by the client's. The accept test also
 * replaces real time with a simulated clock.
 */
#include "Primitives/Socket/posix/SocketFaults.h"

#include "Platform/Clock/Clock.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/StreamSocketServer.h"
#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <string>

using namespace NmSocket;
using NmTimeStamp::CmTimeSpan;

namespace
{
const CmTimeSpan FiveSeconds(0, 0, 0, 5);

// Both ends of one connection in a single thread. The constructor opens the server on port 0 and
// keeps the port that Open returns, which also serves as the key for the client's faults.
struct SmPair
{
    SmPair()
    {
        port = server.Open(0, AF_INET, "", false);
        client.Open();
    }
    bool Connect()
    {
        // The connect completes before the server accepts, because the system queues the finished
        // connection. That is why one thread can do first one and then the other.
        outgoing = client.Connect(port, "127.0.0.1", FiveSeconds, nullptr);
        uint32_t status = 99;
        incoming = outgoing ? server.Listen(FiveSeconds, status) : nullptr;
        return incoming != nullptr;
    }

    CmStreamSocketServer server;
    CmStreamSocketClient client;
    uint16_t port = 0;
    CmStreamSocketConnection* outgoing = nullptr;
    CmStreamSocketConnection* incoming = nullptr;
};

// The injected reason sits in the inner error, so the tests compare that text; an error without an
// inner one gives an empty string.
std::string InnerText(const NmError::CmError& error)
{
    return error.GetInnerError() ? error.GetInnerError()->what() : "";
}
} // namespace

TEST(SocketFaults, ConnectsAreRefusedOrResetAsInjected)
{
    // Declared before the pair, so it is destroyed after the pair's sockets.
    CmSocketFaultScope faults;
    SmPair pair;
    const struct
    {
        uint32_t code;
        const char* shown;
    } cases[] = {{NmPlatform::WsaEconnrefused, "failed! (10061)"},
                 {NmPlatform::WsaEtimedout, "failed! (10060)"},
                 {NmPlatform::WsaEconnreset, "Error initialing connection on socket!"}};
    // Refused and timed-out connects show their socket code in the inner text, while a reset takes
    // another path with its own message.
    for (const auto& c : cases)
    {
        CmSocketFaults::Inject(EmSocketCall::Connect, pair.port, c.code);
        try
        {
            pair.client.Connect(pair.port, "127.0.0.1", FiveSeconds, nullptr);
            ADD_FAILURE() << c.shown;
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_NE(std::string::npos, InnerText(error).find(c.shown)) << InnerText(error);
        }
        // Nothing may stay pending, or the next case would meet the fault of this one.
        EXPECT_EQ(0u, CmSocketFaults::Pending(EmSocketCall::Connect, pair.port));
    }
    // Another port is not touched, and the fault is used up.
    CmSocketFaults::Inject(EmSocketCall::Connect, static_cast<uint16_t>(pair.port + 1), NmPlatform::WsaEconnrefused);
    EXPECT_TRUE(pair.Connect());
}

TEST(SocketFaults, SendsAndReceivesFailOrMoveFewerBytes)
{
    CmSocketFaultScope faults;
    SmPair pair;
    ASSERT_TRUE(pair.Connect());
    const std::string text = "0123456789";
    char buffer[16] = {};

    // A short send reports what it moved; the peer reads just that.
    CmSocketFaults::Inject(EmSocketCall::SendShort, pair.port, 1);
    // Half of the ten bytes is five, so only "01234" leaves, and the code given with a short fault
    // plays no part.
    EXPECT_EQ(5u, pair.outgoing->Write(text.data(), text.size(), NmCommon::ImStreamTypes::mode_default));
    EXPECT_EQ(5u, pair.incoming->Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_default));
    EXPECT_EQ("01234", std::string(buffer, 5));

    // The server side's faults are keyed by the client's port.
    const uint16_t clientPort = pair.incoming->GetRemotePort();
    EXPECT_EQ(10u, pair.outgoing->Write(text.data(), text.size(), NmCommon::ImStreamTypes::mode_default));
    CmSocketFaults::Inject(EmSocketCall::ReceiveShort, clientPort, 1);
    // The 16 bytes asked for are halved to 8, which leaves 2 of the 10 for the next read. That
    // read finds no fault and takes the rest.
    EXPECT_EQ(8u, pair.incoming->Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_default));
    EXPECT_EQ(2u, pair.incoming->Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_default));

    CmSocketFaults::Inject(EmSocketCall::Send, pair.port, NmPlatform::WsaEconnreset);
    EXPECT_THROW(pair.outgoing->Write(text.data(), text.size(), NmCommon::ImStreamTypes::mode_default), CmSocketError);
    CmSocketFaults::Inject(EmSocketCall::Receive, clientPort, NmPlatform::WsaEconnaborted);
    // The failing send before this moved nothing, so no stray bytes wait here for a later read.
    EXPECT_THROW(pair.incoming->Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_default), CmSocketError);

    // Code 0: the peer seems to have closed.
    CmSocketFaults::Inject(EmSocketCall::Receive, clientPort, 0);
    try
    {
        pair.incoming->Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_default);
        ADD_FAILURE();
    }
    catch (const CmSocketError& error)
    {
        EXPECT_EQ(KindRead, error.GetErrorCode());
        EXPECT_EQ("Disconnected by other end!", InnerText(error));
    }
    // Still connected after all: data goes through again.
    EXPECT_EQ(10u, pair.outgoing->Write(text.data(), text.size(), NmCommon::ImStreamTypes::mode_default));
    // Exactly ten bytes show that the injected failures neither took nor added data on the
    // connection.
    EXPECT_EQ(10u, pair.incoming->Read(buffer, sizeof buffer, NmCommon::ImStreamTypes::mode_default));
}

TEST(SocketFaults, AnAcceptWaitsOnTheClockInUse)
{
    CmSocketFaultScope faults;
    NmPlatform::CmSimulatedClock clock;
    SmPair pair;
    CmSocketFaults::Inject(EmSocketCall::Accept, pair.port, 500);
    pair.outgoing = pair.client.Connect(pair.port, "127.0.0.1", FiveSeconds, nullptr);
    ASSERT_NE(nullptr, pair.outgoing);
    int64_t waited = 0;
    // The listen blocks while this thread has to move the clock, so it runs in the background. It
    // writes `waited` and `pair.incoming` by reference.
    NmTestSupport::CmBackgroundCall accepting(
        [&]
        {
            const int64_t start = NmPlatform::CmClock::MonotonicNanoseconds();
            uint32_t status = 99;
            pair.incoming = pair.server.Listen(FiveSeconds, status);
            waited = NmPlatform::CmClock::MonotonicNanoseconds() - start;
        });
    // The listen's own poll waits on the clock too, so the clock moves in steps until the
    // accept is through, rather than once when some waiter shows.
    for (int step = 0; step < 200 && !accepting.WaitForEnd(5); ++step)
        clock.AdvanceMilliseconds(10);
    // The results may be read only once the background call has ended, since it writes them
    // without a lock.
    ASSERT_TRUE(accepting.WaitForEnd());
    EXPECT_NE(nullptr, pair.incoming);
    // The injected 500 ms is the lower bound. The clock moves 10 ms at a time, so the upper bound
    // leaves room for some ten steps that pass before the accept notices the time.
    EXPECT_GE(waited, 500'000'000);
    EXPECT_LT(waited, 600'000'000);
}
