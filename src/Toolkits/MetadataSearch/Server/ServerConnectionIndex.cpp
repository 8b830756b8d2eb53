/*
 * Turns one client's HTTP conversation into a set of indexes and the records fed to them.
 * Connected reads the declarations and creates the indexes but only stores the outcome;
 * ReadyForWrite then sends it and switches the channel from writing to reading. From there each
 * ReadyForRead call consumes one request head or one chunk, and m_insideDataRequest remembers
 * which is due. Toolkit errors raised while creating indexes become a 501 answer, while those
 * raised by a record leave the handler as a CmError.
 */
#include "Toolkits/MetadataSearch/Server/ServerConnectionIndex.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/HTTP/HTTPChunk.h"
#include "Primitives/HTTP/HTTPMessageHeaders.h"
#include "Primitives/HTTP/HTTPOutput.h"
#include "Primitives/HTTP/HTTPRequestLine.h"
#include "Toolkits/Framework/Core/ToolkitError.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/Framework/DataItems/EventData.h"
#include "Toolkits/Framework/MediaData/DataRecordCodec.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionRequests.h"

#include <memory>
#include <utility>

namespace NmToolkit
{
// The channel is held by reference and the parser by plain pointer, so both must outlive this
// object; the collection is shared.
CmServerConnectionIndex::CmServerConnectionIndex(ImServerConnectionChannel& channel, NmHTTP::CmHTTPParser* parser,
                                                 std::shared_ptr<CmSearchEngineCollection> collection)
    : m_gateway(channel)
    , m_parser(parser)
    , m_collection(std::move(collection))
{
}

void CmServerConnectionIndex::Connected()
{
    NmHTTP::CmHTTPMessageHeaders headers;
    headers.Receive(*m_parser);
    ReadDeviceFields(headers, m_deviceId, m_objectsTracked, QM_LOCATION);
    // Sorted by property name, which fixes the order of creation: a client that sends b and then a
    // gets the index for a first.
    std::map<std::string, std::string> declarations;
    ReceiveDeclarations(*m_parser, declarations, QM_LOCATION,
                        "Received config request with duplicate index declarations (the property name must be "
                        "unique)!");
    // Thrown outside the try block, so an empty list leaves as an exception instead of becoming a
    // 501 answer.
    if (declarations.empty())
        throw NmError::CmError(QM_LOCATION, "Did not receive any index declarations!");

    m_statusCode = "200";
    m_reasonPhrase = "OK";
    m_responseBody.clear();
    try
    {
        // The right side is evaluated before the map entry is made, so a creation that throws
        // leaves no null index behind for ReadyForRead to call.
        for (const auto& [name, declaration] : declarations)
            m_indexes[name] = m_collection->CreateIndex(m_deviceId, m_objectsTracked, name, declaration);
    }
    catch (const NmError::CmError& error)
    {
        m_statusCode = "501";
        m_reasonPhrase = "Not Implemented";
        m_responseBody = error.GetDescription();
    }
    catch (const ImToolkitError& error)
    {
        m_statusCode = "501";
        m_reasonPhrase = "Not Implemented";
        m_responseBody = error.GetDescription();
    }
    // Reading stays off until the answer is written, so data requests sent ahead of it wait their
    // turn.
    m_gateway.SetReadInterest(false);
    m_gateway.SetWriteInterest(true);
}

void CmServerConnectionIndex::ReadyForWrite()
{
    std::string response = "HTTP/1.1 " + m_statusCode + " " + m_reasonPhrase + "\r\n";
    // Success has neither body nor Content-Length and is exactly 19 bytes long; an error text of
    // 30 bytes gives "Content-Length: 30".
    if (!m_responseBody.empty())
        response += "Content-Length: " + std::to_string(m_responseBody.size()) + "\r\n";
    NmCommon::ImOutputStream& output = m_gateway.GetOutputStream();
    NmHTTP::WriteAll(output, response + "\r\n" + m_responseBody);
    m_gateway.SetReadInterest(true);
    // Without this the same answer would be sent again at the next write event.
    m_gateway.SetWriteInterest(false);
    output.Flush();
}

void CmServerConnectionIndex::ReadyForRead()
{
    if (!m_insideDataRequest)
    {
        NmHTTP::CmHTTPRequestLine line;
        line.Receive(*m_parser);
        if (line.m_method.text != "POST")
            throw NmError::CmError(QM_LOCATION, "Received a non 'POST' request!");
        if (line.m_version.text != "HTTP/1.1")
            throw NmError::CmError(QM_LOCATION, "Received a non 'HTTP/1.1' request!");
        if (line.m_requestURI.text != "/index_data")
            throw NmError::CmError(QM_LOCATION, "Received unexpected request!");
        NmHTTP::CmHTTPMessageHeaders headers;
        headers.Receive(*m_parser);
        if (headers.GetContentLength() != 0)
            throw NmError::CmError(QM_LOCATION, "Received data request unexpectedly having a message body!");
        // The comparison is exact: "Chunked" is refused like a missing header.
        if (headers.GetHeaderValue("Transfer-Encoding") != "chunked")
            throw NmError::CmError(QM_LOCATION, "Received data request is not using chunked transfer encoding!");
        m_insideDataRequest = true;
        return;
    }

    NmHTTP::CmHTTPChunk chunk;
    chunk.Receive(*m_parser);
    if (chunk.GetLength() == 0)
    {
        // The trailer has to be consumed too, or the next call would look for a request line in
        // the middle of it.
        NmHTTP::CmHTTPMessageHeaders trailer;
        trailer.Receive(*m_parser);
        m_insideDataRequest = false;
        return;
    }
    try
    {
        const uint8_t* cursor = chunk.GetData(false);
        ImData* decoded = nullptr;
        // This CmError passes the handler below, which takes toolkit errors only, and so keeps its
        // own text.
        if (!DeserializeData(cursor, chunk.GetLength(), decoded))
            throw NmError::CmError(QM_LOCATION, "Error deserializing data!");
        // Owned from here on, so the record is freed on the early return for updates and when an
        // index throws.
        const std::unique_ptr<ImData> data(decoded);
        // An update travels as an event at time 0; data never has that time.
        if (dynamic_cast<const ImEventData*>(data.get()) != nullptr && data->GetBeginTimeStamp() == 0 &&
            data->GetEndTimeStamp() == 0)
        {
            const auto* key = dynamic_cast<const ImStringProperty*>(data->GetProperty("Key"));
            const auto* value = dynamic_cast<const ImStringProperty*>(data->GetProperty("Value"));
            if (key != nullptr && value != nullptr)
                for (const auto& [name, index] : m_indexes)
                    index->UpdateConfiguration(key->GetValue(), value->GetValue());
            return;
        }
        for (const auto& [name, index] : m_indexes)
            index->Index(*data);
    }
    catch (const ImToolkitError& error)
    {
        // The outer text is fixed; the toolkit's own description travels as the nested error.
        throw NmError::CmError(QM_LOCATION, "Error occurred during indexing!",
                               NmError::CmError(QM_LOCATION, error.GetDescription()));
    }
}
} // namespace NmToolkit
