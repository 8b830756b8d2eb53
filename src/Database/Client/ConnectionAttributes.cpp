/*
 * Compares, copies and hands out attributes that name a server by its plain pointer, and turns
 * them into a direct transport; a copy names the same server and owns nothing.
 */
#include "Database/Client/ConnectionAttributes.h"

#include "Database/Client/DirectTransport.h"

namespace NmDatabase
{
std::unique_ptr<ImConnectionAttributes> CmInProcessConnectionAttributes::Clone() const
{
    return std::make_unique<CmInProcessConnectionAttributes>(*this);
}

bool CmInProcessConnectionAttributes::Equals(const ImConnectionAttributes& other) const
{
    // The pointer cast gives null for another class, where a reference cast would throw.
    const auto* inProcess = dynamic_cast<const CmInProcessConnectionAttributes*>(&other);
    return inProcess != nullptr && inProcess->m_server == m_server;
}

bool CmInProcessConnectionAttributes::NotEquals(const ImConnectionAttributes& other) const
{
    return !Equals(other);
}

std::unique_ptr<ImClientTransport> CmInProcessConnectionAttributes::CreateTransport(
    NmSocket::CmStreamSocketClient&) const
{
    // The transport connects as it is constructed, so a failed connect surfaces here.
    return std::make_unique<CmDirectTransport>(*this);
}

CmInProcessAttributesFactory& CmInProcessAttributesFactory::GetInstance()
{
    static CmInProcessAttributesFactory instance;
    return instance;
}

std::unique_ptr<CmInProcessConnectionAttributes> CmInProcessAttributesFactory::CreateAttributes(CmServer* server) const
{
    return std::make_unique<CmInProcessConnectionAttributes>(server);
}
} // namespace NmDatabase
