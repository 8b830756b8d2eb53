#include "Toolkits/Framework/Core/ToolkitLibraryCache.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Process/Process.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmToolkit
{
// The libraries were made not to unload on destruction, so freeing the cache frees memory only:
// toolkits that outlive it keep their code.
CmToolkitLibraryCache::~CmToolkitLibraryCache() = default;

std::string CmToolkitLibraryCache::LibraryFileName(const std::string& baseName)
{
    return "lib" + baseName + ".so";
}

bool CmToolkitLibraryCache::Resolve(const NmLibrary::CmLibrary& library, SmEntryPoints& entryPoints)
{
    entryPoints.createInstance = reinterpret_cast<create_instance_t>(library.LookupFunctionPointer("CreateInstance"));
    entryPoints.deleteInstance = reinterpret_cast<delete_instance_t>(library.LookupFunctionPointer("DeleteInstance"));
    return entryPoints.createInstance != nullptr && entryPoints.deleteInstance != nullptr;
}

bool CmToolkitLibraryCache::GetEntryPoints(const std::string& baseName, SmEntryPoints& entryPoints)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto cached = m_libraries.find(baseName);
    if (cached != m_libraries.end())
        return Resolve(*cached->second, entryPoints);

    auto library = std::make_unique<NmLibrary::CmLibrary>(false);
    try
    {
        const NmFile::CmFile module = NmProcess::CmProcess::CurrentModule();
        library->Load(NmFile::CmFile(module.GetDirectoryPath(), LibraryFileName(baseName)));
        if (Resolve(*library, entryPoints))
        {
            m_libraries.emplace(baseName, std::move(library));
            return true;
        }
        library->Unload();
    }
    catch (const NmError::CmError&)
    {
        // A library that loaded but cannot be kept goes again; its unload errors change nothing.
        try
        {
            if (library->IsLoaded())
                library->Unload();
        }
        catch (const NmError::CmError&)
        {
        }
    }
    entryPoints = {};
    return false;
}

size_t CmToolkitLibraryCache::GetLoadedCount()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_libraries.size();
}

CmToolkitLibraryCache& ProcessToolkitLibraryCache()
{
    static CmToolkitLibraryCache cache;
    return cache;
}
} // namespace NmToolkit
