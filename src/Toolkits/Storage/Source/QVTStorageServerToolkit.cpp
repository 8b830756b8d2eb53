/*
 * Owns a media database server living in this process and forwards starting, stopping and the
 * connection attributes to it; constructing the toolkit does not start it.
 */
#include "Toolkits/Storage/Source/QVTStorageServerToolkit.h"

#include "Database/Client/InProcessServer.h"

namespace NmToolkit
{
CmQVTStorageServerToolkit::CmQVTStorageServerToolkit()
    : m_server(std::make_unique<NmDatabase::CmInProcessServer>())
{
}

CmQVTStorageServerToolkit::~CmQVTStorageServerToolkit()
{
    // An exception leaving a destructor would terminate the process.
    try
    {
        m_server->Stop();
    }
    catch (...)
    {
    }
    m_server.reset();
}

void CmQVTStorageServerToolkit::Start()
{
    m_server->Start(true);
}

void CmQVTStorageServerToolkit::Stop()
{
    m_server->Stop();
}

const NmDatabase::CmInProcessConnectionAttributes& CmQVTStorageServerToolkit::GetConnectionAttributes() const
{
    return m_server->GetConnectionAttributes();
}
} // namespace NmToolkit
