#pragma once

#include "Primitives/Common/InputStream.h"
#include "Primitives/HTTP/HTTPParser.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"
#include "Toolkits/MetadataSearch/Server/ServerConnection.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionChannel.h"

#include <memory>

namespace NmToolkit
{
// The part of a server connection that does not depend on the socket: reads the first request
// line, picks the protocol handler by its request URI and from then on hands every event to that
// handler. Runs on one thread; the streams it reads and writes may be sockets or memory.
class CmServerConnectionDispatch
{
public:
    CmServerConnectionDispatch(ImServerConnectionChannel& channel,
                               std::shared_ptr<CmSearchEngineCollection> collection);
    CmServerConnectionDispatch(const CmServerConnectionDispatch&) = delete;
    CmServerConnectionDispatch& operator=(const CmServerConnectionDispatch&) = delete;
    ~CmServerConnectionDispatch();

    // Reads the connection's requests from `input` (blocking, not owned) and asks for reads.
    void Connected(NmCommon::ImInputStream& input);
    // A first request that is not a POST of HTTP/1.1 to a known configuration URI:
    // NmError::CmError, and the connection ends unanswered.
    void ReadyForRead();
    void ReadyForWrite();
    void Disconnected();

    bool HasHandler() const { return m_connection != nullptr; }
    // Whether the parser holds bytes of the input it has not handed on yet.
    bool HasBufferedInput() const { return m_parser.GetBufferedOctetCount() > 0; }

private:
    // Runs a handler's call; a toolkit error that escapes it becomes NmError::CmError, which
    // ends the connection unanswered like every other fault.
    template <class Call> void Guarded(const Call& call);

    ImServerConnectionChannel& m_channel;
    std::shared_ptr<CmSearchEngineCollection> m_collection;
    NmHTTP::CmHTTPParser m_parser;
    std::unique_ptr<ImServerConnection> m_connection;
};
} // namespace NmToolkit
