/*
 * Runs a small image server on a loopback port, with one thread that polls a wake pipe, the
 * listening socket and the current client. Calls from test threads change state under m_lock, and
 * those that queue work add to m_outgoing and write a byte to the pipe, so that the serving thread
 * does the sending. Received bytes are cut into requests, recorded and answered, and the answers
 * go through that same queue. m_client has no lock: the serving thread owns it, and Stop touches
 * it only after the join. m_changed tells waiting tests that requests, connections or the queue
 * have moved on.
 */
#include "TestSupport/ImageServerPeer/SimulatedImageServer.h"

#include "TestSupport/Loopback.h"

#include <algorithm>
#include <stdexcept>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NmTestSupport
{
namespace
{
// The end of the last line and the empty line after it; a request is cut behind these four bytes.
constexpr std::string_view EmptyLine = "\r\n\r\n";

// Adds the flag to those the handle already has. The listener needs it: a connection can vanish
// between poll and accept, and accept would then block the serving thread.
void SetNonBlocking(int handle)
{
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL, 0) | O_NONBLOCK);
}

// Takes a port and never calls listen, so that the system refuses connections to it while no other
// process can be given the port. The zeroed address asks for port 0, which lets the system choose;
// getsockname then tells which one it was.
int BoundNotListening(uint16_t& port)
{
    const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (handle < 0 || ::bind(handle, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("simulated image server: cannot bind");
    port = ntohs(address.sin_port);
    return handle;
}
} // namespace

CmSimulatedImageServer::CmSimulatedImageServer()
    : CmSimulatedImageServer(SmOptions{})
{
}

CmSimulatedImageServer::CmSimulatedImageServer(SmOptions options)
    : m_options(std::move(options))
{
    // Must come before the thread starts, since Parse runs on that thread.
    SmImageServerRequest::StartParser();
    if (m_options.tls)
    {
        m_tlsContext = SSL_CTX_new(TLS_server_method());
        // The same version as minimum and maximum leaves TLS 1.2 as the only one to agree on.
        SSL_CTX_set_min_proto_version(m_tlsContext, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(m_tlsContext, TLS1_2_VERSION);
        if (SSL_CTX_use_certificate_chain_file(m_tlsContext, m_options.certificateFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(m_tlsContext, m_options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        {
            // The destructor does not run for an object whose constructor throws, so the context
            // is released here.
            SSL_CTX_free(m_tlsContext);
            throw std::runtime_error("simulated image server: cannot load the certificate");
        }
    }
    m_listener = m_options.refuse ? BoundNotListening(m_port) : ListenOnLoopback(m_port);
    if (m_listener < 0 || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("simulated image server: cannot listen");
    SetNonBlocking(m_listener);
    // Started last: the thread reads the options, the TLS context, the listener and the pipe
    // without a lock, so they must be in place by now and stay unchanged while it runs.
    m_thread = std::thread([this] { Serve(); });
}

CmSimulatedImageServer::~CmSimulatedImageServer()
{
    // The thread must have ended before the handles it polls are closed.
    Stop();
    if (m_listener >= 0)
        ::close(m_listener);
    for (int& handle : m_wake)
        if (handle >= 0)
            ::close(handle);
    if (m_tlsContext != nullptr)
        SSL_CTX_free(m_tlsContext);
}

// Sets the flag before it writes the byte, so that the woken thread finds the flag set. A second
// call finds no thread to join and no client to close. An answer function must not call this: it
// runs on the serving thread, which cannot join itself.
void CmSimulatedImageServer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
    }
    // The value of the byte is never looked at. If the non-blocking pipe is full the write fails
    // without harm, as the bytes already in it wake the thread.
    const char byte = 's';
    (void)!::write(m_wake[1], &byte, 1);
    if (m_thread.joinable())
        m_thread.join();
    CloseCurrent();
}

void CmSimulatedImageServer::SetAnswer(const std::string& method, answer_t answer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_answers[method] = std::move(answer);
}

void CmSimulatedImageServer::SetConnectAnswer(const SmConnectAnswer& answer)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_connectAnswer = answer;
}

// Call this before the client asks for live images: nothing here wakes the serving thread, and the
// count of images sent starts again only with a "live" request.
void CmSimulatedImageServer::SetLiveImages(std::vector<SmImageReply> images, unsigned intervalMilliseconds,
                                           size_t count)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_liveImages = std::move(images);
    m_liveInterval = intervalMilliseconds;
    m_liveCount = count;
}

void CmSimulatedImageServer::SetTimeline(std::vector<SmTimelineRecord> records)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_timeline = std::move(records);
}

// May be called from a test or from an answer function, which runs without the lock. Bytes queued
// while no client is connected are lost: SendQueued drops them, or Accept clears them. Wait for
// the connection first.
void CmSimulatedImageServer::Send(std::string bytes, SmDelivery delivery)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_outgoing.push_back(SmOutgoing{EmAction::Bytes, std::move(bytes), std::move(delivery)});
    }
    const char byte = 'q';
    (void)!::write(m_wake[1], &byte, 1);
}

