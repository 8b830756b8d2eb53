#pragma once

#include "Platform/CertificateStore/CertificateContext.h"
#include "Platform/Clock/Clock.h"
#include "Primitives/Common/InputOutputStream.h"
#include "Primitives/Socket/Socket.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <sys/socket.h>

namespace NmSocket
{
class CmSocketCancelObject;
class CmWinSSLBase;

// One TCP connection, made by CmStreamSocketClient or accepted by CmStreamSocketServer, read and
// written as a byte stream, plain or over TLS alike. Its owner closes it (Close, or the owner's
// CloseConnection); copies name the same socket and share the TLS object, and destroying a copy
// closes nothing. Read and Write may run on two threads at once; everything else belongs to one
// thread at a time. A mode given to one Read or Write applies to that call only; two threads
// that pass different modes switch the socket under each other, so such callers agree on one.
class CmStreamSocketConnection : public ImSocket, public NmCommon::ImInputOutputStream
{
public:
    CmStreamSocketConnection() = default;
    CmStreamSocketConnection(const CmStreamSocketConnection& other);
    CmStreamSocketConnection& operator=(const CmStreamSocketConnection&) = delete;
    ~CmStreamSocketConnection() override;

    SOCKET GetSocketHandle() const override { return m_handle; }
    void GetSocketHandles(std::vector<SOCKET>& handles) const override;

    // Bytes received, at most `size`; 0 when a non-blocking call found nothing. A blocking call
    // returns with bytes or fails, over TLS too, where it waits for a whole record and gives up
    // (inner error code WsaEtimedout) when the TLS time-out passes without a byte arriving. The
    // peer's close is CmSocketError kind 12 with an inner kind 1 "Disconnected by other end!";
    // every failure is kind 12 and leaves the socket open.
    uint64_t Read(void* buffer, uint64_t size, stream_mode_t mode) override;
    // What has arrived, at most `size` bytes, without waiting and without changing the socket's
    // mode: 0 when nothing has (over TLS: no whole record yet). Failures as for Read.
    uint64_t ReadWithoutWaiting(void* buffer, uint64_t size);
    // The same into `buffer` and, once it is full, on into `beyond`, in one call; over TLS only
    // into `buffer`. The count is of both.
    uint64_t ReadWithoutWaiting(void* buffer, uint64_t size, void* beyond, uint64_t beyondSize);
    // Bytes sent; may be fewer than `size` on a plain connection (the caller sends the rest), 0
    // when a non-blocking call could send nothing. A TLS connection sends all or fails. Failures
    // are CmSocketError kind 13.
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t mode) override;
    // Every Write goes straight to the socket.
    void Flush() override {}

    // mode_default and mode_blocking make the socket blocking, mode_non_blocking non-blocking.
    // Failures are CmSocketError kind 7.
    void SetMode(stream_mode_t mode);
    // For a plain connection: lets ReadWithinTurn wait in the receive itself, a wait and a read
    // in one system call. The socket blocks underneath from now on, waiting at most `turn` per
    // receive; the recorded mode and every Read and Write keep their meaning (a non-blocking one
    // says so per call). False, and nothing changed, over TLS. Failures are CmSocketError kind 7.
    bool WaitInReceives(const NmTimeStamp::CmTimeSpan& turn);
    // After WaitInReceives: what has arrived, at most `size` bytes, waiting up to the turn for
    // the first; 0 when it passed. Failures as for Read.
    uint64_t ReadWithinTurn(void* buffer, uint64_t size);
    stream_mode_t GetMode() const { return m_mode; }
    // Waits until one of the requested conditions holds or the time-out ends; each requested
    // flag stays true only when its condition holds. `error` stands for out-of-band data, or
    // for the peer having closed its side.
    // A cancel object lent as `wake` ends the wait early once it is cancelled (the cancellation
    // stays pending); the flags then tell the socket's state as usual.
    // A deadline lent as `until` takes the time-out's place: a bound fixed earlier then holds
    // however the clock moved since.
    // Failures are CmSocketError kind 11.
    void Wait(bool& readable, bool& writable, bool& error, const NmTimeStamp::CmTimeSpan& timeout,
              CmSocketCancelObject* wake = nullptr, const NmPlatform::CmClockDeadline* until = nullptr);

    void SetLingerValue(bool on, const NmTimeStamp::CmTimeSpan& time);
    void SetReceiveBufferSize(uint32_t bytes);
    void SetSendBufferSize(uint32_t bytes);

    // The peer's name from the resolver, or its numeric address. CmSocketError kind 14.
    std::string GetRemoteHostname() const;
    std::string GetRemoteAddress() const;
    uint16_t GetRemotePort() const;

    // Client-side TLS: the server certificate must match `peerName` and chain to a trusted root
    // as the flags ask. Failure: CmSocketError kind 22. A cancel object, lent by a connect that
    // holds its lock, ends the handshake's waits when it is cancelled (also kind 22 here).
    void InitializeSSL(const std::string& peerName, bool verifyCertificateChain, bool verifyHostName,
                       uint32_t timeoutMilliseconds, CmSocketCancelObject* cancel = nullptr);
    // Server-side TLS with the server's certificate; the client's is not examined. Failure closes
    // the connection and throws CmSocketError kind 22.
    void InitializeSSLServerSideConnection(NmPlatform::CertificateContextPtr certificate, uint32_t timeoutMilliseconds);
    bool IsSSLConnected() const;
    // A connection accepted by a TLS server carries its handshake until the thread that serves
    // it runs it here (10 s time-out), so one silent client cannot stall the accepting thread.
    // Does nothing for a connection without a pending handshake; failure is as for
    // InitializeSSLServerSideConnection.
    void CompletePendingServerHandshake();
    bool HasPendingServerHandshake() const { return m_pendingServerCertificate != nullptr; }

    // Ends TLS (a client sends its close notification) and closes the socket.
    void Close();
    // Ends both directions of the socket without closing it, from any thread: a read or write
    // waiting on another thread returns with an error at once. Failures are ignored.
    void Shutdown();
    // Ends the receives only, from any thread: a receive waiting on another thread returns at
    // once (as closed by the peer when nothing had arrived), and the peer is told nothing; sends
    // go on. Failures are ignored.
    void ShutdownReceives();

private:
    friend class CmStreamSocketClient;
    friend class CmStreamSocketServer;

    void Attach(SOCKET handle) { m_handle = handle; }
    void SetPendingServerCertificate(NmPlatform::CertificateContextPtr certificate)
    {
        m_pendingServerCertificate = std::move(certificate);
    }
    void SetRemoteAddress(const void* address, size_t length);
    uint64_t ReadOnce(void* buffer, uint64_t size, bool wait);
    // A plain receive's result as a count: 0 when nothing had arrived; the peer's close and
    // failures throw.
    static uint64_t Received(int64_t received);
    uint64_t WriteOnce(const void* buffer, uint64_t size, bool wait);

    std::atomic<stream_mode_t> m_mode{mode_blocking};
    // Set by WaitInReceives: the socket stays blocking whatever the mode says.
    std::atomic<bool> m_receivesWait{false};
    SOCKET m_handle = INVALID_SOCKET;
    // Taken by Close and Shutdown: a shutdown from another thread never meets a handle that is
    // being closed, or a number the system has already handed to another socket.
    std::mutex m_handleLock;
    sockaddr_storage m_remoteAddress{};
    std::shared_ptr<CmWinSSLBase> m_tls;
    NmPlatform::CertificateContextPtr m_pendingServerCertificate;
};
} // namespace NmSocket
