#include "Primitives/Socket/DualStackListener.h"

#include "Primitives/Common/SystemError.h"
#include "Primitives/Socket/Address.h"

#include "TestSupport/Loopback.h"

#include <gtest/gtest.h>

#include <string>

#include <netinet/in.h>
#include <unistd.h>

using namespace NmSocket;

namespace
{
// Only the texts this test meets.
const CmDualStackListener::SmRole StreamRole{
    .m_socketType = SOCK_STREAM,
    .m_protocol = IPPROTO_TCP,
    .m_backlog = 4,
    .m_bindFailed = "bind failed",
};
} // namespace

TEST(DualStackListener, AFailedBindClosesEverySocketAndNamesItsFamily)
{
    uint16_t taken = 0;
    const int holder = NmTestSupport::ListenOnLoopback(taken);
    ASSERT_GE(holder, 0);
    CmDualStackListener listener;
    uint16_t port = taken;
    std::string message;
    try
    {
        listener.Open(port, AF_UNSPEC, false, StreamRole);
    }
    catch (const NmError::CmSystemError& error)
    {
        message = error.what();
    }
    ::close(holder);
    EXPECT_EQ(0u, message.rfind("bind failed", 0)) << message;
    // Whichever family the resolver offers first, an IPv6 socket bound before the failure is
    // closed with it.
    EXPECT_FALSE(listener.HasHandles());
    EXPECT_EQ(AF_INET, listener.GetFailedFamily());

    // The next Open starts afresh and listens.
    port = 0;
    listener.Open(port, AF_INET, false, StreamRole);
    EXPECT_EQ(AF_UNSPEC, listener.GetFailedFamily());
    ASSERT_NE(INVALID_SOCKET, listener.GetSocketHandle());
    EXPECT_EQ(AF_INET, listener.GetFamily(0));
    const int client = NmTestSupport::ConnectToLoopback(port);
    EXPECT_GE(client, 0);
    if (client >= 0)
        ::close(client);
    EXPECT_TRUE(listener.CloseReporting());
    EXPECT_FALSE(listener.HasHandles());
}
