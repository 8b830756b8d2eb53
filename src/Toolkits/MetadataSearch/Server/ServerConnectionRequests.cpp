/*
 * Reads the parts of a configuration request that several connections share: the device fields
 * from its headers, then the declarations from its chunked body. Both functions throw at the first
 * thing that is wrong and leave any answer to the caller.
 */
#include "Toolkits/MetadataSearch/Server/ServerConnectionRequests.h"

#include "Primitives/Common/Error.h"
#include "Primitives/HTTP/HTTPChunk.h"

namespace NmToolkit
{
namespace
{
// Built from the chunk's length, so a zero byte in the data does not end the text.
std::string ChunkText(NmHTTP::CmHTTPChunk& chunk)
{
    return std::string(reinterpret_cast<const char*>(chunk.GetData(false)), chunk.GetLength());
}
} // namespace

void ReadDeviceFields(const NmHTTP::CmHTTPMessageHeaders& headers, std::string& deviceId, bool& objectsTracked,
                      const std::string& location)
{
    deviceId = headers.GetHeaderValue("DeviceId");
    if (deviceId.empty())
        throw NmError::CmError(location, "Received config request with no DeviceId!");
    const std::string tracked = headers.GetHeaderValue("ObjectsTracked");
    if (tracked != "true" && tracked != "false")
        throw NmError::CmError(location, "Received config request with invalid ObjectsTracked. It must be either "
                                         "'true' or 'false'!");
    objectsTracked = tracked == "true";
}

void ReceiveDeclarations(NmHTTP::CmHTTPParser& parser, std::map<std::string, std::string>& declarations,
                         const std::string& location, const char* duplicateText)
{
    // After a refusal the map still holds the pairs read before it.
    declarations.clear();
    for (;;)
    {
        NmHTTP::CmHTTPChunk name;
        name.Receive(parser);
        // A chunk of length 0 ends a chunked body, so a name can't be empty. If it comes first,
        // the map stays empty and no error is thrown here.
        if (name.GetLength() == 0)
            break;
        NmHTTP::CmHTTPChunk xml;
        xml.Receive(parser);
        if (xml.GetLength() == 0)
            throw NmError::CmError(location, "Received config request with missing search engine configuration xml!");
        // emplace keeps the first XML and reports false when the name is already there.
        if (!declarations.emplace(ChunkText(name), ChunkText(xml)).second)
            throw NmError::CmError(location, duplicateText);
    }
    // At least an empty line follows the last chunk; left unread, it would be taken for the start
    // of the next request.
    NmHTTP::CmHTTPMessageHeaders trailer;
    trailer.Receive(parser);
}
} // namespace NmToolkit
