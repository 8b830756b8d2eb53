#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/ThreadPool.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Toolkits/MetadataSearch/Pipeline/QueryGroup.h"
#include "Toolkits/MetadataSearch/Pipeline/QueryTask.h"
#include "Toolkits/MetadataSearch/Host/SearchEngine.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineAssistant.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineIndex.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineQuery.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace NmToolkit
{
// What a server configures for one device: whether its objects are tracked, whatever a client
// declares, and per property name the `search_engine` element (as XML text) that fills in the
// engine and the default plug-in settings of a client's declaration.
struct SmDeviceConfiguration
{
    bool objectsTracked = false;
    std::map<std::string, std::string> baseDeclarations;
};

// One search server's engines, device configurations and the thread pool its query tasks run
// on. Every operation takes the one lock; a query task never does. Keys compare byte by byte, so
// ids differing in case are different.
class CmSearchEngineCollection
{
public:
    // `maximumConcurrentQueries`: the number of pool threads, started with the first task.
    explicit CmSearchEngineCollection(uint64_t maximumConcurrentQueries);
    CmSearchEngineCollection(const CmSearchEngineCollection&) = delete;
    CmSearchEngineCollection& operator=(const CmSearchEngineCollection&) = delete;
    virtual ~CmSearchEngineCollection();

    // Loads the engine a `search_engine` element configures. Errors: CmConfigurationError<0>,
    // and the engine's own.
    void AddSearchEngine(const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& node);
    // Errors: CmConfigurationError<0>; an `objects_tracked` text that is no boolean, the XML
    // wrapper's conversion error. Base declarations stored before a failing one stay.
    void AddDeviceConfiguration(const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& node);

    // Resolve a client's declaration (an XML text whose document element is `search_engine`)
    // against the device's base declaration and create the engine's object. Errors:
    // CmInvalidArgumentError<1> and <2>, the XML wrapper's and the engine's.
    std::shared_ptr<CmSearchEngineIndex> CreateIndex(const std::string& deviceId, bool objectsTracked,
                                                     const std::string& propertyName, const std::string& declaration);
    std::shared_ptr<CmSearchEngineQuery> CreateQuery(const std::string& deviceId, bool objectsTracked,
                                                     const std::string& propertyName, const std::string& declaration,
                                                     const std::set<std::string>& requestedProperties);
    std::shared_ptr<CmSearchEngineAssistant> CreateAssistant(const std::string& deviceId, bool objectsTracked,
                                                             const std::string& propertyName,
                                                             const std::string& declaration);

    // Sets `objectsTracked` to the device's value when the device is configured.
    void GetObjectsTracked(const std::string& deviceId, bool& objectsTracked);

    // Runs the task on the pool, starting the pool first when there is none; does not wait.
    void AssignQueryTask(std::unique_ptr<CmQueryTask> task);

    // Stops the pool (waiting tasks are dropped unrun) and forgets engines and devices. The
    // output queues of the searches whose tasks were assigned are cancelled first, so a task
    // blocked on a queue nobody drains ends; the pool is stopped outside the lock, so other
    // calls do not wait for its tasks. The next task starts a new pool.
    void Clear();

private:
    // Parses the declaration, resolves it under the lock and has `create` make the engine's
    // object from the engine, the flag and the element.
    template <class Create>
    auto Resolved(const std::string& deviceId, bool objectsTracked, const std::string& propertyName,
                  const std::string& declaration, const Create& create);
    // The engine and the element that the declaration resolves to, under the lock.
    std::shared_ptr<CmSearchEngine> Resolve(const std::string& deviceId, bool& objectsTracked,
                                            const std::string& propertyName,
                                            std::shared_ptr<NmXerces::CmXmlNodeWrapper>& element);
    void ApplyBaseDeclaration(const std::string& deviceId, bool& objectsTracked, const std::string& propertyName,
                              const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& element);

    NmThread::CmCriticalSection m_lock{"search engine collection"};
    const uint64_t m_maximumConcurrentQueries;
    std::shared_ptr<NmThread::CmThreadPool> m_pool;
    std::map<std::string, std::shared_ptr<CmSearchEngine>> m_engines;
    std::map<std::string, SmDeviceConfiguration> m_devices;
    // The groups of the tasks assigned; expired ones are dropped as tasks come.
    std::list<std::weak_ptr<CmQueryGroup>> m_groups;
};
} // namespace NmToolkit
