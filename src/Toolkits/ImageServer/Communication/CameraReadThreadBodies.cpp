// The image replies: header, single-part body and trailer, or multipart body.
#include "Toolkits/ImageServer/Communication/CameraReadThread.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/HTTP/HTTPMultipartBody.h"
#include "Primitives/HTTP/HTTPParser.h"
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"
#include "Toolkits/ImageServer/Communication/InputStreamFullRead.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <string_view>

namespace NmImageServer
{
namespace
{
const NmTimeStamp::CmTimeSpan BodyTimeout(0, 0, 0, 10);
constexpr const char* Trailer = "\r\n\r\n";
constexpr uint64_t TrailerSize = 4;

bool Is(const std::string& text, const char* word)
{
    return NmCommon::SameUtf8NoCase(text, word);
}

// Multipart bodies are read through the HTTP parser in blocks of this size; what it has read
// beyond the body goes back to the receive buffer, which is never smaller.
constexpr uint64_t MultipartBlockSize = 16384;
static_assert(MultipartBlockSize <= CmCameraReadThread::InitialBufferSize);
} // namespace

void CmCameraReadThread::HandleImageReply(SmSession& session, uint64_t tag, uint64_t end)
{
    // What stands before the tag belongs to no reply.
    Discard(tag);
    const uint64_t headerLength = end - tag + 4;
    const uint64_t prebuffered = m_fill - headerLength;
    bool multipart = session.multipart;
    SmContentType contentType;
    std::unique_ptr<CmMediaResponse> response;
    try
    {
        response = session.parser.ParseImageResponseHeader(
            reinterpret_cast<const char*>(m_buffer.data()), static_cast<size_t>(headerLength),
            m_connection->GetPrivacyMaskVersion(), session.privacyMask.get(), session.signatures.get(), multipart,
            contentType);
    }
    catch (const std::exception&)
    {
        // A mask definition or a header number that cannot be applied: the reply is refused.
        response.reset();
    }
    if (!response)
    {
        // The body is scanned as ordinary input, and so is a reply that begins inside the header
        // block (a header cut short by the next reply, a stop answer say).
        std::cerr << HeaderFailedMessage;
        Discard(NextReplyStart(headerLength));
        return;
    }

    CmPrebufferAndStreamData body(m_buffer.data() + headerLength, prebuffered, session.input);
    uint64_t putBack = 0;
    uint64_t trailerTaken = 0;
    bool received = false;
    try
    {
        received = multipart ? ReadMultipartBody(session, *response, body, contentType)
                             : ReadSinglePartBody(session, *response, body, headerLength, putBack, trailerTaken);
    }
    catch (const std::exception&)
    {
        received = false;
    }
    // What the body did not take is scanned on: the bytes the multipart parser read ahead, then
    // the prebuffered ones it never asked for. The parser's bytes are the last the body stream
    // gave, from the prebuffer (just before `keepFrom`) or, once that was used up, the socket.
    const uint64_t keepFrom = headerLength + body.GetPosition() + trailerTaken;
    const uint64_t keepTo = headerLength + prebuffered + putBack;
    NmHTTP::CmHTTPParser& parser = session.multipartParser;
    const uint64_t ahead = multipart ? parser.GetBufferedOctetCount() : 0;
    std::memmove(m_buffer.data() + ahead, m_buffer.data() + keepFrom, keepTo - keepFrom);
    if (ahead != 0)
        std::memcpy(m_buffer.data(), parser.GetBufferedOctets(), ahead);
    if (multipart)
        parser.DetachStream();
    m_fill = ahead + keepTo - keepFrom;
    session.skipLineEnds = multipart && received;
    if (received)
        m_connection->HandleMediaResponse(std::move(response));
    else
        std::cerr << DataFailedMessage;
}

uint64_t CmCameraReadThread::NextReplyStart(uint64_t headerLength) const
{
    const std::string_view header(reinterpret_cast<const char*>(m_buffer.data()), headerLength);
    uint64_t start = headerLength;
    // A method response starts with its XML declaration when it has one.
    for (const std::string_view tag : {"ImageResponse", "<?xml", "<methodresponse>", "<livepackage>"})
        start = std::min<uint64_t>(start, header.find(tag, 1));
    return start;
}

bool CmCameraReadThread::ReadSinglePartBody(SmSession& session, CmMediaResponse& response,
                                            CmPrebufferAndStreamData& body, uint64_t headerLength, uint64_t& putBack,
                                            uint64_t& trailerTaken)
{
    uint8_t* packet = nullptr;
    uint64_t size = 0;
    if (!response.packets.empty())
    {
        packet = response.packets.front()->GetBuffer();
        size = response.packets.front()->GetSize();
    }
    uint64_t bodyDone = 0;
    // The body's last read from the socket brings what follows it too, behind the prebuffered
    // bytes: the trailer, often, which then needs no read of its own.
    const uint64_t beyond = std::min(m_buffer.size() - m_fill, BlockReadSize);
    if (beyond >= TrailerSize)
        session.input->LendBeyond(m_buffer.data() + m_fill, beyond);
    bool received = packet == nullptr || ReadExactly(body, packet, size, bodyDone, nullptr);
    const uint64_t ahead = session.input->TakeBeyond();
    const uint64_t bodyFromBuffer = body.GetPosition();
    if (session.signatures)
        session.signatures->Clear();
    // A body that used up the prebuffered bytes leaves its trailer to the socket: read with what
    // follows it, it saves the next reply's first read.
    if (received && headerLength + bodyFromBuffer == m_fill && m_buffer.size() - m_fill >= TrailerSize)
        return ReadTrailerAhead(session, packet + size, size - bodyFromBuffer, ahead, putBack, trailerTaken);
    uint8_t trailer[TrailerSize] = {};
    uint64_t trailerDone = 0;
    if (received)
        received = ReadExactly(body, trailer, sizeof trailer, trailerDone, Trailer);
    if (received)
        return true;

    // The bytes the socket gave for the body and the trailer go back behind the prebuffered
    // ones, the last of them when the buffer has no room for all: a reply whose length was
    // wrong may have swallowed the beginning of the next one.
    const uint64_t trailerFromBuffer = body.GetPosition() - bodyFromBuffer;
    const uint64_t bodyFromSocket = bodyDone > bodyFromBuffer ? bodyDone - bodyFromBuffer : 0;
    const uint64_t trailerFromSocket = trailerDone > trailerFromBuffer ? trailerDone - trailerFromBuffer : 0;
    const uint64_t prebuffered = m_fill - headerLength;
    const uint64_t room = m_buffer.size() - m_fill;
    const uint64_t count = std::min(room, bodyFromSocket + trailerFromSocket);
    uint8_t* out = m_buffer.data() + headerLength + prebuffered;
    const uint64_t fromTrailer = std::min(count, trailerFromSocket);
    const uint64_t fromBody = count - fromTrailer;
    if (fromBody != 0)
        std::memcpy(out, packet + bodyDone - fromBody, fromBody);
    if (fromTrailer != 0)
        std::memcpy(out + fromBody, trailer + trailerDone - fromTrailer, fromTrailer);
    putBack = count;
    return false;
}

bool CmCameraReadThread::ReadTrailerAhead(SmSession& session, const uint8_t* bodyEnd, uint64_t bodyFromSocket,
                                          uint64_t ahead, uint64_t& putBack, uint64_t& trailerTaken)
{
    uint8_t* out = m_buffer.data() + m_fill;
    const uint64_t room = std::min(m_buffer.size() - m_fill, BlockReadSize);
    uint64_t got = ahead;
    try
    {
        CmInputStreamFullRead full(session.input, &m_stop, BodyTimeout, true);
        while (got < TrailerSize)
        {
            const uint64_t count = full.Read(out + got, room - got, NmCommon::ImStreamTypes::mode_default);
            if (count == 0)
                break;
            got += count;
        }
    }
    catch (const NmError::CmError&)
    {
    }
    if (got >= TrailerSize && std::memcmp(out, Trailer, TrailerSize) == 0)
    {
        putBack = got;
        trailerTaken = TrailerSize;
        return true;
    }
    // As for a trailer read alone: the body's bytes from the socket go back before these, the
    // last of them all when the buffer has no room for every one.
    const uint64_t count = std::min(m_buffer.size() - m_fill, bodyFromSocket + got);
    const uint64_t fromTrailer = std::min(count, got);
    const uint64_t fromBody = count - fromTrailer;
    std::memmove(out + fromBody, out + got - fromTrailer, fromTrailer);
    if (fromBody != 0)
        std::memcpy(out, bodyEnd - fromBody, fromBody);
    putBack = count;
    return false;
}

bool CmCameraReadThread::ReadExactly(NmCommon::ImInputStream& stream, uint8_t* buffer, uint64_t size, uint64_t& done,
                                     const char* expected)
{
    if (done < size)
    {
        try
        {
            CmInputStreamFullRead full(&stream, &m_stop, BodyTimeout);
            done += full.Read(buffer + done, size - done, NmCommon::ImStreamTypes::mode_default);
        }
        catch (const NmError::CmError&)
        {
            return false;
        }
    }
    if (done < size)
        return false;
    return expected == nullptr || size == 0 || std::memcmp(buffer, expected, static_cast<size_t>(size)) == 0;
}

bool CmCameraReadThread::ReadMultipartBody(SmSession& session, CmMediaResponse& response,
                                           CmPrebufferAndStreamData& body, const SmContentType& contentType)
{
    try
    {
        // Each read waits for what the server has sent, not for a whole block.
        CmInputStreamFullRead full(&body, &m_stop, BodyTimeout, true);
        NmHTTP::CmHTTPParser& parser = session.multipartParser;
        parser.AttachStream(&full, MultipartBlockSize);
        NmHTTP::CmHTTPMultipartBody multipart(contentType.boundary, contentType.typeParameter);
        NmHTTP::CmHTTPMultipartBodyDataPart part;
        uint32_t imageParts = 0;
        uint64_t imageBytes = 0;
        bool emptyImagePart = false;
        bool signaturesTaken = false;
        while (multipart.GetNextBodyPart(parser, part))
        {
            const std::string& type = part.GetContentType();
            const std::string& subtype = part.GetContentSubtype();
            const uint64_t length = part.GetLength();
            const bool jpeg = Is(type, "image") && Is(subtype, "jpeg");
            // What a peer announces is allocated: no more than an image may hold.
            if (length > CmCommandResponseParser::MaximumImageSize)
                return false;
            if (jpeg || (Is(type, "application") && Is(subtype, "x-genericbytedata-octet-stream")))
            {
                // Further parts add to the first image: never a JPEG, never after an empty part.
                if (imageParts > 0 && (jpeg || emptyImagePart || length == 0))
                    return false;
                // The parts make one image, which the image maximum bounds as a whole.
                if (length > CmCommandResponseParser::MaximumImageSize - imageBytes)
                    return false;
                imageBytes += length;
                if (length == 0)
                    emptyImagePart = true;
                else
                {
                    // As for a single-part JPEG: room for the frame header of live delivery.
                    response.packets.push_back(
                        NmToolkit::MakeByteBuffer(length, jpeg ? NmGenericByteData::kVideoStreamHeaderLength : 0));
                    part.Receive(parser, response.packets.back()->GetBuffer(), length);
                }
                ++imageParts;
            }
            else if (Is(type, "application") && Is(subtype, "x-signature-octet-stream"))
            {
                if (signaturesTaken)
                    return false;
                if (session.signatures)
                {
                    uint8_t* storage = session.signatures->Resize(static_cast<size_t>(length));
                    if (storage == nullptr)
                        return false;
                    part.Receive(parser, storage, length);
                    signaturesTaken = true;
                }
                else
                    part.Skip(parser);
            }
            else
                return false;
            if (m_stop != 0)
                return false;
        }
        // The close delimiter's line ends with CR LF; a server may add another, which the scan
        // for the next reply skips.
        if (full.HasFailed() || !multipart.IsCloseLineEnded() || (imageParts == 0 && !signaturesTaken))
            return false;
        if (session.signatures)
            response.signatures = *session.signatures;
        return true;
    }
    catch (const NmError::CmError&)
    {
        return false;
    }
}
} // namespace NmImageServer
