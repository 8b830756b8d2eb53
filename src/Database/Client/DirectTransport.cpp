/*
 * Opens a connection on the server named by the attributes and passes operations to the server
 * client behind it. A forwarded call takes a CmUse for its duration and returns the client's
 * answer as it is. Cloning, the stopping question and the version are answered here without the
 * server client.
 */
#include "Database/Client/DirectTransport.h"

#include "Database/Server/DirectConnection.h"
#include "Database/Server/Server.h"

#include <stdexcept>

namespace NmDatabase
{
// The connection is made from the copied attributes, so m_attributes must stay declared before
// m_connection. The server pointer must not be null.
CmDirectTransport::CmDirectTransport(const CmInProcessConnectionAttributes& attributes)
    : m_attributes(attributes)
    , m_connection(m_attributes.GetServer()->Connect())
{
}

CmDirectTransport::~CmDirectTransport()
{
    // A connection the server has closed is no longer the server's, and the server may be gone.
    if (!m_connection->IsClosed())
        m_attributes.GetServer()->Disconnect(m_connection.get());
}

std::unique_ptr<ImDirectRequestHandler> CmDirectTransport::Clone()
{
    throw std::logic_error("dont know how to clone myself");
}

void CmDirectTransport::ServerStopping()
{
    CmDirectConnection::CmUse use(*m_connection);
    use.Client().ServerStopping();
}

void CmDirectTransport::StartListeningForEvents(uint32_t eventMask, const std::set<int32_t>& eventFilter)
{
    CmDirectConnection::CmUse use(*m_connection);
    use.Client().StartListeningForEvents(eventMask, eventFilter);
}

void CmDirectTransport::StopListeningForEvents()
{
    CmDirectConnection::CmUse use(*m_connection);
    use.Client().StopListeningForEvents();
}

SmEvent CmDirectTransport::GetEvent(uint32_t timeoutMilliseconds)
{
    CmDirectConnection::CmUse use(*m_connection);
    return use.Client().GetEvent(timeoutMilliseconds);
}

// Returning the call's value also works for void operations. The same operation list feeds the
// header's overrides, so an operation added to it gets both declaration and body.
#define QM_DIRECT_FORWARD(Result, Name, Parameters, Arguments)                                                         \
    Result CmDirectTransport::Name Parameters                                                                          \
    {                                                                                                                  \
        CmDirectConnection::CmUse use(*m_connection);                                                                  \
        return use.Client().Name Arguments;                                                                            \
    }
QM_DIRECT_OPERATIONS(QM_DIRECT_FORWARD)
#undef QM_DIRECT_FORWARD

bool CmDirectTransport::IsServerStopping()
{
    // Asked without a CmUse, so a closed connection answers true here rather than refusing the
    // call.
    return m_connection->IsClosed();
}

std::pair<uint32_t, uint32_t> CmDirectTransport::GetVersion()
{
    return CmServer::GetVersion();
}
} // namespace NmDatabase
