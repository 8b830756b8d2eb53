/*
 * Wraps the system's socket, poll and resolver calls and turns their failures into socket codes in
 * the thread's last error. Most wrappers are a single call whose failing result goes through
 * Failed. The stream sends and receives meet in SendFlags and ReceiveFlags, which repeat
 * interrupted calls and apply injected faults. Accept and Connect consult the fault list
 * themselves, before they reach the system.
 */
#include "Primitives/Socket/posix/SocketOS.h"

#include "Platform/Clock/Clock.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Socket/posix/SocketFaults.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

namespace NmSocket
{
namespace
{
// Has to run right after the failing call, because another system call could overwrite errno. It
// hands the result back, so a wrapper can record the reason and return in one expression.
template <class T> T Failed(T result)
{
    NmPlatform::SetLastSocketErrorFromErrno();
    return result;
}

// The port in host byte order, as the fault keys use it. Another address family gives 0, which
// finds only the faults meant for every socket.
uint16_t PortOf(const sockaddr* address)
{
    if (address->sa_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    if (address->sa_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return 0;
}

// The port the test seam keys a call on; looked up only while something is injected.
uint16_t PeerPort(SOCKET handle)
{
    // A socket without a peer makes getpeername fail and gives port 0. The failure is not
    // recorded, so the last error stays as it was.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return ::getpeername(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0
               ? PortOf(reinterpret_cast<const sockaddr*>(&address))
               : 0;
}

uint16_t LocalPort(SOCKET handle)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0
               ? PortOf(reinterpret_cast<const sockaddr*>(&address))
               : 0;
}

// An injected failure: the socket code as the call's last error.
template <class T> T Injected(uint32_t code, T result)
{
    NmPlatform::SetLastError(code);
    return result;
}
} // namespace

SOCKET CmSocketOS::Create(int family, int type, int protocol)
{
    // The flag is part of the creation, so no other thread can fork and exec between making the
    // socket and marking it.
    const SOCKET handle = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return handle < 0 ? Failed(INVALID_SOCKET) : handle;
}

void CmSocketOS::Close(SOCKET handle)
{
    if (handle == INVALID_SOCKET)
        return;
    SetBlocking(handle, true);
    ::close(handle);
}

bool CmSocketOS::CloseReporting(SOCKET handle)
{
    SetBlocking(handle, true);
    // Failed runs only when the call did not return 0. An interrupted close is not repeated: Linux
    // has released the descriptor by then, and a second close could hit one that another thread
    // has just opened.
    return ::close(handle) == 0 || Failed(false);
}

bool CmSocketOS::Shutdown(SOCKET handle)
{
    return ::shutdown(handle, SHUT_RDWR) == 0 || Failed(false);
}

bool CmSocketOS::ShutdownReceives(SOCKET handle)
{
    return ::shutdown(handle, SHUT_RD) == 0 || Failed(false);
}

bool CmSocketOS::SetBlocking(SOCKET handle, bool blocking)
{
    const int flags = ::fcntl(handle, F_GETFL);
    if (flags < 0)
        return Failed(false);
    // Only the one flag changes and the others are kept. When the mode is already right, the
    // second system call is skipped.
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (wanted != flags && ::fcntl(handle, F_SETFL, wanted) < 0)
        return Failed(false);
    return true;
}

bool CmSocketOS::SetReceiveTimeout(SOCKET handle, const NmTimeStamp::CmTimeSpan& timeout)
{
    // A zero time-out would wait without limit.
    const int64_t microseconds = std::max<int64_t>(1, timeout.GetTicks() / 10);
    timeval value{};
    // Ticks are tenths of a microsecond: 15,000,000 ticks give 1,500,000 microseconds, so 1 second
    // and 500,000 microseconds. A negative span has been raised to 1 microsecond like a zero one.
    value.tv_sec = static_cast<time_t>(microseconds / 1'000'000);
    value.tv_usec = static_cast<suseconds_t>(microseconds % 1'000'000);
    return SetOption(handle, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

bool CmSocketOS::SetOption(SOCKET handle, int level, int name, const void* value, socklen_t size)
{
    return ::setsockopt(handle, level, name, value, size) == 0 || Failed(false);
}

bool CmSocketOS::SendWithoutCoalescing(SOCKET handle)
{
    return SetIntOption(handle, IPPROTO_TCP, TCP_NODELAY, 1);
}

bool CmSocketOS::SetIntOption(SOCKET handle, int level, int name, int value)
{
    return SetOption(handle, level, name, &value, sizeof value);
}

bool CmSocketOS::GetIntOption(SOCKET handle, int level, int name, int& value)
{
    socklen_t size = sizeof value;
    return ::getsockopt(handle, level, name, &value, &size) == 0 || Failed(false);
}

bool CmSocketOS::Bind(SOCKET handle, const sockaddr* address, socklen_t length)
{
    return ::bind(handle, address, length) == 0 || Failed(false);
}

bool CmSocketOS::Listen(SOCKET handle, int backlog)
{
    return ::listen(handle, backlog) == 0 || Failed(false);
}

SOCKET CmSocketOS::Accept(SOCKET handle, sockaddr_storage& remote)
{
    // The fault's code is the delay in milliseconds. It is taken once, ahead of the loop, so a
    // signal that interrupts the accept does not add a second delay.
    uint32_t delay = 0;
    if (CmSocketFaults::IsArmed() && CmSocketFaults::Take(EmSocketCall::Accept, LocalPort(handle), delay))
        NmPlatform::CmClock::Sleep(delay);
    for (;;)
    {
        // accept4 overwrites the length with the size of the address, so each round sets it again
        // to the full capacity.
        socklen_t length = sizeof remote;
        const SOCKET accepted = ::accept4(handle, reinterpret_cast<sockaddr*>(&remote), &length, SOCK_CLOEXEC);
        if (accepted >= 0)
            return accepted;
        if (errno != EINTR)
            return Failed(INVALID_SOCKET);
    }
}

bool CmSocketOS::Connect(SOCKET handle, const sockaddr* address, socklen_t length)
{
    // An injected failure returns before the system is asked, so the handle stays unconnected. A
    // connect interrupted by a signal is not repeated, because the system goes on connecting and a
    // second call would report EALREADY rather than the outcome.
    uint32_t code = 0;
    if (CmSocketFaults::IsArmed() && CmSocketFaults::Take(EmSocketCall::Connect, PortOf(address), code))
        return Injected(code, false);
    return ::connect(handle, address, length) == 0 || Failed(false);
}

bool CmSocketOS::GetSocketName(SOCKET handle, sockaddr_storage& address)
{
    socklen_t length = sizeof address;
    return ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) == 0 || Failed(false);
}

ssize_t CmSocketOS::Send(SOCKET handle, const void* buffer, size_t size)
{
    return SendFlags(handle, buffer, size, 0);
}

ssize_t CmSocketOS::SendWithoutWaiting(SOCKET handle, const void* buffer, size_t size)
{
    return SendFlags(handle, buffer, size, MSG_DONTWAIT);
}

ssize_t CmSocketOS::Receive(SOCKET handle, void* buffer, size_t size)
{
    return ReceiveFlags(handle, buffer, size, 0);
}

ssize_t CmSocketOS::ReceiveWithoutWaiting(SOCKET handle, void* buffer, size_t size)
{
    return ReceiveFlags(handle, buffer, size, MSG_DONTWAIT);
}

ssize_t CmSocketOS::ReceiveWithoutWaiting(SOCKET handle, void* buffer, size_t size, void* beyond, size_t beyondSize)
{
    // Armed faults use the plain receive, so that a fault counts against one receive of `buffer`
    // alone. An empty second part needs no scatter call either.
    if (CmSocketFaults::IsArmed() || beyondSize == 0)
        return ReceiveFlags(handle, buffer, size, MSG_DONTWAIT);
    iovec parts[2] = {{buffer, size}, {beyond, beyondSize}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    for (;;)
    {
        // One call fills both parts in order, and the result is their sum: 130 bytes with a `size`
        // of 100 mean that 30 are in `beyond`.
        const ssize_t received = ::recvmsg(handle, &message, MSG_DONTWAIT);
        if (received >= 0)
            return received;
        if (errno != EINTR)
            return Failed(received);
    }
}

ssize_t CmSocketOS::SendFlags(SOCKET handle, const void* buffer, size_t size, int flags)
{
    // An empty send takes no fault, which leaves it for the next send that has bytes.
    if (CmSocketFaults::IsArmed() && size > 0)
    {
        const uint16_t port = PeerPort(handle);
        uint32_t code = 0;
        // A full failure goes before a short send. When both are pending, this call uses up only
        // the failure and the short one waits for a later send.
        if (CmSocketFaults::Take(EmSocketCall::Send, port, code))
            return Injected<ssize_t>(code, -1);
        // 10 bytes become 5 and 1 stays 1, so a short send still makes progress. The smaller count
        // really goes to the system, and the caller has to send the rest.
        if (CmSocketFaults::Take(EmSocketCall::SendShort, port, code))
            size = size > 1 ? size / 2 : 1;
    }
    for (;;)
    {
        // MSG_NOSIGNAL makes a send to a closed connection fail with EPIPE instead of raising
        // SIGPIPE, which by default ends the process.
        const ssize_t sent = ::send(handle, buffer, size, MSG_NOSIGNAL | flags);
        if (sent >= 0)
            return sent;
        if (errno != EINTR)
            return Failed(sent);
    }
}

ssize_t CmSocketOS::ReceiveFlags(SOCKET handle, void* buffer, size_t size, int flags)
{
    if (CmSocketFaults::IsArmed() && size > 0)
    {
        const uint16_t port = PeerPort(handle);
        uint32_t code = 0;
        // Code 0 returns 0, which callers read as the end of the stream. Either way nothing is
        // read, so bytes that have arrived stay in the socket for the next receive.
        if (CmSocketFaults::Take(EmSocketCall::Receive, port, code))
            return code == 0 ? 0 : Injected<ssize_t>(code, -1);
        if (CmSocketFaults::Take(EmSocketCall::ReceiveShort, port, code))
            size = size > 1 ? size / 2 : 1;
    }
    for (;;)
    {
        const ssize_t received = ::recv(handle, buffer, size, flags);
        if (received >= 0)
            return received;
        if (errno != EINTR)
            return Failed(received);
    }
}

ssize_t CmSocketOS::SendTo(SOCKET handle, const void* buffer, size_t size, const sockaddr* destination,
                           socklen_t length)
{
    const ssize_t sent = ::sendto(handle, buffer, size, MSG_NOSIGNAL, destination, length);
    return sent < 0 ? Failed(sent) : sent;
}

ssize_t CmSocketOS::ReceiveFrom(SOCKET handle, void* buffer, size_t capacity, sockaddr_storage* sender)
{
    socklen_t length = sizeof(sockaddr_storage);
    // With MSG_TRUNC the system returns the datagram's full length even when the buffer held less.
    // A null `sender` needs a null length beside it.
    const ssize_t received = ::recvfrom(handle, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(sender),
                                        sender ? &length : nullptr);
    if (received < 0)
        return Failed(received);
    // A datagram of 1500 bytes read into 512 returns 1500 and is refused here. The buffer then
    // already holds its first 512 bytes.
    if (static_cast<size_t>(received) > capacity)
    {
        NmPlatform::SetLastError(NmPlatform::WsaEmsgsize);
        return -1;
    }
    return received;
}

bool CmSocketOS::ToPollTimeout(const NmTimeStamp::CmTimeSpan& timeout, int& milliseconds)
{
    const int64_t whole = timeout.GetMilliseconds();
    // The sign is tested on the ticks, since a span of less than a millisecond below zero would be
    // truncated to 0 and pass. On failure `milliseconds` is left alone.
    if (timeout.GetTicks() < 0)
    {
        NmPlatform::SetLastError(NmPlatform::WsaEinval);
        return false;
    }
    // 4,294,967,295 ms or more becomes -1, which is no limit. Anything between INT_MAX and that is
    // cut to INT_MAX, about 24.8 days, as poll takes an int.
    milliseconds = whole >= 0xFFFFFFFFLL ? -1 : static_cast<int>(std::min<int64_t>(whole, INT_MAX));
    return true;
}

int CmSocketOS::Poll(pollfd* handles, size_t count, int timeoutMs)
{
    // The time-out becomes a fixed end time at once, so rounds repeated after signals share one
    // limit instead of each starting afresh.
    const NmPlatform::CmClockDeadline deadline(timeoutMs < 0 ? NmPlatform::CmClockDeadline::NoLimit
                                                             : static_cast<uint32_t>(timeoutMs));
    return Poll(handles, count, deadline);
}

int CmSocketOS::Poll(pollfd* handles, size_t count, const NmPlatform::CmClockDeadline& deadline)
{
    for (;;)
    {
        // The system is asked before the deadline is tested, so handles that are ready are
        // reported even when the time is already up.
        const int result = ::poll(handles, count, deadline.NextPollMilliseconds());
        // A result of 0 before a limited deadline has passed is not yet a time-out: the loop polls
        // again with the time that is left, as it does after EINTR.
        if (result > 0 || (result == 0 && (!deadline.IsLimited() || deadline.HasPassed())))
            return result;
        if (result < 0 && errno != EINTR)
            return Failed(result);
    }
}

uint32_t CmSocketOS::GetAddressInfo(const char* node, const char* service, const addrinfo& hints, addrinfo*& result)
{
    result = nullptr;
    const int status = ::getaddrinfo(node, service, &hints, &result);
    if (status == 0)
        return 0;
    // getaddrinfo does not promise a usable pointer on failure, so it is cleared, and
    // FreeAddressInfo then accepts it.
    result = nullptr;
    // The resolver returns codes of its own rather than setting errno, so they need a separate
    // conversion. The caller owns the list after a success and gives it back with FreeAddressInfo.
    const uint32_t code = NmPlatform::SocketErrorCodeFromResolver(status);
    NmPlatform::SetLastError(code);
    return code;
}

void CmSocketOS::FreeAddressInfo(addrinfo* list)
{
    if (list)
        ::freeaddrinfo(list);
}

bool CmSocketOS::GetNameInfo(const sockaddr* address, socklen_t length, std::string& host)
{
    char buffer[NI_MAXHOST];
    // No flags are passed, so an address without a name still succeeds and gives its numeric form.
    const int status = ::getnameinfo(address, length, buffer, sizeof buffer, nullptr, 0, 0);
    if (status != 0)
    {
        NmPlatform::SetLastError(NmPlatform::SocketErrorCodeFromResolver(status));
        return false;
    }
    host = buffer;
    return true;
}

bool CmSocketOS::AddressToString(const sockaddr* address, socklen_t length, std::string& text)
{
    char buffer[INET6_ADDRSTRLEN];
    // The length is checked before the cast, so a short buffer is never read as a full address.
    if (address && address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in)))
    {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        if (!::inet_ntop(AF_INET, &v4->sin_addr, buffer, sizeof buffer))
            return Failed(false);
        text = buffer;
        return true;
    }
    if (address && address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6)))
    {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (!::inet_ntop(AF_INET6, &v6->sin6_addr, buffer, sizeof buffer))
            return Failed(false);
        text = buffer;
        // inet_ntop writes only the address, so the scope is added here. A scope of 0 means none
        // and adds nothing.
        if (v6->sin6_scope_id != 0)
        {
            text += '%';
            text += std::to_string(v6->sin6_scope_id);
        }
        return true;
    }
    // Reached for a null address, one too short for its family, or a family other than the two IP
    // ones; `text` is unchanged.
    NmPlatform::SetLastError(NmPlatform::WsaEinval);
    return false;
}
} // namespace NmSocket
