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
class CmSocketCancelObject;

// TLS on one connected TCP socket ("WinSSL", the system's word for this layer). Initialize runs
// the handshake; afterwards Receive decrypts what arrives and Send encrypts what the connection
// writes. The TLS engine reads and writes the socket itself, never waiting there (never raising
// SIGPIPE either): it takes whatever has arrived, up to 64 KiB at a time, into its own receive
// area and keeps it until it is decrypted, including bytes that came in the same read as the last
// handshake message; records the socket has no room for wait in a queue that SendAll empties. All
// waits are ours, outside the engine's lock, so one thread may Receive while another Sends; two
// Receives or two Sends must not overlap, and neither may run during Initialize or destruction.
// The socket is borrowed: the connection closes it.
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
    // A cancel object whose Cancel also ends the handshake's waits (Initialize then fails), or
    // null. Set by a connect that holds the object's lock, as CmStreamSocketClient::Connect does:
    // each wait leaves that lock for its duration, so the Cancel can land.
    void SetCancelObject(CmSocketCancelObject* cancel) { m_cancel = cancel; }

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
    // Throws NmError::CmError "Socket was closed unexpectedly" when the socket reports an error
    // or hang-up.
    bool SendAll(const uint8_t* data, size_t length);
    // Sends what the engine has produced and the socket had no room for (any part of records,
    // alerts, the close notification), in order. Errors as SendAll's.
    bool FlushEngineOutput();
    void SetTimeout(int64_t timeoutMs) { m_timeoutMs = timeoutMs < 5000 ? 5000 : timeoutMs; }

    SOCKET m_socket;
    SSL* m_session;
    NmPlatform::CertificateContextPtr m_certificate;
    int64_t m_timeoutMs = 5000;
    std::atomic<bool> m_isSecure{false};
    // Guards the engine and the queue, flags and counters below, shared by Receive and Send; held
    // for every engine call, never while waiting.
    mutable std::mutex m_engineLock;

private:
    // The engine's largest read from the socket: several records of the largest size, so a bulk
    // transfer takes one system call for many of them.
    static constexpr int ReceiveAreaSize = 64 * 1024;
    // Send hands the engine one record's worth at a time and empties the queue after each, so
    // no more than one record's tail is ever copied into the queue while the socket is full.
    static constexpr int SendPieceSize = 16 * 1024;

    enum class WaitResult
    {
        Ready,
        TimedOut,
        Failed,
        Cancelled,
    };
    // Waits until `deadline` for bytes (or the end of the stream) at the socket, or for the
    // cancel object's event.
    WaitResult WaitForInput(const NmPlatform::CmClockDeadline& deadline) const;
    // With m_sendLock held: SendAll of what is queued until nothing is.
    bool SendQueued();
    // A direct send of the engine failed: reported as SendAll reports it.
    bool ReportSendFailure(uint32_t code) const;
    // With m_engineLock held.
    bool HasOutputToSend() const { return !m_flushing && (!m_queued.empty() || m_sendFailure != 0); }

    // The engine's way to the socket; every call comes with m_engineLock held.
    static BIO_METHOD* SocketMethod();
    static int EngineWrite(BIO* bio, const char* data, int length);
    static int EngineRead(BIO* bio, char* buffer, int length);
    static long EngineControl(BIO* bio, int command, long number, void* pointer);

    std::mutex m_sendLock;          // one sender at a time on the wire, so records stay in order
    std::vector<uint8_t> m_queued;  // engine output the socket had no room for yet
    std::vector<uint8_t> m_sending; // the batch of m_queued on its way out (with m_sendLock)
    bool m_flushing = false;        // a batch is on its way out: new output joins the queue
    uint32_t m_sendFailure = 0;     // the socket code of a failed direct send, not yet reported
    uint64_t m_receivedBytes = 0;   // bytes the engine has taken from the socket
    uint32_t m_receiveFailure = 0;  // the socket code of a failed read in this Receive
    bool m_peerClosed = false;      // the socket reported the end of the stream in this Receive
    CmSocketCancelObject* m_cancel = nullptr;
};
} // namespace NmSocket
