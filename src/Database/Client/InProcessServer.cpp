/*
 * Owns a server together with attributes pointing at it, and passes start and stop straight
 * through.
 */
#include "Database/Client/InProcessServer.h"

#include "Database/Client/ConnectionAttributes.h"
#include "Database/Server/Server.h"

namespace NmDatabase
{
// The attributes take the server's plain pointer, so the server is made first.
CmInProcessServer::CmInProcessServer()
    : m_server(std::make_unique<CmServer>())
    , m_attributes(CmInProcessAttributesFactory::GetInstance().CreateAttributes(m_server.get()))
{
}

CmInProcessServer::~CmInProcessServer()
{
    m_attributes.reset();
    m_server.reset();
}

void CmInProcessServer::Start(bool withoutBackgroundWork)
{
    m_server->Start(withoutBackgroundWork);
}

void CmInProcessServer::Stop()
{
    m_server->Stop();
}
} // namespace NmDatabase
