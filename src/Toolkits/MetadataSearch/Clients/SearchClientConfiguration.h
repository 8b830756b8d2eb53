#pragma once

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace NmToolkit
{
// Where a search client finds its server: "direct" with the server id as host and no port, or
// a host and port to connect to.
struct SmSearchServerAddress
{
    std::string scheme;
    std::string host;
    uint16_t port = 0;
};

// What the index and the search toolkits read alike from their configuration, under `root`
// ("/toolkit/config/index" or ".../search"): the server's address, the queue size, the device
// and its declarations, each declaration's engine XML a whole document.
struct SmSearchClientConfiguration : SmSearchServerAddress
{
    uint64_t maxQueueSize = 4;
    std::string deviceId;
    bool objectsTracked = false;
    std::map<std::string, std::string> declarations;
};

// The names and texts by which the two toolkits differ.
struct SmSearchClientTexts
{
    std::string root;
    std::string declaration;     // element name of a declaration
    const char* httpWithoutPort; // refusal of an "http" address without a port
    const char* noDeclaration;   // refusal of a configuration without declarations
};

// Refusals: CmInvalidArgumentError<1> and <2> naming the path; an objects_tracked text that is
// no boolean, the XML wrapper's error.
SmSearchClientConfiguration ReadSearchClientConfiguration(NmXerces::CmXmlDocumentWrapper& document,
                                                          const SmSearchClientTexts& texts);

// The pieces every search client reads alike under `root`, with the same refusals.
// `root`/server_uri, exactly one with a URI as text; the node is returned for its attributes.
std::shared_ptr<NmXerces::CmXmlNodeWrapper> ReadServerUri(NmXerces::CmXmlDocumentWrapper& document,
                                                          const std::string& root, const char* httpWithoutPort,
                                                          SmSearchServerAddress& address);
// The text of the one node `name` among `nodes` (found at `path`).
std::string ReadSingleValue(const NmXerces::node_list_t& nodes, const std::string& path, const std::string& name);
// `root`/objects_tracked: at most one, false without it.
bool ReadObjectsTrackedNode(NmXerces::CmXmlDocumentWrapper& document, const std::string& root);
// The first of `engines` as a whole document; without one, an empty `search_engine`.
std::string SearchEngineDocument(const NmXerces::node_list_t& engines);
} // namespace NmToolkit
