#include "Toolkits/MetadataSearch/Server/ServerConnectionGateway.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdio>
#include <utility>

namespace NmToolkit
{
CmServerConnectionGateway::CmServerConnectionGateway(std::shared_ptr<CmSearchEngineCollection> collection)
    : CmThreadSocketConnection(4096, 4096)
    , m_collection(std::move(collection))
    , m_dispatch(*this, m_collection)
{
}

CmServerConnectionGateway::~CmServerConnectionGateway()
{
    // The thread runs this object's handlers; it ends before they go.
    Stop();
    if (IsRunning(true))
        Join();
}

std::unique_ptr<NmSocket::CmThreadSocketConnection> CmServerConnectionGateway::Clone() const
{
    return std::make_unique<CmServerConnectionGateway>(m_collection);
}

void CmServerConnectionGateway::OnConnectionStart()
{
    std::fputs("Connection established\n", stdout);
    std::fflush(stdout);
    SetMode(mode_blocking);
    SetSendBufferSize(65536);
    SetReceiveBufferSize(65536);
    SetInputBufferSize(0);
    SetOutputBufferSize(0);
    m_dispatch.Connected(*this);
}

bool CmServerConnectionGateway::OnConnectionEnd()
{
    std::fputs("Connection disconnected\n", stdout);
    std::fflush(stdout);
    m_dispatch.Disconnected();
    // The server closes the socket only when it reaps the connection, after its next accept;
    // the peer learns of the end now.
    GetConnection()->Shutdown();
    return true;
}

void CmServerConnectionGateway::WaitForActivity(bool& read, bool& write, bool& exception,
                                                const NmTimeStamp::CmTimeSpan& timeout)
{
    // Bytes the parser read ahead are a request waiting, though the socket has nothing more:
    // a client that sends its next request, or several chunks, at once is served at once.
    if (read && m_dispatch.HasBufferedInput())
    {
        write = false;
        exception = false;
        return;
    }
    if (!read && !write)
        exception = true;
    CmThreadSocketConnection::WaitForActivity(read, write, exception, timeout);
}

void CmServerConnectionGateway::AwaitSocket(bool forRead)
{
    const NmTimeStamp::CmTimeSpan turn(0, 0, 0, 2);
    for (;;)
    {
        if (IsStopRequested())
            throw NmError::CmError(QM_LOCATION, "Connection stopped while waiting for its peer!");
        bool read = forRead;
        bool write = !forRead;
        bool exception = false;
        GetConnection()->Wait(read, write, exception, turn);
        if (read || write)
            return;
    }
}

uint64_t CmServerConnectionGateway::Read(void* buffer, uint64_t size, stream_mode_t mode)
{
    if (mode != mode_non_blocking && size != 0)
        AwaitSocket(true);
    return CmThreadSocketConnection::Read(buffer, size, mode);
}

uint64_t CmServerConnectionGateway::Write(const void* buffer, uint64_t size, stream_mode_t mode)
{
    if (mode == mode_non_blocking)
        return CmThreadSocketConnection::Write(buffer, size, mode);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    uint64_t written = 0;
    while (written < size)
    {
        AwaitSocket(false);
        written += CmThreadSocketConnection::Write(bytes + written, size - written, mode_non_blocking);
    }
    return written;
}
} // namespace NmToolkit
