#pragma once

#include "TestSupport/ImageServerPeer/ImageServerReplies.h"
#include "TestSupport/ImageServerPeer/ImageServerRequest.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <openssl/ssl.h>

namespace NmTestSupport
{
// How queued bytes leave the server.
struct SmDelivery
{
    // Sizes of the pieces, each its own send, the last size repeated; empty sends all at once.
    std::vector<size_t> pieces;
    // Real time between two pieces, so that the client reads them apart.
    unsigned pauseMilliseconds = 0;
    // Only this many bytes leave, the rest never: a reply that stalls.
    size_t stallAfter = static_cast<size_t>(-1);
};

// One recorded image of the playback timeline.
struct SmTimelineRecord
{
    int64_t time = 0;
    SmImageReply reply;
};

// An image server on loopback for the client's tests, written over POSIX sockets and OpenSSL
// (TLS 1.2) without any of the client's code. It serves one client connection at a time (a new
// one replaces the old), cuts what arrives into requests at empty lines, parses each with
// Xerces-C and records it, and answers as scripted: by default a connect is accepted, "stop",
// "connectupdate" and the other methods get their plain responses, "live" its response and then
// the live images in a loop, and the moves ("begin", "end", "next", "previous", "goto", and the
// sequence moves) the images of the timeline. Tests queue further bytes with their delivery,
// close or half-close the connection, and wait for requests and connections. One thread serves
// everything; Stop (or destruction) joins it.
class CmSimulatedImageServer
{
public:
    struct SmOptions
    {
        bool tls = false;
        std::string certificateFile; // PEM, with the key in keyFile
        std::string keyFile;
        // The port takes no connection: bound, never listening.
        bool refuse = false;
        // TLS: the connection is accepted and the client's hello never answered.
        bool stallHandshake = false;
    };
    using answer_t = std::function<void(CmSimulatedImageServer& server, const SmImageServerRequest& request)>;

    CmSimulatedImageServer();
    explicit CmSimulatedImageServer(SmOptions options);
    ~CmSimulatedImageServer();
    CmSimulatedImageServer(const CmSimulatedImageServer&) = delete;
    CmSimulatedImageServer& operator=(const CmSimulatedImageServer&) = delete;

    uint16_t GetPort() const { return m_port; }
    // Ends the serving thread and closes every socket.
    void Stop();

    // Replaces the answer to a method; null answers nothing.
    void SetAnswer(const std::string& method, answer_t answer);
    void SetConnectAnswer(const SmConnectAnswer& answer);
    // The images "live" pushes, repeated in order `count` times in all (0: until "stop"), each
    // `intervalMilliseconds` of real time after the last; their request id is the live request's.
    void SetLiveImages(std::vector<SmImageReply> images, unsigned intervalMilliseconds, size_t count = 0);
    void SetTimeline(std::vector<SmTimelineRecord> records);

    // Queued for the current client, sent in order by the serving thread.
    void Send(std::string bytes, SmDelivery delivery = {});
    // After what is queued before them: closes the connection, or ends only its sending side.
    void CloseClient();
    void HalfClose();

    std::vector<SmImageServerRequest> GetRequests() const;
    // Real-time waits, false when the time ran out first.
    bool WaitForRequests(size_t count, unsigned realMilliseconds = 10'000) const;
    bool WaitForConnections(size_t count, unsigned realMilliseconds = 10'000) const;
    // Until everything queued has left (or stalled) and no live images are due.
    bool WaitUntilSent(unsigned realMilliseconds = 10'000) const;
    // Until the current client has closed its end.
    bool WaitForClientClose(unsigned realMilliseconds = 10'000) const;
    size_t GetConnectionCount() const;
    // Bytes sent to all clients so far.
    uint64_t GetSentBytes() const;

private:
    enum class EmAction
    {
        Bytes,
        Close,
        HalfClose,
    };
    struct SmOutgoing
    {
        EmAction action;
        std::string bytes;
        SmDelivery delivery;
    };
    struct SmClient
    {
        int handle = -1;
        SSL* tls = nullptr;
        bool handshaken = false;
        bool open = false;
        std::string received;
    };

    void Serve();
    void Accept();
    void ReadRequests();
    // Sends what is queued; false when the server stops meanwhile.
    bool SendQueued();
    bool SendBytes(const std::string& bytes, const SmDelivery& delivery);
    // Writes all of it (TLS or not); false when the client went away or the server stops.
    bool WriteAll(const char* data, size_t size);
    // Waits for the client's socket (or the stop pipe); false when stopping.
    bool WaitForClient(short events, int milliseconds);
    bool Handshake();
    void CloseCurrent();
    void Answer(const SmImageServerRequest& request);
    void AnswerMove(const SmImageServerRequest& request);
    void QueueLiveImage();
    bool IsStopping() const;

    SmOptions m_options;
    SSL_CTX* m_tlsContext = nullptr;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    SmClient m_client;
    std::thread m_thread;

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    std::deque<SmOutgoing> m_outgoing;
    bool m_sending = false;
    std::vector<SmImageServerRequest> m_requests;
    size_t m_connections = 0;
    bool m_clientClosed = false;
    uint64_t m_sentBytes = 0;
    std::map<std::string, answer_t> m_answers;
    SmConnectAnswer m_connectAnswer;
    std::vector<SmTimelineRecord> m_timeline;
    std::vector<SmImageReply> m_liveImages;
    unsigned m_liveInterval = 0;
    size_t m_liveCount = 0;
    // The push loop: on while a live request is answered and no stop has come.
    bool m_liveOn = false;
    std::string m_liveId;
    size_t m_liveSent = 0;
    std::chrono::steady_clock::time_point m_liveDue;
};
} // namespace NmTestSupport
