#include "Primitives/Library/posix/LibraryOS.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Library/LibraryError.h"

#include "Platform/LastError/LastError.h"

#include <dlfcn.h>

namespace NmLibrary
{
CmLibraryOS::~CmLibraryOS() = default;

void CmLibraryOS::LoadEx(const NmFile::CmFile& file, uint32_t flags)
{
    if (m_module != nullptr)
        Unload();
    // A bare file name makes the loader search only its own (system) folders.
    const std::string path = (flags & LoadLibrarySearchSystem32) != 0 ? file.GetName() : file.GetPath();
    m_module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_module == nullptr)
    {
        const bool present = path.find('/') == std::string::npos || file.GetStatus() == NmFile::FileStatusFile;
        NmPlatform::SetLastError(present ? NmPlatform::ErrorModNotFound : NmPlatform::ErrorFileNotFound);
        throw CmLibraryError(QM_LOCATION, "Error loading library '" + file.GetPath() + "'!", LibraryErrorLoad,
                             NmError::CmSystemError(QM_LOCATION, "LoadLibrary failed!"));
    }
    m_name = file.GetNameWithoutExtension();
}

void CmLibraryOS::Unload()
{
    if (m_module == nullptr || ::dlclose(m_module) != 0)
    {
        NmPlatform::SetLastError(NmPlatform::ErrorInvalidHandle);
        throw CmLibraryError(QM_LOCATION, "Error unloading library '" + m_name + "'!", LibraryErrorUnload,
                             NmError::CmSystemError(QM_LOCATION, "FreeLibrary failed!"));
    }
    m_module = nullptr;
}

void* CmLibraryOS::FindSymbolOS(const std::string& name) const
{
    return ::dlsym(m_module, name.c_str());
}
} // namespace NmLibrary
