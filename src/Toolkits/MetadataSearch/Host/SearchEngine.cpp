/*
 * Turns a search_engine XML element into a loaded plug-in with an engine object, then uses that
 * engine to make index, query and assistant objects. The constructor reads the configuration,
 * loads the plug-in, calls its entry point and accepts the engine only when its table is full. The
 * three creation methods share one path: SmDeclaration lays the arguments out as C buffers, a
 * lambda passes them to the matching engine entry, and CreateObject runs the lambda, checks the
 * table and wraps it. The buffers only point at text, so the strings behind them must outlive the
 * plug-in call.
 */
#include "Toolkits/MetadataSearch/Host/SearchEngine.h"

#include "Primitives/Common/Error.h"
#include "Primitives/File/File.h"
#include "Primitives/Process/Process.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/MetadataSearch/Host/PluginBuffer.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineAssistant.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineIndex.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineQuery.h"

#include <vector>

namespace NmToolkit
{
namespace
{
// The encoding named here has to agree with the one ConfigurationOf serialises to, since the two
// are joined into one document.
const char* const Declaration = "<?xml version='1.0' encoding='utf-8'?>";

// The plug-in's configuration: the element's `plugin_configuration` child as a document of its
// own, or an empty one.
std::string ConfigurationOf(const NmXerces::CmXmlNodeWrapper& element)
{
    // A missing child is no error: the plug-in then gets the declaration followed by an empty
    // plugin_configuration element.
    const auto configuration = element.SelectSingleNode("plugin_configuration");
    return Declaration + (configuration ? configuration->ToString("UTF-8") : std::string("<plugin_configuration/>"));
}

// A server configuration names its plug-in by a path below the folder of this library; anything
// that leaves it ("/tmp/x", "../../x") would load and run any library of the machine.
void CheckPluginPath(const std::string& plugin)
{
    // The emptiness test comes first because front() on an empty string is undefined.
    bool below = !plugin.empty() && plugin.front() != '/' && plugin.front() != '\\';
    // Checks one path segment a pass and stops at the first that is exactly "..". For "a/../b" the
    // segments start at 0 and 2, and the second one fails; a name such as "..x" passes, as the
    // whole segment is compared.
    for (size_t begin = 0; below && begin <= plugin.size();)
    {
        const size_t end = std::min(plugin.find_first_of("/\\", begin), plugin.size());
        below = plugin.compare(begin, end - begin, "..") != 0;
        // Steps over the separator. For "a/" this gives 2, equal to the size, so an empty last
        // segment is still compared; the next value, 3, ends the loop.
        begin = end + 1;
    }
    if (!below)
        throw CmFileError<6>(plugin, "Plug-in path must lie below the folder of the library!");
}

// Returns the plug-in's entry point, never null. The path check stands outside the try block, so
// its error reaches the caller with its own message.
kvxrCreateSearchEngine_t LoadPlugin(NmLibrary::CmLibrary& library, const std::string& plugin)
{
    CheckPluginPath(plugin);
    void* function = nullptr;
    try
    {
        library.Load(NmFile::CmFile(NmProcess::CmProcess::CurrentModule().GetDirectoryPath(), plugin + ".so"));
        function = library.LookupFunctionPointer("kvxrCreateSearchEngine");
    }
    catch (const NmError::CmError& error)
    {
        // Load and lookup failures are rethrown under the plug-in's name as configured, so callers
        // meet one error type for them.
        throw CmFileError<6>(plugin, error.GetMessage());
    }
    if (function == nullptr)
        throw CmFileError<6>(plugin, "Function kvxrCreateSearchEngine missing from plug-in!");
    return reinterpret_cast<kvxrCreateSearchEngine_t>(function);
}

// CreateObject picks among these overloads by table type and tests Release itself. An entry that a
// wrapper calls belongs in its overload, or a null pointer could get through to the call.
bool IsComplete(const kvxrIndex_t& table)
{
    return table.UpdateConfiguration != nullptr && table.Index != nullptr;
}

bool IsComplete(const kvxrQuery_t& table)
{
    return table.UpdateConfiguration != nullptr && table.Start != nullptr && table.Stop != nullptr &&
           table.GetData != nullptr;
}

bool IsComplete(const kvxrAssistant_t& table)
{
    return table.Erase != nullptr && table.ProcessRequest != nullptr;
}

// The declaration of one device that a new plug-in object serves, as the creation entries take it.
struct SmDeclaration
{
    SmDeclaration(const std::string& deviceIdText, bool tracked, const std::string& propertyNameText,
                  const NmXerces::CmXmlNodeWrapper& element)
        : configurationText(ConfigurationOf(element))
        , deviceId(BufferOf(deviceIdText))
        , objectsTracked(tracked ? 1 : 0)
        , propertyName(BufferOf(propertyNameText))
        , configuration(BufferOf(configurationText))
    {
    }

