#pragma once

#include "Primitives/File/File.h"

#include <cstdint>
#include <string>

namespace NmLibrary
{
// Load flags: the library's own dependencies are looked for beside it (the loader's own
// search order), or only the system's library folders are searched (the library is given by its
// file name, whatever folder the path names).
enum LoadFlags : uint32_t
{
    LoadWithAlteredSearchPath = 0x8,
    LoadLibrarySearchSystem32 = 0x800,
};

// The platform part of a library: the loaded module (dlopen's handle, null when none) and its
// name, the file name without its extension, kept from the last successful load.
class CmLibraryOS
{
public:
    CmLibraryOS() = default;
    CmLibraryOS(const CmLibraryOS&) = delete;
    CmLibraryOS& operator=(const CmLibraryOS&) = delete;
    // Leaves the module loaded; CmLibrary decides whether it goes.
    virtual ~CmLibraryOS();

    // Unloads a module loaded before (its errors pass on), then loads the file with all its
    // symbols bound at once. Failure: CmLibraryError code 0, no module held.
    void LoadEx(const NmFile::CmFile& file, uint32_t flags);
    // Failure: CmLibraryError code 1; the module stays held.
    void Unload();

    bool IsLoaded() const { return m_module != nullptr; }
    // The address of an exported symbol of the loaded module, null when it has none.
    void* FindSymbolOS(const std::string& name) const;
    std::string GetName() const { return m_name; }

protected:
    std::string m_name;
    void* m_module = nullptr;
};
} // namespace NmLibrary
