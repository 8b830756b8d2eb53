/*
 * Puts the fixed answers together and passes each to WriteAll in one call, headers and body in a
 * single string.
 */
#include "Toolkits/MetadataSearch/Server/ServerConnectionResponses.h"

#include "Primitives/HTTP/HTTPOutput.h"

namespace NmToolkit
{
void WriteOkResponse(NmCommon::ImOutputStream& output)
{
    NmHTTP::WriteAll(output, "HTTP/1.1 200 OK\r\n\r\n");
}

void WriteTextResponse(NmCommon::ImOutputStream& output, const char* statusLine, const std::string& text)
{
    std::string response = std::string("HTTP/1.1 ") + statusLine + "\r\n";
    // size() counts bytes, as Content-Length requires, also where a character takes several.
    if (!text.empty())
        response += "Content-Length: " + std::to_string(text.size()) + "\r\n";
    NmHTTP::WriteAll(output, response + "Content-Type: application/octet-stream\r\n\r\n" + text);
}
} // namespace NmToolkit