void CmSimulatedImageServer::CloseClient()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_outgoing.push_back(SmOutgoing{EmAction::Close, {}, {}});
    }
    const char byte = 'c';
    (void)!::write(m_wake[1], &byte, 1);
}

void CmSimulatedImageServer::HalfClose()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_outgoing.push_back(SmOutgoing{EmAction::HalfClose, {}, {}});
    }
    const char byte = 'h';
    (void)!::write(m_wake[1], &byte, 1);
}

std::vector<SmImageServerRequest> CmSimulatedImageServer::GetRequests() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

// Counts all requests since the start, as the list never shrinks: to wait for two more after five,
// ask for seven.
bool CmSimulatedImageServer::WaitForRequests(size_t count, unsigned realMilliseconds) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(realMilliseconds),
                              [&] { return m_requests.size() >= count; });
}

bool CmSimulatedImageServer::WaitForConnections(size_t count, unsigned realMilliseconds) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(realMilliseconds),
                              [&] { return m_connections >= count; });
}

// An empty queue is not enough, as the entry being sent has already left it; m_sending covers that
// gap. With a live count of 3 and two images sent, one is still due and the wait goes on. With a
// count of 0 and images set, it can succeed only once the loop has ended.
bool CmSimulatedImageServer::WaitUntilSent(unsigned realMilliseconds) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(realMilliseconds),
                              [&]
                              {
                                  const bool liveDue = m_liveOn && !m_liveImages.empty() &&
                                                       (m_liveCount == 0 || m_liveSent < m_liveCount);
                                  return m_outgoing.empty() && !m_sending && !liveDue;
                              });
}

// The flag is set when reading finds the end of the connection, and the next accepted client
// clears it. A close by the server, as through CloseClient, does not set it.
bool CmSimulatedImageServer::WaitForClientClose(unsigned realMilliseconds) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(realMilliseconds), [&] { return m_clientClosed; });
}

size_t CmSimulatedImageServer::GetConnectionCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_connections;
}

uint64_t CmSimulatedImageServer::GetSentBytes() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sentBytes;
}

bool CmSimulatedImageServer::IsStopping() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_stopping;
}

