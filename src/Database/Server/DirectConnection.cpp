#include "Database/Server/DirectConnection.h"

#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
CmDirectConnection::CmDirectConnection(std::unique_ptr<CmServerClient> serverClient)
    : m_serverClient(std::move(serverClient))
{
}

CmDirectConnection::~CmDirectConnection()
{
    Close();
}

// The count is raised before the flag is read and Close sets the flag before it reads the count
// (both sequentially consistent), so either the operation sees the flag or Close sees the count.
CmDirectConnection::CmUse::CmUse(CmDirectConnection& connection)
    : m_connection(connection)
{
    m_connection.m_busy.fetch_add(1);
    if (m_connection.m_closed.load())
    {
        m_connection.Leave();
        throw CmRequestError(QM_LOCATION, "Request refused, server stopping", CmRequestError::SendKind);
    }
}

void CmDirectConnection::Leave()
{
    if (m_busy.fetch_sub(1) == 1 && m_closed.load())
        m_busy.notify_all();
}

void CmDirectConnection::Close()
{
    m_closed.store(true);
    for (uint32_t busy = m_busy.load(); busy != 0; busy = m_busy.load())
        m_busy.wait(busy);
    m_serverClient.reset();
}
} // namespace NmDatabase
