/*
 * Turns one connection's requests into calls on a single plug-in assistant. Connected stores the
 * configuration request's fields in members and creates the assistant from them; ReadyForRead then
 * checks each later request line and passes the body on. ReadyForRead needs a Connected that
 * succeeded, because ProcessRequest uses m_assistant directly. Errors in the configuration or from
 * the assistant become 501 responses, while errors in reading a later request leave ReadyForRead
 * as exceptions.
 */
#include "Toolkits/MetadataSearch/Server/ServerConnectionAssistant.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPMessageBody.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPRequestLine.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/MetadataSearch/Server/AssistantRequest.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionRequests.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionResponses.h"

#include <utility>

namespace NmToolkit
{
namespace
{
// The string is built from pointer and length, so zero bytes inside a body are kept.
std::string ReceiveBody(NmHTTP::CmHTTPParser& parser, uint64_t length)
{
    NmHTTP::CmHTTPMessageBody body;
    body.Receive(parser, length);
    return std::string(reinterpret_cast<const char*>(body.GetData(false)), body.GetLength());
}
} // namespace

CmServerConnectionAssistant::CmServerConnectionAssistant(ImServerConnectionChannel& channel,
                                                         NmHTTP::CmHTTPParser* parser,
                                                         std::shared_ptr<CmSearchEngineCollection> collection)
    : m_gateway(channel)
    , m_parser(parser)
    , m_collection(std::move(collection))
{
}

CmServerConnectionAssistant::~CmServerConnectionAssistant()
{
    // The plug-in object goes before the engines that made it.
    m_assistant.reset();
    m_collection.reset();
}

void CmServerConnectionAssistant::Connected()
{
    // Reading the request and creating the assistant share this try, so a missing header and an
    // unknown engine id are answered in the same way.
    try
    {
        ReceiveAssistantConfigRequest();
        m_assistant = m_collection->CreateAssistant(m_deviceId, m_objectsTracked, m_propertyName, m_searchEngineXml);
        WriteOkResponse(m_gateway.GetOutputStream());
        // Later requests reach ReadyForRead through this interest. Writing needs none, since
        // responses are flushed here and ReadyForWrite does nothing.
        m_gateway.SetReadInterest(true);
        m_gateway.SetWriteInterest(false);
        m_gateway.GetOutputStream().Flush();
        return;
    }
    catch (const NmError::CmError& error)
    {
        SendErrorResponse(error.GetDescription());
    }
    catch (const ImToolkitError& error)
    {
        SendErrorResponse(error.GetDescription());
    }
    // Whatever the client sends next is not read: the connection ends with it.
    m_gateway.SetReadInterest(false);
    m_gateway.SetWriteInterest(false);
    m_gateway.GetOutputStream().Flush();
}

void CmServerConnectionAssistant::Disconnected()
{
    // The assistant goes as soon as the connection does, while the collection is kept until the
    // destructor.
    m_assistant.reset();
}

void CmServerConnectionAssistant::ReadyForRead()
{
    NmHTTP::CmHTTPRequestLine line;
    line.Receive(*m_parser);
    // The version is checked before method and URI, and both checks come before the headers are
    // read, so a refused request leaves its headers and body unread.
    if (line.m_version.text != "HTTP/1.1")
        throw NmError::CmError(QM_LOCATION, "Received a non 'HTTP/1.1' request!");
    if (line.m_method.text != "POST" || line.m_requestURI.text != "/assistant_process")
        throw NmError::CmError(QM_LOCATION, "Received a not supported request uri!");
    ProcessRequest();
    m_gateway.GetOutputStream().Flush();
}

void CmServerConnectionAssistant::ReceiveAssistantConfigRequest()
{
    NmHTTP::CmHTTPMessageHeaders headers;
    headers.Receive(*m_parser);
    ReadDeviceFields(headers, m_deviceId, m_objectsTracked, QM_LOCATION);
    m_propertyName = headers.GetHeaderValue("PropertyName");
    // A missing header and an empty one are treated alike.
    if (m_propertyName.empty())
        throw NmError::CmError(QM_LOCATION, "Received config request with no PropertyName!");
    const uint64_t length = headers.GetContentLength();
    // A length of zero also covers a request without a Content-Length header.
    if (length == 0)
        throw NmError::CmError(QM_LOCATION, "Received config request with no message body!");
    m_searchEngineXml = ReceiveBody(*m_parser, length);
}

std::string CmServerConnectionAssistant::ReceiveAssistantProcessRequest()
{
    NmHTTP::CmHTTPMessageHeaders headers;
    headers.Receive(*m_parser);
    const uint64_t length = headers.GetContentLength();
    if (length == 0)
        throw NmError::CmError(QM_LOCATION, "Received process request with no message body!");
    return ReceiveBody(*m_parser, length);
}

void CmServerConnectionAssistant::ProcessRequest()
{
    // Read outside the try on purpose of the protocol: a request without a body ends the
    // connection, while an error from the assistant below is answered and the connection goes on.
    const std::string request = ReceiveAssistantProcessRequest();
    std::string response;
    try
    {
        RunAssistantRequest(*m_assistant, request, response);
    }
    catch (const NmError::CmError& error)
    {
        SendErrorResponse(error.GetDescription());
        return;
    }
    catch (const ImToolkitError& error)
    {
        SendErrorResponse(error.GetDescription());
        return;
    }
    // Reached only when nothing was thrown, so each request gets exactly one response.
    SendOkResponse(response);
}

void CmServerConnectionAssistant::SendOkResponse(const std::string& text)
{
    WriteTextResponse(m_gateway.GetOutputStream(), "200 OK", text);
}

void CmServerConnectionAssistant::SendErrorResponse(const std::string& text)
{
    // Every failure has this one status, whatever its cause; the client can tell them apart only
    // by the text in the body.
    WriteTextResponse(m_gateway.GetOutputStream(), "501 Not Implemented", text);
}
} // namespace NmToolkit
