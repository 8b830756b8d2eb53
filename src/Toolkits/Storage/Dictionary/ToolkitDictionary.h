#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Toolkits/Framework/Core/Toolkit.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace NmToolkit
{
// The process-wide dictionary of named toolkits that every dictionary toolkit and reference
// shares: the entries, the lock held for every access to them, and the toolkit factory the
// dictionary builds its toolkits with (made by the first dictionary toolkit, under a lock of its
// own). Built when the library is loaded; at unload it deletes the toolkits still registered, so
// none of them, nor a thread of theirs, outlives the library's code.
class CmToolkitDictionary
{
public:
    // A reserved entry (toolkit still being created) has no toolkit yet. Entries do not move
    // while they exist.
    struct SmEntry
    {
        ImToolkit* toolkit = nullptr;
        uint64_t references = 0;
    };
    // Ordered byte by byte; names that differ in case are different entries.
    using Entries = std::map<std::string, SmEntry>;

    CmToolkitDictionary() = default;
    ~CmToolkitDictionary();
    CmToolkitDictionary(const CmToolkitDictionary&) = delete;
    CmToolkitDictionary& operator=(const CmToolkitDictionary&) = delete;

    NmThread::CmCriticalSection& GetLock() { return m_lock; }
    // Only under GetLock().
    Entries& GetEntries() { return m_entries; }
    // Makes the factory unless it exists.
    void EnsureFactory();
    // The factory; EnsureFactory ran before.
    ImToolkitFactory& GetFactory();

    // The one dictionary of the process.
    static CmToolkitDictionary& Instance();

private:
    NmThread::CmCriticalSection m_lock{"toolkit dictionary"};
    Entries m_entries;
    NmThread::CmCriticalSection m_factoryLock{"toolkit dictionary factory"};
    std::unique_ptr<CmToolkitFactory> m_factory;
};
} // namespace NmToolkit
