#include "Toolkits/Storage/Dictionary/KLNReference.h"

#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmToolkit
{
CmKLNReference::CmKLNReference(CmToolkitDictionary::SmEntry& entry)
    : m_entry(entry)
{
}

CmKLNReference::~CmKLNReference()
{
    NmThread::CmCriticalSectionScope scope(CmToolkitDictionary::Instance().GetLock(), true);
    --m_entry.references;
}

ImToolkit* CmKLNReference::GetToolkit()
{
    // Set before the first reference was made and kept while any exists.
    return m_entry.toolkit;
}
} // namespace NmToolkit
