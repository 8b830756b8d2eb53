#include "Primitives/Socket/DatagramSocket.h"
#include "Primitives/Socket/SocketError.h"

#include "TestSupport/Loopback.h"
#include "TestSupport/NetworkNamespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

using namespace NmSocket;

namespace
{
sockaddr_storage Loopback4(uint16_t port)
{
    sockaddr_storage storage{};
    auto* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return storage;
}

bool Arrives(const CmDatagramSocket& socket, int milliseconds)
{
    std::vector<SOCKET> handles;
    socket.GetSocketHandles(handles);
    std::vector<pollfd> entries;
    for (const SOCKET handle : handles)
        entries.push_back({handle, POLLIN, 0});
    return ::poll(entries.data(), entries.size(), milliseconds) > 0;
}

std::string InnerMessage(const CmSocketError& error)
{
    return error.GetInnerError() ? error.GetInnerError()->what() : "";
}

template <class F> CmSocketError Caught(F&& call)
{
    try
    {
        call();
    }
    catch (const CmSocketError& error)
    {
        return error;
    }
    return CmSocketError("", "no error", 999);
}

} // namespace

TEST(Datagram, StreamFacesStopAtCapacityAndSize)
{
    CmDatagram datagram(16);
    const char text[] = "0123456789abcdefghij";
    EXPECT_EQ(16u, datagram.Write(text, 20, CmDatagram::mode_default));
    EXPECT_EQ(0u, datagram.Write(text, 1, CmDatagram::mode_default));
    EXPECT_EQ(16u, datagram.GetSize());
    char buffer[100];
    EXPECT_EQ(16u, datagram.Read(buffer, 100, CmDatagram::mode_default));
    EXPECT_EQ(0u, datagram.Read(buffer, 100, CmDatagram::mode_default));
    EXPECT_EQ("0123456789abcdef", std::string(buffer, 16));
}

TEST(DatagramSocket, SendReceiveAndTheSizeLimit)
{
    CmDatagramSocket receiver;
    const uint16_t port = receiver.Open(0, "", 0, false, AF_INET);
    EXPECT_NE(INVALID_SOCKET, receiver.GetSocketHandle());
    CmDatagramSocket sender;
    sender.Open(0, "", 0, false, AF_INET);
    uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const sockaddr_storage destination = Loopback4(port);
    ASSERT_TRUE(sender.SendDatagram(CmDatagram(10, 10, bytes), &destination));
    CmDatagram received(65535);
    sockaddr_storage from{};
    ASSERT_TRUE(receiver.ReceiveDatagram(received, &from));
    EXPECT_EQ(10u, received.GetSize());
    uint8_t copy[20];
    EXPECT_EQ(10u, received.Read(copy, sizeof copy, CmDatagram::mode_default));
    EXPECT_EQ(0, std::memcmp(bytes, copy, 10));
    EXPECT_EQ(AF_INET, from.ss_family);

    // A datagram longer than the buffer is an error, not a silently cut one.
    ASSERT_TRUE(sender.SendDatagram(CmDatagram(10, 10, bytes), &destination));
    CmDatagram small(4);
    const CmSocketError tooLong = Caught([&] { receiver.ReceiveDatagram(small, nullptr); });
    EXPECT_EQ(KindRead, tooLong.GetErrorCode());
    EXPECT_EQ(0u, InnerMessage(tooLong).rfind("Error receiving datagram!", 0));

    // No socket of the destination's family.
    sockaddr_storage v6{};
    v6.ss_family = AF_INET6;
    const CmSocketError wrongFamily = Caught([&] { sender.SendDatagram(CmDatagram(10, 10, bytes), &v6); });
    EXPECT_EQ(KindWrite, wrongFamily.GetErrorCode());
    EXPECT_EQ("Error sending datagram!", InnerMessage(wrongFamily));

    // Without a destination and without a peer: a clean error instead of a null address.
    const CmSocketError noPeer = Caught([&] { sender.SendDatagram(CmDatagram(10, 10, bytes), nullptr); });
    EXPECT_EQ(KindWrite, noPeer.GetErrorCode());
    EXPECT_EQ("Datagram socket has no peer to send to!", InnerMessage(noPeer));
}

TEST(DatagramSocket, PeerFilterAndSendingToThePeer)
{
    CmDatagramSocket peer;
    const uint16_t peerPort = peer.Open(0, "", 0, false, AF_INET);
    CmDatagramSocket stranger;
    stranger.Open(0, "", 0, false, AF_INET);
    CmDatagramSocket filtered;
    const uint16_t port = filtered.Open(0, "localhost", peerPort, false, AF_UNSPEC);
    uint8_t byte = 7;
    const sockaddr_storage destination = Loopback4(port);
    // The stranger's datagram goes first, yet the peer's is the first to arrive, and the last.
    uint8_t fromPeer = 8;
    ASSERT_TRUE(stranger.SendDatagram(CmDatagram(1, 1, &byte), &destination));
    ASSERT_TRUE(peer.SendDatagram(CmDatagram(1, 1, &fromPeer), &destination));
    ASSERT_TRUE(Arrives(filtered, 2000));
    CmDatagram received(16);
    ASSERT_TRUE(filtered.ReceiveDatagram(received, nullptr));
    ASSERT_EQ(1u, received.GetSize());
    EXPECT_EQ(fromPeer, received.GetData()[0]);
    EXPECT_FALSE(Arrives(filtered, 0));

    // Without a destination the datagram goes to the peer.
    ASSERT_TRUE(filtered.SendDatagram(CmDatagram(1, 1, &byte), nullptr));
    EXPECT_TRUE(Arrives(peer, 2000));

    // An IPv4 peer on a two-family socket: the IPv6 socket is dropped, no error.
    CmDatagramSocket both;
    both.Open(0, "127.0.0.1", peerPort, false, AF_UNSPEC);
    std::vector<SOCKET> handles;
    both.GetSocketHandles(handles);
    EXPECT_EQ(1u, handles.size());
}

