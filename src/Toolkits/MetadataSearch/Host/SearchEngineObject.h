#pragma once

#include "Toolkits/MetadataSearch/Host/MetadataSearchLibrary.h"

#include <memory>
#include <mutex>

namespace NmToolkit
{
class CmSearchEngine;

// What every wrapper of a plug-in object holds: the plug-in's filled table, the object's own
// host services and the engine that made it. Releases the plug-in object when it ends, before
// it lets go of the engine, so the engine's Release always comes last.
template <class Table> class CmSearchEngineObject
{
public:
    CmSearchEngineObject(const Table& table, std::shared_ptr<CmMetadataSearchLibrary> services,
                         std::shared_ptr<CmSearchEngine> engine)
        : m_table(table)
        , m_services(std::move(services))
        , m_engine(std::move(engine))
    {
    }
    CmSearchEngineObject(const CmSearchEngineObject&) = delete;
    CmSearchEngineObject& operator=(const CmSearchEngineObject&) = delete;
    virtual ~CmSearchEngineObject() { m_table.Release(&m_table); }

protected:
    // Calls a plug-in entry with the table's address first and returns its answer. A true
    // answer frees what the host services handed out, once no other call on the object runs: a
    // query's Stop may succeed while its GetData still uses what it was handed.
    template <auto Entry, class... Arguments> bool Call(Arguments... arguments)
    {
        {
            const std::lock_guard<std::mutex> lock(m_callLock);
            ++m_runningCalls;
        }
        const bool succeeded = (m_table.*Entry)(&m_table, arguments...) != 0;
        const std::lock_guard<std::mutex> lock(m_callLock);
        m_resetDue = m_resetDue || succeeded;
        if (--m_runningCalls == 0 && m_resetDue)
        {
            m_services->Reset();
            m_resetDue = false;
        }
        return succeeded;
    }

    // The same for an object that one thread at a time uses (an index is driven by its one
    // queue or connection thread): nothing can run beside the call, so no count is kept.
    template <auto Entry, class... Arguments> bool CallAlone(Arguments... arguments)
    {
        const bool succeeded = (m_table.*Entry)(&m_table, arguments...) != 0;
        if (succeeded)
            m_services->Reset();
        return succeeded;
    }

private:
    Table m_table;
    std::shared_ptr<CmMetadataSearchLibrary> m_services;
    std::shared_ptr<CmSearchEngine> m_engine;
    std::mutex m_callLock;
    int m_runningCalls = 0;
    bool m_resetDue = false;
};
} // namespace NmToolkit
