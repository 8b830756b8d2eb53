#pragma once

#include "Toolkits/MetadataSearch/MetadataSearchLibrary.h"

#include <memory>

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
    // Calls a plug-in entry with the table's address first; a true answer frees what the host
    // services handed out during the call. Returns the answer.
    template <auto Entry, class... Arguments> bool Call(Arguments... arguments)
    {
        if ((m_table.*Entry)(&m_table, arguments...) == 0)
            return false;
        m_services->Reset();
        return true;
    }

private:
    Table m_table;
    std::shared_ptr<CmMetadataSearchLibrary> m_services;
    std::shared_ptr<CmSearchEngine> m_engine;
};
} // namespace NmToolkit
