#include "TestSupport/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NmTestSupport
{
int ListenOnLoopback(uint16_t& port)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The zeroed address asks for port 0, so bind picks a free port; getsockname must follow it to
    // learn which.
    if (::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(handle, 16) != 0 ||
        ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        ::close(handle);
        return -1;
    }
    port = ntohs(address.sin_port);
    return handle;
}

int ConnectToLoopback(uint16_t port)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        ::close(handle);
        return -1;
    }
    return handle;
}

SmLoopbackPair::SmLoopbackPair()
{
    uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    // Both ends stay -1, which the destructor skips.
    if (listener < 0)
        return;
    // The kernel completes this connection from the listen backlog, so one thread can connect
    // first and accept afterwards.
    client = ConnectToLoopback(port);
    server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
}

SmLoopbackPair::~SmLoopbackPair()
{
    if (client >= 0)
        ::close(client);
    if (server >= 0)
        ::close(server);
}

bool HasIpv6Loopback()
{
    const int handle = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // Creating the socket is not proof enough: IPv6 can be supported while ::1 is not configured.
    const bool bound = ::bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(handle);
    return bound;
}

void SetBuffers(int handle, int bytes)
{
    ::setsockopt(handle, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    ::setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}
} // namespace NmTestSupport
