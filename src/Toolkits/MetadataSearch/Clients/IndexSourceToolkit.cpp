/*
 * Passes a live source's data through to the caller and hands a copy of it to a search server.
 * Connect reads the configuration, reaches the server, then creates and connects the inner
 * toolkit; StartLiveStream declares the indexes, starts the inner stream and then a worker thread.
 * GetLiveData puts clones into m_queue on the caller's thread, and the worker takes them out to
 * send as HTTP chunks or to index in process. The worker also reads m_connection, m_declaredNames
 * and m_indexes without a lock, so they may change only after EndQueueThread has joined it.
 */
#include "Toolkits/MetadataSearch/Clients/IndexSourceToolkit.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPMessageBody.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPOutput.h"
#include "Primitives/HTTP/HTTPStatusLine.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/Framework/DataItems/EventData.h"
#include "Toolkits/Framework/MediaData/DataRecordCodec.h"
#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"
#include "Toolkits/MetadataSearch/Clients/SearchClientConfiguration.h"
#include "Toolkits/MetadataSearch/Clients/SearchServerClient.h"

#include <cstdio>
#include <vector>

namespace NmToolkit
{
namespace
{
constexpr const char* InnerPath = "/toolkit/config/toolkit";

// Frames bytes as one HTTP chunk, the size in hex first: "level" becomes "5\r\nlevel\r\n", and 26
// bytes get the size line "1a". Empty input would give "0\r\n\r\n", the mark that ends a chunked
// body.
std::string Chunk(const std::string& bytes)
{
    // A 64-bit size takes at most 16 hex digits; with CRLF and the terminating zero that is 19
    // bytes.
    char line[24];
    const int length = std::snprintf(line, sizeof line, "%zx\r\n", bytes.size());
    return std::string(line, static_cast<size_t>(length)) + bytes + "\r\n";
}

// A configuration update as it travels with the data: an event at time 0.
std::shared_ptr<ImData> UpdateEvent(const std::string& name, const std::string& value)
{
    auto* properties = new CmPropertySet;
    properties->SetProperty("Key", new CmStringProperty(name));
    properties->SetProperty("Value", new CmStringProperty(value));
    return std::make_shared<CmEventData>("<update_configuration/>", NmTimeStamp::CmTimeStamp(0), properties);
}

// Time 0 is reserved for updates: GetLiveData queues nothing that begins or ends below 1, so an
// event of the source itself, say at 1000, is indexed as data.
bool IsUpdate(const ImData& item)
{
    return dynamic_cast<const ImEventData*>(&item) != nullptr && item.GetBeginTimeStamp() == 0 &&
           item.GetEndTimeStamp() == 0;
}
} // namespace

CmIndexSourceToolkit::CmIndexSourceToolkit(std::string configuration, CmSearchEngineServerCollections* registry)
    : CmIndexSourceToolkit(std::move(configuration), registry, std::make_unique<CmToolkitFactory>())
{
}

// The configuration is only stored here, so a bad one shows at Connect. The registry is not owned;
// it is used for the 'direct' scheme alone and may be null for HTTP.
CmIndexSourceToolkit::CmIndexSourceToolkit(std::string configuration, CmSearchEngineServerCollections* registry,
                                           std::unique_ptr<ImToolkitFactory> factory)
    : m_toolkitFactory(std::move(factory))
    , m_configuration(std::move(configuration))
    , m_registry(registry)
{
}

CmIndexSourceToolkit::~CmIndexSourceToolkit()
{
    // Disconnect passes on what the inner toolkit throws at its stop, and an exception leaving a
    // destructor would end the program.
    try
    {
        Disconnect();
    }
    catch (const NmError::CmError&)
    {
    }
    catch (const ImToolkitError&)
    {
    }
}

void CmIndexSourceToolkit::Break()
{
    if (m_innerToolkit != nullptr)
        m_innerToolkit->Break();
}

void CmIndexSourceToolkit::Connect(int64_t timeout)
{
    property_names_t delivered;
    Connect({}, delivered, timeout);
}

void CmIndexSourceToolkit::Connect(const property_names_t& requested, property_names_t& delivered, int64_t timeout)
{
    // A second Connect changes nothing: its timeout and requested names are ignored and
    // `delivered` stays as it was.
    if (m_connected)
        return;
    try
    {
        const auto document = NmXerces::CmXmlWrapper().LoadXml(m_configuration);
        m_settings =
            ReadSearchClientConfiguration(*document, {"/toolkit/config/index", "index_declaration",
                                                      "No connecting using 'http' a port number must be specified!",
                                                      "At least one 'index_declarations' node must be specified!"});
        m_declaredNames.clear();
        for (const auto& [name, declaration] : m_settings.declarations)
            m_declaredNames.insert(name);
        const NmXerces::node_list_t inner = document->SelectNodes(InnerPath);
        if (inner.size() != 1)
            throw CmInvalidArgumentError<2>(InnerPath, "Exactly one 'toolkit' node is expected!");
        // The node becomes a document of its own; the encoding in the declaration has to match the
        // one given to ToString.
        m_innerToolkitConfiguration = "<?xml version='1.0' encoding='utf-8'?>" + inner.front()->ToString("utf-8");

        ConnectServer(timeout);
        m_innerToolkit = m_toolkitFactory->CreateToolkit(m_innerToolkitConfiguration);
        m_innerLive = dynamic_cast<ImLiveSourceToolkit*>(m_innerToolkit);
        if (m_innerLive == nullptr)
            throw CmInvalidOperationError<0>("Connect", "Specified inner source toolkit does not implement the live "
                                                        "source toolkit interface!");
        // No queue exists yet, so this reaches the inner toolkit only, before it connects; the
        // server's copies stay pending.
        ApplyPendingUpdates();
        property_names_t names = requested;
        names.insert(m_declaredNames.begin(), m_declaredNames.end());
        m_innerLive->Connect(names, delivered, timeout);
    }
    catch (const NmError::CmError& error)
    {
        Disconnect();
        throw CmNotConnectedError<0>(error.GetDescription());
    }
    catch (const ImToolkitError& error)
    {
        Disconnect();
        throw CmNotConnectedError<0>("Error connecting index source toolkit!", error.Clone());
    }
    m_connected = true;
}

void CmIndexSourceToolkit::ConnectServer(int64_t timeout)
{
    // Here the scheme selects the mode, but the stream's start goes by the port, where 0 means in
    // process. The settings must keep the two in step.
    if (m_settings.scheme == "direct")
    {
        m_collection = m_registry->GetCollection(m_settings.host);
        return;
    }
    m_connection = ConnectToSearchServer(m_socketClient, m_settings.host, m_settings.port, timeout, QM_LOCATION);
}

void CmIndexSourceToolkit::Disconnect()
{
    // First, because the worker uses the connection and the indexes released below. Disconnect is
    // also the clean-up of a failed Connect, so its steps have to cope with members not yet set.
    if (m_liveStarted)
        StopLiveStream();
    if (m_innerToolkit != nullptr)
        m_toolkitFactory->DeleteToolkit(m_innerToolkit);
    m_innerToolkit = nullptr;
    m_innerLive = nullptr;
    if (m_connection != nullptr)
    {
        m_connection->Shutdown();
        m_socketClient.CloseConnection(m_connection);
        m_connection = nullptr;
    }
    m_socketClient.Close();
    m_indexes.clear();
    m_collection.reset();
    m_innerToolkitConfiguration.clear();
    m_declaredNames.clear();
    m_settings = SmSearchClientConfiguration();
    // The pending updates are left alone: what the server has not been given waits for the next
    // stream.
    m_connected = false;
    m_liveStarted = false;
}

void CmIndexSourceToolkit::UpdateConfiguration(const std::string& name, const std::string& value)
{
    // Two lists, since the two receivers become reachable at different times: the inner toolkit
    // during Connect, the server only once a stream has a queue.
    m_pendingSourceUpdates.emplace_back(name, value);
    m_pendingServerUpdates.emplace_back(name, value);
    if (m_connected)
        ApplyPendingUpdates();
}

void CmIndexSourceToolkit::UpdateConfiguration(const configuration_list_t& settings)
{
    m_pendingSourceUpdates.insert(m_pendingSourceUpdates.end(), settings.begin(), settings.end());
    m_pendingServerUpdates.insert(m_pendingServerUpdates.end(), settings.begin(), settings.end());
    if (m_connected)
        ApplyPendingUpdates();
}

void CmIndexSourceToolkit::ApplyPendingUpdates()
{
    if (m_innerLive != nullptr)
    {
        configuration_list_t updates;
        // Emptied before the call: updates the inner toolkit throws on are not offered to it
        // again.
        updates.swap(m_pendingSourceUpdates);
        m_innerLive->UpdateConfiguration(updates);
    }
    if (!m_queue)
        return;
    while (!m_pendingServerUpdates.empty())
    {
        const auto& [name, value] = m_pendingServerUpdates.front();
        // A queue the failed thread let go takes nothing; the update stays for the next stream.
        if (!m_queue->EnqueueBlocking(UpdateEvent(name, value)))
            return;
        // Removed only now, as name and value refer into this element.
        m_pendingServerUpdates.pop_front();
    }
}

void CmIndexSourceToolkit::StartLiveStream(stream_selection_t selection)
{
    if (m_liveStarted)
        return;
    if (!m_connected)
        throw CmNotConnectedError<1>("Cannot start the live stream when not connected!");
    // The declarations and their answer use the same connection as the data, so they must be
    // finished before the worker starts writing.
    InitializeConnectionConfiguration();
    m_innerLive->StartLiveStream(selection);
    m_queue = std::make_unique<ResultQueue>(m_settings.maxQueueSize);
    // The previous stream's end left the stop set; without the reset a restarted worker would
    // leave its loop at once.
    m_stopCondition.Reset();
    m_failedCondition.Reset();
    m_thread = std::make_unique<NmThread::CmThread>(m_settings.port != 0 ? &DataQueueThreadFunctionHTTP
                                                                         : &DataQueueThreadFunctionDirect);
    m_thread->Run(reinterpret_cast<uint64_t>(this));
    m_liveStarted = true;
    // The thread has to be running already: five held-back updates and a queue of four would
    // otherwise block here for good. The caller has read nothing yet, so the updates come before
    // the first item.
    ApplyPendingUpdates();
}

void CmIndexSourceToolkit::InitializeConnectionConfiguration()
{
    if (m_settings.port == 0)
    {
        for (const auto& [name, declaration] : m_settings.declarations)
            m_indexes[name] =
                m_collection->CreateIndex(m_settings.deviceId, m_settings.objectsTracked, name, declaration);
        return;
    }
    try
    {
        std::string request = "POST /index_config HTTP/1.1\r\n" + NmHTTP::HeaderLine("DeviceId", m_settings.deviceId) +
                              NmHTTP::HeaderLine("ObjectsTracked", m_settings.objectsTracked ? "true" : "false") +
                              "Transfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n";
        for (const auto& [name, declaration] : m_settings.declarations)
            request += Chunk(name) + Chunk(declaration);
        NmHTTP::WriteAll(*m_connection, request + "0\r\n\r\n");
        // Unbuffered: nothing of the connection is read beyond this answer.
        m_parser.AttachStream(m_connection, 0);
        NmHTTP::CmHTTPStatusLine status;
        status.Receive(m_parser);
        NmHTTP::CmHTTPMessageHeaders headers;
        headers.Receive(m_parser);
        NmHTTP::CmHTTPMessageBody body;
        if (const uint64_t length = headers.GetContentLength(); length != 0)
            body.Receive(m_parser, length);
        m_parser.DetachStream();
        if (status.m_statusCode.code != 200)
            throw NmError::CmError(QM_LOCATION,
                                   std::string(reinterpret_cast<const char*>(body.GetData(false)), body.GetLength()));
    }
    catch (const NmError::CmError& error)
    {
        // The parser may be attached, already detached (a refusal) or not yet attached (a failed
        // write) here, so the call has to bear all three.
        m_parser.DetachStream();
        throw CmStreamError<2>(error.GetDescription());
    }
}

void CmIndexSourceToolkit::UpdateLiveStreamSelection(stream_selection_t selection)
{
    if (m_liveStarted)
        m_innerLive->UpdateLiveStreamSelection(selection);
}

void CmIndexSourceToolkit::StopLiveStream()
{
    if (!m_liveStarted)
        return;
    if (!m_connected)
        throw CmNotConnectedError<1>("Cannot stop the live stream when not connected!");
    try
    {
        m_innerLive->StopLiveStream();
    }
    catch (...)
    {
        // The thread goes in any case; it must not outlive the stream.
        EndQueueThread();
        throw;
    }
    EndQueueThread();
}

void CmIndexSourceToolkit::EndQueueThread()
{
    // The stop first, then the cancel: a thread woken from its wait finds the stop.
    m_stopCondition.Set();
    if (m_queue)
        m_queue->CancelBlocking();
    // The worker may be in the middle of a write and still has its closing chunk to send; the
    // queue must live until it is done.
    if (m_thread && m_thread->IsRunning(true))
        m_thread->Join();
    m_thread.reset();
    m_queue.reset();
    m_liveStarted = false;
}

bool CmIndexSourceToolkit::GetLiveData(ImData*& data, int64_t timeout)
{
    if (!m_connected)
        throw CmNotConnectedError<1>("Cannot get live data when there is no connection!");
    if (!m_liveStarted)
        throw CmStreamError<0>("Cannot get live data when the live stream has not been started!");
    if (m_failedCondition.IsSet())
        throw CmStreamError<0>("Scheduling data for indexing failed!");
    if (!m_innerLive->GetLiveData(data, timeout))
        return false;
    // These still go to the caller but are not indexed, for example an item beginning at 0.
    if (data == nullptr || IsOutOfBand(*data) || data->GetBeginTimeStamp() < 1 || data->GetEndTimeStamp() < 1)
        return true;
    // The caller deletes its item, hence the clone. A refused enqueue means the worker has failed:
    // this item is still returned, and the next call throws.
    m_queue->EnqueueBlocking(std::shared_ptr<ImData>(data->Clone()));
    return true;
}

bool CmIndexSourceToolkit::DataQueueThreadFunctionHTTP(uint64_t toolkit)
{
    reinterpret_cast<CmIndexSourceToolkit*>(toolkit)->SendQueue();
    return true;
}

bool CmIndexSourceToolkit::DataQueueThreadFunctionDirect(uint64_t toolkit)
{
    reinterpret_cast<CmIndexSourceToolkit*>(toolkit)->IndexQueue();
    return true;
}

void CmIndexSourceToolkit::Fail()
{
    // Set before the cancel, so a caller let go from the full queue finds the failure at its next
    // call.
    m_failedCondition.Set();
    m_queue->CancelBlocking();
}

void CmIndexSourceToolkit::SendQueue()
{
    static const std::set<std::string> updateNames{"Key", "Value"};
    try
    {
        // One request lasts for the whole stream, each item being a chunk of its body.
        NmHTTP::WriteAll(*m_connection, "POST /index_data HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
                                        "Content-Type: application/octet-stream\r\n\r\n");
        while (!m_stopCondition.IsSet())
        {
            std::shared_ptr<ImData> item;
            if (!m_queue->DequeueBlocking(item))
                continue;
            // Only updates begin below 1. Key and Value need not be declared names, so without a
            // set of their own the update's contents could be left out.
            const std::set<std::string>& names = item->GetBeginTimeStamp() < 1 ? updateNames : m_declaredNames;
            const uint64_t size = GetSerializedSize(*item, names);
            if (size == 0)
                throw NmError::CmError(QM_LOCATION, "Error computing size of serialized toolkit data!");
            const uint64_t chunkSize = GetChunkSize(size);
            if (chunkSize == 0)
                throw NmError::CmError(QM_LOCATION, "Error computing size of serialized toolkit data in HTTP chunk!");
            std::vector<uint8_t> chunk(chunkSize);
            uint8_t* cursor = chunk.data();
            // The whole buffer is sent, so GetChunkSize has to match exactly what is written here.
            if (!WriteDataChunk(*item, names, size, cursor))
                throw NmError::CmError(QM_LOCATION, "Error serializing toolkit data!");
            NmHTTP::WriteAll(*m_connection, chunk.data(), chunk.size());
        }
        // Ends the request body, also when nothing was queued; after an error it is not sent.
        NmHTTP::WriteAll(*m_connection, "0\r\n\r\n");
    }
    catch (const NmError::CmError&)
    {
        Fail();
    }
}

void CmIndexSourceToolkit::IndexQueue()
{
    try
    {
        while (!m_stopCondition.IsSet())
        {
            std::shared_ptr<ImData> item;
            if (!m_queue->DequeueBlocking(item))
                continue;
            if (IsUpdate(*item))
            {
                // A missing property, or one that is not a string, gives null, and the update is
                // passed over.
                const auto* key = dynamic_cast<const ImStringProperty*>(item->GetProperty("Key"));
                const auto* value = dynamic_cast<const ImStringProperty*>(item->GetProperty("Value"));
                if (key != nullptr && value != nullptr)
                    for (const auto& [name, index] : m_indexes)
                        index->UpdateConfiguration(key->GetValue(), value->GetValue());
                continue;
            }
            // Unlike SendQueue, this hands over the whole item, not just its declared properties.
            for (const auto& [name, index] : m_indexes)
                index->Index(*item);
        }
    }
    catch (const NmError::CmError&)
    {
        Fail();
    }
    catch (const ImToolkitError&)
    {
        Fail();
    }
}
} // namespace NmToolkit
