#include "Primitives/Socket/WinSSLBase.h"

#include "Platform/Clock/Clock.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Socket/SocketCancelObject.h"
#include "Primitives/Socket/posix/SocketOS.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <openssl/err.h>

namespace NmSocket
{
namespace
{
int64_t Now()
{
    return NmPlatform::CmClock::MonotonicNanoseconds();
}

int64_t ElapsedMs(int64_t start)
{
    return (Now() - start) / 1'000'000;
}

bool ReportsHangUp(const pollfd& handle)
{
    return (handle.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}
} // namespace

BIO_METHOD* CmWinSSLBase::SocketMethod()
{
    static BIO_METHOD* const method = []
    {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "stream socket");
        if (made)
        {
            BIO_meth_set_write(made, &CmWinSSLBase::EngineWrite);
            BIO_meth_set_read(made, &CmWinSSLBase::EngineRead);
            BIO_meth_set_ctrl(made, &CmWinSSLBase::EngineControl);
        }
        return made;
    }();
    return method;
}

CmWinSSLBase::CmWinSSLBase(SOCKET socket, SSL* session)
    : m_socket(socket)
    , m_session(session)
{
    if (!m_session)
        throw NmError::CmSystemError(QM_LOCATION, "Couldn't initialize SSPI :");
    BIO_METHOD* method = SocketMethod();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio)
    {
        SSL_free(m_session);
        throw NmError::CmSystemError(QM_LOCATION, "Couldn't initialize SSPI :");
    }
    BIO_set_data(bio, this);
    BIO_set_init(bio, 1);
    SSL_set_bio(m_session, bio, bio);
    // The engine takes all that has arrived, not a record at a time: bytes that follow the last
    // handshake message wait in the engine, and a bulk transfer reads many records per call.
    SSL_set_read_ahead(m_session, 1);
    SSL_set_default_read_buffer_len(m_session, ReceiveAreaSize);
    // Every record leaves in its own write, most of them shorter than a segment: coalescing
    // would hold each behind the acknowledgement of the one before, which a receiver delays by
    // tens of milliseconds. A failure only costs speed.
    CmSocketOS::SendWithoutCoalescing(m_socket);
}

CmWinSSLBase::~CmWinSSLBase()
{
    SSL_free(m_session);
}

int CmWinSSLBase::EngineWrite(BIO* bio, const char* data, int length)
{
    auto* self = static_cast<CmWinSSLBase*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (length <= 0)
        return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    size_t sent = 0;
    // Straight to the socket while nothing waits before these bytes. What it has no room for is
    // queued, so the engine never holds half a record and never waits here; a failure is
    // reported by the next flush, as SendAll would have reported it.
    if (!self->m_flushing && self->m_queued.empty() && self->m_sendFailure == 0)
    {
        const ssize_t result = CmSocketOS::SendWithoutWaiting(self->m_socket, bytes, static_cast<size_t>(length));
        if (result > 0)
            sent = static_cast<size_t>(result);
        else if (result < 0 && NmPlatform::GetLastError() != NmPlatform::WsaEwouldblock)
            self->m_sendFailure = NmPlatform::GetLastError();
    }
    self->m_queued.insert(self->m_queued.end(), bytes + sent, bytes + length);
    return length;
}

int CmWinSSLBase::EngineRead(BIO* bio, char* buffer, int length)
{
    auto* self = static_cast<CmWinSSLBase*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    if (length <= 0)
        return 0;
    const ssize_t received = CmSocketOS::ReceiveWithoutWaiting(self->m_socket, buffer, static_cast<size_t>(length));
    if (received > 0)
    {
        self->m_receivedBytes += static_cast<uint64_t>(received);
        return static_cast<int>(received);
    }
    if (received == 0)
    {
        // Receive reports the peer's close. To the engine it is a failed read, not the end of
        // the stream, so it stays able to send (the peer may have closed only its side).
        self->m_peerClosed = true;
        return 0;
    }
    const uint32_t code = NmPlatform::GetLastError();
    if (code == NmPlatform::WsaEwouldblock)
        BIO_set_retry_read(bio);
    else
        self->m_receiveFailure = code;
    return -1;
}

