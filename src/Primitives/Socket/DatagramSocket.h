#pragma once

#include "Primitives/Socket/Datagram.h"
#include "Primitives/Socket/DualStackListener.h"
#include "Primitives/Socket/Socket.h"

#include <cstdint>
#include <string>
#include <vector>

#include <netdb.h>
#include <sys/socket.h>

namespace NmSocket
{
// A UDP endpoint bound to one port on IPv4, IPv6 or both (one socket per family, the same port
// number), optionally receiving only from one peer, able to join multicast groups. Used by one
// thread at a time; no locks.
class CmDatagramSocket : public ImSocket
{
public:
    // A destination: the first address of a host and port that works, or all zero.
    struct SmHost
    {
        // With `testConnect` an address is taken only when a socket can be connected to it.
        // Throws NmError::CmError when the host cannot be resolved.
        SmHost(uint16_t port, const std::string& host, int family, bool testConnect);

        sockaddr_storage m_address{};
    };

    CmDatagramSocket() = default;
    CmDatagramSocket(const CmDatagramSocket&) = delete;
    CmDatagramSocket& operator=(const CmDatagramSocket&) = delete;
    ~CmDatagramSocket() override;

    SOCKET GetSocketHandle() const override;
    // IPv4 first.
    void GetSocketHandles(std::vector<SOCKET>& handles) const override;

    // Binds (port 0: a port the system chooses, free in every family asked for) and returns
    // the port. With a peer host or port only that peer's datagrams arrive; a socket already
    // open only takes on the peer. Failure: CmSocketError kind 2.
    uint16_t Open(uint16_t port, const std::string& peerHost, uint16_t peerPort, bool reuseAddress, int family);
    void Close();
    bool IsOpen() const { return m_open; }

    // Sends the datagram's bytes to `destination` through the socket of its family, or without a
    // destination to the peer the socket was opened with. False when a signal interrupted the
    // call. Failure: CmSocketError kind 13.
    bool SendDatagram(const CmDatagram& datagram, const sockaddr_storage* destination);
    // Waits for one datagram (the sockets are blocking unless the caller changed them) and
    // stores it and its sender. False when interrupted, or when a non-blocking socket has
    // nothing. A datagram longer than the capacity is CmSocketError kind 12.
    bool ReceiveDatagram(CmDatagram& datagram, sockaddr_storage* sender);
    // Joins a numeric group on each socket of its family. `interfaceAddresses` names the
    // interface to send and receive on; null leaves the choice to the system. Membership ends
    // when the socket closes. Failure: CmSocketError kind 17.
    void JoinMulticastGroup(const std::string& group, const std::vector<sockaddr_storage>* interfaceAddresses);
    // Failure: CmSocketError kind 8.
    void SetReceiveBufferSize(uint32_t bytes);

private:
    void ApplyPeerFilter(const std::string& peer, uint16_t peerPort);

    bool m_open = false;
    bool m_filtered = false;
    CmDualStackListener m_sockets;
    int m_requestedFamily = AF_UNSPEC;
};
} // namespace NmSocket
