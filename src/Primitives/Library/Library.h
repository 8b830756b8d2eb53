#pragma once

#include "Primitives/Library/posix/LibraryOS.h"

#include <string>

namespace NmLibrary
{
// A dynamic library loaded at run time and the functions it exports. One object belongs to one
// thread at a time; the loader counts loads, so several objects may hold the same library.
class CmLibrary : public CmLibraryOS
{
public:
    // With unloadOnDestruction the library is unloaded when the object ends (errors swallowed);
    // without, it stays loaded for the rest of the process unless Unload is called.
    explicit CmLibrary(bool unloadOnDestruction);
    ~CmLibrary() override;

    // Toolkit and plug-in libraries, found by their path.
    void Load(const NmFile::CmFile& file);
    // Libraries of the system, found by their file name in the system's library folders.
    void LoadFromSystem(const NmFile::CmFile& file);

    // The address of an exported function, or null when the library exports no such name.
    // Without a loaded library: CmLibraryError code 3.
    void* LookupFunctionPointer(const std::string& functionName) const;

private:
    bool m_unloadOnDestruction;
};
} // namespace NmLibrary
