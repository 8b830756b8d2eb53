#include "Toolkits/ImageServer/Communication/CameraReadThread.h"

#include "Platform/Clock/Clock.h"
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"
#include "Toolkits/ImageServer/Communication/StreamSocketConnectionAsStreamSingleRead.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <string_view>

namespace NmImageServer
{
namespace
{
constexpr std::string_view EmptyLine = "\r\n\r\n";
// Between replies the wait only watches for a stop, which wakes it: a short one would cost
// a wake-up per image and camera.
const NmTimeStamp::CmTimeSpan IdleWait(0, 0, 0, 1);
} // namespace

CmCameraReadThread::CmCameraReadThread(NmSocket::CmStreamSocketConnection* socket, CmImageServerConnection* connection)
    : m_socket(socket)
    , m_connection(connection)
    , m_waitTimeout(0, 0, 0, 0, 20)
    , m_buffer(InitialBufferSize)
{
}

CmCameraReadThread::~CmCameraReadThread()
{
    Stop();
    try
    {
        Join();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmCameraReadThread::Stop()
{
    // The thread notes that it waits in receives before it looks at the flag, and this looks
    // after setting it: either the thread sees the stop, or the receives end here.
    m_stop = 1;
    if (m_waitsInReceives)
        m_socket->ShutdownReceives();
    try
    {
        m_wake.Cancel(false);
    }
    catch (const NmError::CmError&)
    {
        // The wait's own time-out ends it.
    }
}

bool CmCameraReadThread::ThreadFunction(uint64_t)
{
    if (m_socket == nullptr || m_connection == nullptr)
        return true;
    // Inside a body the short waits keep its time-out to the clock; between replies the reads
    // wait long (one reader for both, which knows whether the socket was left empty).
    CmStreamSocketConnectionAsStreamSingleRead input(m_socket, m_waitTimeout, &m_wake);
    m_fill = 0;
    SmSession session{&input, CmCommandResponseParser(), nullptr, nullptr, false};
    if (m_connection->GetActiveClientCapabilities().privacyMask)
    {
        session.privacyMask = std::make_unique<CmPrivacyMaskState>();
        session.privacyMask->Clear(NmTimeStamp::CmTimeStamp::FromTicks(0));
    }
    session.multipart = m_connection->GetActiveClientCapabilities().multipartData;
    if (m_connection->GetActiveConnectOptions().includeSignatures)
    {
        session.multipart = true;
        session.signatures = std::make_unique<CmSignaturesState>();
    }
    // A plain connection waits between replies in the receive itself: one system call per
    // arrival, where a wait and a read are two.
    try
    {
        m_waitsInReceives = m_socket->WaitInReceives(IdleWait);
    }
    catch (const NmError::CmError&)
    {
        // The socket keeps its mode, and the thread waits before it reads.
    }
    while (m_stop == 0)
    {
        uint64_t count = 0;
        const uint64_t room = std::min(m_buffer.size() - m_fill, BlockReadSize);
        try
        {
            // A simulated clock is followed by the waits, which a receive cannot do.
            count =
                m_waitsInReceives && !NmPlatform::CmClock::IsSimulated()
                    ? input.ReadWithinTurn(m_buffer.data() + m_fill, room)
                    : input.ReadWithin(m_buffer.data() + m_fill, room, NmCommon::ImStreamTypes::mode_default, IdleWait);
        }
        catch (const NmError::CmError&)
        {
            // A stop that ended the receives is no broken connection.
            if (m_stop == 0 || !m_waitsInReceives)
                m_connection->HandleConnectionBroken();
            m_waitsInReceives = false;
            return true;
        }
        const uint64_t before = m_fill;
        m_fill += count;
        // The empty line may begin in the last 3 bytes that were there before.
        if (count != 0)
            ScanBlocks(session, before < 4 ? 0 : before - 3);
    }
    // A later Stop leaves the socket alone.
    m_waitsInReceives = false;
    return true;
}

void CmCameraReadThread::ScanBlocks(SmSession& session, uint64_t searchFrom)
{
    for (;;)
    {
        SkipLineEnds(session, searchFrom);
        if (m_fill < EmptyLine.size())
            return;
        const std::string_view received(reinterpret_cast<const char*>(m_buffer.data()), m_fill);
        const uint64_t end = received.find(EmptyLine, searchFrom);
        searchFrom = 0;
        if (end == std::string_view::npos)
        {
            if (m_fill == m_buffer.size())
            {
                if (m_buffer.size() < MaximumBufferSize)
                    m_buffer.resize(std::min(m_buffer.size() * 2, MaximumBufferSize));
                else
                    Discard(m_buffer.size() / 2);
            }
            return;
        }
        const std::string_view head = received.substr(0, end);
        const uint64_t block = end + EmptyLine.size();
        if (const uint64_t tag = head.find("ImageResponse"); tag != std::string_view::npos)
        {
            HandleImageReply(session, tag, end);
            continue;
        }
        // A method response is parsed with what stands before its tag (an XML declaration).
        bool isMethod = false;
        std::unique_ptr<CmResponseBase> method;
        std::unique_ptr<CmLiveStatusInfoResponse> live;
        try
        {
            if (head.find("<methodresponse>") != std::string_view::npos)
            {
                isMethod = true;
                method = session.parser.ParseMethodResponse(received.data(), static_cast<size_t>(block));
            }
            else if (const uint64_t tag = head.find("<livepackage>"); tag != std::string_view::npos)
                live = session.parser.ParseLivePackage(received.data() + tag, static_cast<size_t>(block - tag));
        }
        catch (const std::exception&)
        {
            // Dropped like any other block that cannot be used; the thread reads on.
            Discard(block);
            continue;
        }
        Discard(block);
        if (method)
            m_connection->HandleMethodResponse(std::move(method));
        else if (isMethod)
            m_connection->HandleConnectionBroken();
        else if (live)
            m_connection->HandleLiveStatus(std::move(live));
    }
}

void CmCameraReadThread::SkipLineEnds(SmSession& session, uint64_t& searchFrom)
{
    if (!session.skipLineEnds)
        return;
    uint64_t count = 0;
    while (count < m_fill && (m_buffer[count] == '\r' || m_buffer[count] == '\n'))
        ++count;
    Discard(count);
    searchFrom = searchFrom > count ? searchFrom - count : 0;
    if (m_fill != 0)
        session.skipLineEnds = false;
}

void CmCameraReadThread::Discard(uint64_t count)
{
    count = std::min(count, m_fill);
    std::memmove(m_buffer.data(), m_buffer.data() + count, m_fill - count);
    m_fill -= count;
}
} // namespace NmImageServer
