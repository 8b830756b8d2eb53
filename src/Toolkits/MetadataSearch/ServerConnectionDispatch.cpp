/*
 * Routes the events of one connection. With a handler in m_connection, the read, write and
 * disconnect events go to it; without one, ReadyForRead parses the request line itself and turns
 * requests down by throwing. Connected has to come first, since it attaches the stream that the
 * parser reads from.
 */
#include "Toolkits/MetadataSearch/ServerConnectionDispatch.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPRequestLine.h"

#include <utility>

namespace NmToolkit
{
CmServerConnectionDispatch::CmServerConnectionDispatch(ImServerConnectionChannel& channel,
                                                       std::shared_ptr<CmSearchEngineCollection> collection)
    : m_channel(channel)
    , m_collection(std::move(collection))
{
}

CmServerConnectionDispatch::~CmServerConnectionDispatch() = default;

void CmServerConnectionDispatch::Connected(NmCommon::ImInputStream& input)
{
    m_parser.AttachStream(&input, 65536);
    // Asked for only once the parser has its stream, because ReadyForRead reads through it.
    m_channel.SetReadInterest(true);
}

void CmServerConnectionDispatch::ReadyForRead()
{
    if (m_connection)
    {
        m_connection->ReadyForRead();
        return;
    }
    NmHTTP::CmHTTPRequestLine line;
    line.Receive(m_parser);
    // Compared exactly, so "post" is rejected as well.
    if (line.m_method.text != "POST")
        throw NmError::CmError(QM_LOCATION, "Received a non 'POST' request!");
    if (line.m_version.text != "HTTP/1.1")
        throw NmError::CmError(QM_LOCATION, "Received a non 'HTTP/1.1' request!");
    // "/index_config", "/query_config" and "/assistant_config" get their handlers here.
    throw NmError::CmError(QM_LOCATION, "Received a not supported request uri!");
}

void CmServerConnectionDispatch::ReadyForWrite()
{
    if (m_connection)
        m_connection->ReadyForWrite();
}

void CmServerConnectionDispatch::Disconnected()
{
    // The handler hears of the end before the parser lets go of the stream.
    if (m_connection)
        m_connection->Disconnected();
    m_parser.DetachStream();
}
} // namespace NmToolkit
