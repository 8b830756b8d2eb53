/*
 * Keeps the list of connections that share one socket client. Open starts the socket client and
 * sets m_open; while that flag is false Connect throws, and Close and Disconnect return at once.
 * Connect builds a transport from the attributes and hands it to a new connection. The list owns
 * that connection, and the caller's bare pointer is good until Disconnect, Close or the client's
 * destructor.
 */
#include "Database/Client/Client.h"

#include "Database/Client/ClientTransport.h"
#include "Database/Client/ClientTransportFactory.h"
#include "Database/Client/ConnectionAttributes.h"
#include "Database/ClientErrors/ClientError.h"

#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmDatabase
{
CmClient::CmClient()
    : m_transportFactory(&CmClientTransportFactory::GetInstance())
{
}

CmClient::~CmClient()
{
    Close();
    m_connections.clear();
}

void CmClient::Open()
{
    try
    {
        // Thrown inside the try, so this case too reaches the caller as a CmClientError with the
        // plain error inside.
        if (m_open)
            throw NmError::CmError(QM_LOCATION, "Client has already been opened!");
        m_socketClient.Open();
        // Set only once the socket client has opened; a failure leaves the flag false and Open can
        // be called again.
        m_open = true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmClientError(QM_LOCATION, "Error opening database client!", CmClientError::ClientKind, error);
    }
}

void CmClient::Close()
{
    if (!m_open)
        return;
    while (!m_connections.empty())
    {
        // Connections go before the socket client, which was handed to the making of their
        // transports.
        m_connections.front()->Close();
        m_connections.pop_front();
    }
    try
    {
        m_socketClient.Close();
        m_open = false;
    }
    catch (const NmError::CmError&)
    {
        // Stays open; a later Close tries the socket client again.
    }
}

CmClientConnection* CmClient::Connect(const ImConnectionAttributes& attributes)
{
    try
    {
        if (!m_open)
            throw NmError::CmError(QM_LOCATION, "Client has not been opened!");
        auto connection =
            std::make_unique<CmClientConnection>(CreateTransport(*m_transportFactory, attributes, m_socketClient));
        m_connections.push_back(std::move(connection));
        return m_connections.back().get();
    }
    catch (const CmClientConnectionError&)
    {
        // Already the error type callers expect, so it goes on unchanged and is not wrapped a
        // second time with code 3.
        throw;
    }
    catch (const NmError::CmError& error)
    {
        throw CmClientConnectionError(QM_LOCATION, "Error connecting to server", 3, error);
    }
}

void CmClient::Disconnect(ImClientConnection* connection)
{
    // Found by address before anything is read through the pointer, so a stale one is ignored.
    if (!m_open || connection == nullptr)
        return;
    const auto found = std::find_if(m_connections.begin(), m_connections.end(),
                                    [connection](const auto& held)
                                    { return static_cast<ImClientConnection*>(held.get()) == connection; });
    if (found == m_connections.end())
        return;
    (*found)->Close();
    // Erasing runs the connection's destructor, which calls Close again: a no-op if the first one
    // finished, another try at the remaining tables if it did not.
    m_connections.erase(found);
}

CmClientConnection* ConnectInProcess(CmClient* client, CmServer* server)
{
    const CmInProcessConnectionAttributes attributes(server);
    return client->Connect(attributes);
}
} // namespace NmDatabase
