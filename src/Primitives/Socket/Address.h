#pragma once

#include "Primitives/Socket/AddressInfoList.h"
#include "Primitives/Socket/Socket.h"

#include <cstdint>
#include <string>

#include <sys/socket.h>

// Address helpers of the socket layer. They keep no state and may be called from any thread.
namespace NmSocket
{
// getaddrinfo with the "localhost" rule: with hints of family AF_UNSPEC, the answer for
// "localhost" (any case) is followed by every IPv4 and then every IPv6 loopback entry, so
// connects and binds reach both families whatever the resolver puts first. Returns the first
// lookup's result: 0 or the system code of its failure. `result` is replaced.
uint32_t GetAddressInfo(const char* node, const char* service, const addrinfo& hints, CmAddressInfoList& result);

// The addresses of a host and port in the resolver's order. Throws NmError::CmError when the
// lookup fails.
CmAddressInfoList GetHostAddressList(const std::string& host, uint16_t port, int socketType, int family);

// The address as text without its port; fe80::1 with scope 12 gives fe80::1%12. Throws
// CmSocketError kind 14.
std::string ConvertAddressToString(const sockaddr_storage& address, int length);

// The port in host byte order. Throws NmError::CmError for a null address.
uint16_t getPort(const sockaddr_storage* address);

// [::1] gives ::1; anything not enclosed in brackets comes back as it is.
std::string StripAddressBrackets(const std::string& text);

// Whether a numeric address text (as ConvertAddressToString gives it) is a loopback address:
// 127.0.0.0/8, ::1, or 127.0.0.0/8 mapped into IPv6.
bool IsLoopbackAddressText(const std::string& text);

// The one way this layer closes a handle: blocking mode, then close; results ignored.
void CloseSocketHandle(SOCKET handle);
} // namespace NmSocket
