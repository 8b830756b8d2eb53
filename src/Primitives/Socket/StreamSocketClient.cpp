/*
 * Makes outgoing connections by trying the resolved addresses of a host in turn until one
 * succeeds. Connect owns the loop and the translation of errors, while DoConnect takes one address
 * through a non-blocking connect, a poll that a cancel object can interrupt, and the optional TLS
 * handshake. A successful connection is copied into a list owned by the client, and the caller
 * gets a pointer to that element. Open and Close pair one start of the socket layer with one end,
 * and Close first closes the connections still listed.
 */
#include "Primitives/Socket/StreamSocketClient.h"

#include "Platform/Clock/Clock.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Socket/Address.h"
#include "Primitives/Socket/SocketCancelObject.h"
#include "Primitives/Socket/SocketError.h"
#include "Primitives/Socket/SocketStartup.h"
#include "Primitives/Socket/posix/SocketOS.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>

namespace NmSocket
{
namespace
{
// Failures that the system reports through the connect's completion even when they are known
// at once; loopback refusals arrive this way.
bool FailsAsCompletion(uint32_t code)
{
    // These codes get the same message as a failure read later from SO_ERROR, so a refusal reads
    // alike whether connect reports it at once or after the poll.
    return code == NmPlatform::WsaEconnrefused || code == NmPlatform::WsaEnetunreach ||
           code == NmPlatform::WsaEhostunreach || code == NmPlatform::WsaEtimedout;
}

std::string ConnectFailure(uint32_t code)
{
    return "Establishing connection using non-blocking socket failed! (" + std::to_string(code) + ")";
}
} // namespace

CmStreamSocketClient::~CmStreamSocketClient()
{
    // An exception leaving a destructor ends the program, so a failed Close is dropped here. Call
    // Close directly to see the error.
    try
    {
        Close();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmStreamSocketClient::Open()
{
    if (m_open)
        return;
    try
    {
        // The flag is set only after the start succeeded, so a failed Open leaves nothing for
        // Close to end.
        InitializeSockets();
        m_open = true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error opening stream socket client!", KindOpen, error);
    }
}

void CmStreamSocketClient::Close()
{
    if (!m_open)
        return;
    try
    {
        // CloseConnection erases the element it is given, so the list shrinks by one each time
        // round.
        while (!m_connections.empty())
            CloseConnection(&m_connections.front());
        // If this throws, m_open stays true and a later Close tries the end again; the connections
        // are already gone by then.
        DeinitializeSockets();
        m_open = false;
    }
    catch (const NmError::CmError& error)
    {
        throw CmSocketError(QM_LOCATION, "Error closing stream socket client!", KindClose, error);
    }
}

void CmStreamSocketClient::EnableSSL(const std::string&, bool, const std::string&)
{
    m_useTls = true;
}

void CmStreamSocketClient::CloseConnection(CmStreamSocketConnection* connection)
{
    // Matches by address, not by value, so a copy of a listed connection is not found.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
    {
        if (&*it == connection)
        {
            it->Close();
            m_connections.erase(it);
            return;
        }
    }
}

CmStreamSocketConnection* CmStreamSocketClient::Connect(uint16_t port, const std::string& host,
                                                        const NmTimeStamp::CmTimeSpan& timeout,
                                                        CmSocketCancelObject* cancel)
{
    // Destroying a connection does not close its descriptor. The copy in the list therefore stays
    // open when this local goes, and each failing path has to call Close itself.
    CmStreamSocketConnection connection;
    NmPlatform::OutputDebugStringA(
        ("CmStreamSocketClient connecting to: " + host + " on port: " + std::to_string(port) + "\n").c_str());
    NmPlatform::OutputDebugStringA(m_useTls ? "CmStreamSocketClient using WinSSL\n"
                                            : "CmStreamSocketClient NOT using WinSSL\n");
    // Held for the whole call but the wait, so a Cancel from another thread lands in the wait.
    NmThread::CmCriticalSection privateLock;
    // Without a cancel object the private lock stands in, so the scope has something to hold in
    // both cases.
    NmThread::CmCriticalSectionScope scope(cancel ? cancel->GetLock() : privateLock, true);
    const std::string hostName = StripAddressBrackets(host);
    try
    {
        // A quiet cancellation gives null here, before any name is resolved; one that throws
        // leaves through the handlers below.
        if (cancel && cancel->HandleCancelSignal())
            return nullptr;
        const CmAddressInfoList list = GetHostAddressList(hostName, port, SOCK_STREAM, AF_UNSPEC);
        bool connected = false;
        // A cancellation ends the connect, not only the attempt on one address.
        bool cancelled = false;
        // An address that times out returns false without an exception, so the loop goes on. If
        // the first address is refused and the last one times out, the result is null and the
        // refusal is not reported.
        for (const addrinfo* entry = list.Head(); entry && !connected && !cancelled; entry = entry->ai_next)
        {
            try
            {
                connected = DoConnect(*entry, connection, hostName, timeout, cancel, cancelled);
            }
            catch (const CmSocketError& error)
            {
                connection.Close();
                // A failure is swallowed while another address remains. A cancellation is not, or
                // the next address would still be tried.
                if (error.GetErrorCode() == KindCanceled || !entry->ai_next)
                    throw;
            }
            catch (const NmError::CmError&)
            {
                connection.Close();
                if (!entry->ai_next)
                    throw;
            }
        }
        if (!connected || connection.GetSocketHandle() == INVALID_SOCKET)
            return nullptr;
        // DoConnect leaves the socket non-blocking, so the promised blocking mode is set here.
        connection.SetMode(CmStreamSocketConnection::mode_blocking);
        connection.SetLingerValue(true, NmTimeStamp::CmTimeSpan(0, 0, 0, 5));
        m_connections.push_back(connection);
        // List elements do not move when others are added or erased, so this pointer holds until
        // its own element is erased.
        return &m_connections.back();
    }
    catch (const CmSocketError&)
    {
        // Errors that already have a kind pass unchanged: a TLS failure on the last address
        // arrives as kind 22. Only other errors are wrapped as kind 5 below.
        connection.Close();
        throw;
    }
    catch (const NmError::CmError& error)
    {
        connection.Close();
        throw CmSocketError(QM_LOCATION,
                            "Error connecting to port " + std::to_string(port) + " on server " + hostName + "!",
                            KindConnect, error);
    }
}

bool CmStreamSocketClient::DoConnect(const addrinfo& entry, CmStreamSocketConnection& connection,
                                     const std::string& hostName, const NmTimeStamp::CmTimeSpan& timeout,
                                     CmSocketCancelObject* cancel, bool& cancelled)
{
    if (cancel && cancel->HandleCancelSignal())
    {
        cancelled = true;
        return false;
    }
    const SOCKET handle = CmSocketOS::Create(entry.ai_family, entry.ai_socktype, entry.ai_protocol);
    if (handle == INVALID_SOCKET)
        throw NmError::CmSystemError(QM_LOCATION, "Error creating socket file descriptor!");
    // Attached before anything else can fail, so that connection.Close releases the descriptor on
    // the paths below.
    connection.Attach(handle);
    try
    {
        // A blocking connect could be neither cut off at the caller's time-out nor cancelled.
        connection.SetMode(CmStreamSocketConnection::mode_non_blocking);
        if (!CmSocketOS::Connect(handle, entry.ai_addr, entry.ai_addrlen))
        {
            const uint32_t code = NmPlatform::GetLastError();
            if (FailsAsCompletion(code))
                throw NmError::CmError(QM_LOCATION, ConnectFailure(code));
            // WsaEwouldblock means that the connect is under way and its result comes later
            // through the poll.
            if (code != NmPlatform::WsaEwouldblock)
                throw NmError::CmError(QM_LOCATION, "Error initialing connection on socket!");
        }
        connection.SetRemoteAddress(entry.ai_addr, entry.ai_addrlen);

        int milliseconds = 0;
        if (!CmSocketOS::ToPollTimeout(timeout, milliseconds))
            throw NmError::CmIntegrityError(QM_LOCATION,
                                            "Error waiting for activity occur. Something unexpected happened!", 1);
        // The multiplication is done in 64 bits: 5 seconds is 5000 * 1000000 = 5000000000 ns, more
        // than a 32-bit int holds. A negative value, poll's endless wait, adds nothing here, and
        // the loop then never uses end.
        const int64_t end =
            NmPlatform::CmClock::MonotonicNanoseconds() + int64_t{milliseconds < 0 ? 0 : milliseconds} * 1'000'000;
        for (;;)
        {
            // POLLOUT is raised when the connect ends, whether well or badly. The cancel entry is
            // passed to poll only when there is a cancel object.
            pollfd handles[2] = {{handle, POLLOUT, 0}, {cancel ? cancel->GetCancelEvent() : -1, POLLIN, 0}};
            int ready = 0;
            if (cancel)
            {
                NmThread::CmCriticalSectionScope waiting(cancel->GetLock(), false);
                ready = CmSocketOS::Poll(handles, 2, milliseconds);
            }
            else
                ready = CmSocketOS::Poll(handles, 1, milliseconds);
            if (ready < 0)
                throw NmError::CmIntegrityError(QM_LOCATION,
                                                "Error waiting for activity occur. Something unexpected happened!", 1);
            if (ready == 0)
            {
                connection.Close();
                return false;
            }
            // The socket is looked at first, so a connect that finished together with a cancel
            // signal goes on from here.
            if (handles[0].revents != 0)
                break;
            if (cancel && cancel->HandleCancelSignal())
            {
                connection.Close();
                cancelled = true;
                return false;
            }
            if (milliseconds >= 0)
            {
                // A wake-up without a cancellation must not restart the full time-out. If 1200 of
                // 5000 ms are gone, the next poll gets about 3800; once the end has passed it gets
                // 0, which only looks and does not wait.
                const int64_t left = (end - NmPlatform::CmClock::MonotonicNanoseconds()) / 1'000'000;
                milliseconds = left > 0 ? static_cast<int>(left) : 0;
            }
        }
        int pending = 0;
        // Being writable does not prove success; SO_ERROR holds the outcome, 0 for a connected
        // socket.
        if (!CmSocketOS::GetIntOption(handle, SOL_SOCKET, SO_ERROR, pending))
            throw NmError::CmError(QM_LOCATION, "Error getting error code of non-blocking connection!");
        if (pending != 0)
            throw NmError::CmError(QM_LOCATION, ConnectFailure(NmPlatform::SocketErrorCodeFromErrno(pending)));
        if (m_useTls)
        {
            // A time-out beyond 32 bits of milliseconds is the longest the handshake can wait,
            // not what is left of it after the cut.
            const uint32_t handshakeMs =
                static_cast<uint32_t>(std::min<int64_t>(timeout.GetMilliseconds(), 0xFFFFFFFF));
            try
            {
                // The handshake is given the caller's whole time-out again, not what the connect
                // left of it.
                connection.InitializeSSL(hostName, true, true, handshakeMs, cancel);
            }
            catch (const CmSocketError&)
            {
                // A handshake that a Cancel ended is a cancelled connect, quiet or thrown as asked.
                if (cancel && cancel->HandleCancelSignal())
                {
                    connection.Close();
                    cancelled = true;
                    return false;
                }
                throw;
            }
        }
        return true;
    }
    catch (const NmError::CmError&)
    {
        // Drops the socket and any TLS object, so the next address starts with an empty
        // connection.
        connection.Close();
        throw;
    }
}
} // namespace NmSocket
