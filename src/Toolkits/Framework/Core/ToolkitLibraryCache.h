#pragma once

#include "Primitives/Library/Library.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Toolkits/Framework/Core/EntryPoints.h"

#include <map>
#include <memory>
#include <string>

namespace NmToolkit
{
// The toolkit libraries loaded by all toolkit factories of the process, by base name. A library
// enters once both entry points resolve and stays loaded until the process ends: its toolkits
// may outlive any factory. Safe from any thread; its lock is taken after a factory's own lock and
// never held while a toolkit is built.
class CmToolkitLibraryCache
{
public:
    CmToolkitLibraryCache() = default;
    CmToolkitLibraryCache(const CmToolkitLibraryCache&) = delete;
    CmToolkitLibraryCache& operator=(const CmToolkitLibraryCache&) = delete;
    ~CmToolkitLibraryCache();

    // The entry points of "lib<baseName>.so" in the folder of the module that holds this code,
    // loading it on first use. False when the file cannot be loaded or lacks an entry point; the
    // library is not kept then.
    bool GetEntryPoints(const std::string& baseName, SmEntryPoints& entryPoints);

    // The file a base name stands for, as GetEntryPoints looks for it.
    static std::string LibraryFileName(const std::string& baseName);
    // How many libraries were loaded and kept.
    size_t GetLoadedCount();

private:
    static bool Resolve(const NmLibrary::CmLibrary& library, SmEntryPoints& entryPoints);

    NmThread::CmCriticalSection m_lock;
    std::map<std::string, std::unique_ptr<NmLibrary::CmLibrary>> m_libraries;
};

// The process-wide cache, built at load.
CmToolkitLibraryCache& ProcessToolkitLibraryCache();
} // namespace NmToolkit
