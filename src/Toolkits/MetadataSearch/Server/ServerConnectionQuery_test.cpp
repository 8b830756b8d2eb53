/*
 * Plays whole conversations against the query connection and compares what it writes byte for
 * byte. Most tests join a configuration and later requests into one string, which CmConversation
 * feeds to the handler in memory until it refuses or wants neither to read nor to write. The tests
 * then check three things: the refusal's message, the collected output and, where the engine
 * matters, the lines in its journal. The last test runs a separate client against a server on a
 * real port instead.
 */
#include "Toolkits/MetadataSearch/Server/ServerConnectionQuery.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/MemoryInputStream.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"
#include "Toolkits/MetadataSearch/Server/SearchServerTestSupport.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionDispatch.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace NmToolkit;
using NmTestSupport::ChunkOf;

namespace
{
// Headers that pass the checks, so a test can put its one fault elsewhere. As for
// RequestedProperties, "." and "a;b;" are accepted in these tests and "x" is refused.
const std::string Valid = "DeviceId: cam\r\nObjectsTracked: false\r\nRequestedProperties: .\r\n"
                          "Transfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n";
// The id has to be the one CmConversation adds to its collection; with another id, creating the
// query fails and the answer is 501.
const std::string Engine = "<?xml version='1.0' encoding='utf-8'?><search_engine id='e1'/>";
// One declaration: the property name's chunk, its XML's chunk, then the chunk of size 0 and the
// empty line that ends the trailer.
const std::string Body = ChunkOf("p") + ChunkOf(Engine) + "0\r\n\r\n";
// A declaration whose query waits in its engine until it is stopped.
const std::string Waiting = ChunkOf("p") +
                            ChunkOf("<search_engine id='e1'><plugin_configuration><block_get_data/>"
                                    "</plugin_configuration></search_engine>") +
                            "0\r\n\r\n";
// The whole answer to a configuration, an update or a stop; without a header or body, these bytes
// can be joined to spell out the expected output.
const std::string Ok = "HTTP/1.1 200 OK\r\n\r\n";
// Opens the answer to a start. The results follow as chunks, and "0\r\n\r\n" ends them, also when
// there were none.
const std::string StreamHeader =
    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n";

// Every header passed in brings its own line break, so the "\r\n" added here is the empty line
// that ends the headers.
std::string Config(const std::string& headers, const std::string& body = Body)
{
    return "POST /query_config HTTP/1.1\r\n" + headers + "\r\n" + body;
}

// The default interval and limit are valid. Tests of a bad number pass the full set of headers
// themselves, as the argument replaces all three.
std::string Start(const std::string& headers = "BeginTime: 0\r\nEndTime: 100\r\nMaxResults: 10\r\n")
{
    return "GET /query_start HTTP/1.1\r\n" + headers + "\r\n";
}

} // namespace

// Each failed check of the configuration request ends the connection unanswered; the checks run
// in this order.
TEST(ServerConnectionQuery, RefusesBadConfigurationRequests)
{
    // Some requests carry two faults to pin the order: the first has both a length and a wrong
    // encoding, and the length is reported; the fourth has an empty DeviceId and a bad
    // ObjectsTracked, and the DeviceId is reported. "Chunked" and "True" show that these values
    // are compared with their case.
    const struct
    {
        std::string request;
        std::string refusal;
    } cases[] = {
        {Config("Content-Length: 3\r\nTransfer-Encoding: x\r\n"),
         "Received config request unexpectedly having a message body!"},
        {Config("DeviceId: cam\r\n"), "Received config request is not using chunked transfer encoding!"},
        {Config("Transfer-Encoding: Chunked\r\nDeviceId: cam\r\n"),
         "Received config request is not using chunked transfer encoding!"},
        {Config("Transfer-Encoding: chunked\r\nDeviceId: \r\nObjectsTracked: x\r\n"),
         "Received config request with no DeviceId!"},
        {Config("Transfer-Encoding: chunked\r\nDeviceId: cam\r\nObjectsTracked: True\r\n"),
         "Received config request with invalid ObjectsTracked. It must be either 'true' or 'false'!"},
        {Config("Transfer-Encoding: chunked\r\nDeviceId: cam\r\nObjectsTracked: true\r\n"),
         "Received config request with invalid requested properties!"},
        {Config("Transfer-Encoding: chunked\r\nDeviceId: cam\r\nObjectsTracked: true\r\nRequestedProperties: x\r\n"),
         "Received config request with invalid requested properties!"},
        {Config(Valid, ChunkOf("p") + "0\r\n\r\n"),
         "Received config request with missing search engine configuration xml!"},
        {Config(Valid, ChunkOf("p") + ChunkOf(Engine) + ChunkOf("p") + ChunkOf(Engine) + "0\r\n\r\n"),
         "Received config request with duplicate search declarations (the property name must be unique)!"},
        {Config(Valid, "0\r\n\r\n"), "Did not receive any search declarations!"},
    };
    for (const auto& each : cases)
    {
        const NmTestSupport::CmConversation conversation(each.request);
        EXPECT_EQ(each.refusal, conversation.refusal) << each.request;
        // The output is compared too, since a refusal must not leave even a status line behind.
        EXPECT_EQ("", conversation.Output()) << each.request;
    }
}

