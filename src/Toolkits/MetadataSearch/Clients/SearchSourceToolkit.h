#pragma once

#include "Primitives/HTTP/HTTPChunk.h"
#include "Primitives/HTTP/HTTPParser.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/StreamSocketConnection.h"
#include "Primitives/Thread/Thread.h"
#include "Toolkits/Framework/Core/SearchSourceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitTypes.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"
#include "Toolkits/MetadataSearch/Clients/SearchClientConfiguration.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineServerCollections.h"
#include "Toolkits/MetadataSearch/Server/SearchPipeline.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace NmToolkit
{
// The search client: runs searches of one device's metadata on a search server, in process
// ("direct" server_uri, through the server registry) or over one TCP connection speaking the
// query protocol, where a receive thread of its own reads each search's result stream. Results
// wait in a bounded queue (1 to 16, default 4) that GetSearchResult takes from. The caller's
// thread runs every operation; Break may come from another. The configuration is read at every
// Connect.
class CmSearchSourceToolkit : public ImSearchSourceToolkit
{
public:
    CmSearchSourceToolkit(std::string configuration, CmSearchEngineServerCollections* registry);
    CmSearchSourceToolkit(const CmSearchSourceToolkit&) = delete;
    CmSearchSourceToolkit& operator=(const CmSearchSourceToolkit&) = delete;
    ~CmSearchSourceToolkit() override;

    void Break() override;
    // Every requested name is granted. Failures: CmNotConnectedError<0>, the toolkit disconnected.
    void Connect(const property_names_t& requested, property_names_t& granted, int64_t timeout) override;
    void Connect(int64_t timeout) override;
    void Disconnect() override;
    // Held back while disconnected or searching, and delivered in order before the next search;
    // a failing update stays first in line.
    void UpdateConfiguration(const configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;

    void StartSearch(int64_t begin, int64_t end, uint32_t maximumResults) override;
    void StopSearch() override;
    bool GetSearchResult(ImData*& data, int64_t timeout) override;

private:
    void InitializeDirectConnection();
    void InitializeHTTPConnection(int64_t timeout);
    void ApplyConfigurationUpdates();
    void StartHTTPSearch(int64_t begin, int64_t end, uint32_t maximumResults);
    void StopHTTPSearch();
    void StopDirectSearch();
    // Takes results until the end of the stream, dropping them.
    void DrainResults();
    bool IsHTTP() const { return m_settings.port != 0; }

    void SendHTTPQueryConfigRequest();
    void ReceiveHTTPQueryConfigResponse() { ReceiveHTTPResponse(); }
    void SendHTTPQueryUpdateRequest(const std::string& name, const std::string& value);
    void ReceiveHTTPQueryUpdateResponse() { ReceiveHTTPResponse(); }
    void SendHTTPQueryStartRequest(int64_t begin, int64_t end, uint32_t maximumResults);
    void ReceiveHTTPQueryStartResponseHeader();
    void SendHTTPQueryStopRequest();
    void ReceiveHTTPQueryStopRequest() { ReceiveHTTPResponse(); }
    // A response of status 200, or NmError::CmError with its body's text.
    void ReceiveHTTPResponse();
    // Reads the next chunk of the stream whole; false for the last one (its trailer read too).
    bool ReceiveHTTPQueryResult(NmHTTP::CmHTTPChunk& chunk);
    // The chunk's record as a new item; false with the error's description when it does not
    // decode, an error record among them.
    static bool DecodeResult(NmHTTP::CmHTTPChunk& chunk, std::shared_ptr<ImData>& item, std::string& failure);
    void Send(const std::string& bytes);

    static bool ReceiveThreadFunction(uint64_t toolkit);
    bool Receive();
    // Waits until the stream has bytes; false when the thread is to end (`idleEnds`: also when
    // the toolkit asked it to go idle). Sends the stop request once it is asked for.
    bool AwaitInput(bool& stopSent, bool idleEnds);

    std::shared_ptr<ResultQueue> GetQueue();
    void SetQueue(std::shared_ptr<ResultQueue> queue);

    std::string m_configuration;
    CmSearchEngineServerCollections* m_registry;
    std::list<std::pair<std::string, std::string>> m_pendingUpdates;
    SmSearchClientConfiguration m_settings;
    std::set<std::string> m_requestedProperties;
    bool m_connected = false;
    bool m_searchStarted = false;
    // Break reads the queue from another thread.
    std::mutex m_queueLock;
    std::shared_ptr<ResultQueue> m_resultQueue;
    // Set by Break from any thread, never cleared. This flag and the two below are read for every
    // result or chunk: atomics, so that no lock is taken or shared between the threads for them.
    std::atomic<bool> m_break{false};
    std::shared_ptr<CmSearchEngineCollection> m_collection;
    QueryMap m_queries;
    NmSocket::CmStreamSocketClient m_client;
    NmSocket::CmStreamSocketConnection* m_connection = nullptr;
    NmHTTP::CmHTTPParser m_parser;
    NmThread::CmThread m_receiveThread{&CmSearchSourceToolkit::ReceiveThreadFunction};
    std::atomic<bool> m_threadIdle{true};
    std::atomic<bool> m_stopRequested{true};
    // Set while Disconnect ends the receive thread: it then leaves even the rest of a stream it
    // would otherwise read to its end.
    std::atomic<bool> m_closing{false};
};
} // namespace NmToolkit
