/*
 * Finds a server's host and port in an XML device description. A serveruri under the root goes
 * through ParseServerUri; without one, hostname and port are read directly. The result starts
 * invalid and turns valid only once both are read.
 */
#include "Toolkits/ImageServer/Communication/ServerEndpoint.h"

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Toolkits/ImageServer/Communication/ServerAddress.h"

namespace NmImageServer
{
SmServerEndpoint ReadServerEndpoint(const std::shared_ptr<NmXerces::CmXmlDocumentWrapper>& document,
                                    const std::string& rootName)
{
    SmServerEndpoint endpoint;
    if (!document || rootName.empty())
        return endpoint;
    const std::string root = "/" + rootName;
    if (const auto uri = document->SelectSingleNode(root + "/serveruri"))
    {
        std::string text;
        uri->GetValue(text);
        const SmServerAddress address = ParseServerUri(text);
        if (address.valid)
        {
            endpoint.host = address.host;
            endpoint.port = address.port;
            endpoint.secure = address.secure;
            endpoint.valid = true;
        }
        // A refused serveruri also ends here, still invalid; hostname and port are not tried in
        // its place.
        return endpoint;
    }
    const auto hostName = document->SelectSingleNode(root + "/hostname");
    if (!hostName || !hostName->GetValue(endpoint.host))
        return endpoint;
    const auto port = document->SelectSingleNode(root + "/port");
    // The host stays filled when the port is missing, so only valid tells whether the endpoint is
    // usable.
    endpoint.valid = port && port->GetValue(endpoint.port);
    return endpoint;
}
} // namespace NmImageServer
