/*
 * Maps server ids to shared collections, with each access to the map made under m_lock. Creating,
 * finding and removing hand over or release shared pointers, so the map is only one owner among
 * possibly several.
 */
#include "Toolkits/MetadataSearch/Server/SearchEngineServerCollections.h"

#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
std::shared_ptr<CmSearchEngineCollection> CmSearchEngineServerCollections::CreateCollection(
    const std::string& serverId, uint64_t maximumConcurrentQueries)
{
    // The check and the insertion share one hold of the lock, so two callers with the same id
    // cannot both succeed.
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_collections.count(serverId) != 0)
        throw CmConfigurationError<0>("Search engine collection for server '" + serverId + "' does already exist!");
    auto collection = std::make_shared<CmSearchEngineCollection>(maximumConcurrentQueries);
    m_collections.emplace(serverId, collection);
    return collection;
}

std::shared_ptr<CmSearchEngineCollection> CmSearchEngineServerCollections::GetCollection(const std::string& serverId)
{
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto found = m_collections.find(serverId);
    if (found == m_collections.end())
        throw CmConfigurationError<0>("Search engine collection for server '" + serverId + "' does not exist!");
    return found->second;
}

void CmSearchEngineServerCollections::RemoveCollection(const std::string& serverId)
{
    // Declared outside the inner block so that it is destroyed after the scope has released the
    // lock.
    std::shared_ptr<CmSearchEngineCollection> removed;
    {
        const NmThread::CmCriticalSectionScope scope(m_lock, true);
        const auto found = m_collections.find(serverId);
        if (found == m_collections.end())
            return;
        removed = std::move(found->second);
        m_collections.erase(found);
    }
    // A last reference goes outside the lock: destroying a collection may stop its pool.
}

CmSearchEngineServerCollections& CmSearchEngineServerCollections::Instance()
{
    // C++ initialises this on the first call and makes other threads that arrive meanwhile wait
    // for it.
    static CmSearchEngineServerCollections registry;
    return registry;
}
} // namespace NmToolkit
