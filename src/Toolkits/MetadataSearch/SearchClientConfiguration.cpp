/*
 * Turns a search client's XML into a configuration structure and throws CmInvalidArgumentError at
 * the first rule it breaks. The connection is read first, then the device, the optional tracking
 * flag and the search declarations. Element paths and some messages are built from the texts
 * passed in, so one reader can serve documents with different root and declaration names. The
 * caller gets a result only when all checks have passed.
 */
#include "Toolkits/MetadataSearch/SearchClientConfiguration.h"

#include "Primitives/Common/ConvertFromString.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/HTTP/URL.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
namespace
{
// Stored engine fragments get this header so that each is a complete XML document by itself.
constexpr const char* XmlPrefix = "<?xml version='1.0' encoding='utf-8'?>";

void ReadServerUri(NmXerces::CmXmlDocumentWrapper& document, const SmSearchClientTexts& texts,
                   SmSearchClientConfiguration& configuration)
{
    const std::string path = texts.root + "/server_uri";
    const NmXerces::node_list_t nodes = document.SelectNodes(path);
    if (nodes.size() != 1)
        throw CmInvalidArgumentError<2>(path, "Exactly one 'server_uri' node is expected!");
    std::string text;
    if (!nodes.front()->GetValue(text))
        throw CmInvalidArgumentError<2>(path, "Node <server_uri> must have a value!");
    NmHTTP::SmURL url;
    if (!NmHTTP::ParseURL(text, url))
        throw CmInvalidArgumentError<1>(path, text, "The specified uri is not valid!");
    // Port 0 counts as no port given. A "direct" uri must come without one and an "http" uri must
    // name one; these two tests say nothing about other schemes.
    if (url.scheme == "direct" && url.port != 0)
        throw CmInvalidArgumentError<1>(path, text,
                                        "When connecting using 'direct' a port number should not be specified!");
    if (url.scheme == "http" && url.port == 0)
        throw CmInvalidArgumentError<1>(path, text, texts.httpWithoutPort);
    configuration.scheme = url.scheme;
    configuration.host = url.host;
    configuration.port = url.port;

    std::string size;
    // The attribute is optional; without it maxQueueSize keeps the value the structure starts
    // with.
    if (nodes.front()->GetAttributeValue("max_queue_size", size))
    {
        int64_t value = 0;
        // Blanks around the number are accepted, so " 8 " gives 8, while "0", "17" and "abc"
        // throw. The value is parsed as signed, so a negative number cannot wrap into a large one,
        // and the range makes the cast below lossless.
        if (!NmCommon::ConvertFromString(value, NmCommon::Trimmed(size)) || value < 1 || value > 16)
            throw CmInvalidArgumentError<1>(path + " max_queue_size", size,
                                            "The specified queue size must be a number between 1 and 16!");
        configuration.maxQueueSize = static_cast<uint64_t>(value);
    }
}
} // namespace

SmSearchClientConfiguration ReadSearchClientConfiguration(NmXerces::CmXmlDocumentWrapper& document,
                                                          const SmSearchClientTexts& texts)
{
    SmSearchClientConfiguration configuration;
    ReadServerUri(document, texts, configuration);

    const std::string devicePath = texts.root + "/device_id";
    const NmXerces::node_list_t devices = document.SelectNodes(devicePath);
    if (devices.size() != 1)
        throw CmInvalidArgumentError<2>(devicePath, "Exactly one 'device_id' node is expected!");
    if (!devices.front()->GetValue(configuration.deviceId))
        throw CmInvalidArgumentError<2>(devicePath, "Node <device_id> must have a value!");

    const std::string trackedPath = texts.root + "/objects_tracked";
    const NmXerces::node_list_t tracked = document.SelectNodes(trackedPath);
    if (tracked.size() > 1)
        throw CmInvalidArgumentError<2>(trackedPath, "No more than one 'objects_tracked' node is expected!");
    // No node leaves the initial value of objectsTracked in place, but a node that is present must
    // hold a value that converts. The size test also guards the call to front().
    if (tracked.size() == 1 && !tracked.front()->GetValue(configuration.objectsTracked))
        throw CmInvalidArgumentError<2>(trackedPath, "Node <objects_tracked> must have a value!");

    const std::string declarationPath = texts.root + "/" + texts.declaration;
    const std::string propertyPath = declarationPath + "/property_name";
    const NmXerces::node_list_t declarations = document.SelectNodes(declarationPath);
    if (declarations.empty())
        throw CmInvalidArgumentError<2>(declarationPath, texts.noDeclaration);
    for (const auto& declaration : declarations)
    {
        // The path is relative to the current declaration, so each one needs its own name. Errors
        // report the full path instead, which tells the reader where to look in the document.
        const NmXerces::node_list_t names = declaration->SelectNodes("property_name");
        if (names.size() != 1)
            throw CmInvalidArgumentError<2>(propertyPath, "Exactly one 'property_name' node is expected!");
        std::string name;
        if (!names.front()->GetValue(name))
            throw CmInvalidArgumentError<2>(propertyPath, "Node <property_name> must have a value!");
        const NmXerces::node_list_t engines = declaration->SelectNodes("search_engine");
        // A declaration without an engine node gets an empty element, so the stored text is a
        // whole document in either case. Of several engine nodes the first is used.
        std::string xml = std::string(XmlPrefix) + "<search_engine/>";
        if (!engines.empty())
            xml = XmlPrefix + engines.front()->ToString("utf-8");
        // emplace keeps the existing entry and reports false for a name already present, so a
        // second declaration named "color" throws instead of being silently ignored.
        if (!configuration.declarations.emplace(name, xml).second)
            throw CmInvalidArgumentError<2>(
                propertyPath, "The property name cannot be the same across different search declarations!");
    }
    return configuration;
}
} // namespace NmToolkit
