#pragma once

#include "Primitives/Xerces/XmlDocumentWrapper.h"

#include <cstdint>
#include <map>
#include <string>

namespace NmToolkit
{
// What the index and the search toolkits read alike from their configuration, under `root`
// ("/toolkit/config/index" or ".../search"): the server's address, the queue size, the device
// and its declarations, each declaration's engine XML a whole document.
struct SmSearchClientConfiguration
{
    std::string scheme;
    std::string host;
    uint16_t port = 0;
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
} // namespace NmToolkit
