#include "Toolkits/Storage/Matroska/SourceLook.h"

#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Storage/Matroska/SourceConsumer.h"

#include <memory>

namespace NmToolkit
{
CmSourceLook::CmSourceLook(ImSourceConsumer* consumer)
    : m_consumer(consumer)
{
}

CmSourceLook::~CmSourceLook()
{
    // Only an error leaves a look open; that error is the one to report.
    try
    {
        Close();
    }
    catch (...)
    {
    }
}

bool CmSourceLook::Open(const std::string& configuration, bool withPrivacyMask)
{
    return m_consumer->OpenSource(configuration, &m_toolkit, &m_first, withPrivacyMask);
}

void CmSourceLook::Close()
{
    const std::unique_ptr<ImData> first(m_first);
    m_first = nullptr;
    if (m_toolkit != nullptr)
        m_consumer->ReleaseSource(&m_toolkit);
}
} // namespace NmToolkit