// Each round works out how long to sleep, polls, takes a new client or reads the current one,
// queues a live image if one is due, and sends what is queued.
void CmSimulatedImageServer::Serve()
{
    while (!IsStopping())
    {
        // Sleeps without limit when nothing is due, not at all when something is queued, and
        // otherwise until the next live image. Part milliseconds are cut off: 25.7 ms left gives
        // 25, and further short rounds pass the rest.
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_outgoing.empty())
                timeout = 0;
            else if (m_liveOn && !m_liveImages.empty() && (m_liveCount == 0 || m_liveSent < m_liveCount))
            {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(m_liveDue - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
            }
        }
        pollfd handles[3] = {{m_wake[0], POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
        nfds_t count = 1;
        // Linux reports a hang-up for a TCP socket that does not listen, so polling a refusing one
        // would return at once in every round.
        if (!m_options.refuse)
            handles[count++] = {m_listener, POLLIN, 0};
        // A TLS client without a finished handshake is not polled: SSL_read would carry the
        // handshake on and so answer the hello that stallHandshake holds back.
        const bool readClient = m_client.open && (m_tlsContext == nullptr || m_client.handshaken);
        const nfds_t clientIndex = count;
        if (readClient)
            handles[count++] = {m_client.handle, POLLIN, 0};
        const int ready = ::poll(handles, count, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        // The pipe is emptied, or the next poll would return at once. What there is to do comes
        // from the flags and the queue, so one round can serve many wake-ups.
        if (handles[0].revents != 0)
        {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0)
            {
            }
        }
        if (IsStopping())
            return;
        // A new connection goes first. Accept closes the old client, so what poll said about that
        // one no longer counts in this round.
        if (!m_options.refuse && handles[1].revents != 0)
            Accept();
        else if (readClient && handles[clientIndex].revents != 0)
            ReadRequests();
        {
            // Looked at afresh, as a request handled just now may have started or ended the loop.
            // At most one image is queued in a round, which gives requests their turn between
            // images.
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_liveOn && !m_liveImages.empty() && (m_liveCount == 0 || m_liveSent < m_liveCount) &&
                std::chrono::steady_clock::now() >= m_liveDue)
                QueueLiveImage();
        }
        if (!SendQueued())
            return;
    }
}

void CmSimulatedImageServer::Accept()
{
    const int handle = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (handle < 0)
        return;
    // Called before the lock is taken, because it locks m_lock itself.
    CloseCurrent();
    // Without this the system may hold small sends back and join them, and the pieces of a
    // delivery would not leave one by one.
    const int noDelay = 1;
    ::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    m_client.handle = handle;
    m_client.open = true;
    m_client.handshaken = false;
    m_client.received.clear();
    {
        // The queue is cleared and the connection counted under one lock, so bytes queued after
        // WaitForConnections has seen this client are kept. The count rises before the TLS
        // handshake and so includes clients whose handshake fails or stalls.
        std::lock_guard<std::mutex> lock(m_lock);
        // What was queued for the old client dies with it, as does its live loop.
        m_outgoing.clear();
        m_liveOn = false;
        m_clientClosed = false;
        ++m_connections;
    }
    m_changed.notify_all();
    if (m_tlsContext != nullptr)
    {
        m_client.tls = SSL_new(m_tlsContext);
        SSL_set_fd(m_client.tls, handle);
        SSL_set_accept_state(m_client.tls);
        if (!m_options.stallHandshake && !Handshake())
            CloseCurrent();
    }
}

