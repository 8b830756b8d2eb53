#pragma once

#include "Primitives/HTTP/HTTPParser.h"
#include "Primitives/Socket/StreamSocketClient.h"
#include "Primitives/Socket/StreamSocketConnection.h"
#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/Thread.h"
#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/Framework/Core/ToolkitTypes.h"
#include "Toolkits/MetadataSearch/Pipeline/QueryGroup.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineCollection.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineIndex.h"
#include "Toolkits/MetadataSearch/Clients/SearchClientConfiguration.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineServerCollections.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace NmToolkit
{
// A live source that feeds a search server: wraps an inner live source toolkit and hands every
// item its caller reads to the server's engines, over one TCP connection speaking the index
// protocol, or in process ("direct"). A thread of its own sends or indexes what waits in a
// bounded queue (1 to 16, default 4), so the caller slows down only when the queue is full.
// The caller's thread runs every operation; the configuration is read at every Connect.
class CmIndexSourceToolkit : public ImLiveSourceToolkit
{
public:
    CmIndexSourceToolkit(std::string configuration, CmSearchEngineServerCollections* registry);
    // The inner toolkit comes from `factory` rather than from this library.
    CmIndexSourceToolkit(std::string configuration, CmSearchEngineServerCollections* registry,
                         std::unique_ptr<ImToolkitFactory> factory);
    CmIndexSourceToolkit(const CmIndexSourceToolkit&) = delete;
    CmIndexSourceToolkit& operator=(const CmIndexSourceToolkit&) = delete;
    ~CmIndexSourceToolkit() override;

    void Break() override;
    // The inner toolkit is asked for the declared properties besides `requested`. Failures:
    // CmNotConnectedError<0>, the toolkit disconnected.
    void Connect(const property_names_t& requested, property_names_t& delivered, int64_t timeout) override;
    void Connect(int64_t timeout) override;
    void Disconnect() override;
    // Reach the inner toolkit now when connected, and the server in order with the data while
    // live; held back until then.
    void UpdateConfiguration(const configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;

    // Configures the server's indexes, then starts the inner stream and the queue's thread.
    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    // Items still queued are dropped.
    void StopLiveStream() override;
    // The inner toolkit's data, queued for indexing unless it is out of band or before 1970.
    // Once the queue's thread has failed: CmStreamError<0>.
    bool GetLiveData(ImData*& data, int64_t timeout) override;

private:
    void ConnectServer(int64_t timeout);
    void InitializeConnectionConfiguration();
    void ApplyPendingUpdates();
    void EndQueueThread();

    static bool DataQueueThreadFunctionHTTP(uint64_t toolkit);
    static bool DataQueueThreadFunctionDirect(uint64_t toolkit);
    void SendQueue();
    void IndexQueue();
    // The thread's end after a fault: the caller learns of it at its next GetLiveData, and a
    // caller waiting on the full queue is let go.
    void Fail();

    std::unique_ptr<ImToolkitFactory> m_toolkitFactory;
    std::string m_configuration;
    CmSearchEngineServerCollections* m_registry;
    std::list<std::pair<std::string, std::string>> m_pendingSourceUpdates;
    std::list<std::pair<std::string, std::string>> m_pendingServerUpdates;
    SmSearchClientConfiguration m_settings;
    std::set<std::string> m_declaredNames;
    std::string m_innerToolkitConfiguration;
    bool m_connected = false;
    bool m_liveStarted = false;
    std::shared_ptr<CmSearchEngineCollection> m_collection;
    std::map<std::string, std::shared_ptr<CmSearchEngineIndex>> m_indexes;
    NmSocket::CmStreamSocketClient m_socketClient;
    NmSocket::CmStreamSocketConnection* m_connection = nullptr;
    NmHTTP::CmHTTPParser m_parser;
    ImToolkit* m_innerToolkit = nullptr;
    ImLiveSourceToolkit* m_innerLive = nullptr;
    std::unique_ptr<ResultQueue> m_queue;
    NmThread::CmCondition m_stopCondition{false, false};
    NmThread::CmCondition m_failedCondition{false, false};
    std::unique_ptr<NmThread::CmThread> m_thread;
};
} // namespace NmToolkit
