#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace NmXerces
{
class CmXmlDocumentWrapper;
} // namespace NmXerces

namespace NmImageServer
{
// Where the server of a device description listens.
struct SmServerEndpoint
{
    std::string host;
    int32_t port = 0;
    bool secure = false;
    bool valid = false;
};

// The root's "serveruri" (see ParseServerUri) when the description has one, else its "hostname"
// and "port" (never secure). Not valid without a document or root name, for a refused URI, or
// when hostname or port is missing; a port that is no number throws NmXerces::CmXmlError.
SmServerEndpoint ReadServerEndpoint(const std::shared_ptr<NmXerces::CmXmlDocumentWrapper>& document,
                                    const std::string& rootName);
} // namespace NmImageServer