TEST(DatagramSocket, BindingOnePortTwiceNeedsReuse)
{
    CmDatagramSocket first;
    const uint16_t port = first.Open(0, "", 0, true, AF_INET);
    CmDatagramSocket second;
    EXPECT_EQ(port, second.Open(port, "", 0, true, AF_INET));
    CmDatagramSocket third;
    CmDatagramSocket exclusive;
    const uint16_t taken = exclusive.Open(0, "", 0, false, AF_INET);
    const CmSocketError error = Caught([&] { third.Open(taken, "", 0, false, AF_INET); });
    EXPECT_EQ(KindOpen, error.GetErrorCode());
    EXPECT_STREQ("Error opening datagram socket!", error.what());
    EXPECT_EQ(0u, InnerMessage(error).rfind("Error binding UDP socket to port!", 0));
    EXPECT_FALSE(third.IsOpen());
}

TEST(DatagramSocket, BothFamiliesAndHostLookup)
{
    if (!NmTestSupport::HasIpv6Loopback())
        GTEST_SKIP() << "no ::1 here";
    CmDatagramSocket socket;
    socket.Open(0, "", 0, false, AF_UNSPEC);
    std::vector<SOCKET> handles;
    socket.GetSocketHandles(handles);
    ASSERT_EQ(2u, handles.size());
    EXPECT_EQ(INVALID_SOCKET, socket.GetSocketHandle());
    sockaddr_storage own{};
    socklen_t length = sizeof own;
    ::getsockname(handles[0], reinterpret_cast<sockaddr*>(&own), &length);
    EXPECT_EQ(AF_INET, own.ss_family);

    const CmDatagramSocket::SmHost host(4711, "[::1]", AF_UNSPEC, true);
    ASSERT_EQ(AF_INET6, host.m_address.ss_family);
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&host.m_address);
    EXPECT_EQ(4711, ntohs(v6->sin6_port));
    EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr));
}

TEST(DatagramSocket, ClosedSocketsAndBadGroups)
{
    CmDatagramSocket closed;
    CmDatagram datagram(8);
    const sockaddr_storage destination = Loopback4(9);
    EXPECT_EQ(KindWrite, Caught([&] { closed.SendDatagram(datagram, &destination); }).GetErrorCode());
    EXPECT_EQ(KindRead, Caught([&] { closed.ReceiveDatagram(datagram, nullptr); }).GetErrorCode());
    const CmSocketError join = Caught([&] { closed.JoinMulticastGroup("239.1.2.3", nullptr); });
    EXPECT_EQ(KindMulticast, join.GetErrorCode());
    EXPECT_EQ("Datagram socket is not open!", InnerMessage(join));
    closed.SetReceiveBufferSize(1000000);
    closed.Close();

    CmDatagramSocket socket;
    socket.Open(0, "", 0, true, AF_INET);
    socket.SetReceiveBufferSize(1000000);
    const CmSocketError name = Caught([&] { socket.JoinMulticastGroup("group.example", nullptr); });
    EXPECT_EQ(KindMulticast, name.GetErrorCode());
    EXPECT_EQ(0u, InnerMessage(name).rfind("Error getting address info for host!", 0));
    sockaddr_storage v6{};
    v6.ss_family = AF_INET6;
    const std::vector<sockaddr_storage> onlyV6 = {v6};
    const CmSocketError noV4 = Caught([&] { socket.JoinMulticastGroup("239.1.2.3", &onlyV6); });
    EXPECT_EQ(0u, InnerMessage(noV4).rfind("No IPv4 multicast send interface", 0));
}

// Multicast needs a route for 224.0.0.0/4, which the test makes on the loopback interface of a
// network namespace of its own, in a child process.
TEST(DatagramSocket, MulticastJoinAndReceiveInANetworkNamespace)
{
    const int result = NmTestSupport::RunInNetworkNamespace(
        []
        {
            try
            {
                CmDatagramSocket receiver;
                const uint16_t port = receiver.Open(0, "", 0, true, AF_INET);
                receiver.JoinMulticastGroup("239.1.2.3", nullptr);
                receiver.SetReceiveBufferSize(1000000);
                CmDatagramSocket sender;
                sender.Open(0, "", 0, false, AF_INET);
                sockaddr_storage group{};
                auto* address = reinterpret_cast<sockaddr_in*>(&group);
                address->sin_family = AF_INET;
                address->sin_port = htons(port);
                ::inet_pton(AF_INET, "239.1.2.3", &address->sin_addr);
                uint8_t payload[] = {'r', 't', 'p'};
                sender.SendDatagram(CmDatagram(3, 3, payload), &group);
                CmDatagram received(65535);
                if (!Arrives(receiver, 2000) || !receiver.ReceiveDatagram(received, nullptr) ||
                    received.GetSize() != 3 || std::memcmp(received.GetData(), payload, 3) != 0)
                    return 1;
                return 0;
            }
            catch (const NmError::CmError&)
            {
                return 2;
            }
        });
    if (result == NmTestSupport::NamespaceRefused)
        GTEST_SKIP() << "no network namespace permitted here";
    EXPECT_EQ(0, result);
}
