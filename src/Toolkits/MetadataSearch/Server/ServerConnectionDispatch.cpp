/*
 * Turns the events of one connection into calls on a single protocol handler. Connected attaches
 * the parser to the input, and the first ReadyForRead parses one request line, refuses it or
 * creates the handler for its URI. From then on read and write events go straight to that handler,
 * which works on the same parser and so finds the bytes buffered behind the request line.
 * Disconnected comes last, since it takes the input away from the parser.
 */
#include "Toolkits/MetadataSearch/Server/ServerConnectionDispatch.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPRequestLine.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionAssistant.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionIndex.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionQuery.h"

#include <utility>

namespace NmToolkit
{
CmServerConnectionDispatch::CmServerConnectionDispatch(ImServerConnectionChannel& channel,
                                                       std::shared_ptr<CmSearchEngineCollection> collection)
    : m_channel(channel)
    , m_collection(std::move(collection))
{
}

// Members are destroyed in reverse order of declaration, so the handler goes before the parser it
// points to.
CmServerConnectionDispatch::~CmServerConnectionDispatch() = default;

template <class Call> void CmServerConnectionDispatch::Guarded(const Call& call)
{
    try
    {
        call();
    }
    catch (const ImToolkitError& error)
    {
        // The connection thread ends a connection on NmError::CmError only; an engine's or a
        // serialiser's toolkit error would escape it.
        throw NmError::CmError(QM_LOCATION, error.GetDescription());
    }
}

void CmServerConnectionDispatch::Connected(NmCommon::ImInputStream& input)
{
    m_parser.AttachStream(&input, 65536);
    m_channel.SetReadInterest(true);
}

void CmServerConnectionDispatch::ReadyForRead()
{
    if (m_connection)
    {
        Guarded([&] { m_connection->ReadyForRead(); });
        return;
    }
    NmHTTP::CmHTTPRequestLine line;
    line.Receive(m_parser);
    if (line.m_method.text != "POST")
        throw NmError::CmError(QM_LOCATION, "Received a non 'POST' request!");
    if (line.m_version.text != "HTTP/1.1")
        throw NmError::CmError(QM_LOCATION, "Received a non 'HTTP/1.1' request!");
    // The match is exact: "/assistant_config/" with its trailing slash and "/Query_config" both
    // fall through to the refusal.
    if (line.m_requestURI.text == "/index_config")
        m_connection = std::make_unique<CmServerConnectionIndex>(m_channel, &m_parser, m_collection);
    else if (line.m_requestURI.text == "/query_config")
        m_connection = std::make_unique<CmServerConnectionQuery>(m_channel, &m_parser, m_collection);
    else if (line.m_requestURI.text == "/assistant_config")
        m_connection = std::make_unique<CmServerConnectionAssistant>(m_channel, &m_parser, m_collection);
    else
        throw NmError::CmError(QM_LOCATION, "Received a not supported request uri!");
    // The handler is stored before this call, so if its Connected throws, Disconnected still
    // reaches it.
    Guarded([&] { m_connection->Connected(); });
}

void CmServerConnectionDispatch::ReadyForWrite()
{
    if (m_connection)
        Guarded([&] { m_connection->ReadyForWrite(); });
}

void CmServerConnectionDispatch::Disconnected()
{
    // The handler is told first, while the parser it shares still has its stream.
    if (m_connection)
        m_connection->Disconnected();
    m_parser.DetachStream();
}
} // namespace NmToolkit
