/*
 * Serves a search client: the configuration request creates one query per declared property, after
 * which update, start and stop requests are read. A start launches the search pipeline, which
 * fills a bounded queue, and ReadyForWrite drains that queue into HTTP chunks until a null element
 * marks the end. A set m_resultQueue means that a search is running, and it blocks updates and
 * further starts. The answer to a stop is held back until the last chunk is out, so that it cannot
 * land inside the result stream.
 */
#include "Toolkits/MetadataSearch/Server/ServerConnectionQuery.h"

#include "Primitives/Common/ConvertFromString.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/HTTP/HTTPMessageBody.h"
#include "Primitives/HTTP/HTTPOutput.h"
#include "Primitives/HTTP/HTTPRequestLine.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/MediaData/DataRecordCodec.h"
#include "Toolkits/Framework/MediaData/PropertyNameList.h"
#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionRequests.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionResponses.h"

#include <iterator>
#include <utility>

namespace NmToolkit
{
namespace
{
// Bounds the results waiting for the client, so a slow reader holds the search back instead of
// letting memory grow.
constexpr uint64_t ResultQueueSize = 10;

// A number header: a signed 64-bit decimal number, blanks around it allowed.
bool ReadNumber(const NmHTTP::CmHTTPMessageHeaders& headers, const char* name, int64_t& number)
{
    return NmCommon::ConvertFromString(number, NmCommon::Trimmed(headers.GetHeaderValue(name)));
}

} // namespace

CmServerConnectionQuery::CmServerConnectionQuery(ImServerConnectionChannel& channel, NmHTTP::CmHTTPParser* parser,
                                                 std::shared_ptr<CmSearchEngineCollection> collection)
    : m_gateway(channel)
    , m_parser(parser)
    , m_collection(std::move(collection))
{
}

// Search tasks share the queue and may be blocked on it; cancelling releases them when the handler
// goes away.
CmServerConnectionQuery::~CmServerConnectionQuery()
{
    CancelResults();
}

void CmServerConnectionQuery::CancelResults()
{
    if (m_resultQueue)
        m_resultQueue->CancelBlocking();
}

void CmServerConnectionQuery::Connected()
{
    ReceiveQueryConfigRequest();
    m_collection->GetObjectsTracked(m_deviceId, m_objectsTracked);
    try
    {
        // Only creation errors are answered with a 501. A malformed configuration request has
        // already left as an exception, with nothing sent.
        for (const auto& [name, declaration] : m_declarations)
            m_queries[name] =
                m_collection->CreateQuery(m_deviceId, m_objectsTracked, name, declaration, m_requestedProperties);
    }
    catch (const NmError::CmError& error)
    {
        // All or nothing: queries created for earlier declarations are dropped when a later one
        // fails.
        m_queries.clear();
        SendErrorResponse(error.GetDescription());
        return;
    }
    catch (const ImToolkitError& error)
    {
        m_queries.clear();
        SendErrorResponse(error.GetDescription());
        return;
    }
    SendOkResponse();
    m_gateway.SetReadInterest(true);
    // Write events are of no use before a search starts, since ReadyForWrite sends nothing but
    // results and the delayed stop answer.
    m_gateway.SetWriteInterest(false);
    m_gateway.GetOutputStream().Flush();
}

void CmServerConnectionQuery::Disconnected()
{
    if (m_resultQueue)
    {
        // The queue is cancelled before the queries are stopped, so a task blocked on a full queue
        // has been released by then.
        CancelResults();
        StopQueries(m_queries);
    }
    m_queries.clear();
    m_resultQueue.reset();
}

void CmServerConnectionQuery::ReadyForRead()
{
    NmHTTP::CmHTTPRequestLine line;
    line.Receive(*m_parser);
    if (line.m_version.text != "HTTP/1.1")
        throw NmError::CmError(QM_LOCATION, "Received a non 'HTTP/1.1' request!");
    const std::string& method = line.m_method.text;
    const std::string& uri = line.m_requestURI.text;
    if (method == "POST" && uri == "/query_update")
    {
        if (m_resultQueue)
            throw NmError::CmError(QM_LOCATION, "Updating configuration while a search is ongoing is not legal!");
        UpdateQuery();
    }
    else if (method == "GET" && uri == "/query_start")
    {
        // A second search would leave the first one's tasks blocked on a queue nobody reads,
        // each holding a pool thread until the connection ends.
        if (m_resultQueue)
            throw NmError::CmError(QM_LOCATION, "Starting a search while a search is ongoing is not legal!");
        StartQuery();
        // Read interest is left on, because a stop request may arrive while results are streaming.
        m_gateway.SetWriteInterest(true);
    }
    else if (method == "POST" && uri == "/query_stop")
        StopQuery();
    else
        throw NmError::CmError(QM_LOCATION, "Received a not supported request uri!");
    m_gateway.GetOutputStream().Flush();
}

// Each call handles at most one buffer: it builds one from the queue if none is pending, then
// writes as much as the output accepts and leaves the rest to later calls.
void CmServerConnectionQuery::ReadyForWrite()
{
    NmCommon::ImOutputStream& output = m_gateway.GetOutputStream();
    if (!m_pendingChunk && m_resultQueue)
    {
        // Results taken but not written yet come first; otherwise the next one and whatever is
        // queued behind it, so that they go out in one write.
        if (m_taken.empty())
        {
            std::shared_ptr<ImData> element;
            // If no result comes in time, the call returns with write interest still on, so a
            // later call tries again and a slow search does not hold the connection's thread.
            if (!m_resultQueue->DequeueBlocking(element, NmTimeStamp::CmTimeSpan(0, 0, 0, 0, 200)))
                return;
            m_taken.push_back(std::move(element));
            m_resultQueue->Dequeue(std::back_inserter(m_taken), m_resultQueue->GetCapacity());
        }
        auto chunks = std::make_shared<std::vector<uint8_t>>();
        bool ended = false;
        // An element leaves m_taken only once it is encoded. With two good results ahead of a
        // failing one, this pass sends the two; the next pass finds the failing one in front, with
        // an empty buffer, and rethrows.
        while (!m_taken.empty() && !ended)
        {
            try
            {
                AppendResultChunk(m_taken.front(), *chunks);
            }
            catch (...)
            {
                // The chunks before it go first; its failure comes with the next write.
                if (chunks->empty())
                    throw;
                break;
            }
            // Has to be read before pop_front destroys the element.
            ended = !m_taken.front();
            m_taken.pop_front();
        }
        m_pendingChunk = std::move(chunks);
        // Counts bytes within the current buffer and means something only while m_pendingChunk is
        // set; it goes back to -1 afterwards.
        m_bytesWritten = 0;
        if (ended)
        {
            // The search is over here although its last bytes may still be unsent. They live on in
            // m_pendingChunk, and the null queue tells the code below that this buffer is the
            // final one.
            m_taken.clear();
            m_resultQueue->CancelBlocking();
            m_resultQueue.reset();
        }
    }
    if (m_pendingChunk)
    {
        const auto& chunk = *m_pendingChunk;
        // A non-blocking write may take only part. If 600 of 1000 bytes are accepted, the next
        // call resumes at offset 600 with 400 left.
        m_bytesWritten += static_cast<int64_t>(output.Write(chunk.data() + m_bytesWritten,
                                                            chunk.size() - static_cast<uint64_t>(m_bytesWritten),
                                                            NmCommon::ImStreamTypes::mode_non_blocking));
        if (static_cast<uint64_t>(m_bytesWritten) == chunk.size())
        {
            m_pendingChunk.reset();
            m_bytesWritten = -1;
            // While the queue exists more buffers will follow, so the interests stay as they are.
            if (!m_resultQueue)
            {
                // The stop request's 200 goes out here, directly behind the terminating chunk.
                if (m_stopPending)
                    SendOkResponse();
                m_stopPending = false;
                // StopQuery may have turned reading off; the next request can be read now.
                m_gateway.SetReadInterest(true);
                m_gateway.SetWriteInterest(false);
            }
        }
    }
    output.Flush();
}

void CmServerConnectionQuery::ReceiveQueryConfigRequest()
{
    NmHTTP::CmHTTPMessageHeaders headers;
    headers.Receive(*m_parser);
    if (headers.GetContentLength() != 0)
        throw NmError::CmError(QM_LOCATION, "Received config request unexpectedly having a message body!");
    if (headers.GetHeaderValue("Transfer-Encoding") != "chunked")
        throw NmError::CmError(QM_LOCATION, "Received config request is not using chunked transfer encoding!");
    ReadDeviceFields(headers, m_deviceId, m_objectsTracked, QM_LOCATION);
    // These names are used twice: to create the queries and to encode each result.
    if (!ParsePropertyNameList(headers.GetHeaderValue("RequestedProperties"), m_requestedProperties))
        throw NmError::CmError(QM_LOCATION, "Received config request with invalid requested properties!");

    ReceiveDeclarations(*m_parser, m_declarations, QM_LOCATION,
                        "Received config request with duplicate search declarations (the property name must be "
                        "unique)!");
    if (m_declarations.empty())
        throw NmError::CmError(QM_LOCATION, "Did not receive any search declarations!");
}

// The caller passes its own location, so that an error points to the kind of request being read
// and not to this shared helper. Only updates may carry a body, and its size has to come from
// Content-Length, which is why chunked encoding is refused for all of them.
NmHTTP::CmHTTPMessageHeaders CmServerConnectionQuery::ReceiveDataRequestHeaders(const std::string& location,
                                                                                bool bodyAllowed)
{
    NmHTTP::CmHTTPMessageHeaders headers;
    headers.Receive(*m_parser);
    if (!bodyAllowed && headers.GetContentLength() != 0)
        throw NmError::CmError(location, "Received data request unexpectedly having a message body!");
    if (headers.GetHeaderValue("Transfer-Encoding") == "chunked")
        throw NmError::CmError(location, "Received data request unexpectedly using chunked transfer encoding!");
    return headers;
}

void CmServerConnectionQuery::ReceiveQueryStartRequest()
{
    const NmHTTP::CmHTTPMessageHeaders headers = ReceiveDataRequestHeaders(QM_LOCATION, false);
    if (!ReadNumber(headers, "BeginTime", m_beginTime))
        throw NmError::CmError(QM_LOCATION,
                               "Received data request does not have a BeginTime message header of correct format!");
    if (!ReadNumber(headers, "EndTime", m_endTime))
        throw NmError::CmError(QM_LOCATION,
                               "Received data request does not have a EndTime message header of correct format!");
    // Keeping the low 32 bits would turn a large or negative limit into a small one.
    int64_t maximum = 0;
    // Accepts 0 to 4294967295. Cast unchecked, 4294967297 would become 1.
    if (!ReadNumber(headers, "MaxResults", maximum) || maximum < 0 || maximum > UINT32_MAX)
        throw NmError::CmError(QM_LOCATION,
                               "Received data request does not have a MaxResults message header of correct format!");
    m_maxResults = static_cast<uint32_t>(maximum);
}

void CmServerConnectionQuery::ReceiveQueryStopRequest()
{
    // The headers hold nothing of use here, but they must be read so that the parser stands at the
    // next request line.
    ReceiveDataRequestHeaders(QM_LOCATION, false);
}

void CmServerConnectionQuery::ReceiveQueryUpdateRequest(std::string& key, std::string& value)
{
    const NmHTTP::CmHTTPMessageHeaders headers = ReceiveDataRequestHeaders(QM_LOCATION, true);
    key = headers.GetHeaderValue("Key");
    NmHTTP::CmHTTPMessageBody body;
    body.Receive(*m_parser, headers.GetContentLength());
    // Copied by length, so zero bytes within the value survive.
    value.assign(reinterpret_cast<const char*>(body.GetData(false)), body.GetLength());
}

void CmServerConnectionQuery::StartQuery()
{
    // Parsed before the queue is made: a malformed start throws while m_resultQueue is still null.
    ReceiveQueryStartRequest();
    m_resultQueue = std::make_shared<ResultQueue>(ResultQueueSize);
    m_stopPending = false;
    // Results may be queued before the header below is written, but they stay there until
    // ReadyForWrite runs, so the header still precedes the first chunk.
    StartSearchPipeline(*m_collection, m_resultQueue, m_declarations, m_queries, m_objectsTracked, m_beginTime,
                        m_endTime, m_maxResults);
    SendResultStreamHeader();
}

void CmServerConnectionQuery::UpdateQuery()
{
    std::string key;
    std::string value;
    ReceiveQueryUpdateRequest(key, value);
    // The 200 is sent only after all queries have taken the update; if one throws, the exception
    // leaves with no answer written.
    for (const auto& [name, query] : m_queries)
        query->UpdateConfiguration(key, value);
    SendOkResponse();
}

void CmServerConnectionQuery::StopQuery()
{
    ReceiveQueryStopRequest();
    // The queue is not cancelled here, so ReadyForWrite goes on sending what it holds until the
    // end marker arrives.
    for (const auto& [name, query] : m_queries)
        query->Stop();
    // Both are checked because the queue is already gone while the final buffer waits to be
    // written. With neither set, no stream is open and the answer can go out at once.
    if (m_resultQueue || m_pendingChunk)
    {
        // Answered once the stream has ended; no request is read before.
        m_stopPending = true;
        m_gateway.SetReadInterest(false);
    }
    else
        SendOkResponse();
}

void CmServerConnectionQuery::AppendResultChunk(const std::shared_ptr<ImData>& element,
                                                std::vector<uint8_t>& chunks) const
{
    if (!element)
    {
        // The array is 6 bytes with its terminating null; the 5 before it are the zero-length
        // chunk and the blank line that end the stream.
        static constexpr char last[] = "0\r\n\r\n";
        chunks.insert(chunks.end(), last, last + sizeof last - 1);
        return;
    }
    // An out-of-band element at time 0 carries an error text as its data and is sent as an error
    // chunk. With another begin time it is encoded like an ordinary result.
    if (IsOutOfBand(*element) && element->GetBeginTimeStamp() == 0)
    {
        const std::string text(reinterpret_cast<const char*>(element->GetDataPointer()), element->GetDataSize());
        AppendQueryError(CmStreamError<0>(text), chunks);
        return;
    }
    AppendResult(*element, chunks);
}

// Encodes straight into the shared buffer. On failure the buffer shrinks back to its old size, so
// the chunks encoded earlier stay intact for ReadyForWrite to send.
void CmServerConnectionQuery::AppendResult(const ImData& element, std::vector<uint8_t>& chunks) const
{
    const uint64_t recordSize = GetSerializedSize(element, m_requestedProperties);
    if (recordSize == 0)
        throw CmStreamError<0>("Error serializing toolkit data of query!");
    const size_t start = chunks.size();
    chunks.resize(start + GetChunkSize(recordSize));
    // Taken after the resize, which may move the buffer. With 300 bytes present and a chunk of
    // 120, the buffer grows to 420 and writing starts at offset 300.
    uint8_t* cursor = chunks.data() + start;
    bool written = false;
    try
    {
        written = WriteDataChunk(element, m_requestedProperties, recordSize, cursor);
    }
    catch (...)
    {
        chunks.resize(start);
        throw;
    }
    if (!written)
    {
        chunks.resize(start);
        throw CmStreamError<0>("Error serializing toolkit data of query!");
    }
}

void CmServerConnectionQuery::AppendQueryError(const ImToolkitError& error, std::vector<uint8_t>& chunks)
{
    const uint64_t size = GetErrorChunkSize("QueryError", error);
    // A size of 0 counts as a failure and is caught before the buffer changes.
    if (size == 0)
        throw CmStreamError<0>("Error serializing toolkit data of query!");
    const size_t start = chunks.size();
    chunks.resize(start + size);
    uint8_t* cursor = chunks.data() + start;
    WriteErrorChunk("QueryError", error, cursor);
}

void CmServerConnectionQuery::SendOkResponse()
{
    WriteOkResponse(m_gateway.GetOutputStream());
}

void CmServerConnectionQuery::SendErrorResponse(const std::string& text)
{
    NmCommon::ImOutputStream& output = m_gateway.GetOutputStream();
    WriteTextResponse(output, "501 Not Implemented", text);
    // With both interests off, no further request is read after this answer, whereas the index
    // handler goes on reading after its 501.
    m_gateway.SetReadInterest(false);
    m_gateway.SetWriteInterest(false);
    output.Flush();
}

void CmServerConnectionQuery::SendResultStreamHeader()
{
    // The number of results is not known yet, so the head announces chunked encoding in place of a
    // length; ReadyForWrite supplies the chunks.
    NmHTTP::WriteAll(m_gateway.GetOutputStream(), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n"
                                                  "Content-Type: application/octet-stream\r\n\r\n");
}
} // namespace NmToolkit
