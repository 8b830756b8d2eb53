/*
 * Carries assistant requests either to a plug-in object obtained from a local collection or over
 * an HTTP connection that is kept open between requests. ProcessRequest connects when needed, then
 * picks the path by the port, which is zero in direct mode. Over HTTP the configuration exchange
 * has to be complete before the first process request, since answers are read from the same stream
 * in order. Errors of type CmError lead through Disconnect, which clears what Connect built but
 * keeps the configuration text, so that a later request can start over.
 */
#include "Toolkits/MetadataSearch/Clients/AssistantServiceToolkit.h"

#include "Primitives/Common/ConvertFromString.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPOutput.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/MetadataSearch/Server/AssistantRequest.h"
#include "Toolkits/MetadataSearch/Clients/SearchClientConfiguration.h"
#include "Toolkits/MetadataSearch/Clients/SearchServerClient.h"

#include <utility>

namespace NmToolkit
{
namespace
{
constexpr const char* Root = "/toolkit/config/assistant";
constexpr uint32_t ParserLookAhead = 65536;
} // namespace

CmAssistantServiceToolkit::CmAssistantServiceToolkit(std::string configuration,
                                                     CmSearchEngineServerCollections* registry)
    : m_configuration(std::move(configuration))
    , m_registry(registry)
{
}

CmAssistantServiceToolkit::~CmAssistantServiceToolkit()
{
    // Nothing is sent: the socket client closes its connection, and the plug-in object goes
    // before the collection that made it.
    m_parser.DetachStream();
    m_assistant.reset();
    m_collection.reset();
}

void CmAssistantServiceToolkit::ProcessRequest(const std::string& request, std::string& response)
{
    // Outside the try block because Connect cleans up and converts its own errors.
    if (!m_connected)
        Connect();
    try
    {
        if (m_port != 0)
            ProcessHTTPRequest(request, response);
        else
            ProcessDirectRequest(request, response);
    }
    catch (const NmError::CmError& error)
    {
        // Over HTTP the stream may be left in the middle of an answer, so it is not used for
        // another request.
        Disconnect();
        throw CmNotConnectedError<0>(error.GetDescription());
    }
}

void CmAssistantServiceToolkit::ProcessHTTPRequest(const std::string& request, std::string& response)
{
    SendHTTPAssistantProcessRequest(request);
    // Assigned only once the answer has been received; if sending or receiving throws, the
    // caller's text stays as it was.
    response = ReceiveHTTPAssistantProcessResponse();
}

void CmAssistantServiceToolkit::ProcessDirectRequest(const std::string& request, std::string& response)
{
    try
    {
        RunAssistantRequest(*m_assistant, request, response);
    }
    catch (const NmError::CmError&)
    {
        // Thrown as a toolkit error, this is not caught by ProcessRequest's CmError handler, so
        // the assistant stays connected for the next request.
        throw CmInvalidOperationError<0>("process request", "Assistant could not process the given request!");
    }
}

void CmAssistantServiceToolkit::Connect()
{
    try
    {
        ReadConfiguration();
        if (m_scheme == "direct")
        {
            // The registry is used only on this path, so a toolkit with an http address works with
            // a null one.
            m_collection = m_registry->GetCollection(m_host);
            m_assistant =
                m_collection->CreateAssistant(m_deviceId, m_objectsTracked, m_propertyName, m_searchEngineXml);
        }
        else
            InitializeHTTPConnection();
    }
    catch (const NmError::CmError& error)
    {
        Disconnect();
        throw CmNotConnectedError<0>(error.GetDescription());
    }
    catch (const ImToolkitError& error)
    {
        Disconnect();
        // The toolkit error is kept as a cloned inner error, whereas the handler above has only a
        // description to pass on.
        throw CmNotConnectedError<0>("Error connecting assistant service toolkit!", error.Clone());
    }
    // Reached only when every step succeeded; after a failure part-way the next request runs
    // Connect from the start.
    m_connected = true;
}

void CmAssistantServiceToolkit::ReadConfiguration()
{
    const auto document = NmXerces::CmXmlWrapper().LoadXml(m_configuration);
    SmSearchServerAddress address;
    const auto uri =
        ReadServerUri(*document, Root, "When connecting using 'http' a port number must be specified!", address);
    m_scheme = address.scheme;
    m_host = address.host;
    m_port = address.port;
    // Disconnect does not reset the timeout, so it is set here for each reading; -1 remains when
    // the attribute is absent and stands for no limit.
    m_connectionTimeout = -1;
    std::string timeout;
    if (uri->GetAttributeValue("connection_timeout", timeout))
    {
        int64_t value = 0;
        // "10s" fails the conversion, while "0" and "-5" convert and fail the range check. Direct
        // addresses are checked too, although only the HTTP path uses the value.
        if (!NmCommon::ConvertFromString(value, timeout) || value < 1)
            throw CmInvalidArgumentError<1>(std::string(Root) + "/server_uri connection_timeout", timeout,
                                            "The specified timeout must be larger larger than zero! Leave "
                                            "unspecified for an infinite timeout.");
        m_connectionTimeout = value;
    }
    const std::string devicePath = std::string(Root) + "/device_id";
    m_deviceId = ReadSingleValue(document->SelectNodes(devicePath), devicePath, "device_id");
    m_objectsTracked = ReadObjectsTrackedNode(*document, Root);
    const std::string propertyPath = std::string(Root) + "/property_name";
    m_propertyName = ReadSingleValue(document->SelectNodes(propertyPath), propertyPath, "property_name");
    m_searchEngineXml = SearchEngineDocument(document->SelectNodes(std::string(Root) + "/search_engine"));
}

void CmAssistantServiceToolkit::InitializeHTTPConnection()
{
    m_connection = ConnectToSearchServer(m_socketClient, m_host, m_port, m_connectionTimeout, QM_LOCATION);
    m_parser.AttachStream(m_connection, ParserLookAhead);
    // The configuration's answer is read before returning; otherwise the first process request
    // would take it for its own.
    SendHTTPAssistantConfigRequest();
    ReceiveHTTPAssistantConfigResponse();
}

void CmAssistantServiceToolkit::SendHTTPAssistantConfigRequest()
{
    // The length counts the body's bytes after the blank line: <search_engine id='e1'/> is sent
    // with Content-Length 24.
    NmHTTP::WriteAll(*m_connection, "POST /assistant_config HTTP/1.1\r\n" + NmHTTP::HeaderLine("DeviceId", m_deviceId) +
                                        NmHTTP::HeaderLine("ObjectsTracked", m_objectsTracked ? "true" : "false") +
                                        NmHTTP::HeaderLine("PropertyName", m_propertyName) +
                                        "Content-Type: application/octet-stream\r\nContent-Length: " +
                                        std::to_string(m_searchEngineXml.size()) + "\r\n\r\n" + m_searchEngineXml);
}

void CmAssistantServiceToolkit::ReceiveHTTPAssistantConfigResponse()
{
    ReceiveSearchServerResponse(m_parser, QM_LOCATION);
}

void CmAssistantServiceToolkit::SendHTTPAssistantProcessRequest(const std::string& request)
{
    NmHTTP::WriteAll(*m_connection, "POST /assistant_process HTTP/1.1\r\nContent-Type: application/octet-stream\r\n"
                                    "Content-Length: " +
                                        std::to_string(request.size()) + "\r\n\r\n" + request);
}

std::string CmAssistantServiceToolkit::ReceiveHTTPAssistantProcessResponse()
{
    // The location passed here becomes part of the error description, which tells a failed process
    // request from a failed configuration.
    return ReceiveSearchServerResponse(m_parser, QM_LOCATION);
}

void CmAssistantServiceToolkit::Disconnect()
{
    // Null in direct mode and when connecting failed early, so this method can run on a partly
    // built state. The parser lets go of the stream before the connection under it is closed.
    if (m_connection != nullptr)
    {
        m_parser.DetachStream();
        m_socketClient.CloseConnection(m_connection);
        m_connection = nullptr;
    }
    m_socketClient.Close();
    m_assistant.reset();
    m_collection.reset();
    m_searchEngineXml.clear();
    m_propertyName.clear();
    m_deviceId.clear();
    m_host.clear();
    m_scheme.clear();
    m_port = 0;
    m_connected = false;
}
} // namespace NmToolkit
