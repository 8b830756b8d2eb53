#include "Toolkits/Framework/Core/ToolkitFactory.h"

#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/ToolkitLibraryCache.h"

namespace NmToolkit
{
namespace
{
constexpr const char* LibraryBaseName = "Quelmark";
} // namespace

CmToolkitFactory::CmToolkitFactory()
    : CmToolkitFactory(LibraryBaseName, ProcessToolkitLibraryCache())
{
}

CmToolkitFactory::CmToolkitFactory(std::string baseName, CmToolkitLibraryCache& libraries)
    : m_baseName(std::move(baseName))
    , m_cache(libraries)
{
}

CmToolkitFactory::~CmToolkitFactory() = default;

ImToolkit* CmToolkitFactory::CreateToolkit(const std::string& configuration)
{
    ImToolkit* toolkit = nullptr;
    {
        NmThread::CmCriticalSectionScope scope(m_lock, true);
        auto entry = m_libraries.find(m_baseName);
        if (entry == m_libraries.end())
        {
            SmEntryPoints entryPoints;
            if (m_cache.GetEntryPoints(m_baseName, entryPoints))
                entry = m_libraries.emplace(m_baseName, SmLibraryEntry{m_baseName, entryPoints, {}}).first;
        }
        if (entry != m_libraries.end())
        {
            toolkit = entry->second.entryPoints.createInstance(configuration.c_str());
            if (toolkit != nullptr)
            {
                try
                {
                    entry->second.toolkits.insert(toolkit);
                }
                catch (...)
                {
                    // Out of memory: a toolkit the factory cannot record would never be deleted.
                    entry->second.entryPoints.deleteInstance(toolkit);
                    throw;
                }
            }
        }
    }
    if (toolkit == nullptr)
        throw CmFileError<6>(CmToolkitLibraryCache::LibraryFileName(m_baseName));
    return toolkit;
}

bool CmToolkitFactory::DeleteToolkit(ImToolkit* toolkit)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    for (auto& [name, entry] : m_libraries)
    {
        const auto found = entry.toolkits.find(toolkit);
        if (found == entry.toolkits.end())
            continue;
        // Forgotten before it is destroyed, so a destructor that comes back here with the same
        // pointer finds nothing to delete twice.
        entry.toolkits.erase(found);
        entry.entryPoints.deleteInstance(toolkit);
        return true;
    }
    return false;
}
} // namespace NmToolkit