// Drives the handshake over the non-blocking socket, waiting for whichever direction OpenSSL asks
// for. The serving thread does nothing else meanwhile; each single wait ends after ten seconds.
bool CmSimulatedImageServer::Handshake()
{
    for (;;)
    {
        const int result = SSL_do_handshake(m_client.tls);
        if (result == 1)
        {
            m_client.handshaken = true;
            return true;
        }
        const int error = SSL_get_error(m_client.tls, result);
        // SSL_get_error also looks at the thread's error queue, so an entry left there could make
        // a later call look failed. It is cleared only after the error has been read.
        ERR_clear_error();
        if (error == SSL_ERROR_WANT_READ)
        {
            if (!WaitForClient(POLLIN, 10'000))
                return false;
        }
        else if (error == SSL_ERROR_WANT_WRITE)
        {
            if (!WaitForClient(POLLOUT, 10'000))
                return false;
        }
        else
            return false;
    }
}

// Also returns false when the time has run out or poll fails, so callers give the client up in
// each of these cases.
bool CmSimulatedImageServer::WaitForClient(short events, int milliseconds)
{
    pollfd handles[2] = {{m_wake[0], POLLIN, 0}, {m_client.handle, events, 0}};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        if (IsStopping())
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left < 0)
            return false;
        const int ready = ::poll(handles, 2, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            return false;
        if (handles[0].revents != 0)
        {
            // A wake-up for queued bytes is no reason to stop waiting; the stop flag is.
            char drain[64];
            // No queued work is lost with these bytes: Serve looks at the queue itself before it
            // sleeps.
            while (::read(m_wake[0], drain, sizeof drain) > 0)
            {
            }
        }
        // Errors and hang-ups count as ready too; the caller's next call on the socket then meets
        // them.
        if (handles[1].revents != 0)
            return true;
    }
}

// Reads until the socket has no more for now, then cuts complete requests off the front. With TLS
// this is needed, as decrypted bytes can wait inside OpenSSL where poll does not see them.
void CmSimulatedImageServer::ReadRequests()
{
    char buffer[16384];
    for (;;)
    {
        ssize_t count = 0;
        if (m_client.tls != nullptr)
        {
            const int result = SSL_read(m_client.tls, buffer, sizeof buffer);
            if (result <= 0)
            {
                const int error = SSL_get_error(m_client.tls, result);
                ERR_clear_error();
                if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
                    break;
                // A TLS close and a TLS failure both end up as the end of the connection below.
                count = 0;
            }
            else
                count = result;
        }
        else
        {
            count = ::recv(m_client.handle, buffer, sizeof buffer, 0);
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                break;
        }
        if (count <= 0)
        {
            // The client closed its end (or the connection failed): nothing more is read.
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_clientClosed = true;
                m_liveOn = false;
            }
            m_changed.notify_all();
            CloseCurrent();
            return;
        }
        m_client.received.append(buffer, static_cast<size_t>(count));
    }
    for (;;)
    {
        // With "A", an empty line and "B" received, the end is found at 1, the block is the first
        // 5 bytes, and "B" stays until the rest of its request arrives.
        const size_t end = m_client.received.find(EmptyLine);
        if (end == std::string::npos)
            return;
        SmImageServerRequest request = SmImageServerRequest::Parse(m_client.received.substr(0, end + EmptyLine.size()));
        m_client.received.erase(0, end + EmptyLine.size());
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_requests.push_back(request);
        }
        // Waiting tests are told before the answer is queued, so a request can be seen while its
        // answer has not yet left.
        m_changed.notify_all();
        Answer(request);
    }
}

void CmSimulatedImageServer::Answer(const SmImageServerRequest& request)
{
    const std::string id = request.Element("requestid");
    answer_t scripted;
    bool hasScript = false;
    SmConnectAnswer connectAnswer;
    {
        // The script is copied out and called without the lock, since it will normally call Send
        // or SetAnswer, which lock m_lock themselves.
        std::lock_guard<std::mutex> lock(m_lock);
        if (const auto found = m_answers.find(request.method); found != m_answers.end())
        {
            hasScript = true;
            scripted = found->second;
        }
        connectAnswer = m_connectAnswer;
    }
    if (hasScript)
    {
        // An entry that holds a null function still counts as a script, which is how a method is
        // kept unanswered instead of getting its default.
        if (scripted)
            scripted(*this, request);
        return;
    }
    if (!request.parsed)
        return;
    const std::string& method = request.method;
    if (method == "connect")
        Send(ConnectResponseText(id, connectAnswer));
    else if (method == "connectupdate")
        Send(MethodResponseText(id, method, "<connected>yes</connected>"));
    else if (method == "live")
    {
        // Queued before the loop is turned on, so the response leaves ahead of the first image.
        // Send locks m_lock, so the lock can only be taken after it.
        Send(MethodResponseText(id, method));
        std::lock_guard<std::mutex> lock(m_lock);
        m_liveOn = true;
        m_liveId = id;
        m_liveSent = 0;
        // Due at once: Serve queues the first image in this same round. A repeated "live" starts
        // again with the first image and the new request id.
        m_liveDue = std::chrono::steady_clock::now();
    }
    else if (method == "stop")
    {
        {
            // Turned off before the response is queued, so no live image follows it.
            std::lock_guard<std::mutex> lock(m_lock);
            m_liveOn = false;
        }
        Send(MethodResponseText(id, method));
    }
    else if (method == "begin" || method == "end" || method == "next" || method == "previous" || method == "goto" ||
             method == "nextsequence" || method == "previoussequence")
        AnswerMove(request);
    else
        Send(MethodResponseText(id, method));
}

// Picks a record by the request's time and sends its image; the records must be in ascending order
// of time. With 100, 200 and 300, "goto" 150 gives 200 and "goto" 400 the last one, "next" 200
// gives 300, and "previous" 200 gives 100. "next" from 300 and "previous" from 100 send nothing.
// The sequence moves work like the plain ones.
void CmSimulatedImageServer::AnswerMove(const SmImageServerRequest& request)
{
    const std::string& method = request.method;
    std::vector<SmTimelineRecord> timeline;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        timeline = m_timeline;
    }
    // Only "goto" gets a response besides the image, and it gets one even when the timeline is
    // empty.
    if (method == "goto")
        Send(MethodResponseText(request.Element("requestid"), method, "<result>ok</result>"));
    if (timeline.empty())
        return;
    // A missing time or one that is no number becomes 0.
    const int64_t time = std::strtoll(request.Element("time").c_str(), nullptr, 10);
    size_t index = 0;
    if (method == "end")
        index = timeline.size() - 1;
    else if (method == "goto")
    {
        while (index + 1 < timeline.size() && timeline[index].time < time)
            ++index;
    }
    else if (method == "next" || method == "nextsequence")
    {
        while (index < timeline.size() && timeline[index].time <= time)
            ++index;
        if (index == timeline.size())
            return;
    }
    else if (method == "previous" || method == "previoussequence")
    {
        index = timeline.size();
        while (index > 0 && timeline[index - 1].time >= time)
            --index;
        if (index == 0)
            return;
        --index;
    }
    SmImageReply reply = timeline[index].reply;
    reply.requestId = request.Element("requestid");
    // The neighbours' times, as a server tells them with every recorded image, in place of any
    // the record brought.
    std::erase_if(reply.headers, [](const auto& header)
                  { return header.first == "Prev" || header.first == "Current" || header.first == "Next"; });
    // Each header goes in at the front, so the order ends up as Next, Prev, Current and then the
    // record's own. The first record gets no Prev and the last no Next.
    reply.headers.insert(reply.headers.begin(), {"Current", std::to_string(timeline[index].time)});
    if (index > 0)
        reply.headers.insert(reply.headers.begin(), {"Prev", std::to_string(timeline[index - 1].time)});
    if (index + 1 < timeline.size())
        reply.headers.insert(reply.headers.begin(), {"Next", std::to_string(timeline[index + 1].time)});
    Send(ImageReplyText(reply));
}

