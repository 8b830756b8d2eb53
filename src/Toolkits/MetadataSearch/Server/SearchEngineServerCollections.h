#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace NmToolkit
{
// The search servers of this process by server id (compared byte by byte), for clients of the
// "direct" scheme. A collection looked up stays usable after its server left the registry, for
// as long as the client holds it. The lock is never held while a collection works.
class CmSearchEngineServerCollections
{
public:
    CmSearchEngineServerCollections() = default;
    CmSearchEngineServerCollections(const CmSearchEngineServerCollections&) = delete;
    CmSearchEngineServerCollections& operator=(const CmSearchEngineServerCollections&) = delete;
    virtual ~CmSearchEngineServerCollections() = default;

    // A new collection registered under `serverId`. An id already taken: CmConfigurationError<0>.
    std::shared_ptr<CmSearchEngineCollection> CreateCollection(const std::string& serverId,
                                                               uint64_t maximumConcurrentQueries);
    // An unknown id: CmConfigurationError<0>.
    std::shared_ptr<CmSearchEngineCollection> GetCollection(const std::string& serverId);
    // Nothing for an unknown id.
    void RemoveCollection(const std::string& serverId);

    // The one registry of the process, built when the library is loaded.
    static CmSearchEngineServerCollections& Instance();

private:
    NmThread::CmCriticalSection m_lock{"search engine server collections"};
    std::map<std::string, std::shared_ptr<CmSearchEngineCollection>> m_collections;
};
} // namespace NmToolkit
