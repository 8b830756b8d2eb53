#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"

#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <utility>

namespace NmToolkit
{
namespace
{
constexpr const char* XmlDeclaration = "<?xml version='1.0' encoding='utf-8'?>";

// The text of the one child `name` of `node`; empty when there is not exactly one with a text.
bool SingleChildText(const NmXerces::CmXmlNodeWrapper& node, const char* name, std::string& text)
{
    const NmXerces::node_list_t children = node.SelectNodes(name);
    return children.size() == 1 && children.front()->GetValue(text);
}
} // namespace

CmSearchEngineCollection::CmSearchEngineCollection(uint64_t maximumConcurrentQueries)
    : m_maximumConcurrentQueries(maximumConcurrentQueries)
{
}

CmSearchEngineCollection::~CmSearchEngineCollection() = default;

void CmSearchEngineCollection::AddSearchEngine(const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& node)
{
    std::string id;
    if (!node->GetAttributeValue("id", id))
        throw CmConfigurationError<0>(
            "Search engine node must have an 'id' attribute uniquely identifying the search engine!");
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_engines.count(id) != 0)
        throw CmConfigurationError<0>("Search engine with id '" + id + "' is already added!");
    auto engine = std::make_shared<CmSearchEngine>(node);
    m_engines.emplace(id, std::move(engine));
}

void CmSearchEngineCollection::AddDeviceConfiguration(const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& node)
{
    std::string deviceId;
    if (!SingleChildText(*node, "device_id", deviceId))
        throw CmConfigurationError<0>("A device configuration must have exactly one 'device_id' node specified!");
    const NmXerces::node_list_t tracked = node->SelectNodes("objects_tracked");
    bool objectsTracked = false;
    if (tracked.size() != 1 || !tracked.front()->GetValue(objectsTracked))
        throw CmConfigurationError<0>("A device configuration must have exactly one 'objects_tracked' node specified!");

    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_devices.count(deviceId) != 0)
        throw CmConfigurationError<0>("Device configuration with device id '" + deviceId + "' is already added!");
    const NmXerces::node_list_t declarations = node->SelectNodes("base_declaration");
    if (declarations.empty())
        throw CmConfigurationError<0>(
            "A device configuration must have at least one 'base_declaration' node specified!");
    for (const auto& declaration : declarations)
    {
        std::string propertyName;
        if (!SingleChildText(*declaration, "property_name", propertyName))
            throw CmConfigurationError<0>("In a device configuration, a base declaration must have exactly one "
                                          "'property_name' node specified!");
        const NmXerces::node_list_t engines = declaration->SelectNodes("search_engine");
        if (engines.size() != 1)
            throw CmConfigurationError<0>("In a device configuration, a base declaration must have exactly one "
                                          "'search_engine' node specified!");
        std::string engineId;
        if (!engines.front()->GetAttributeValue("id", engineId))
            throw CmConfigurationError<0>("In a base declaration of a device configuration, the 'search_engine' "
                                          "node must have an 'id' attribute specified!");
        if (m_engines.count(engineId) == 0)
            throw CmConfigurationError<0>("In a base declaration of a device configuration, the 'search_engine' "
                                          "node has an 'id' attribute set to '" +
                                          engineId + "' but that search engine does not exist!");
        std::string text = XmlDeclaration + engines.front()->ToString("UTF-8");
        SmDeviceConfiguration& device = m_devices[deviceId];
        device.objectsTracked = objectsTracked;
        if (!device.baseDeclarations.emplace(propertyName, std::move(text)).second)
            throw CmConfigurationError<0>("Device configuration with device id '" + deviceId +
                                          "' already has a base declaration with property name '" + propertyName +
                                          "'!");
    }
}

std::shared_ptr<CmSearchEngine> CmSearchEngineCollection::Resolve(const std::string& deviceId, bool& objectsTracked,
                                                                  const std::string& propertyName,
                                                                  std::shared_ptr<NmXerces::CmXmlNodeWrapper>& element)
{
    ApplyBaseDeclaration(deviceId, objectsTracked, propertyName, element);
    std::string id;
    if (!element->GetAttributeValue("id", id))
        throw CmInvalidArgumentError<2>("/search_engine", "Node <search_engine> must have an 'id' attribute!");
    const auto engine = m_engines.find(id);
    if (engine == m_engines.end())
        throw CmInvalidArgumentError<1>("/search_engine id='" + id + "'", id, "Specified search engine id is unknown!");
    return engine->second;
}

