#include "Toolkits/Storage/Dictionary/ToolkitDictionary.h"

#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmToolkit
{
CmToolkitDictionary::~CmToolkitDictionary()
{
    // The factory deletes no toolkit when it goes; the registered ones go here, through it.
    if (!m_factory)
        return;
    for (auto& [name, entry] : m_entries)
        if (entry.toolkit != nullptr)
            m_factory->DeleteToolkit(entry.toolkit);
}

void CmToolkitDictionary::EnsureFactory()
{
    NmThread::CmCriticalSectionScope scope(m_factoryLock, true);
    if (!m_factory)
        m_factory = std::make_unique<CmToolkitFactory>();
}

ImToolkitFactory& CmToolkitDictionary::GetFactory()
{
    NmThread::CmCriticalSectionScope scope(m_factoryLock, true);
    return *m_factory;
}

CmToolkitDictionary& CmToolkitDictionary::Instance()
{
    static CmToolkitDictionary dictionary;
    return dictionary;
}
} // namespace NmToolkit
