#pragma once

#include "Primitives/Common/InputStream.h"
#include "Primitives/HTTP/HTTPParser.h"
#include "Primitives/Socket/SocketCancelObject.h"
#include "Primitives/Socket/StreamSocketConnection.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Toolkits/ImageServer/Communication/CommandResponseParser.h"
#include "Toolkits/ImageServer/Communication/PrebufferAndStreamData.h"
#include "Toolkits/ImageServer/Communication/StopableThread.h"
#include "Toolkits/ImageServer/Communication/StreamSocketConnectionAsStreamSingleRead.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NmImageServer
{
class CmImageServerConnection;

// Reads what the image server sends on a TCP connection and hands every reply to the
// connection. The byte stream is cut into blocks at empty lines ("\r\n\r\n"): a block that
// holds "ImageResponse" is an image reply's header, and its body follows (single part, or a
// multipart body when the connection takes them); one that holds "<methodresponse>" a method
// response; one that holds "<livepackage>" a live-status package; any other block is dropped.
// A reply the thread cannot use is dropped with a line on the standard error stream, and
// reading goes on; a read error, the server's close or a method response that does not parse
// reports the connection broken.
class CmCameraReadThread : public CmStopableThread
{
public:
    // Blocks grow the receive buffer from its first size up to the largest (a large device
    // description, preset or alarm list); a block without an empty line at the largest size
    // loses its first half.
    static constexpr uint64_t InitialBufferSize = 30000;
    static constexpr uint64_t MaximumBufferSize = uint64_t{4} << 20;
    // Small reads: a header comes with little of its body, which then goes from the socket
    // straight into its packet instead of through the buffer.
    static constexpr uint64_t BlockReadSize = 4096;

    static constexpr const char* HeaderFailedMessage =
        "** ReadThread: IMAGE response header parse failed. Response ignored. \n";
    static constexpr const char* DataFailedMessage =
        "** ReadThread: Failed to retrieve IMAGE data. Response ignored. \n";

    // `socket` and `connection` are borrowed and outlive the thread.
    CmCameraReadThread(NmSocket::CmStreamSocketConnection* socket, CmImageServerConnection* connection);
    ~CmCameraReadThread() override;

    // Wakes the thread's socket wait, so that it ends at once, or at the next check inside a
    // body read, which then drops its image. Should the wake fail, it ends within one wait (20 ms
    // inside a body, a second between replies). On a plain connection it ends the socket's
    // receives, which the thread waits in between replies; the server is told nothing.
    void Stop() override;

protected:
    bool ThreadFunction(uint64_t argument) override;

private:
    // What the thread works with while it runs.
    struct SmSession
    {
        CmStreamSocketConnectionAsStreamSingleRead* input;
        CmCommandResponseParser parser;
        std::unique_ptr<CmPrivacyMaskState> privacyMask;
        std::unique_ptr<CmSignaturesState> signatures;
        bool multipart = false;
        // Reads multipart bodies in blocks; what it took beyond a body goes back to the buffer.
        NmHTTP::CmHTTPParser multipartParser;
        // After a multipart body: line ends before the next reply are the body's own.
        bool skipLineEnds = false;
    };

    // Handles the complete blocks in the buffer; `searchFrom` is where the first empty line may
    // begin.
    void ScanBlocks(SmSession& session, uint64_t searchFrom);
    // The reply whose "ImageResponse" stands at `tag` and whose header's empty line at `end`.
    void HandleImageReply(SmSession& session, uint64_t tag, uint64_t end);
    // False when the body or its trailer did not come whole; then the bytes the socket gave for
    // them are put back behind the prebuffered ones, as far as the buffer has room, and
    // `putBack` says how many. A trailer read from the socket into the buffer brings what
    // follows it too: then `putBack` counts those bytes and `trailerTaken` the trailer's.
    bool ReadSinglePartBody(SmSession& session, CmMediaResponse& response, CmPrebufferAndStreamData& body,
                            uint64_t headerLength, uint64_t& putBack, uint64_t& trailerTaken);
    // The trailer after a body whose last `bodyFromSocket` bytes, ending at `bodyEnd`, came from
    // the socket, read behind the buffer's bytes, where the body's last read left `ahead` bytes
    // already.
    bool ReadTrailerAhead(SmSession& session, const uint8_t* bodyEnd, uint64_t bodyFromSocket, uint64_t ahead,
                          uint64_t& putBack, uint64_t& trailerTaken);
    bool ReadMultipartBody(SmSession& session, CmMediaResponse& response, CmPrebufferAndStreamData& body,
                           const SmContentType& contentType);
    // Completes `done` of `size` bytes within `timeout`; with `expected`, the bytes must equal it.
    bool ReadExactly(NmCommon::ImInputStream& stream, uint8_t* buffer, uint64_t size, uint64_t& done,
                     const char* expected);
    // Where the first reply after the one at the buffer's start begins inside its header block
    // of `headerLength` bytes; `headerLength` when none does.
    uint64_t NextReplyStart(uint64_t headerLength) const;
    // Drops the first `count` bytes of the buffer.
    void Discard(uint64_t count);
    // Drops the CR and LF bytes at the front while `skipLineEnds` is set; the first other byte
    // clears it. `searchFrom` follows the bytes.
    void SkipLineEnds(SmSession& session, uint64_t& searchFrom);

    std::atomic<uint8_t> m_stop{0};
    // Between replies the thread waits in the socket's receive, which Stop must end.
    std::atomic<bool> m_waitsInReceives{false};
    NmSocket::CmSocketCancelObject m_wake;
    NmSocket::CmStreamSocketConnection* m_socket;
    CmImageServerConnection* m_connection;
    NmTimeStamp::CmTimeSpan m_waitTimeout;
    // Received and not yet consumed: the first m_fill bytes.
    std::vector<uint8_t> m_buffer;
    uint64_t m_fill = 0;
};
} // namespace NmImageServer
