#include "Toolkits/Storage/Source/QVTStorageServerToolkit.h"

#include "Database/Client/ConnectionAttributes.h"
#include "Database/Server/Server.h"

namespace NmToolkit
{
CmQVTStorageServerToolkit::CmQVTStorageServerToolkit()
    : m_server(std::make_unique<CmServer>())
    , m_attributes(NmDatabase::CmInProcessAttributesFactory::GetInstance().CreateAttributes(m_server.get()))
{
}

CmQVTStorageServerToolkit::~CmQVTStorageServerToolkit()
{
    try
    {
        m_server->Stop();
    }
    catch (...)
    {
    }
    m_attributes.reset();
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
} // namespace NmToolkit