    // Must stay declared before `configuration`: members are initialised in declaration order, and
    // that buffer points into this string. A copied SmDeclaration would still point at the text of
    // its source. The other two buffers point into the constructor's arguments, which the caller
    // keeps alive.
    std::string configurationText;
    kvxrBuffer_t deviceId;
    kvxrBool_t objectsTracked;
    kvxrBuffer_t propertyName;
    kvxrBuffer_t configuration;
};

// Has the plug-in fill a zeroed table through `create` and wraps it; `kind` names the object in
// the errors.
template <class Wrapper, class Table, class Create>
std::shared_ptr<Wrapper> CreateObject(std::shared_ptr<CmSearchEngine> engine, const char* entry, const char* kind,
                                      Create create)
{
    // Held by a shared_ptr so that the services object keeps its address when ownership passes to
    // the wrapper below.
    auto services = std::make_shared<CmMetadataSearchLibrary>();
    Table table{};
    // A refused creation leaves nothing to release, so the table is dropped as it is.
    if (create(services->GetTable(), &table) == 0)
        throw CmConfigurationError<0>(std::string("Plug-in implementation of '") + entry +
                                      "' method in 'kvxrSearchEngine_t' reported an error!");
    services->Reset();
    if (table.Release == nullptr || !IsComplete(table))
    {
        // No wrapper exists yet to release the half-filled object, so it is done here when the
        // plug-in supplied the entry.
        if (table.Release != nullptr)
            table.Release(&table);
        throw CmToolkitIntegrityError<0>(std::string("The plug-in failed to fill the ") + kind +
                                         " object with needed function pointers!");
    }
    return std::make_shared<Wrapper>(table, std::move(services), std::move(engine));
}
} // namespace

CmSearchEngine::CmSearchEngine(const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& element)
    : m_library(false)
{
    std::string plugin;
    if (!element->GetAttributeValue("plugin", plugin))
        throw CmConfigurationError<0>("The 'search_engine' node must have an 'plugin' attribute!");
    // Kept in a named local because the buffer made from it below must stay valid during the
    // create call.
    const std::string configurationText = ConfigurationOf(*element);
    const kvxrCreateSearchEngine_t create = LoadPlugin(m_library, plugin);

    const kvxrBuffer_t configuration = BufferOf(configurationText);
    if (create(&configuration, m_services.GetTable(), &m_engine) == 0)
    {
        // A refused creation is not released; the destructor must not call into it either.
        m_engine = {};
        throw CmConfigurationError<0>("Error creating search engine!");
    }
    m_services.Reset();
    if (m_engine.Release == nullptr || m_engine.Reserved == nullptr || m_engine.CreateIndex == nullptr ||
        m_engine.CreateQuery == nullptr || m_engine.CreateAssistant == nullptr)
    {
        // A destructor does not run for an object whose constructor throws, so an incomplete
        // engine has to be released at this point.
        if (m_engine.Release != nullptr)
            m_engine.Release(&m_engine);
        m_engine = {};
        throw CmToolkitIntegrityError<0>(
            "The plug-in failed to fill the search engine object with needed function pointers!");
    }
}

// The body runs before the members are destroyed, so the library and the services object still
// exist while the plug-in releases its engine.
CmSearchEngine::~CmSearchEngine()
{
    if (m_engine.Release != nullptr)
        m_engine.Release(&m_engine);
}

std::shared_ptr<CmSearchEngineIndex> CmSearchEngine::CreateIndex(
    const std::string& deviceId, bool objectsTracked, const std::string& propertyName,
    const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& element)
{
    const SmDeclaration declaration(deviceId, objectsTracked, propertyName, *element);
    // shared_from_this gives the new wrapper its share in the engine; it throws std::bad_weak_ptr
    // if no shared_ptr owns this object. The lambda may capture locals by reference because
    // CreateObject calls it before returning.
    return CreateObject<CmSearchEngineIndex, kvxrIndex_t>(
        shared_from_this(), "CreateIndex", "index",
        [&](const kvxrLibrary_t* services, kvxrIndex_t* table)
        {
            return m_engine.CreateIndex(&m_engine, &declaration.deviceId, declaration.objectsTracked,
                                        &declaration.propertyName, &declaration.configuration, services, table);
        });
}

std::shared_ptr<CmSearchEngineQuery> CmSearchEngine::CreateQuery(
    const std::string& deviceId, bool objectsTracked, const std::string& propertyName,
    const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& element, const std::set<std::string>& requestedProperties)
{
    // Two layers of borrowed text reach the plug-in here: `requested` points at the buffers in
    // `names`, which point into the strings of the caller's set.
    const SmDeclaration declaration(deviceId, objectsTracked, propertyName, *element);
    std::vector<kvxrBuffer_t> names;
    names.reserve(requestedProperties.size());
    for (const std::string& name : requestedProperties)
        names.push_back(BufferOf(name));
    // Taken only after the loop, when `names` no longer grows and its storage stays put. An empty
    // set gives a count of 0.
    const kvxrBufferArray_t requested{static_cast<uint32_t>(names.size()), names.data()};
    return CreateObject<CmSearchEngineQuery, kvxrQuery_t>(
        shared_from_this(), "CreateQuery", "query",
        [&](const kvxrLibrary_t* services, kvxrQuery_t* table)
        {
            return m_engine.CreateQuery(&m_engine, &declaration.deviceId, declaration.objectsTracked,
                                        &declaration.propertyName, &declaration.configuration, services, &requested,
                                        table);
        });
}

std::shared_ptr<CmSearchEngineAssistant> CmSearchEngine::CreateAssistant(
    const std::string& deviceId, bool objectsTracked, const std::string& propertyName,
    const std::shared_ptr<NmXerces::CmXmlNodeWrapper>& element)
{
    // Must outlive the CreateObject call, whose lambda hands out addresses of its members.
    const SmDeclaration declaration(deviceId, objectsTracked, propertyName, *element);
    return CreateObject<CmSearchEngineAssistant, kvxrAssistant_t>(
        shared_from_this(), "CreateAssistant", "assistant",
        [&](const kvxrLibrary_t* services, kvxrAssistant_t* table)
        {
            return m_engine.CreateAssistant(&m_engine, &declaration.deviceId, declaration.objectsTracked,
                                            &declaration.propertyName, &declaration.configuration, services, table);
        });
}
} // namespace NmToolkit
