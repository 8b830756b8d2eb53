#pragma once

#include "Platform/CertificateStore/CertificateContext.h"
#include "Platform/Clock/Clock.h"
#include "Primitives/Socket/Socket.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/ssl.h>

namespace NmSocket
{
// TLS on one connected TCP socket ("WinSSL", the system's word for this layer). Initialize runs
// the handshake; afterwards Receive decrypts what arrives and Send encrypts what the connection
// writes. The TLS engine works on memory buffers: every byte that leaves goes through SendAll
// (never raising SIGPIPE), and every byte that arrives is kept until it is decrypted, including
// bytes that came in the same read as the last handshake message. One thread may Receive while
// another Sends; two Receives or two Sends must not overlap, and neither may run during
// Initialize or destruction. The socket is borrowed: the connection closes it.
class CmWinSSLBase
{
public:
    CmWinSSLBase(const CmWinSSLBase&) = delete;
    CmWinSSLBase& operator=(const CmWinSSLBase&) = delete;
    virtual ~CmWinSSLBase();

    // Runs the handshake; true when it completed within the time-out (at least 5000 ms).
    // Failures of every kind are false; only "Socket was closed unexpectedly" is thrown.
    virtual bool Initialize(int64_t timeoutMs, bool verify, bool verifyHostName,
                            NmPlatform::CertificateContextPtr certificate) = 0;
    virtual bool Shutdown() = 0;

    // > 0: bytes delivered; 0: the peer closed the socket; -1: failure. Bytes come a record at a
    // time, and a record may take several socket reads. The non-blocking form waits at most 2
    // seconds for one read and then reports WsaTryAgain when no record is complete; the blocking
    // form reads on until a record is, and gives up with WsaEtimedout only when m_timeoutMs pass
    // without a byte arriving.
    int Receive(char* buffer, int length, bool blocking = false);
    // The length when all of it was encrypted and sent, 0 for a length below 1, -1 on failure.
    int Send(const char* data, int length);
    // Received bytes wait here (decrypted or not): a wait for readability answers at once.
    bool HasPendingData() const;
    bool IsSecure() const { return m_isSecure; }

    // Pairs of hexadecimal digits to bytes ("0aFF" gives 0x0A 0xFF); a last single digit gives
    // a byte of its own.
    static std::vector<uint8_t> HexToBytes(const std::string& text);

protected:
    CmWinSSLBase(SOCKET socket, SSL* session);

    // Drives the handshake to its end or failure within m_timeoutMs.
    bool RunHandshake();
    // Sends a whole buffer on the raw socket, waiting in steps of 50 ms while the socket is
    // full; a partial send goes on with the rest. Gives up after m_timeoutMs without progress.
    // Throws NmError::CmError "Socket was closed
    // unexpectedly" when the socket reports an error or hang-up.
    bool SendAll(const uint8_t* data, size_t length);
    // Sends what the engine has produced (alerts, close notification, tickets answered).
    bool FlushEngineOutput();
    void SetTimeout(int64_t timeoutMs) { m_timeoutMs = timeoutMs < 5000 ? 5000 : timeoutMs; }

    SOCKET m_socket;
    SSL* m_session;
    NmPlatform::CertificateContextPtr m_certificate;
    int64_t m_timeoutMs = 5000;
    std::atomic<bool> m_isSecure{false};

private:
    enum class ReadResult
    {
        Data,
        Nothing,
        Closed,
        Failed,
    };
    // Waits until `deadline` for the socket and moves what arrived (at most 8192 bytes) into the
    // engine.
    ReadResult ReadFromSocket(const NmPlatform::CmClockDeadline& deadline);
    std::vector<uint8_t> TakeEngineOutput();

    BIO* m_input = nullptr;  // received, not yet decrypted; owned by m_session
    BIO* m_output = nullptr; // encrypted, not yet sent; owned by m_session
    uint8_t m_receiveArea[8192];
    mutable std::mutex m_engineLock; // the engine's state, shared by Receive and Send
    std::mutex m_sendLock;           // keeps records in order on the wire
};
} // namespace NmSocket
