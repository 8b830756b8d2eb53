#pragma once

#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPParser.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"
#include "Toolkits/MetadataSearch/Server/SearchPipeline.h"
#include "Toolkits/MetadataSearch/Server/ServerConnection.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionChannel.h"

#include <cstdint>
#include <map>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace NmToolkit
{
// The server end of a search client's connection: keeps the client's device, declarations and
// requested properties, owns one engine query per declaration, runs searches on the collection's
// pool and streams their results back, one record per chunk. Runs on the connection's thread.
// Results wait in a queue of 10, so the pool's tasks wait for a slow client rather than the
// connection thread waiting for its writes: the chunks of the results queued at one moment go
// out as one write in flight, without blocking and resumed where the socket stopped taking it.
class CmServerConnectionQuery : public ImServerConnection
{
public:
    // `parser` reads the connection's requests and has read the first request line already.
    CmServerConnectionQuery(ImServerConnectionChannel& channel, NmHTTP::CmHTTPParser* parser,
                            std::shared_ptr<CmSearchEngineCollection> collection);
    CmServerConnectionQuery(const CmServerConnectionQuery&) = delete;
    CmServerConnectionQuery& operator=(const CmServerConnectionQuery&) = delete;
    ~CmServerConnectionQuery() override;

    // Reads the configuration and creates the queries: 200, or 501 with the error's description
    // when creating them failed, after which the handler reads and writes nothing more. A request
    // that fails its checks: NmError::CmError, unanswered.
    void Connected() override;
    // Releases the tasks that wait on the result queue.
    void Disconnected() override;
    // One "/query_update", "/query_start" or "/query_stop"; anything else, or an update or a
    // start while a search streams: NmError::CmError, unanswered.
    void ReadyForRead() override;
    // Waits up to 200 ms for a result, then moves the pending chunk on.
    void ReadyForWrite() override;

private:
    void ReceiveQueryConfigRequest();
    void ReceiveQueryStartRequest();
    void ReceiveQueryStopRequest();
    void ReceiveQueryUpdateRequest(std::string& key, std::string& value);
    // The headers of a start, stop or update: refuses a body (not for an update) and chunking,
    // located at `location`.
    NmHTTP::CmHTTPMessageHeaders ReceiveDataRequestHeaders(const std::string& location, bool bodyAllowed);
    void StartQuery();
    void UpdateQuery();
    void StopQuery();
    // Appends the element's chunk to `chunks`; on failure `chunks` is as it was.
    void AppendResultChunk(const std::shared_ptr<ImData>& element, std::vector<uint8_t>& chunks) const;
    void AppendResult(const ImData& element, std::vector<uint8_t>& chunks) const;
    static void AppendQueryError(const ImToolkitError& error, std::vector<uint8_t>& chunks);
    void SendOkResponse();
    void SendErrorResponse(const std::string& text);
    void SendResultStreamHeader();
    void CancelResults();

    ImServerConnectionChannel& m_gateway;
    NmHTTP::CmHTTPParser* m_parser;
    std::shared_ptr<CmSearchEngineCollection> m_collection;
    std::string m_deviceId;
    bool m_objectsTracked = false;
    std::map<std::string, std::string> m_declarations;
    std::set<std::string> m_requestedProperties;
    QueryMap m_queries;
    bool m_stopPending = false;
    int64_t m_beginTime = 0;
    int64_t m_endTime = 0;
    uint32_t m_maxResults = 0;
    std::shared_ptr<ResultQueue> m_resultQueue;
    // The chunks being written: the first result taken and every one queued behind it then.
    std::shared_ptr<std::vector<uint8_t>> m_pendingChunk;
    // Results taken from the queue whose chunks are not made yet (after one that could not be
    // made); they go before the queue's next ones.
    std::deque<std::shared_ptr<ImData>> m_taken;
    // Bytes of the pending chunk already written; -1 without a chunk.
    int64_t m_bytesWritten = -1;
};
} // namespace NmToolkit