// A well-formed configuration that names an unknown engine is answered, unlike the malformed ones
// above, and the handler then goes quiet instead of throwing.
TEST(ServerConnectionQuery, AnswersAConfigurationItCannotServeWith501)
{
    NmTestSupport::EngineJournal();
    // Header names in any case; the server's failure to create the query is the body.
    const NmTestSupport::CmConversation conversation(
        Config("deviceid: cam\r\nOBJECTSTRACKED: false\r\nrequestedproperties: a;b;\r\n"
               "transfer-encoding: chunked\r\n",
               ChunkOf("p") + ChunkOf("<search_engine id='nope'/>") + "0\r\n\r\n"));
    const std::string output = conversation.Output();
    const std::string head = "HTTP/1.1 501 Not Implemented\r\nContent-Length: ";
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    ASSERT_EQ(0u, output.rfind(head, 0)) << output;
    // The first empty line ends the headers; the body begins 4 bytes later, after "\r\n\r\n".
    const size_t end = output.find("\r\n\r\n");
    const std::string text = output.substr(end + 4);
    // The length must be the body's own size in bytes. The expected text has no line break at its
    // end because `end` points at the one that closes the last header.
    EXPECT_EQ(head + std::to_string(text.size()) + "\r\nContent-Type: application/octet-stream", output.substr(0, end));
    EXPECT_NE(std::string::npos, text.find("Specified search engine id is unknown!")) << text;
    // Silent from then on.
    EXPECT_FALSE(conversation.channel.read);
    // With both interests off, the turns in CmConversation end by themselves rather than by an
    // error.
    EXPECT_FALSE(conversation.channel.write);
    EXPECT_EQ("", conversation.refusal);
}