void CmSearchEngineCollection::ApplyBaseDeclaration(const std::string& deviceId, bool& objectsTracked,
                                                    const std::string& propertyName,
                                                    const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& element)
{
    const auto device = m_devices.find(deviceId);
    if (device == m_devices.end())
        return;
    objectsTracked = device->second.objectsTracked;
    const auto stored = device->second.baseDeclarations.find(propertyName);
    if (stored == device->second.baseDeclarations.end())
        return;
    const auto baseDocument = NmXerces::CmXmlWrapper().LoadXml(stored->second);
    const auto base = baseDocument->SelectSingleNode("/search_engine");
    if (!base)
        return;
    std::string id;
    if (base->GetAttributeValue("id", id))
        element->SetAttributeValue("id", id);
    auto settings = element->SelectSingleNode("plugin_configuration");
    if (!settings)
        settings = element->AddChild("plugin_configuration");
    const auto defaults = base->SelectSingleNode("plugin_configuration");
    if (!defaults)
        return;
    for (const auto& setting : defaults->GetChildNodes())
    {
        // Listed afresh: a default copied a moment ago counts as present.
        bool present = false;
        for (const auto& own : settings->GetChildNodes())
            present = present || own->GetName() == setting->GetName();
        if (!present)
            settings->AddChild(setting);
    }
}

namespace
{
// The declaration's `search_engine` element, added empty when the document has none.
std::shared_ptr<NmXerces::CmXmlNodeWrapper> DeclaredElement(const std::string& declaration)
{
    const auto document = NmXerces::CmXmlWrapper().LoadXml(declaration);
    const NmXerces::node_list_t elements = document->SelectNodes("/search_engine");
    if (elements.size() > 1)
        throw CmInvalidArgumentError<2>("/search_engine", "Only one search engine must be specified!");
    if (elements.size() == 1)
        return elements.front();
    return document->GetRootNode()->AddChild("search_engine");
}
} // namespace

template <class Create>
auto CmSearchEngineCollection::Resolved(const std::string& deviceId, bool objectsTracked,
                                        const std::string& propertyName, const std::string& declaration,
                                        const Create& create)
{
    auto element = DeclaredElement(declaration);
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto engine = Resolve(deviceId, objectsTracked, propertyName, element);
    return create(*engine, objectsTracked, element);
}

std::shared_ptr<CmSearchEngineIndex> CmSearchEngineCollection::CreateIndex(const std::string& deviceId,
                                                                           bool objectsTracked,
                                                                           const std::string& propertyName,
                                                                           const std::string& declaration)
{
    return Resolved(deviceId, objectsTracked, propertyName, declaration,
                    [&](CmSearchEngine& engine, bool tracked, const auto& element)
                    { return engine.CreateIndex(deviceId, tracked, propertyName, element); });
}

std::shared_ptr<CmSearchEngineQuery> CmSearchEngineCollection::CreateQuery(
    const std::string& deviceId, bool objectsTracked, const std::string& propertyName, const std::string& declaration,
    const std::set<std::string>& requestedProperties)
{
    return Resolved(deviceId, objectsTracked, propertyName, declaration,
                    [&](CmSearchEngine& engine, bool tracked, const auto& element)
                    { return engine.CreateQuery(deviceId, tracked, propertyName, element, requestedProperties); });
}

std::shared_ptr<CmSearchEngineAssistant> CmSearchEngineCollection::CreateAssistant(const std::string& deviceId,
                                                                                   bool objectsTracked,
                                                                                   const std::string& propertyName,
                                                                                   const std::string& declaration)
{
    return Resolved(deviceId, objectsTracked, propertyName, declaration,
                    [&](CmSearchEngine& engine, bool tracked, const auto& element)
                    { return engine.CreateAssistant(deviceId, tracked, propertyName, element); });
}

void CmSearchEngineCollection::GetObjectsTracked(const std::string& deviceId, bool& objectsTracked)
{
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto device = m_devices.find(deviceId);
    if (device != m_devices.end())
        objectsTracked = device->second.objectsTracked;
}

void CmSearchEngineCollection::AssignQueryTask(std::unique_ptr<CmQueryTask> task)
{
    const NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (!m_pool)
    {
        auto pool = std::make_shared<NmThread::CmThreadPool>();
        pool->Start(m_maximumConcurrentQueries);
        m_pool = std::move(pool);
    }
    m_groups.remove_if([](const std::weak_ptr<CmQueryGroup>& group) { return group.expired(); });
    m_groups.push_back(task->GetGroup());
    std::shared_ptr<CmQueryTask> shared(std::move(task));
    m_pool->Enqueue([shared] { shared->Execute(); });
}

void CmSearchEngineCollection::Clear()
{
    std::shared_ptr<NmThread::CmThreadPool> pool;
    {
        const NmThread::CmCriticalSectionScope scope(m_lock, true);
        for (const auto& weak : m_groups)
            if (const auto group = weak.lock())
                group->CancelOutput();
        m_groups.clear();
        pool = std::move(m_pool);
        m_engines.clear();
        m_devices.clear();
    }
    if (pool)
        pool->Stop();
}
} // namespace NmToolkit
