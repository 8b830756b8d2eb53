#include "Database/Client/ClientConnection.h"

#include "Database/Client/ClientTransport.h"
#include "Database/Server/Common/ClientError.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
CmClientConnection::CmClientConnection(std::unique_ptr<ImClientTransport> transport)
    : m_transport(std::move(transport))
{
    if (!m_transport)
        throw NmError::CmError(QM_LOCATION, "Connection created with a null transport!");
}

CmClientConnection::~CmClientConnection()
{
    Close();
}

ImClientTransport& CmClientConnection::GetTransport()
{
    if (!m_transport)
        throw CmClientConnectionError(QM_LOCATION, "Cannot get version info using an invalid connection!", 1);
    return *m_transport;
}

// A closed connection has no transport: the forwarding calls fail with GetTransport's error
// inside their own.
SmEvent CmClientConnection::GetEvent(uint32_t timeoutMilliseconds)
{
    try
    {
        return GetTransport().GetEvent(timeoutMilliseconds);
    }
    catch (const NmError::CmError& error)
    {
        throw CmClientConnectionError(QM_LOCATION, "Error getting event!", 9, error);
    }
}

void CmClientConnection::StartListeningForEvents(uint32_t eventMask, const std::set<int32_t>& eventFilter)
{
    try
    {
        GetTransport().StartListeningForEvents(eventMask, eventFilter);
    }
    catch (const NmError::CmError& error)
    {
        throw CmClientConnectionError(QM_LOCATION, "Error start listening for events!", 7, error);
    }
}

void CmClientConnection::StartListeningForEvents(uint32_t eventMask)
{
    try
    {
        GetTransport().StartListeningForEvents(eventMask, {});
    }
    catch (const NmError::CmError& error)
    {
        throw CmClientConnectionError(QM_LOCATION, "Error start listening for events!", 7, error);
    }
}

bool CmClientConnection::IsServerRunning()
{
    return !GetTransport().IsServerStopping();
}

void CmClientConnection::Close()
{
    if (!m_open)
        return;
    try
    {
        m_transport.reset();
    }
    catch (const NmError::CmError&)
    {
    }
    m_transport = nullptr;
    m_open = false;
}
} // namespace NmDatabase