// Each failed check of a later request ends the connection; nothing is answered for it.
TEST(ServerConnectionQuery, RefusesBadRequestsAfterTheConfiguration)
{
    const std::string update = "POST /query_update HTTP/1.1\r\n";
    // The cases go from the request line through the headers to the numbers. Method and path count
    // together, so a POST of "/query_start" is as unknown as a GET of "/query_stop". Numbers are
    // checked in the order BeginTime, EndTime, MaxResults: with "1x" and "x" in the last two,
    // EndTime is reported. 9223372036854775808 is 2^63, one more than a signed 64-bit time can
    // hold.
    const struct
    {
        std::string request;
        std::string refusal;
    } cases[] = {
        {"GET /query_start HTTP/1.0\r\n\r\n", "Received a non 'HTTP/1.1' request!"},
        {"POST /query_start HTTP/1.1\r\n\r\n", "Received a not supported request uri!"},
        {"GET /query_stop HTTP/1.1\r\n\r\n", "Received a not supported request uri!"},
        {"POST /query_config HTTP/1.1\r\n\r\n", "Received a not supported request uri!"},
        {Start("Content-Length: 1\r\nTransfer-Encoding: chunked\r\n") + "x",
         "Received data request unexpectedly having a message body!"},
        {Start("Transfer-Encoding: chunked\r\nBeginTime: x\r\n"),
         "Received data request unexpectedly using chunked transfer encoding!"},
        {"POST /query_stop HTTP/1.1\r\nContent-Length: 2\r\n\r\nab",
         "Received data request unexpectedly having a message body!"},
        {"POST /query_stop HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         "Received data request unexpectedly using chunked transfer encoding!"},
        {update + "Key: k\r\nTransfer-Encoding: chunked\r\n\r\n",
         "Received data request unexpectedly using chunked transfer encoding!"},
        {Start("BeginTime: \r\nEndTime: 1\r\nMaxResults: 1\r\n"),
         "Received data request does not have a BeginTime message header of correct format!"},
        {Start("BeginTime: 5 x\r\nEndTime: 1\r\nMaxResults: 1\r\n"),
         "Received data request does not have a BeginTime message header of correct format!"},
        {Start("BeginTime: 5\r\nEndTime: 1x\r\nMaxResults: x\r\n"),
         "Received data request does not have a EndTime message header of correct format!"},
        {Start("BeginTime: 5\r\nEndTime: 9223372036854775808\r\nMaxResults: 1\r\n"),
         "Received data request does not have a EndTime message header of correct format!"},
        {Start("BeginTime: 5\r\nEndTime: 6\r\nMaxResults: 1 2\r\n"),
         "Received data request does not have a MaxResults message header of correct format!"},
        // Limits that do not fit 32 bits are refused, not cut to their low bits.
        {Start("BeginTime: 5\r\nEndTime: 6\r\nMaxResults: 4294967296\r\n"),
         "Received data request does not have a MaxResults message header of correct format!"},
        {Start("BeginTime: 5\r\nEndTime: 6\r\nMaxResults: 4294967297\r\n"),
         "Received data request does not have a MaxResults message header of correct format!"},
        {Start("BeginTime: 5\r\nEndTime: 6\r\nMaxResults: -1\r\n"),
         "Received data request does not have a MaxResults message header of correct format!"},
    };
    for (const auto& each : cases)
    {
        // A valid configuration goes first, because the handler takes these requests only after
        // it.
        const NmTestSupport::CmConversation conversation(Config(Valid) + each.request);
        EXPECT_EQ(each.refusal, conversation.refusal) << each.request;
        // The single 200 belongs to the configuration.
        EXPECT_EQ(Ok, conversation.Output()) << each.request;
    }
}

// Takes the numbers to their edges: a negative time, blanks around a value, and 4294967295, the
// largest limit that fits 32 bits. An update without a body passes on an empty value, and the
// space inside "v w" survives.
TEST(ServerConnectionQuery, PassesNumbersAndUpdatesOnUnchanged)
{
    const auto& journal = NmTestSupport::EngineJournal();
    const NmTestSupport::CmConversation conversation(
        Config(Valid) + "POST /query_update HTTP/1.1\r\nKey: empty\r\n\r\n" +
        "POST /query_update HTTP/1.1\r\nKey: k\r\nContent-Length: 3\r\n\r\nv w" +
        Start("BeginTime: -5\r\nEndTime:  100 \r\nMaxResults: 4294967295 \r\n") + "POST /query_stop HTTP/1.1\r\n\r\n");
    EXPECT_EQ((std::vector<std::string>{"update query empty=", "update query k=v w"}), journal.Lines("update"));
    EXPECT_EQ((std::vector<std::string>{"start query -5 100"}), journal.Lines("start"));
    // No result: the stream's header and its end; the stop after it is answered at once.
    EXPECT_EQ(Ok + Ok + Ok + StreamHeader + "0\r\n\r\n" + Ok, conversation.Output());
}

// A stop during a search is answered once the stream has ended; requests after it wait.
TEST(ServerConnectionQuery, AnswersAStopAfterTheStream)
{
    const auto& journal = NmTestSupport::EngineJournal();
    const std::string stop = "POST /query_stop HTTP/1.1\r\n\r\n";
    // The waiting query does not finish by itself, so the first stop is sure to arrive during the
    // search. The update and the second stop are already in the input behind it and must not
    // overtake the end of the stream.
    const NmTestSupport::CmConversation conversation(Config(Valid, Waiting) + Start() + stop +
                                                     "POST /query_update HTTP/1.1\r\nKey: k\r\n\r\n" + stop);
    // In order: the configuration's answer, the stream's header and end, then the answers to the
    // first stop, the update and the second stop.
    EXPECT_EQ(Ok + StreamHeader + "0\r\n\r\n" + Ok + Ok + Ok, conversation.Output());
    // Counted while the conversation still exists, so a stop made by its destructor is not
    // included.
    EXPECT_EQ(2u, journal.Lines("stop query").size());
}

// An update or a second start while a search streams ends the connection; its tasks are freed
// when it goes.
TEST(ServerConnectionQuery, RefusesUpdatesAndStartsDuringASearch)
{
    const struct
    {
        std::string request;
        std::string refusal;
    } cases[] = {
        {"POST /query_update HTTP/1.1\r\nKey: k\r\n\r\n",
         "Updating configuration while a search is ongoing is not legal!"},
        {Start(), "Starting a search while a search is ongoing is not legal!"},
    };
    for (const auto& each : cases)
    {
        // Fetched anew for each case, as the counts below are meant for one conversation alone.
        const auto& journal = NmTestSupport::EngineJournal();
        {
            // The inner block destroys the conversation before the last two checks; its destructor
            // disconnects the handler, deletes it and clears the collection.
            const NmTestSupport::CmConversation conversation(Config(Valid, Waiting) + Start() + each.request);
            EXPECT_EQ(each.refusal, conversation.refusal);
            // The stream has its header but no closing "0\r\n\r\n": the refusal cuts it off, so a
            // client can tell it from a search that ended.
            EXPECT_EQ(Ok + StreamHeader, conversation.Output());
            // One line also for the second case, so the refused start did not reach the query.
            EXPECT_EQ((std::vector<std::string>{"start query 0 100"}), journal.Lines("start"));
        }
        // The query must be stopped and released exactly once, though the client sent no stop.
        EXPECT_EQ(1u, journal.Lines("stop query").size()) << each.request;
        EXPECT_EQ(1u, journal.Lines("release query").size()) << each.request;
    }
}

// The protocol as a client written from it alone sees it on a real socket.
TEST(ServerConnectionQuery, SpeaksTheProtocolToAnIndependentClient)
{
    NmTestSupport::CmSearchServer server;
    server.Index("cam", "p", {10, 20, 30}, 64);
    // The three indexed times come back in ascending order, one line for each record.
    EXPECT_EQ("record 10 11 10 0\nrecord 20 21 20 0\nrecord 30 31 30 0\n",
              NmTestSupport::RunSearchClient(server.port, "query_search"));
    server.Index("cam", "p", NmTestSupport::Times(300, 100), 64);
    // The stop's answer follows the end of the stream, however much of it was sent by then.
    const std::string stopped = NmTestSupport::RunSearchClient(server.port, "query_stop");
    EXPECT_EQ(0u, stopped.rfind("stopped after ", 0)) << stopped;
    EXPECT_EQ(std::string::npos, stopped.find("mismatch")) << stopped;
    // "stopped after " is 14 characters long, so the number starts there. The limit is the 3
    // records from before plus the 300 added; fewer is fine, as the stop may come at any point of
    // the stream.
    EXPECT_LE(std::stoi(stopped.substr(14)), 303) << stopped;
    EXPECT_EQ("501 Specified search engine id is unknown!\n",
              NmTestSupport::RunSearchClient(server.port, "query_unknown"));

    // One run of the client takes all the cases, as " query:body query:not_chunked" and so on, and
    // prints a line for each. They must all end with a closed connection and no answer, as in the
    // first test, but here over a socket.
    std::string cases;
    std::string expected;
    for (const char* each :
         {"body", "not_chunked", "no_device", "tracked", "properties", "missing_xml", "duplicate", "no_declaration"})
    {
        cases += std::string(" query:") + each;
        expected += std::string("query:") + each + " closed\n";
    }
    EXPECT_EQ(expected, NmTestSupport::RunSearchClient(server.port, cases));
}
