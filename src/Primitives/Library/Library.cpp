#include "Primitives/Library/Library.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Library/LibraryError.h"

namespace NmLibrary
{
CmLibrary::CmLibrary(bool unloadOnDestruction)
    : m_unloadOnDestruction(unloadOnDestruction)
{
}

CmLibrary::~CmLibrary()
{
    if (!m_unloadOnDestruction || m_module == nullptr)
        return;
    try
    {
        Unload();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmLibrary::Load(const NmFile::CmFile& file)
{
    LoadEx(file, LoadWithAlteredSearchPath);
}

void CmLibrary::LoadFromSystem(const NmFile::CmFile& file)
{
    LoadEx(file, LoadLibrarySearchSystem32);
}

void* CmLibrary::LookupFunctionPointer(const std::string& functionName) const
{
    if (m_module == nullptr)
        throw CmLibraryError(QM_LOCATION,
                             "Error looking up function '" + functionName + "'. The library is not loaded!",
                             LibraryErrorLookup);
    return FindSymbolOS(functionName);
}
} // namespace NmLibrary