// The caller holds m_lock and has checked that there are images. The entry is pushed directly
// because Send would lock again.
void CmSimulatedImageServer::QueueLiveImage()
{
    // Goes round the list: with three images, the fifth one sent (m_liveSent is 4) is the second
    // of the list.
    SmImageReply reply = m_liveImages[m_liveSent % m_liveImages.size()];
    reply.requestId = m_liveId;
    ++m_liveSent;
    // Counted from now and not from the last due time, so a slow send delays later images instead
    // of bunching them.
    m_liveDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_liveInterval);
    m_outgoing.push_back(SmOutgoing{EmAction::Bytes, ImageReplyText(reply), {}});
}

// Sends entry after entry until the queue is empty, taking the lock only to fetch the next one, so
// tests can queue more meanwhile.
bool CmSimulatedImageServer::SendQueued()
{
    for (;;)
    {
        SmOutgoing next;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_outgoing.empty() || m_stopping)
            {
                // Reached with an empty queue or on stopping; this is what wakes WaitUntilSent.
                m_sending = false;
                m_changed.notify_all();
                return !m_stopping;
            }
            next = std::move(m_outgoing.front());
            m_outgoing.pop_front();
            m_sending = true;
        }
        // An entry without a client is dropped, so whatever follows a close in the queue never
        // leaves.
        if (!m_client.open)
            continue;
        switch (next.action)
        {
        case EmAction::Bytes: SendBytes(next.bytes, next.delivery); break;
        case EmAction::Close: CloseCurrent(); break;
        case EmAction::HalfClose:
            // TLS says its own goodbye before the socket's sending side ends. The handle stays
            // open, so the client's further requests are still read.
            if (m_client.tls != nullptr)
                SSL_shutdown(m_client.tls);
            ::shutdown(m_client.handle, SHUT_WR);
            break;
        }
        if (IsStopping())
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_sending = false;
            m_changed.notify_all();
            return false;
        }
    }
}

