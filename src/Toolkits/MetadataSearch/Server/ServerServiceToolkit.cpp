/*
 * Starts and stops a search server on XML requests. A start parses the stored configuration, has
 * the registry create a collection, fills it with engines and device configurations and opens a
 * socket if a port is given. StopServer undoes as much of that as was done, so a stop request, a
 * failed start and the destructor all rely on it.
 */
#include "Toolkits/MetadataSearch/Server/ServerServiceToolkit.h"

#include "Primitives/Common/ConvertFromString.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <utility>

namespace NmToolkit
{
namespace
{
constexpr const char* ServerPath = "/toolkit/config/server";
constexpr const char* MaximumPath = "/toolkit/config/server/max_concurrent_queries";
// Used when the configuration has no max_concurrent_queries.
constexpr uint64_t DefaultMaximum = 10;
} // namespace

// The configuration is only stored here; mistakes in it show at the start. The registry is still
// used by the destructor's stop, so it has to outlive this object.
CmServerServiceToolkit::CmServerServiceToolkit(std::string configuration, CmSearchEngineServerCollections* registry)
    : m_configuration(std::move(configuration))
    , m_registry(registry)
{
}

CmServerServiceToolkit::~CmServerServiceToolkit()
{
    // An exception that left a destructor would end the process.
    try
    {
        StopServer();
    }
    catch (...)
    {
    }
}

void CmServerServiceToolkit::ProcessRequest(const std::string& request, std::string& response)
{
    bool start = false;
    bool stop = false;
    try
    {
        const auto document = NmXerces::CmXmlWrapper().LoadXml(request);
        // The path matches the root element only, so at most one of the two flags can be true.
        start = document->SelectSingleNode("/start_server") != nullptr;
        stop = document->SelectSingleNode("/stop_server") != nullptr;
    }
    catch (const NmError::CmError& error)
    {
        throw CmInvalidArgumentError<1>("Configuration XML", request, error.GetDescription());
    }
    if (start)
        StartServer();
    else if (stop)
        StopServer();
    else
        throw CmInvalidOperationError<0>(request, "Requests supported are 'start_server' and 'stop_server'!");
    response = "<?xml version='1.0' encoding='utf-8'?><success/>";
}

void CmServerServiceToolkit::StartServer()
{
    // Checked outside the try block: the handlers below call StopServer, which would take down the
    // server that is already running.
    if (m_started)
        throw CmNotConnectedError<0>("Server has already been started!");
    try
    {
        ReadAndStart();
    }
    catch (const ImToolkitError&)
    {
        StopServer();
        throw;
    }
    catch (const NmError::CmError& error)
    {
        // Cleans up first, then passes the error on as a toolkit error with the same message.
        StopServer();
        throw CmNotConnectedError<0>(error.GetMessage());
    }
}

void CmServerServiceToolkit::ReadAndStart()
{
    const auto document = NmXerces::CmXmlWrapper().LoadXml(m_configuration);
    const NmXerces::node_list_t servers = document->SelectNodes(ServerPath);
    if (servers.size() != 1)
        throw CmInvalidArgumentError<2>(ServerPath, "Exactly one server node is expected!");
    const auto& server = servers.front();
    std::string id;
    if (!server->GetAttributeValue("id", id))
        throw CmInvalidArgumentError<2>("/toolkit/config/server id", "Missing 'id' attribute of server!");
    std::string portText;
    uint32_t port = 0;
    // Without this attribute the port stays 0, and then no socket is opened; the collection is
    // still created and registered.
    if (server->GetAttributeValue("port", portText))
    {
        server->GetAttributeValue("port", port);
        // Only 16 bits reach the socket; a larger number would listen somewhere else.
        if (port > 65535)
            throw CmInvalidArgumentError<1>("/toolkit/config/server port", portText,
                                            "The port must be a number between 0 and 65535!");
    }

    uint64_t maximum = DefaultMaximum;
    const NmXerces::node_list_t maxima = document->SelectNodes(MaximumPath);
    if (maxima.size() > 1)
        throw CmInvalidArgumentError<2>(MaximumPath, "Max concurrent queries must only be specified once!");
    if (maxima.size() == 1)
    {
        std::string text;
        maxima.front()->GetValue(text);
        // 1 and 200 are accepted, 0 and 201 are not. The text is kept so that the error can quote
        // it.
        if (!NmCommon::ConvertFromString(maximum, text) || maximum < 1 || maximum > 200)
            throw CmInvalidArgumentError<1>(MaximumPath, text,
                                            "Max concurrent queries must be a number between 1 and 200!");
    }

    // If this throws, m_serverId is not set yet, so the clean-up leaves the registry's entry for
    // that id alone.
    m_collection = m_registry->CreateCollection(id, maximum);
    // Registered under this id from here on, so a failure below takes it out again.
    m_serverId = id;
    for (const auto& engine : document->SelectNodes("/toolkit/config/server/search_engine"))
        m_collection->AddSearchEngine(engine);
    for (const auto& device : document->SelectNodes("/toolkit/config/server/device_configuration"))
        m_collection->AddDeviceConfiguration(device);
    // Set before the socket server starts, because StopServer takes a port other than 0 as the
    // sign to stop it, also after a failed start.
    m_port = port;
    if (m_port != 0)
    {
        // The socket server gets a bare pointer to this object, so the member keeps it until after
        // the socket server's Stop.
        m_prototype = std::make_unique<CmServerConnectionGateway>(m_collection);
        m_socketServer.Start(static_cast<uint16_t>(m_port), m_prototype.get(), 0, "", false);
    }
    m_started = true;
}

// Each step checks whether there is something to undo, so this may run after a partial start,
// twice, or without any start. The socket server stops first, before the collection is cleared and
// the prototype deleted. The resets at the end make a new start possible.
void CmServerServiceToolkit::StopServer()
{
    if (m_port != 0)
        m_socketServer.Stop();
    if (m_collection)
        m_collection->Clear();
    if (!m_serverId.empty())
        m_registry->RemoveCollection(m_serverId);
    m_serverId.clear();
    m_port = 0;
    m_prototype.reset();
    m_collection.reset();
    m_started = false;
}
} // namespace NmToolkit