long CmWinSSLBase::EngineControl(BIO*, int command, long, void*)
{
    // The engine flushes after each flight: its bytes are on the socket or in the queue already.
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

bool CmWinSSLBase::FlushEngineOutput()
{
    std::lock_guard<std::mutex> sending(m_sendLock);
    return SendQueued();
}

bool CmWinSSLBase::SendQueued()
{
    for (;;)
    {
        uint32_t failure = 0;
        {
            std::lock_guard<std::mutex> engine(m_engineLock);
            m_flushing = false;
            failure = m_sendFailure;
            if (failure != 0)
            {
                // What follows a record the socket refused cannot be read by the peer.
                m_sendFailure = 0;
                m_queued.clear();
            }
            else if (m_queued.empty())
                return true;
            else
            {
                m_sending.swap(m_queued);
                m_flushing = true;
            }
        }
        if (failure != 0)
            return ReportSendFailure(failure);
        bool sent = false;
        try
        {
            sent = SendAll(m_sending.data(), m_sending.size());
        }
        catch (const NmError::CmError&)
        {
            m_sending.clear();
            std::lock_guard<std::mutex> engine(m_engineLock);
            m_flushing = false;
            throw;
        }
        m_sending.clear();
        if (!sent)
        {
            std::lock_guard<std::mutex> engine(m_engineLock);
            m_flushing = false;
            return false;
        }
    }
}

bool CmWinSSLBase::ReportSendFailure(uint32_t code) const
{
    pollfd handle{m_socket, POLLOUT, 0};
    if (CmSocketOS::Poll(&handle, 1, 0) > 0 && ReportsHangUp(handle))
        throw NmError::CmError(QM_LOCATION, "Socket was closed unexpectedly");
    NmPlatform::SetLastError(code);
    return false;
}

bool CmWinSSLBase::SendAll(const uint8_t* data, size_t length)
{
    if (!data || length == 0)
        return false;
    // Once encrypted, a record must go out whole: a part of it, or a record dropped after its
    // sequence number was used, would corrupt the stream. So the wait is for progress, and it
    // gives up only after the handshake time-out without any.
    size_t sent = 0;
    int64_t progress = Now();
    while (sent < length)
    {
        pollfd handle{m_socket, POLLOUT, 0};
        const int ready = CmSocketOS::Poll(&handle, 1, 50);
        if (ready > 0 && ReportsHangUp(handle))
            throw NmError::CmError(QM_LOCATION, "Socket was closed unexpectedly");
        if (ready > 0 && (handle.revents & POLLOUT) != 0)
        {
            NmPlatform::SetLastError(0);
            const ssize_t result = CmSocketOS::Send(m_socket, data + sent, length - sent);
            if (result > 0)
            {
                // The rest of a record goes out too: half a record would corrupt the stream.
                sent += static_cast<size_t>(result);
                progress = Now();
                continue;
            }
            if (result < 0 && NmPlatform::GetLastError() != NmPlatform::WsaEwouldblock)
                return false;
        }
        if (ElapsedMs(progress) >= m_timeoutMs)
            return false;
    }
    return true;
}

CmWinSSLBase::WaitResult CmWinSSLBase::WaitForInput(const NmPlatform::CmClockDeadline& deadline) const
{
    pollfd handles[2] = {{m_socket, POLLIN, 0}, {-1, POLLIN, 0}};
    int ready = 0;
    if (m_cancel)
    {
        handles[1].fd = m_cancel->GetCancelEvent();
        NmThread::CmCriticalSectionScope waiting(m_cancel->GetLock(), false);
        ready = CmSocketOS::Poll(handles, 2, deadline);
    }
    else
        ready = CmSocketOS::Poll(handles, 1, deadline);
    if (ready < 0)
        return WaitResult::Failed;
    if (ready == 0)
        return WaitResult::TimedOut;
    // The cancellation stays pending: the connect that lent the object consumes it.
    return handles[1].revents != 0 ? WaitResult::Cancelled : WaitResult::Ready;
}

bool CmWinSSLBase::RunHandshake()
{
    // One deadline for the whole handshake, however many reads it takes.
    const NmPlatform::CmClockDeadline deadline(
        static_cast<uint32_t>(std::min<int64_t>(m_timeoutMs, NmPlatform::CmClockDeadline::NoLimit - 1)));
    for (;;)
    {
        int result = 0;
        int error = SSL_ERROR_NONE;
        {
            std::lock_guard<std::mutex> engine(m_engineLock);
            ERR_clear_error();
            result = SSL_do_handshake(m_session);
            if (result != 1)
                error = SSL_get_error(m_session, result);
        }
        // Our flight (or the alert that ends the handshake) goes out before anything else.
        if (!FlushEngineOutput())
            return false;
        if (result == 1)
            return true;
        // A closed socket or a failed read ends the handshake here, as any engine failure does.
        if (error != SSL_ERROR_WANT_READ || deadline.HasPassed())
            return false;
        const WaitResult wait = WaitForInput(deadline);
        if (wait == WaitResult::Failed || wait == WaitResult::Cancelled)
            return false;
    }
}

int CmWinSSLBase::Receive(char* buffer, int length, bool blocking)
{
    if (length <= 0)
        return 0;
    bool waited = false;
    // The blocking form's wait for bytes; it starts again whenever some arrive.
    std::optional<NmPlatform::CmClockDeadline> silence;
    for (;;)
    {
        int result = 0;
        int error = SSL_ERROR_NONE;
        bool output = false;
        bool arrived = false;
        bool closed = false;
        uint32_t failure = 0;
        {
            // No wait before this: the engine first delivers what it holds and takes what has
            // arrived at the socket.
            std::lock_guard<std::mutex> engine(m_engineLock);
            ERR_clear_error();
            const uint64_t before = m_receivedBytes;
            m_receiveFailure = 0;
            m_peerClosed = false;
            result = SSL_read(m_session, buffer, length);
            if (result <= 0)
                error = SSL_get_error(m_session, result);
            arrived = m_receivedBytes != before;
            closed = m_peerClosed;
            failure = m_receiveFailure;
            output = HasOutputToSend();
        }
        if (output && !FlushEngineOutput())
            result = -1, error = SSL_ERROR_SYSCALL, closed = false, failure = 0;
        if (result > 0)
            return result;
        if (error == SSL_ERROR_SYSCALL && closed)
            return 0;
        if (error == SSL_ERROR_SYSCALL && failure != 0)
        {
            NmPlatform::SetLastError(failure);
            return -1;
        }
        if (error != SSL_ERROR_WANT_READ)
        {
            // A close notification, renegotiation or a record that does not decrypt.
            NmPlatform::SetLastError(error == SSL_ERROR_ZERO_RETURN ? NmPlatform::WsaEshutdown
                                                                    : NmPlatform::WsaEconnaborted);
            return -1;
        }
        WaitResult wait = WaitResult::Ready;
        if (blocking)
        {
            // Part of a record, or records without data (TLS 1.3 session tickets), is no
            // answer for a blocking reader: read on while the peer keeps sending.
            if (arrived)
                silence.reset();
            if (!silence)
                silence.emplace(
                    static_cast<uint32_t>(std::min<int64_t>(m_timeoutMs, NmPlatform::CmClockDeadline::NoLimit - 1)));
            if (silence->HasPassed())
            {
                NmPlatform::SetLastError(NmPlatform::WsaEtimedout);
                return -1;
            }
            wait = WaitForInput(*silence);
        }
        else
        {
            // One read per call: bytes that arrived without completing a record, or a wait of at
            // most 2 seconds, and the answer is that nothing is there yet.
            if (waited || arrived)
            {
                NmPlatform::SetLastError(NmPlatform::WsaTryAgain);
                return -1;
            }
            waited = true;
            const NmPlatform::CmClockDeadline wait2s(
                static_cast<uint32_t>(std::min<int64_t>(m_timeoutMs / 1000, 2) * 1000));
            wait = WaitForInput(wait2s);
        }
        if (wait == WaitResult::Failed)
            return -1;
    }
}

int CmWinSSLBase::Send(const char* data, int length)
{
    if (length < 1)
        return 0;
    std::lock_guard<std::mutex> sending(m_sendLock);
    for (int offset = 0; offset < length;)
    {
        const int piece = std::min(length - offset, SendPieceSize);
        bool queued = false;
        {
            std::lock_guard<std::mutex> engine(m_engineLock);
            ERR_clear_error();
            if (SSL_write(m_session, data + offset, piece) != piece)
            {
                NmPlatform::SetLastError(NmPlatform::WsaEconnaborted);
                return -1;
            }
            // No other sender runs: the flag of one is clear.
            queued = !m_queued.empty() || m_sendFailure != 0;
        }
        offset += piece;
        if (queued && !SendQueued())
            return -1;
    }
    return length;
}

bool CmWinSSLBase::HasPendingData() const
{
    std::lock_guard<std::mutex> engine(m_engineLock);
    return SSL_has_pending(m_session) == 1;
}

std::vector<uint8_t> CmWinSSLBase::HexToBytes(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < text.size(); i += 2)
    {
        const std::string pair = text.substr(i, 2);
        bytes.push_back(static_cast<uint8_t>(std::strtol(pair.c_str(), nullptr, 16)));
    }
    return bytes;
}
} // namespace NmSocket
