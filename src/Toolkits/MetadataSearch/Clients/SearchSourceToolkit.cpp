/*
 * Runs metadata searches either through in-process queries or over one HTTP connection, and hands
 * the results out one at a time. Connect reads the configuration and picks the way; StartSearch
 * creates a bounded queue, which the in-process pipeline or a receive thread fills;
 * GetSearchResult empties it until a null element or an error record ends the search. On the
 * connection requests and responses take turns, except that a stop request goes out while results
 * still stream in. A stopped search is therefore read to its end before the next request, whereas
 * Disconnect cuts it short.
 */
#include "Toolkits/MetadataSearch/Clients/SearchSourceToolkit.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPChunk.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPOutput.h"
#include "Primitives/HTTP/HTTPStatusLine.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/MediaData/DataRecordCodec.h"
#include "Toolkits/Framework/MediaData/PropertyNameList.h"
#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"
#include "Toolkits/MetadataSearch/Host/QueryError.h"
#include "Toolkits/MetadataSearch/Clients/SearchClientConfiguration.h"
#include "Toolkits/MetadataSearch/Clients/SearchServerClient.h"

#include <cstdio>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace NmToolkit
{
namespace
{
constexpr uint32_t SocketBufferSize = 65536;

NmTimeStamp::CmTimeSpan Milliseconds(int64_t milliseconds)
{
    return NmTimeStamp::CmTimeSpan(0, 0, 0, 0, milliseconds);
}

// Owns a result decoded from the wire until the caller takes it: the decoded object is new and
// held by nobody else, so it is handed over as the caller's copy instead of being cloned.
struct SmDecodedOwner
{
    bool handedOver = false;
    void operator()(ImData* data) const
    {
        if (!handedOver)
            delete data;
    }
};

// The element itself when the queue held the only reference to a decoded result, else a clone.
ImData* TakeOrClone(std::shared_ptr<ImData>& element)
{
    // Only items made by DecodeResult carry this deleter; an element from elsewhere yields null
    // here and is cloned, as is one that somebody else still holds.
    auto* owner = std::get_deleter<SmDecodedOwner>(element);
    if (owner == nullptr || element.use_count() != 1)
        return element->Clone();
    // The flag must be set before the reset below, which runs the deleter and would otherwise
    // delete the object being returned.
    owner->handedOver = true;
    ImData* data = element.get();
    element.reset();
    return data;
}

std::string ChunkLine(uint64_t size)
{
    // The longest line is 16 hexadecimal digits, CR LF and the terminating null, 19 characters in
    // all. A size of 300 gives "12c" and the line end.
    char line[24];
    const int length = std::snprintf(line, sizeof line, "%llx\r\n", static_cast<unsigned long long>(size));
    return std::string(line, static_cast<size_t>(length));
}

// The bytes must not be empty: a chunk of size 0 is the mark that ends a chunked body.
std::string Chunk(const std::string& bytes)
{
    return ChunkLine(bytes.size()) + bytes + "\r\n";
}

enum class EmInput
{
    Ready,
    Idle,
    Break,
};
} // namespace

CmSearchSourceToolkit::CmSearchSourceToolkit(std::string configuration, CmSearchEngineServerCollections* registry)
    : m_configuration(std::move(configuration))
    , m_registry(registry)
{
}

CmSearchSourceToolkit::~CmSearchSourceToolkit()
{
    // A failed Connect has already disconnected itself, so there is nothing to undo unless the
    // toolkit is connected.
    if (!m_connected)
        return;
    try
    {
        Disconnect();
    }
    catch (const NmError::CmError&)
    {
    }
}

std::shared_ptr<ResultQueue> CmSearchSourceToolkit::GetQueue()
{
    // The caller gets a reference of its own, so the queue outlives a SetQueue(nullptr) made while
    // it is still being used.
    const std::lock_guard<std::mutex> guard(m_queueLock);
    return m_resultQueue;
}

void CmSearchSourceToolkit::SetQueue(std::shared_ptr<ResultQueue> queue)
{
    const std::lock_guard<std::mutex> guard(m_queueLock);
    m_resultQueue = std::move(queue);
}

void CmSearchSourceToolkit::Break()
{
    // The flag is set before the queue is cancelled, so that a reader woken by the cancelling
    // finds it and reports a break instead of a timeout.
    m_break = true;
    if (const auto queue = GetQueue())
        queue->CancelBlocking();
}

void CmSearchSourceToolkit::Connect(int64_t timeout)
{
    property_names_t granted;
    Connect({}, granted, timeout);
}

void CmSearchSourceToolkit::Connect(const property_names_t& requested, property_names_t& granted, int64_t timeout)
{
    if (m_connected)
        return;
    try
    {
        const auto document = NmXerces::CmXmlWrapper().LoadXml(m_configuration);
        m_settings =
            ReadSearchClientConfiguration(*document, {"/toolkit/config/search", "search_declaration",
                                                      "When connecting using 'http' a port number must be specified!",
                                                      "At least one 'search_declarations' node must be specified!"});
        m_requestedProperties = requested;
        if (m_settings.scheme == "direct")
            InitializeDirectConnection();
        else
            InitializeHTTPConnection(timeout);
        // Delivers what was queued while disconnected. m_connected is still false here, so a
        // failure goes through the handlers below like any other failure to connect.
        ApplyConfigurationUpdates();
    }
    catch (const NmError::CmError& error)
    {
        // Releases whatever part of the connection had been set up. The pending updates are not
        // touched by this and wait for the next Connect.
        Disconnect();
        throw CmNotConnectedError<0>(error.GetDescription());
    }
    catch (const ImToolkitError& error)
    {
        Disconnect();
        throw CmNotConnectedError<0>("Error connecting search source toolkit!", error.Clone());
    }
    granted.insert(requested.begin(), requested.end());
    m_connected = true;
}

void CmSearchSourceToolkit::InitializeDirectConnection()
{
    m_collection = m_registry->GetCollection(m_settings.host);
    m_collection->GetObjectsTracked(m_settings.deviceId, m_settings.objectsTracked);
    // One query for each declaration, under the declaration's name; StartSearchPipeline is later
    // given both maps.
    for (const auto& [name, declaration] : m_settings.declarations)
        m_queries[name] = m_collection->CreateQuery(m_settings.deviceId, m_settings.objectsTracked, name, declaration,
                                                    m_requestedProperties);
}

void CmSearchSourceToolkit::InitializeHTTPConnection(int64_t timeout)
{
    m_connection = ConnectToSearchServer(m_client, m_settings.host, m_settings.port, timeout, QM_LOCATION);
    // The parser stays attached until Disconnect. All responses and result streams are read
    // through it, because it may hold bytes received beyond the current message.
    m_parser.AttachStream(m_connection, SocketBufferSize);
    SendHTTPQueryConfigRequest();
    ReceiveHTTPQueryConfigResponse();
}

void CmSearchSourceToolkit::ApplyConfigurationUpdates()
{
    // During a search the connection carries the result stream, so an update's response could not
    // be told from results. StartSearch calls this again before the next search.
    if (m_searchStarted)
        return;
    while (!m_pendingUpdates.empty())
    {
        // Both names refer into the front element and must not be used once it is popped.
        const auto& [name, value] = m_pendingUpdates.front();
        if (IsHTTP())
        {
            try
            {
                SendHTTPQueryUpdateRequest(name, value);
            }
            catch (const ImInvalidArgumentError&)
            {
                // Never sent: the updates behind it are not held up by it.
                m_pendingUpdates.pop_front();
                throw;
            }
            ReceiveHTTPQueryUpdateResponse();
        }
        else
            for (const auto& [property, query] : m_queries)
                query->UpdateConfiguration(name, value);
        // Reached only when the update was accepted; an exception from the response or from a
        // query leaves it at the front, to be tried again.
        m_pendingUpdates.pop_front();
    }
}

void CmSearchSourceToolkit::UpdateConfiguration(const std::string& name, const std::string& value)
{
    m_pendingUpdates.emplace_back(name, value);
    if (m_connected)
        ApplyConfigurationUpdates();
}

void CmSearchSourceToolkit::UpdateConfiguration(const configuration_list_t& settings)
{
    m_pendingUpdates.insert(m_pendingUpdates.end(), settings.begin(), settings.end());
    if (m_connected)
        ApplyConfigurationUpdates();
}

void CmSearchSourceToolkit::StartSearch(int64_t begin, int64_t end, uint32_t maximumResults)
{
    if (!m_connected)
        throw CmNotConnectedError<1>("Cannot start the search when not connected!");
    if (m_searchStarted)
        return;
    try
    {
        // Must come before m_searchStarted is set, since the function does nothing during a
        // search.
        ApplyConfigurationUpdates();
        // Each search gets a new queue, because the one before may have been cancelled. It has to
        // exist before the search starts, as the receive thread fetches it once at its beginning.
        SetQueue(std::make_shared<ResultQueue>(m_settings.maxQueueSize));
        if (IsHTTP())
            StartHTTPSearch(begin, end, maximumResults);
        else
            StartSearchPipeline(*m_collection, GetQueue(), m_settings.declarations, m_queries,
                                m_settings.objectsTracked, begin, end, maximumResults);
    }
    catch (const NmError::CmError& error)
    {
        SetQueue(nullptr);
        throw CmStreamError<0>(error.GetDescription());
    }
    catch (...)
    {
        // Tasks already running would wait on a queue that nobody reads.
        if (const auto queue = GetQueue())
            queue->CancelBlocking();
        SetQueue(nullptr);
        throw;
    }
    m_searchStarted = true;
}

void CmSearchSourceToolkit::StartHTTPSearch(int64_t begin, int64_t end, uint32_t maximumResults)
{
    SendHTTPQueryStartRequest(begin, end, maximumResults);
    // Both flags may be left set by the previous search and are set at construction. They are
    // cleared before the thread runs, or it would send a stop request at once or end before
    // reading any result.
    m_stopRequested = false;
    m_threadIdle = false;
    m_receiveThread.Run(reinterpret_cast<uint64_t>(this));
}

void CmSearchSourceToolkit::StopSearch()
{
    if (!m_connected)
        throw CmNotConnectedError<1>("Cannot stop the search when not connected!");
    if (!m_searchStarted)
        return;
    try
    {
        if (IsHTTP())
            StopHTTPSearch();
        else
            StopDirectSearch();
    }
    catch (const NmError::CmError& error)
    {
        throw CmStreamError<0>(error.GetDescription());
    }
    SetQueue(nullptr);
    m_searchStarted = false;
}

void CmSearchSourceToolkit::StopHTTPSearch()
{
    // Without a queue, GetSearchResult has already met the end of the stream or an error record
    // and is calling from there; draining again would fail, so only the join remains.
    if (GetQueue())
    {
        // The receive thread sends the stop request when it next looks at the flag. Draining lets
        // it get there, since it may be blocked on a full queue.
        m_stopRequested = true;
        DrainResults();
    }
    // Set only after draining: earlier, the thread could leave with results unread, and the next
    // response would be sought in the middle of the old stream.
    m_threadIdle = true;
    if (m_receiveThread.IsRunning(true))
        m_receiveThread.Join();
}

void CmSearchSourceToolkit::StopDirectSearch()
{
    if (!GetQueue())
        return;
    // The queries are told to stop first, then the queue is emptied up to its end mark so that no
    // producer stays blocked on it.
    for (const auto& [name, query] : m_queries)
        query->Stop();
    DrainResults();
}

void CmSearchSourceToolkit::DrainResults()
{
    ImData* result = nullptr;
    // Without a time limit, true always comes with a result. At the end of the stream
    // GetSearchResult itself calls StopSearch, which by then finds no queue and does not drain
    // again. An error record leaves this loop as an exception, after that same nested stop.
    while (GetSearchResult(result, -1))
    {
        delete result;
        result = nullptr;
    }
}

bool CmSearchSourceToolkit::GetSearchResult(ImData*& data, int64_t timeout)
{
    if (m_break.load())
        throw CmBreakError<0>("Getting search result was requested to stop before it was done!");
    if (!m_connected)
        throw CmNotConnectedError<1>("The toolkit must be connected before search results can be retrieved!");
    const auto queue = GetQueue();
    if (!m_searchStarted || !queue)
        throw CmInvalidOperationError<1>("GetSearchResult", "Search has not been started!");
    std::shared_ptr<ImData> element;
    const bool taken =
        timeout < 0 ? queue->DequeueBlocking(element) : queue->DequeueBlocking(element, Milliseconds(timeout));
    if (!taken)
    {
        // A wait without limit fails only when the queue was cancelled. A limited wait that ran
        // out is no error: the caller gets true with null data and may ask again.
        if (timeout < 0 || m_break.load())
            throw CmBreakError<0>("Getting search result was requested to stop before it was done!");
        data = nullptr;
        return true;
    }
    // A null element is the end mark. Dropping the queue before StopSearch keeps that call from
    // draining, which would lead back into this function.
    if (!element)
    {
        queue->CancelBlocking();
        SetQueue(nullptr);
        StopSearch();
        return false;
    }
    // An out-of-band item that begins at 0 is an error record, whose bytes are the message, not a
    // result.
    if (IsOutOfBand(*element) && element->GetBeginTimeStamp() == 0)
    {
        queue->CancelBlocking();
        SetQueue(nullptr);
        // For HTTP this joins the receive thread, which after an undecodable record first reads
        // the rest of the stream, so the connection can serve another search.
        StopSearch();
        // The local reference still holds the record, so its text can be read although the queue
        // is gone.
        throw CmStreamError<0>(
            std::string(reinterpret_cast<const char*>(element->GetDataPointer()), element->GetDataSize()));
    }
    data = TakeOrClone(element);
    return true;
}

void CmSearchSourceToolkit::Disconnect()
{
    if (const auto queue = GetQueue())
    {
        // Frees a receive thread or pipeline task that is blocked on the full queue; without it
        // the join below might never return.
        queue->CancelBlocking();
        StopQueries(m_queries);
    }
    if (m_receiveThread.IsRunning(true))
    {
        m_closing = true;
        m_threadIdle = true;
        // A receive thread inside a chunk that the server never finishes would not see the flags.
        if (m_connection != nullptr)
            m_connection->Shutdown();
        m_receiveThread.Join();
        // Cleared for the next connection, where a set flag would make the thread abandon a stream
        // that it has to read to its end.
        m_closing = false;
    }
    m_threadIdle = true;
    if (m_connection != nullptr)
    {
        // The parser is used by the receive thread and refers to the connection, so it is detached
        // after the join and before the connection is closed.
        m_parser.DetachStream();
        m_client.CloseConnection(m_connection);
        m_connection = nullptr;
    }
    m_client.Close();
    m_queries.clear();
    m_collection.reset();
    SetQueue(nullptr);
    m_requestedProperties.clear();
    // The port returns to 0, so IsHTTP is false until the next Connect reads the configuration.
    m_settings = SmSearchClientConfiguration();
    m_connected = false;
    m_searchStarted = false;
}

void CmSearchSourceToolkit::Send(const std::string& bytes)
{
    NmHTTP::WriteAll(*m_connection, bytes);
}

void CmSearchSourceToolkit::SendHTTPQueryConfigRequest()
{
    std::string request = "POST /query_config HTTP/1.1\r\n" + NmHTTP::HeaderLine("DeviceId", m_settings.deviceId) +
                          NmHTTP::HeaderLine("ObjectsTracked", m_settings.objectsTracked ? "true" : "false") +
                          NmHTTP::HeaderLine("RequestedProperties", FormatPropertyNameList(m_requestedProperties)) +
                          "Transfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n";
    // Name and XML travel as separate chunks in turn, and the chunk borders are what separates
    // them. A name "car" goes out as the line "3", then "car", then its XML in the next chunk.
    for (const auto& [name, xml] : m_settings.declarations)
        request += Chunk(name) + Chunk(xml);
    Send(request + "0\r\n\r\n");
}

void CmSearchSourceToolkit::SendHTTPQueryUpdateRequest(const std::string& name, const std::string& value)
{
    std::string request = "POST /query_update HTTP/1.1\r\n";
    // The header line is built before anything is sent. ApplyConfigurationUpdates relies on this
    // when it drops a refused name without waiting for a response.
    try
    {
        request += NmHTTP::HeaderLine("Key", name);
    }
    catch (const NmError::CmError& error)
    {
        throw CmInvalidArgumentError<1>("Key", name, error.GetDescription());
    }
    if (!value.empty())
        request += "Content-Length: " + std::to_string(value.size()) + "\r\n";
    Send(request + "\r\n" + value);
}

void CmSearchSourceToolkit::SendHTTPQueryStartRequest(int64_t begin, int64_t end, uint32_t maximumResults)
{
    Send("GET /query_start HTTP/1.1\r\nBeginTime: " + std::to_string(begin) + "\r\nEndTime: " + std::to_string(end) +
         "\r\nMaxResults: " + std::to_string(maximumResults) + "\r\n\r\n");
}

void CmSearchSourceToolkit::SendHTTPQueryStopRequest()
{
    Send("POST /query_stop HTTP/1.1\r\n\r\n");
}

void CmSearchSourceToolkit::ReceiveHTTPResponse()
{
    // The body is dropped: for these requests only success or the exception matters.
    ReceiveSearchServerResponse(m_parser, QM_LOCATION);
}

// Reads no further than the headers, leaving the parser at the first chunk for
// ReceiveHTTPQueryResult.
void CmSearchSourceToolkit::ReceiveHTTPQueryStartResponseHeader()
{
    NmHTTP::CmHTTPStatusLine status;
    status.Receive(m_parser);
    NmHTTP::CmHTTPMessageHeaders headers;
    headers.Receive(m_parser);
    if (headers.GetContentLength() != 0)
        throw NmError::CmError(QM_LOCATION, "Received response unexpectedly has a message body!");
    if (headers.GetHeaderValue("Transfer-Encoding") != "chunked")
        throw NmError::CmError(QM_LOCATION, "Received respone is not using chunked transfer encoding!");
}

bool CmSearchSourceToolkit::ReceiveHTTPQueryResult(NmHTTP::CmHTTPChunk& chunk)
{
    chunk.Receive(m_parser);
    if (chunk.GetLength() != 0)
        return true;
    // The trailer belongs to the stream; left unread, it would be taken for the status line of the
    // next response.
    NmHTTP::CmHTTPMessageHeaders trailer;
    trailer.Receive(m_parser);
    return false;
}

bool CmSearchSourceToolkit::DecodeResult(NmHTTP::CmHTTPChunk& chunk, std::shared_ptr<ImData>& item,
                                         std::string& failure)
{
    // Errors become a text here instead of reaching the handlers of Receive, which would end the
    // thread with the rest of the stream unread.
    try
    {
        const uint8_t* cursor = chunk.GetData(false);
        ImData* data = nullptr;
        if (!DeserializeData(cursor, chunk.GetLength(), data))
            throw NmError::CmError(QM_LOCATION, "Received search result could not be decoded!");
        // The deleter type marks the item as one that TakeOrClone may hand over without cloning.
        item = std::shared_ptr<ImData>(data, SmDecodedOwner{});
        return true;
    }
    catch (const NmError::CmError& error)
    {
        failure = error.GetDescription();
    }
    catch (const ImToolkitError& error)
    {
        failure = error.GetDescription();
    }
    return false;
}

bool CmSearchSourceToolkit::ReceiveThreadFunction(uint64_t toolkit)
{
    return reinterpret_cast<CmSearchSourceToolkit*>(toolkit)->Receive();
}

bool CmSearchSourceToolkit::AwaitInput(bool& stopSent, bool idleEnds)
{
    // The flags do not wake a waiting socket, so this span bounds how long a stop or an idle
    // request goes unnoticed: about 200 ms on a silent connection.
    const NmTimeStamp::CmTimeSpan poll = Milliseconds(200);
    for (;;)
    {
        if (m_break.load())
            return false;
        if (idleEnds ? m_threadIdle.load() : m_closing.load())
            return false;
        // Checked before the buffer, so that the request also goes out while results keep coming.
        // stopSent makes sure it is sent once for each search.
        if (!stopSent && m_stopRequested.load())
        {
            SendHTTPQueryStopRequest();
            stopSent = true;
        }
        // Chunks already in the parser's buffer would not make the socket readable, so waiting for
        // it could delay them although they are here.
        if (m_parser.GetBufferedOctetCount() > 0)
            return true;
        bool readable = true;
        bool writable = false;
        bool error = false;
        m_connection->Wait(readable, writable, error, poll);
        // An error counts as input: the read that follows meets it and reports it.
        if (readable || error)
            return true;
    }
}

bool CmSearchSourceToolkit::Receive()
{
    const auto queue = GetQueue();
    // Tells whether a stop response is due, which m_stopRequested cannot: a stop asked for after
    // the last chunk is never sent.
    bool stopSent = false;
    // After an error record the rest of the stream is read and dropped, and the search stopped,
    // so that the next search starts in step with the server.
    bool draining = false;
    // Results decoded from bytes already received go to the queue together, which wakes the
    // reader once for the lot; the batch goes before the thread waits for the socket.
    std::vector<std::shared_ptr<ImData>> batch;
    const auto handOver = [&]
    {
        // Fewer items taken than offered means that the queue no longer accepts them, so the
        // callers give up on the search's results.
        const bool all = queue->EnqueueBlocking(std::make_move_iterator(batch.begin()),
                                                std::make_move_iterator(batch.end())) == batch.size();
        batch.clear();
        return all;
    };
    // One chunk for the whole stream: its block is reused, not allocated anew for every result.
    NmHTTP::CmHTTPChunk chunk;
    try
    {
        ReceiveHTTPQueryStartResponseHeader();
        for (;;)
        {
            // With a capacity of 4 and six results already buffered, four go over together and the
            // other two once the buffer is empty. Waiting for the socket with a batch in hand
            // would hold back finished results.
            if (!batch.empty() && (batch.size() >= queue->GetCapacity() || m_parser.GetBufferedOctetCount() == 0) &&
                !handOver())
                return true;
            // While draining, the idle flag is ignored, because StopSearch sets it and then waits
            // for the stream to be read out; only Break or Disconnect ends the thread then.
            if (!AwaitInput(stopSent, !draining))
            {
                if (m_break.load())
                    return false;
                handOver();
                // The reader gets an end mark even though the stream was left early.
                queue->Enqueue(nullptr);
                return true;
            }
            if (!ReceiveHTTPQueryResult(chunk))
                break;
            if (draining)
                continue;
            std::shared_ptr<ImData> item;
            std::string failure;
            if (!DecodeResult(chunk, item, failure))
            {
                // A record that does not decode, an error record among them, was read whole: the
                // stream is still in step.
                handOver();
                // The results decoded before the failure were handed over first, so the reader
                // receives them ahead of the error.
                queue->EnqueueBlocking(std::make_shared<CmQueryError>(failure));
                draining = true;
                if (!stopSent)
                {
                    SendHTTPQueryStopRequest();
                    stopSent = true;
                }
                continue;
            }
            batch.push_back(std::move(item));
        }
        if (!handOver())
            return true;
        // The answer to the stop request follows the last chunk. Left unread, it would be taken
        // for the response to the next request.
        if (stopSent)
            ReceiveHTTPQueryStopRequest();
        // After an error record no end mark is needed, as GetSearchResult ends the search at that
        // record.
        if (!draining)
            queue->EnqueueBlocking(nullptr);
        return true;
    }
    catch (const NmError::CmError& error)
    {
        // While draining, the reader already has its error record, so a second failure is not
        // reported. Otherwise the results still in the batch go ahead of the error.
        if (!draining && handOver())
            queue->EnqueueBlocking(std::make_shared<CmQueryError>(error.GetDescription()));
    }
    catch (const ImToolkitError& error)
    {
        if (!draining && handOver())
            queue->EnqueueBlocking(std::make_shared<CmQueryError>(error.GetDescription()));
    }
    return false;
}
} // namespace NmToolkit
