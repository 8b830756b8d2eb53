#pragma once

#include "Primitives/Library/Library.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Toolkits/MetadataSearch/Host/MetadataSearchLibrary.h"
#include "Toolkits/MetadataSearch/Host/SearchEnginePlugin.h"

#include <memory>
#include <set>
#include <string>

namespace NmToolkit
{
class CmSearchEngineIndex;
class CmSearchEngineQuery;
class CmSearchEngineAssistant;

// One search engine: a plug-in library, loaded from the folder of this library and never
// unloaded, and the engine object the plug-in made. It creates the plug-in's index, query and
// assistant objects; each wrapper keeps the engine alive, so the engine's Release comes after
// theirs however the owners let go. Always made inside a std::shared_ptr. The creation methods
// may run on several threads at once; they read only the filled engine table.
class CmSearchEngine : public std::enable_shared_from_this<CmSearchEngine>
{
public:
    // Loads the plug-in that a `search_engine` element names by its `plugin` attribute (a path
    // below the library's folder, without ".so") and has it create its engine. The element is
    // not kept. Errors: CmConfigurationError<0>, CmFileError<6>, CmToolkitIntegrityError<0>.
    explicit CmSearchEngine(const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& element);
    CmSearchEngine(const CmSearchEngine&) = delete;
    CmSearchEngine& operator=(const CmSearchEngine&) = delete;
    virtual ~CmSearchEngine();

    // A new plug-in object for one device declaration, configured by the `plugin_configuration`
    // child of `element`. Errors: CmConfigurationError<0> when the plug-in refuses,
    // CmToolkitIntegrityError<0> when it leaves a needed entry empty.
    std::shared_ptr<CmSearchEngineIndex> CreateIndex(const std::string& deviceId, bool objectsTracked,
                                                     const std::string& propertyName,
                                                     const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& element);
    // `requestedProperties`: the names the query's client asked for, handed on in their order.
    std::shared_ptr<CmSearchEngineQuery> CreateQuery(const std::string& deviceId, bool objectsTracked,
                                                     const std::string& propertyName,
                                                     const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& element,
                                                     const std::set<std::string>& requestedProperties);
    std::shared_ptr<CmSearchEngineAssistant> CreateAssistant(
        const std::string& deviceId, bool objectsTracked, const std::string& propertyName,
        const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& element);

private:
    kvxrSearchEngine_t m_engine{};
    NmLibrary::CmLibrary m_library;
    CmMetadataSearchLibrary m_services;
};
} // namespace NmToolkit
