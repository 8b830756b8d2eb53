/*
 * Passes the server calls on to a CmServerImpl that each CmServer creates and owns, so users of
 * the header need no more than its forward declaration.
 */
#include "Database/Server/Server.h"

#include "Database/Server/ServerImpl.h"

CmServer::CmServer()
    : m_implementation(std::make_unique<NmDatabase::CmServerImpl>())
{
}

// Defaulted here and not in the header, because unique_ptr needs the complete CmServerImpl to
// delete it.
CmServer::~CmServer() = default;

void CmServer::Start(bool withoutBackgroundWork)
{
    m_implementation->Start(withoutBackgroundWork);
}

void CmServer::Stop()
{
    m_implementation->Stop(nullptr);
}

std::shared_ptr<NmDatabase::CmDirectConnection> CmServer::Connect()
{
    return m_implementation->Connect();
}

void CmServer::Disconnect(NmDatabase::CmDirectConnection* connection)
{
    m_implementation->Disconnect(connection);
}

std::pair<uint32_t, uint32_t> CmServer::GetVersion()
{
    return NmDatabase::CmServerImpl::GetVersion();
}