// Cuts the bytes into pieces and pauses between them. No requests are read meanwhile, as this runs
// on the serving thread.
bool CmSimulatedImageServer::SendBytes(const std::string& bytes, const SmDelivery& delivery)
{
    // With 1000 bytes and stallAfter 300, 300 leave and the entry counts as done; a later entry
    // follows right behind them.
    const size_t total = std::min(bytes.size(), delivery.stallAfter);
    size_t sent = 0;
    size_t piece = 0;
    while (sent < total)
    {
        size_t size = total - sent;
        // Pieces of 1 and 10 cut 25 bytes into 1, 10, 10 and 4. A size of 0 is raised to 1, or the
        // loop would never advance.
        if (!delivery.pieces.empty())
            size = std::min(size, std::max<size_t>(1, delivery.pieces[std::min(piece, delivery.pieces.size() - 1)]));
        if (!WriteAll(bytes.data() + sent, size))
            return false;
        sent += size;
        ++piece;
        if (delivery.pauseMilliseconds != 0 && sent < total)
        {
            // The wake pipe ends a pause only when stopping.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(delivery.pauseMilliseconds);
            while (!IsStopping() && std::chrono::steady_clock::now() < end)
            {
                pollfd wake{m_wake[0], POLLIN, 0};
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                ::poll(&wake, 1, static_cast<int>(std::max<int64_t>(1, left.count())));
                char drain[64];
                while (::read(m_wake[0], drain, sizeof drain) > 0)
                {
                }
            }
        }
        if (IsStopping())
            return false;
    }
    return true;
}

bool CmSimulatedImageServer::WriteAll(const char* data, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        ssize_t count = 0;
        if (m_client.tls != nullptr)
        {
            // OpenSSL wants a write that could not finish repeated with the same bytes; done has
            // not moved by then, so the retry passes them again.
            const int result = SSL_write(m_client.tls, data + done, static_cast<int>(size - done));
            if (result <= 0)
            {
                const int error = SSL_get_error(m_client.tls, result);
                ERR_clear_error();
                if ((error == SSL_ERROR_WANT_WRITE && WaitForClient(POLLOUT, 10'000)) ||
                    (error == SSL_ERROR_WANT_READ && WaitForClient(POLLIN, 10'000)))
                    continue;
                CloseCurrent();
                return false;
            }
            count = result;
        }
        else
        {
            // Without the flag, a client that has gone would raise SIGPIPE and end the test
            // process; now the call just fails.
            count = ::send(m_client.handle, data + done, size - done, MSG_NOSIGNAL);
            if (count < 0)
            {
                if ((errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && WaitForClient(POLLOUT, 10'000))
                    continue;
                CloseCurrent();
                return false;
            }
        }
        done += static_cast<size_t>(count);
        std::lock_guard<std::mutex> lock(m_lock);
        // Counts the bytes handed over, without what TLS adds to them.
        m_sentBytes += static_cast<uint64_t>(count);
    }
    return true;
}

// Does nothing harmful when no client is open, so it can be called again. Callers must not hold
// m_lock, as it is taken below.
void CmSimulatedImageServer::CloseCurrent()
{
    if (m_client.tls != nullptr)
    {
        SSL_free(m_client.tls);
        m_client.tls = nullptr;
    }
    if (m_client.handle >= 0)
        ::close(m_client.handle);
    m_client.handle = -1;
    m_client.open = false;
    m_client.handshaken = false;
    // Live images go to the client that asked for them and to no other.
    std::lock_guard<std::mutex> lock(m_lock);
    m_liveOn = false;
}
} // namespace NmTestSupport
