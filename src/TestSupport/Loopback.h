#pragma once

#include <cstdint>

// Test helpers over bare loopback sockets, for peers that are not the socket layer's own.
namespace NmTestSupport
{
// A connected TCP pair over 127.0.0.1; both ends blocking. The destructor closes what is left.
struct SmLoopbackPair
{
    SmLoopbackPair();
    ~SmLoopbackPair();
    SmLoopbackPair(const SmLoopbackPair&) = delete;
    SmLoopbackPair& operator=(const SmLoopbackPair&) = delete;

    int client = -1;
    int server = -1;
};

// A blocking TCP connection to 127.0.0.1:port, or -1.
int ConnectToLoopback(uint16_t port);
// A listening IPv4 loopback socket on a system-chosen port.
int ListenOnLoopback(uint16_t& port);
void SetBuffers(int handle, int bytes);
// Whether ::1 can be bound here; IPv6 cases skip without it.
bool HasIpv6Loopback();
} // namespace NmTestSupport
