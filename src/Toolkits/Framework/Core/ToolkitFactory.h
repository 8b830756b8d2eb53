#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Toolkits/Framework/Core/EntryPoints.h"
#include "Toolkits/Framework/Core/Toolkit.h"

#include <map>
#include <set>
#include <string>

namespace NmToolkit
{
class CmToolkitLibraryCache;

// How a toolkit builds the toolkits it nests: through a library's own exported CreateInstance,
// exactly as an outside application would, so there is one road to every toolkit.
class ImToolkitFactory
{
public:
    virtual ~ImToolkitFactory() = default;

    // A toolkit for one complete configuration document, owned by the caller until it goes back
    // through DeleteToolkit of the same factory. Never null: no toolkit is CmFileError<6> naming
    // the library file. Exceptions that CreateInstance lets through pass on unchanged.
    virtual ImToolkit* CreateToolkit(const std::string& configuration) = 0;
    // True when this factory made the toolkit and has now destroyed it; false (nothing
    // destroyed) for a toolkit it does not know.
    virtual bool DeleteToolkit(ImToolkit* toolkit) = 0;
};

// Reaches this library itself, found by its own file name in the folder of the module that holds
// the factory, wherever that folder lies. Any thread may call it: one lock serialises every
// operation of one factory, including the construction and destruction of its toolkits, and it is
// re-entrant, so a toolkit built here may use the same factory from its constructor.
class CmToolkitFactory : public ImToolkitFactory
{
public:
    CmToolkitFactory();
    // For tests: another library base name and another cache of libraries.
    CmToolkitFactory(std::string baseName, CmToolkitLibraryCache& libraries);
    CmToolkitFactory(const CmToolkitFactory&) = delete;
    CmToolkitFactory& operator=(const CmToolkitFactory&) = delete;
    // Frees what it knows of its libraries but deletes no toolkit: owners delete theirs through
    // DeleteToolkit first.
    ~CmToolkitFactory() override;

    ImToolkit* CreateToolkit(const std::string& configuration) override;
    bool DeleteToolkit(ImToolkit* toolkit) override;

private:
    struct SmLibraryEntry
    {
        std::string name;
        SmEntryPoints entryPoints;
        std::set<ImToolkit*> toolkits; // made by this entry's CreateInstance, not yet deleted
    };

    std::string m_baseName;
    CmToolkitLibraryCache& m_cache;
    std::map<std::string, SmLibraryEntry> m_libraries;
    NmThread::CmCriticalSection m_lock;
};
} // namespace NmToolkit
