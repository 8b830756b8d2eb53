#include "Toolkits/ImageServer/Communication/CameraConnectThread.h"

#include "Primitives/Socket/SocketError.h"
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"

namespace NmImageServer
{
namespace
{
// The socket layer takes no negative span; this one waits without limit.
const NmTimeStamp::CmTimeSpan NoLimit(1001, 0, 0, 0);
} // namespace

CmCameraConnectThread::CmCameraConnectThread(uint16_t port, std::string host, NmSocket::CmStreamSocketClient* client,
                                             CmImageServerConnection* connection)
    : m_port(port)
    , m_host(std::move(host))
    , m_client(client)
    , m_connection(connection)
{
}

CmCameraConnectThread::~CmCameraConnectThread()
{
    Cancel();
    try
    {
        Join();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmCameraConnectThread::Cancel()
{
    try
    {
        m_cancel.Cancel(false);
    }
    catch (const NmError::CmError&)
    {
        // An event that cannot be signalled leaves the connect to end by itself.
    }
}

bool CmCameraConnectThread::ThreadFunction(uint64_t)
{
    if (m_client == nullptr || m_connection == nullptr)
        return true;
    NmSocket::CmStreamSocketConnection* socket = nullptr;
    try
    {
        socket = m_client->Connect(static_cast<uint16_t>(m_port), m_host, NoLimit, &m_cancel);
    }
    catch (const NmError::CmError&)
    {
        socket = nullptr;
    }
    if (socket != nullptr)
    {
        try
        {
            socket->SetMode(NmSocket::CmStreamSocketConnection::mode_non_blocking);
        }
        catch (const NmError::CmError&)
        {
        }
        try
        {
            socket->SetLingerValue(false, NmTimeStamp::CmTimeSpan());
        }
        catch (const NmError::CmError&)
        {
        }
    }
    m_connection->HandleSocketConnected(socket);
    return true;
}
} // namespace NmImageServer
