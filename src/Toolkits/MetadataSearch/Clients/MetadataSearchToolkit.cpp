/*
 * Turns a configuration text into one of four toolkit objects. A chooser parses the text and
 * probes it for four element paths, an enum carries the outcome, and a switch constructs the
 * matching class. The parsed document lives only inside the chooser, so each constructor is handed
 * the original text together with the process-wide registry.
 */
#include "Toolkits/MetadataSearch/Clients/MetadataSearchToolkit.h"

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/MetadataSearch/Clients/AssistantServiceToolkit.h"
#include "Toolkits/MetadataSearch/Clients/IndexSourceToolkit.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineServerCollections.h"
#include "Toolkits/MetadataSearch/Clients/SearchSourceToolkit.h"
#include "Toolkits/MetadataSearch/Server/ServerServiceToolkit.h"

#include <memory>

namespace NmToolkit
{
namespace
{
enum class EmSearchToolkit
{
    None,
    Index,
    Search,
    Assistant,
    Server,
};

EmSearchToolkit ChooseToolkit(const std::string& configuration)
{
    try
    {
        const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
        if (!document->GetRootNode())
            throw CmConfigurationError<0>();
        // The probes run in order of precedence, and the first hit returns. A text holding both
        // server and index yields Index here and never reaches the server probe.
        if (document->SelectSingleNode("/toolkit/config/index"))
            return EmSearchToolkit::Index;
        if (document->SelectSingleNode("/toolkit/config/search"))
            return EmSearchToolkit::Search;
        if (document->SelectSingleNode("/toolkit/config/assistant"))
            return EmSearchToolkit::Assistant;
        if (document->SelectSingleNode("/toolkit/config/server"))
            return EmSearchToolkit::Server;
        return EmSearchToolkit::None;
    }
    catch (const NmXerces::CmXmlError& error)
    {
        // Malformed text ends in the same error type as a missing element, with the parser's
        // message as its detail, so callers handle one type for both.
        throw CmConfigurationError<0>(error.GetMessage());
    }
}
} // namespace

ImToolkit* CreateMetadataSearchToolkit(const std::string& configuration)
{
    CmSearchEngineServerCollections* registry = &CmSearchEngineServerCollections::Instance();
    switch (ChooseToolkit(configuration))
    {
    case EmSearchToolkit::Server: return new CmServerServiceToolkit(configuration, registry);
    case EmSearchToolkit::Search: return new CmSearchSourceToolkit(configuration, registry);
    case EmSearchToolkit::Index: return new CmIndexSourceToolkit(configuration, registry);
    case EmSearchToolkit::Assistant: return new CmAssistantServiceToolkit(configuration, registry);
    // None leaves the switch instead of returning, which leads to the throw below.
    case EmSearchToolkit::None: break;
    }
    throw CmConfigurationError<0>("The metadata search toolkit expects the configuration xml to contain either "
                                  "an 'index', 'search', 'assistant' or 'server' node!");
}
} // namespace NmToolkit
