/*
 * Reads the client side of a search configuration from a parsed document into one structure:
 * server address, queue size, device id, tracking flag and search declarations. The main reader
 * calls the small helpers in turn, each of which builds the XPath it needs from the caller's root,
 * and the first violated rule throws an error naming the offending path. The texts argument
 * supplies the root, the declaration element's name and some messages, so callers with different
 * layouts can share the code.
 */
#include "Toolkits/MetadataSearch/Clients/SearchClientConfiguration.h"

#include "Primitives/Common/ConvertFromString.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/HTTP/URL.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
namespace
{
// The encoding named here has to agree with the one passed to ToString below, or the resulting
// text would misstate its own encoding.
constexpr const char* XmlPrefix = "<?xml version='1.0' encoding='utf-8'?>";
} // namespace

std::shared_ptr<NmXerces::CmXmlNodeWrapper> ReadServerUri(NmXerces::CmXmlDocumentWrapper& document,
                                                          const std::string& root, const char* httpWithoutPort,
                                                          SmSearchServerAddress& address)
{
    const std::string path = root + "/server_uri";
    const NmXerces::node_list_t nodes = document.SelectNodes(path);
    const std::string text = ReadSingleValue(nodes, path, "server_uri");
    NmHTTP::SmURL url;
    if (!NmHTTP::ParseURL(text, url))
        throw CmInvalidArgumentError<1>(path, text, "The specified uri is not valid!");
    if (url.scheme == "direct" && url.port != 0)
        throw CmInvalidArgumentError<1>(path, text,
                                        "When connecting using 'direct' a port number should not be specified!");
    if (url.scheme == "http" && url.port == 0)
        throw CmInvalidArgumentError<1>(path, text, httpWithoutPort);
    address.scheme = url.scheme;
    address.host = url.host;
    address.port = url.port;
    return nodes.front();
}

// The path and name serve only the error messages; the nodes are already selected. Checking the
// count first guarantees that front() is never called on an empty list.
std::string ReadSingleValue(const NmXerces::node_list_t& nodes, const std::string& path, const std::string& name)
{
    if (nodes.size() != 1)
        throw CmInvalidArgumentError<2>(path, "Exactly one '" + name + "' node is expected!");
    std::string text;
    if (!nodes.front()->GetValue(text))
        throw CmInvalidArgumentError<2>(path, "Node <" + name + "> must have a value!");
    return text;
}

// The node is optional, and its absence means false. Once present, it must be unique and hold a
// value that reads as a bool.
bool ReadObjectsTrackedNode(NmXerces::CmXmlDocumentWrapper& document, const std::string& root)
{
    const std::string path = root + "/objects_tracked";
    const NmXerces::node_list_t tracked = document.SelectNodes(path);
    if (tracked.size() > 1)
        throw CmInvalidArgumentError<2>(path, "No more than one 'objects_tracked' node is expected!");
    bool objectsTracked = false;
    if (tracked.size() == 1 && !tracked.front()->GetValue(objectsTracked))
        throw CmInvalidArgumentError<2>(path, "Node <objects_tracked> must have a value!");
    return objectsTracked;
}

// Makes a standalone XML document from the first node of the list. An empty list gives an empty
// search_engine element, so a declaration without an engine still yields parseable text.
std::string SearchEngineDocument(const NmXerces::node_list_t& engines)
{
    if (engines.empty())
        return std::string(XmlPrefix) + "<search_engine/>";
    return XmlPrefix + engines.front()->ToString("utf-8");
}

SmSearchClientConfiguration ReadSearchClientConfiguration(NmXerces::CmXmlDocumentWrapper& document,
                                                          const SmSearchClientTexts& texts)
{
    SmSearchClientConfiguration configuration;
    // The configuration itself is passed as the address to fill, so scheme, host and port land
    // directly in it.
    const auto uri = ReadServerUri(document, texts.root, texts.httpWithoutPort, configuration);
    std::string size;
    if (uri->GetAttributeValue("max_queue_size", size))
    {
        int64_t value = 0;
        // The value is compared only after a successful conversion, and as a signed number, so
        // "-1" is refused before the cast to unsigned. " 16 " passes because it is trimmed first,
        // while "0" and "17" fail. Without the attribute, maxQueueSize keeps its initial value.
        if (!NmCommon::ConvertFromString(value, NmCommon::Trimmed(size)) || value < 1 || value > 16)
            throw CmInvalidArgumentError<1>(texts.root + "/server_uri max_queue_size", size,
                                            "The specified queue size must be a number between 1 and 16!");
        configuration.maxQueueSize = static_cast<uint64_t>(value);
    }

    const std::string devicePath = texts.root + "/device_id";
    configuration.deviceId = ReadSingleValue(document.SelectNodes(devicePath), devicePath, "device_id");
    configuration.objectsTracked = ReadObjectsTrackedNode(document, texts.root);

    const std::string declarationPath = texts.root + "/" + texts.declaration;
    const std::string propertyPath = declarationPath + "/property_name";
    const NmXerces::node_list_t declarations = document.SelectNodes(declarationPath);
    if (declarations.empty())
        throw CmInvalidArgumentError<2>(declarationPath, texts.noDeclaration);
    for (const auto& declaration : declarations)
    {
        // The query is relative to the current declaration, so exactly one name is required in
        // each of them, not in the whole document.
        const std::string name =
            ReadSingleValue(declaration->SelectNodes("property_name"), propertyPath, "property_name");
        const std::string xml = SearchEngineDocument(declaration->SelectNodes("search_engine"));
        // emplace leaves an existing entry untouched and reports false, so a second declaration
        // named "p" raises the error instead of replacing the first.
        if (!configuration.declarations.emplace(name, xml).second)
            throw CmInvalidArgumentError<2>(
                propertyPath, "The property name cannot be the same across different search declarations!");
    }
    return configuration;
}
} // namespace NmToolkit
