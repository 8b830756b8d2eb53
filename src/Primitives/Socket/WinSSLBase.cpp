#include "Primitives/Socket/WinSSLBase.h"

#include "Platform/Clock/Clock.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Socket/posix/SocketOS.h"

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
} // namespace

CmWinSSLBase::CmWinSSLBase(SOCKET socket, SSL* session)
    : m_socket(socket)
    , m_session(session)
{
    if (!m_session)
        throw NmError::CmSystemError(QM_LOCATION, "Couldn't initialize SSPI :");
    m_input = BIO_new(BIO_s_mem());
    m_output = BIO_new(BIO_s_mem());
    if (!m_input || !m_output)
    {
        BIO_free(m_input);
        BIO_free(m_output);
        SSL_free(m_session);
        throw NmError::CmSystemError(QM_LOCATION, "Couldn't initialize SSPI :");
    }
    // An empty input buffer asks for more instead of reporting the end of the stream.
    BIO_set_mem_eof_return(m_input, -1);
    SSL_set_bio(m_session, m_input, m_output);
}

CmWinSSLBase::~CmWinSSLBase()
{
    SSL_free(m_session);
}

std::vector<uint8_t> CmWinSSLBase::TakeEngineOutput()
{
    std::vector<uint8_t> bytes(BIO_ctrl_pending(m_output));
    if (!bytes.empty())
    {
        const int read = BIO_read(m_output, bytes.data(), static_cast<int>(bytes.size()));
        bytes.resize(read > 0 ? static_cast<size_t>(read) : 0);
    }
    return bytes;
}

bool CmWinSSLBase::FlushEngineOutput()
{
    std::lock_guard<std::mutex> sending(m_sendLock);
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> engine(m_engineLock);
        bytes = TakeEngineOutput();
    }
    return bytes.empty() || SendAll(bytes.data(), bytes.size());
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
        if (ready > 0 && (handle.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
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

CmWinSSLBase::ReadResult CmWinSSLBase::ReadFromSocket(const NmPlatform::CmClockDeadline& deadline)
{
    pollfd handle{m_socket, POLLIN, 0};
    const int ready = CmSocketOS::Poll(&handle, 1, deadline);
    if (ready < 0)
        return ReadResult::Failed;
    if (ready == 0)
        return ReadResult::Nothing;
    const ssize_t received = CmSocketOS::Receive(m_socket, m_receiveArea, sizeof m_receiveArea);
    if (received == 0)
        return ReadResult::Closed;
    if (received < 0)
        return NmPlatform::GetLastError() == NmPlatform::WsaEwouldblock ? ReadResult::Nothing : ReadResult::Failed;
    std::lock_guard<std::mutex> engine(m_engineLock);
    BIO_write(m_input, m_receiveArea, static_cast<int>(received));
    return ReadResult::Data;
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
        if (error != SSL_ERROR_WANT_READ)
            return false;
        for (;;)
        {
            if (deadline.HasPassed())
                return false;
            const ReadResult read = ReadFromSocket(deadline);
            if (read == ReadResult::Data)
                break;
            if (read != ReadResult::Nothing)
                return false;
        }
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
        {
            std::lock_guard<std::mutex> engine(m_engineLock);
            ERR_clear_error();
            result = SSL_read(m_session, buffer, length);
            if (result <= 0)
                error = SSL_get_error(m_session, result);
            output = BIO_ctrl_pending(m_output) > 0;
        }
        if (output && !FlushEngineOutput())
            result = -1, error = SSL_ERROR_SYSCALL;
        if (result > 0)
            return result;
        if (error != SSL_ERROR_WANT_READ)
        {
            // A close notification, renegotiation or a record that does not decrypt.
            NmPlatform::SetLastError(error == SSL_ERROR_ZERO_RETURN ? NmPlatform::WsaEshutdown
                                                                    : NmPlatform::WsaEconnaborted);
            return -1;
        }
        ReadResult read = ReadResult::Nothing;
        if (blocking)
        {
            // Part of a record, or records without data (TLS 1.3 session tickets), is no
            // answer for a blocking reader: read on while the peer keeps sending.
            if (!silence)
                silence.emplace(
                    static_cast<uint32_t>(std::min<int64_t>(m_timeoutMs, NmPlatform::CmClockDeadline::NoLimit - 1)));
            if (silence->HasPassed())
            {
                NmPlatform::SetLastError(NmPlatform::WsaEtimedout);
                return -1;
            }
            read = ReadFromSocket(*silence);
            if (read == ReadResult::Data)
                silence.reset();
        }
        else
        {
            if (waited)
            {
                NmPlatform::SetLastError(NmPlatform::WsaTryAgain);
                return -1;
            }
            waited = true;
            const NmPlatform::CmClockDeadline wait(
                static_cast<uint32_t>(std::min<int64_t>(m_timeoutMs / 1000, 2) * 1000));
            read = ReadFromSocket(wait);
        }
        if (read == ReadResult::Closed)
            return 0;
        if (read == ReadResult::Failed)
            return -1;
    }
}

int CmWinSSLBase::Send(const char* data, int length)
{
    if (length < 1)
        return 0;
    std::lock_guard<std::mutex> sending(m_sendLock);
    std::vector<uint8_t> bytes;
    {
        std::lock_guard<std::mutex> engine(m_engineLock);
        ERR_clear_error();
        const int written = SSL_write(m_session, data, length);
        bytes = TakeEngineOutput();
        if (written != length)
        {
            NmPlatform::SetLastError(NmPlatform::WsaEconnaborted);
            return -1;
        }
    }
    return SendAll(bytes.data(), bytes.size()) ? length : -1;
}

bool CmWinSSLBase::HasPendingData() const
{
    std::lock_guard<std::mutex> engine(m_engineLock);
    return SSL_pending(m_session) > 0 || BIO_ctrl_pending(m_input) > 0;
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
