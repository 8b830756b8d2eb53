/*
 * Reads, writes and waits on one connected socket, plain or through a TLS object once a handshake
 * has made it secure. The public calls choose whether to wait, and ReadOnce and WriteOnce then
 * make a single transfer and turn its result into a count, 0 for nothing possible now, or an
 * exception. Public reads and writes wrap failures in an error of their own kind, with the cause
 * inside. The recorded mode, the receives-wait flag and the descriptor's real blocking state must
 * agree, so change them through SetMode and WaitInReceives. Copies share the descriptor and the
 * TLS object, and closing is explicit.
 */
#include "Primitives/Socket/StreamSocketConnection.h"

#include "Platform/LastError/LastError.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Socket/Address.h"
#include "Primitives/Socket/SocketCancelObject.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/WinSSLClient.h"
#include "Primitives/Socket/WinSSLServer.h"
#include "Primitives/Socket/posix/SocketOS.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace NmSocket
{
namespace
{
// Applies a per-call mode and puts the recorded one back on every way out.
class CmModeScope
{
public:
    // m_changed is worked out from m_previous, so the members must stay declared in this order.
    // With mode_default, or the mode already in force, neither the constructor nor the destructor
    // touches the socket.
    CmModeScope(CmStreamSocketConnection& connection, NmCommon::ImStreamTypes::stream_mode_t mode)
        : m_connection(connection)
        , m_previous(connection.GetMode())
        , m_changed(mode != NmCommon::ImStreamTypes::mode_default && mode != m_previous)
    {
        if (m_changed)
            m_connection.SetMode(mode);
    }
    // A copy would put the old mode back a second time, possibly after a later change.
    CmModeScope(const CmModeScope&) = delete;
    CmModeScope& operator=(const CmModeScope&) = delete;
    ~CmModeScope()
    {
        if (!m_changed)
            return;
        // The destructor may run while a read or write error is on its way out; a second exception
        // would end the program.
        try
        {
            m_connection.SetMode(m_previous);
        }
        catch (const NmError::CmError&)
        {
        }
    }

private:
    CmStreamSocketConnection& m_connection;
    NmCommon::ImStreamTypes::stream_mode_t m_previous;
    bool m_changed;
};

// The TLS calls take an int. A request of 3 GiB becomes 2147483647 bytes, and the returned count
// tells the caller how far it got.
int ClampToInt(uint64_t size)
{
    return static_cast<int>(std::min<uint64_t>(size, INT_MAX));
}
} // namespace

// Written out because atomics and the mutex cannot be copied. The copy has its own m_handleLock
// but the same descriptor, so closing one leaves the other with a number that is no longer its
// own. Copy to hand a connection over, as the client does, and then close through one of the two.
CmStreamSocketConnection::CmStreamSocketConnection(const CmStreamSocketConnection& other)
    : ImStreamTypes()
    , ImInputStream()
    , ImOutputStream()
    , ImInputOutputStream()
    , m_mode(other.m_mode.load())
    , m_receivesWait(other.m_receivesWait.load())
    , m_handle(other.m_handle)
    , m_remoteAddress(other.m_remoteAddress)
    , m_tls(other.m_tls)
    , m_pendingServerCertificate(other.m_pendingServerCertificate)
{
}

// Leaves the descriptor open, since a copy may still be using it; Close is what releases it.
CmStreamSocketConnection::~CmStreamSocketConnection() = default;

void CmStreamSocketConnection::GetSocketHandles(std::vector<SOCKET>& handles) const
{
    handles.clear();
    if (m_handle != INVALID_SOCKET)
        handles.push_back(m_handle);
}

void CmStreamSocketConnection::SetRemoteAddress(const void* address, size_t length)
{
    // Cleared first, so a short IPv4 address leaves no bytes of a longer earlier one behind it.
    m_remoteAddress = {};
    std::memcpy(&m_remoteAddress, address, std::min(length, sizeof m_remoteAddress));
}

uint64_t CmStreamSocketConnection::Read(void* buffer, uint64_t size, stream_mode_t mode)
{
    try
    {
        // A plain socket is told per call not to wait; only TLS goes by the descriptor's mode,
        // which would cost two switches per call.
        if (mode == mode_non_blocking && !IsSSLConnected())
            return ReadOnce(buffer, size, false);
        CmModeScope scope(*this, mode);
        // Read after the scope has applied the per-call mode, so it reflects the mode of this call
        // and not the recorded one.
        const bool wait = m_mode == mode_blocking;
        // The loop below matters only after WaitInReceives, where a receive can return 0 because
        // its turn ran out. Its test of size keeps an empty request, which also gives 0, from
        // looping for ever.
        uint64_t count = ReadOnce(buffer, size, wait);
        // A receive that waits gives up after its turn; a blocking read waits on.
        while (wait && count == 0 && size > 0 && m_receivesWait)
            count = ReadOnce(buffer, size, true);
        return count;
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error reading data from stream socket!", KindRead, error);
    }
}

// Leaves the connection's mode alone. 0 means that nothing has arrived yet; a close by the peer is
// an exception, so the two cannot be confused.
uint64_t CmStreamSocketConnection::ReadWithoutWaiting(void* buffer, uint64_t size)
{
    try
    {
        return ReadOnce(buffer, size, false);
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error reading data from stream socket!", KindRead, error);
    }
}

uint64_t CmStreamSocketConnection::ReadWithoutWaiting(void* buffer, uint64_t size, void* beyond, uint64_t beyondSize)
{
    // Under TLS, or with nothing asked for, this falls back to the single-buffer read and beyond
    // is not used.
    if (IsSSLConnected() || size == 0)
        return ReadWithoutWaiting(buffer, size);
    try
    {
        return Received(CmSocketOS::ReceiveWithoutWaiting(m_handle, buffer, size, beyond, beyondSize));
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error reading data from stream socket!", KindRead, error);
    }
}

// One waiting receive, without the repeat that Read does, so 0 means that the turn passed with no
// data and the caller can do other work.
uint64_t CmStreamSocketConnection::ReadWithinTurn(void* buffer, uint64_t size)
{
    try
    {
        // Without a receive time-out on the socket this call could block with no end, so it
        // insists on an earlier successful WaitInReceives.
        if (!m_receivesWait)
            throw NmError::CmIntegrityError(QM_LOCATION, "Receives of this connection do not wait!", 3);
        return ReadOnce(buffer, size, true);
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error reading data from stream socket!", KindRead, error);
    }
}

// The one place where a single-buffer read chooses between TLS and the plain socket. It throws
// errors without the read kind; the public callers add that.
uint64_t CmStreamSocketConnection::ReadOnce(void* buffer, uint64_t size, bool wait)
{
    // Nothing asked, nothing read: a zero-length receive would pass for the peer's close.
    if (size == 0)
        return 0;
    if (IsSSLConnected())
    {
        const int received = m_tls->Receive(static_cast<char*>(buffer), ClampToInt(size), wait);
        // The count decides: bytes taken from the TLS buffers are delivered whatever error an
        // earlier call left behind.
        if (received > 0)
            return static_cast<uint64_t>(received);
        // This becomes the inner error: the caller of Read sees kind 12 with kind 1 inside, which
        // tells a close from other read failures.
        if (received == 0)
            throw CmSocketError(QM_LOCATION, "Disconnected by other end!", KindDisconnected);
        const uint32_t code = NmPlatform::GetLastError();
        if (code == NmPlatform::WsaTryAgain || code == NmPlatform::WsaEwouldblock)
            return 0;
        throw NmError::CmSystemError(QM_LOCATION, "Error receiving data from stream socket! (WSA socket error code: " +
                                                      std::to_string(code) + ")");
    }
    return Received(wait ? CmSocketOS::Receive(m_handle, buffer, size)
                         : CmSocketOS::ReceiveWithoutWaiting(m_handle, buffer, size));
}

// Sorts a plain receive's result: 0 is the peer's close, a negative value with WsaEwouldblock is 0
// bytes for now, and another negative value is a failure. The last error must still be that of the
// receive, so make no other call in between.
uint64_t CmStreamSocketConnection::Received(int64_t received)
{
    if (received == 0)
        throw CmSocketError(QM_LOCATION, "Disconnected by other end!", KindDisconnected);
    if (received < 0)
    {
        if (NmPlatform::GetLastError() == NmPlatform::WsaEwouldblock)
            return 0;
        throw NmError::CmSystemError(QM_LOCATION, "Error receiving data from stream socket!");
    }
    return static_cast<uint64_t>(received);
}

// Makes one send and does not loop, so the count may be less than size. After 1000 of 4000 bytes
// the caller has to come back with the remaining 3000.
uint64_t CmStreamSocketConnection::Write(const void* buffer, uint64_t size, stream_mode_t mode)
{
    try
    {
        // As in Read, a plain socket needs no mode switch for a single call that does not wait.
        if (mode == mode_non_blocking && !IsSSLConnected())
            return WriteOnce(buffer, size, false);
        CmModeScope scope(*this, mode);
        return WriteOnce(buffer, size, m_mode == mode_blocking);
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error writing data to stream socket!", KindWrite, error);
    }
}

uint64_t CmStreamSocketConnection::WriteOnce(const void* buffer, uint64_t size, bool wait)
{
    if (IsSSLConnected())
    {
        // wait is not passed on here: a TLS send goes by the descriptor's own mode, which the mode
        // scope in Write has set.
        const int sent = m_tls->Send(static_cast<const char*>(buffer), ClampToInt(size));
        if (sent >= 0)
            return static_cast<uint64_t>(sent);
        const uint32_t code = NmPlatform::GetLastError();
        if (code == NmPlatform::WsaTryAgain)
            return 0;
        throw NmError::CmSystemError(QM_LOCATION, "Error sending data from WinSSL socket! (WSA socket error code: " +
                                                      std::to_string(code) + ")");
    }
    // On a plain socket the choice is made per call.
    const ssize_t sent =
        wait ? CmSocketOS::Send(m_handle, buffer, size) : CmSocketOS::SendWithoutWaiting(m_handle, buffer, size);
    if (sent < 0)
    {
        if (NmPlatform::GetLastError() == NmPlatform::WsaEwouldblock)
            return 0;
        throw NmError::CmSystemError(QM_LOCATION, "Error sending data to stream socket!");
    }
    return static_cast<uint64_t>(sent);
}

// mode_default is accepted and counts as blocking; other values outside the three are refused
// before the socket is touched.
void CmStreamSocketConnection::SetMode(stream_mode_t mode)
{
    try
    {
        if (mode != mode_default && mode != mode_blocking && mode != mode_non_blocking)
            throw NmError::CmIntegrityError(QM_LOCATION, "Unexpected mode specified! Must be blocking or non-blocking!",
                                            1);
        const bool blocking = mode != mode_non_blocking;
        // After WaitInReceives the descriptor stays blocking, because its receive time-out works
        // only that way. From then on just the recorded mode changes, and the reads and writes
        // follow it per call.
        if (!m_receivesWait && !CmSocketOS::SetBlocking(m_handle, blocking))
            throw NmError::CmSystemError(QM_LOCATION, "Error setting i/o mode of socket!");
        // Recorded only after the switch succeeded, so a failure leaves the old mode on record.
        m_mode = blocking ? mode_blocking : mode_non_blocking;
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error setting mode of stream socket!", KindMode, error);
    }
}

// Gives each waiting receive a time limit of one turn in place of a poll before it. Returns false
// under TLS and changes nothing there.
bool CmStreamSocketConnection::WaitInReceives(const NmTimeStamp::CmTimeSpan& turn)
{
    if (IsSSLConnected())
        return false;
    try
    {
        // The time-out is set before the descriptor turns blocking, so there is no moment at which
        // a receive could wait without a limit.
        if (!CmSocketOS::SetReceiveTimeout(m_handle, turn) || !CmSocketOS::SetBlocking(m_handle, true))
            throw NmError::CmSystemError(QM_LOCATION, "Error letting receives of socket wait!");
        // Set last: from here on SetMode leaves the descriptor alone, which is right only if both
        // settings took hold.
        m_receivesWait = true;
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error setting mode of stream socket!", KindMode, error);
    }
}

// The three flags are in and out: on entry what to wait for, on return what happened. A time-out
// leaves them false, and so does a wake through the cancel object, whose signal is not handled
// here. When until is given, timeout is not looked at.
void CmStreamSocketConnection::Wait(bool& readable, bool& writable, bool& error, const NmTimeStamp::CmTimeSpan& timeout,
                                    CmSocketCancelObject* wake, const NmPlatform::CmClockDeadline* until)
{
    // Thrown outside the try, so this error has no inner one.
    if (m_handle == INVALID_SOCKET)
        throw CmSocketError(QM_LOCATION, "Cannot wait for activity on a closed stream socket!", KindWait);
    try
    {
        const bool tls = readable && IsSSLConnected();
        bool watchRead = readable;
        if (tls && m_tls->HasPendingData())
        {
            // Bytes already received: readable without asking the socket.
            if (!writable && !error)
                return;
            // With other activity also asked for, the socket is polled just for that; readable is
            // answered from the TLS buffers afterwards.
            watchRead = false;
        }
        if (!watchRead && !writable && !error)
            throw NmError::CmIntegrityError(QM_LOCATION, "No activity specified to wait for!", 2);
        // The wake entry is counted only when there is a wake object, so its -1 is never polled.
        pollfd handles[2] = {{m_handle, 0, 0}, {wake != nullptr ? wake->GetCancelEvent() : -1, POLLIN, 0}};
        pollfd& handle = handles[0];
        // Linux tells a peer's close only to a reader; POLLRDHUP tells it to a connection that
        // waits for nothing but exceptions.
        handle.events =
            static_cast<short>((watchRead ? POLLIN : 0) | (writable ? POLLOUT : 0) | (error ? POLLPRI | POLLRDHUP : 0));
        const size_t count = wake != nullptr ? 2 : 1;
        int milliseconds = 0;
        // Both forms count a time-out as success. A time-out that cannot be converted ends as the
        // same error as a failed poll.
        const bool polled = until ? CmSocketOS::Poll(handles, count, *until) >= 0
                                  : CmSocketOS::ToPollTimeout(timeout, milliseconds) &&
                                        CmSocketOS::Poll(handles, count, milliseconds) >= 0;
        if (!polled)
            throw NmError::CmSystemError(QM_LOCATION, "Error waiting for socket file descriptors to change status!");
        // A closed or failed socket reads as readable and writable, so the next call reports it.
        const bool inRead = watchRead && (handle.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        if (readable)
            readable = watchRead ? inRead : m_tls->HasPendingData();
        if (writable)
            writable = (handle.revents & (POLLOUT | POLLHUP | POLLERR)) != 0;
        if (error)
            error = (handle.revents & (POLLPRI | POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
    catch (const NmError::CmError& caught)
    {
        throw CmSocketError(QM_LOCATION, "Error waiting for activity on stream socket!", KindWait, caught);
    }
}

void CmStreamSocketConnection::SetLingerValue(bool on, const NmTimeStamp::CmTimeSpan& time)
{
    // The system takes the linger time in seconds. With it on, closing a blocking socket can wait
    // that long for unsent data to leave.
    linger value{};
    value.l_onoff = on ? 1 : 0;
    value.l_linger = static_cast<int>(time.GetSeconds());
    if (!CmSocketOS::SetOption(m_handle, SOL_SOCKET, SO_LINGER, &value, sizeof value))
        throw CmSocketError(QM_LOCATION, "Error setting linger value!", KindLinger);
}

// Linux doubles the requested size for its own bookkeeping and caps it at a system limit, so
// reading the option back gives a different number.
void CmStreamSocketConnection::SetReceiveBufferSize(uint32_t bytes)
{
    if (!CmSocketOS::SetIntOption(m_handle, SOL_SOCKET, SO_RCVBUF, static_cast<int>(bytes)))
        throw CmSocketError(QM_LOCATION, "Error setting receive buffer size!", KindReceiveBufferSize);
}

void CmStreamSocketConnection::SetSendBufferSize(uint32_t bytes)
{
    if (!CmSocketOS::SetIntOption(m_handle, SOL_SOCKET, SO_SNDBUF, static_cast<int>(bytes)))
        throw CmSocketError(QM_LOCATION, "Error setting send buffer size!", KindSendBufferSize);
}

// Works from the address kept by SetRemoteAddress and not from the socket, so it needs no open
// descriptor; the two getters below do the same.
std::string CmStreamSocketConnection::GetRemoteHostname() const
{
    std::string host;
    if (!CmSocketOS::GetNameInfo(reinterpret_cast<const sockaddr*>(&m_remoteAddress), sizeof m_remoteAddress, host))
        throw CmSocketError(QM_LOCATION, "Error getting remote hostname!", KindAddress);
    return host;
}

std::string CmStreamSocketConnection::GetRemoteAddress() const
{
    return ConvertAddressToString(m_remoteAddress, sizeof m_remoteAddress);
}

uint16_t CmStreamSocketConnection::GetRemotePort() const
{
    return getPort(&m_remoteAddress);
}

// Runs the client's handshake on the attached socket. On failure it throws and leaves the socket
// open, unlike the server's side below, so the caller must call Close, as the client's DoConnect
// does.
void CmStreamSocketConnection::InitializeSSL(const std::string& peerName, bool verifyCertificateChain,
                                             bool verifyHostName, uint32_t timeoutMilliseconds,
                                             CmSocketCancelObject* cancel)
{
    m_tls = std::make_shared<CmWinSSLClient>(m_handle, peerName);
    m_tls->SetCancelObject(cancel);
    const bool secure = m_tls->Initialize(timeoutMilliseconds, verifyCertificateChain, verifyHostName, nullptr);
    // The object is lent for the connect only.
    m_tls->SetCancelObject(nullptr);
    if (!secure)
        throw CmSocketError(QM_LOCATION, "Error in initializing WinSSL!", KindTls);
}

void CmStreamSocketConnection::InitializeSSLServerSideConnection(NmPlatform::CertificateContextPtr certificate,
                                                                 uint32_t timeoutMilliseconds)
{
    m_tls = std::make_shared<CmWinSSLServer>(m_handle);
    if (!m_tls->Initialize(timeoutMilliseconds, false, false, std::move(certificate)))
    {
        // Closed here because a handshake broken off midway leaves a stream that neither TLS nor
        // plain reads can go on with.
        Close();
        throw CmSocketError(QM_LOCATION, "Error in initializing WinSSL!", KindTls);
    }
}

void CmStreamSocketConnection::CompletePendingServerHandshake()
{
    // The certificate is taken out before the handshake starts, so a second call does nothing,
    // even after a failure. A connection with none pending, such as a plain one, returns at once;
    // otherwise the handshake has 10000 ms.
    NmPlatform::CertificateContextPtr certificate = std::move(m_pendingServerCertificate);
    m_pendingServerCertificate.reset();
    if (certificate)
        InitializeSSLServerSideConnection(std::move(certificate), 10000);
}

bool CmStreamSocketConnection::IsSSLConnected() const
{
    // A non-null m_tls is not enough, as it is set before the handshake begins.
    return m_tls && m_tls->IsSecure();
}

// Ends traffic in both directions but keeps the descriptor, so a thread blocked in a receive wakes
// up and can finish before Close.
void CmStreamSocketConnection::Shutdown()
{
    // Pairs with the lock in Close. Without it the number could be closed between the test and the
    // call, then reused by another socket that would be shut down instead. It covers this object
    // only, as copies have locks of their own.
    std::lock_guard<std::mutex> guard(m_handleLock);
    if (m_handle != INVALID_SOCKET)
        CmSocketOS::Shutdown(m_handle);
}

// Stops only the receiving side, so data can still be sent.
void CmStreamSocketConnection::ShutdownReceives()
{
    std::lock_guard<std::mutex> guard(m_handleLock);
    if (m_handle != INVALID_SOCKET)
        CmSocketOS::ShutdownReceives(m_handle);
}

void CmStreamSocketConnection::Close()
{
    // Let go while the descriptor is still open, because the TLS object was built on it. A copy of
    // this connection may keep the object alive longer.
    m_tls.reset();
    std::lock_guard<std::mutex> guard(m_handleLock);
    if (m_handle != INVALID_SOCKET)
    {
        CloseSocketHandle(m_handle);
        // Marks the connection closed, so a second Close does nothing and cannot close a number
        // the system has since given to another socket.
        m_handle = INVALID_SOCKET;
    }
}
} // namespace NmSocket
