#pragma once

#include "Platform/Clock/Clock.h"
#include "Primitives/Socket/Socket.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

// The one place where the socket layer calls the system. Every failing call leaves the
// socket code of its errno as the calling thread's last system error (Platform/LastError),
// so a CmSystemError built right after it carries the reason.
namespace NmSocket
{
class CmSocketOS
{
public:
    // Close-on-exec, so child processes never inherit a connection.
    static SOCKET Create(int family, int type, int protocol);
    // Back to blocking mode, then closed; results are ignored, as every close of this layer does.
    static void Close(SOCKET handle);
    // The same, reporting a failing close.
    static bool CloseReporting(SOCKET handle);
    static bool SetBlocking(SOCKET handle, bool blocking);
    // How long a blocking receive waits before it fails with WsaEwouldblock; whole
    // microseconds, at least one.
    static bool SetReceiveTimeout(SOCKET handle, const NmTimeStamp::CmTimeSpan& timeout);
    // Ends both directions: a send or receive blocked on another thread returns at once.
    static bool Shutdown(SOCKET handle);
    // Ends receiving only: a receive blocked on another thread returns at once, and sends go on.
    static bool ShutdownReceives(SOCKET handle);
    static bool SetOption(SOCKET handle, int level, int name, const void* value, socklen_t size);
    static bool SetIntOption(SOCKET handle, int level, int name, int value);
    static bool GetIntOption(SOCKET handle, int level, int name, int& value);
    // Segments leave as they are written, without waiting for the peer to acknowledge the last.
    static bool SendWithoutCoalescing(SOCKET handle);
    static bool Bind(SOCKET handle, const sockaddr* address, socklen_t length);
    static bool Listen(SOCKET handle, int backlog);
    static SOCKET Accept(SOCKET handle, sockaddr_storage& remote);
    // False with WsaEwouldblock when a non-blocking connect is under way.
    static bool Connect(SOCKET handle, const sockaddr* address, socklen_t length);
    static bool GetSocketName(SOCKET handle, sockaddr_storage& address);
    // Stream send and receive; never raise SIGPIPE, and repeat a call a signal interrupted.
    static ssize_t Send(SOCKET handle, const void* buffer, size_t size);
    static ssize_t Receive(SOCKET handle, void* buffer, size_t size);
    // The same without waiting, whatever the socket's mode: WsaEwouldblock when the socket has
    // no room or no bytes now.
    static ssize_t SendWithoutWaiting(SOCKET handle, const void* buffer, size_t size);
    static ssize_t ReceiveWithoutWaiting(SOCKET handle, void* buffer, size_t size);
    // As ReceiveWithoutWaiting, filling `buffer` first and then `beyond`. While socket faults
    // are armed, only into `buffer`, as one receive of it.
    static ssize_t ReceiveWithoutWaiting(SOCKET handle, void* buffer, size_t size, void* beyond, size_t beyondSize);
    // Datagram calls report an interruption as WsaEintr. A datagram longer than `capacity`
    // fails with WsaEmsgsize (its tail is lost, as the system drops it).
    static ssize_t SendTo(SOCKET handle, const void* buffer, size_t size, const sockaddr* destination,
                          socklen_t length);
    static ssize_t ReceiveFrom(SOCKET handle, void* buffer, size_t capacity, sockaddr_storage* sender);
    // A wait's time-out for Poll: whole milliseconds, truncated; 0xFFFFFFFF ms or more waits
    // without limit. False (last error WsaEinval) for a negative span.
    static bool ToPollTimeout(const NmTimeStamp::CmTimeSpan& timeout, int& milliseconds);
    // poll(2) that resumes after signals with the time that is left; -1 waits without limit.
    static int Poll(pollfd* handles, size_t count, int timeoutMs);
    // The same until a deadline the caller holds, so a wait made of several polls ends at one
    // fixed time: 0 once it has passed.
    static int Poll(pollfd* handles, size_t count, const NmPlatform::CmClockDeadline& deadline);
    // getaddrinfo: 0 or the system code of the failure (also set as the last error).
    static uint32_t GetAddressInfo(const char* node, const char* service, const addrinfo& hints, addrinfo*& result);
    static void FreeAddressInfo(addrinfo* list);
    static bool GetNameInfo(const sockaddr* address, socklen_t length, std::string& host);
    // The address as text without port: 10.0.0.5, fe80::1%12 (the scope as its number).
    static bool AddressToString(const sockaddr* address, socklen_t length, std::string& text);

private:
    static ssize_t SendFlags(SOCKET handle, const void* buffer, size_t size, int flags);
    static ssize_t ReceiveFlags(SOCKET handle, void* buffer, size_t size, int flags);
};
} // namespace NmSocket
