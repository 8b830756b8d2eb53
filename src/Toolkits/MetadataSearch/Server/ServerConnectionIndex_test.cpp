#include "Toolkits/MetadataSearch/Server/ServerConnectionIndex.h"

#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/DataItems/EventData.h"
#include "Toolkits/Framework/DataItems/SearchData.h"
#include "Toolkits/Framework/MediaData/DataRecordCodec.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"
#include "Toolkits/MetadataSearch/Server/SearchServerTestSupport.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionTestSupport.h"

#include "TestSupport/BackgroundCall.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <set>
#include <string>
#include <vector>

using namespace NmToolkit;
using NmTestSupport::ChunkOf;
using NmTestSupport::CmConversation;

namespace
{
using Lines = std::vector<std::string>;

// The test engine, journalling under `label`.
std::string Labelled(const std::string& label)
{
    return "<?xml version='1.0' encoding='utf-8'?><search_engine id='e1'><plugin_configuration><label>" + label +
           "</label><read name='level'/></plugin_configuration></search_engine>";
}
const std::string Engine = Labelled("index");
const std::string Ok = "HTTP/1.1 200 OK\r\n\r\n";
const std::string DataHead = "POST /index_data HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n";

std::string Config(const std::string& tracked, const std::string& body)
{
    return "POST /index_config HTTP/1.1\r\nDeviceId: cam\r\nObjectsTracked: " + tracked +
           "\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n" + body;
}

// Declarations "b" and "a" with the same engine, b first as a peer may send them.
const std::string Valid =
    Config("false", ChunkOf("b") + ChunkOf(Labelled("B")) + ChunkOf("a") + ChunkOf(Labelled("A")) + "0\r\n\r\n");

std::string RecordChunk(const ImData& item, const std::set<std::string>& names)
{
    const uint64_t size = GetSerializedSize(item, names);
    std::string chunk(GetChunkSize(size), '\0');
    auto* cursor = reinterpret_cast<uint8_t*>(chunk.data());
    EXPECT_TRUE(WriteDataChunk(item, names, size, cursor));
    return chunk;
}

std::string Item(int64_t begin, int32_t level)
{
    auto* set = new CmPropertySet;
    set->SetProperty("level", new CmInt32Property(level));
    return RecordChunk(
        CmSearchData(NmTimeStamp::CmTimeStamp(begin), NmTimeStamp::CmTimeStamp(begin + 1), "", nullptr, set),
        {"level"});
}

std::string Update(const std::string& key, const std::string& value)
{
    auto* set = new CmPropertySet;
    set->SetProperty("Key", new CmStringProperty(key));
    set->SetProperty("Value", new CmStringProperty(value));
    return RecordChunk(CmEventData("<update_configuration/>", NmTimeStamp::CmTimeStamp(0), set), {"Key", "Value"});
}

// The journal's index and update lines, without what the plug-in read.
Lines Indexed(const NmTestSupport::CmPluginJournal& journal)
{
    Lines lines;
    for (const std::string& line : journal.Lines())
        if (line.rfind("index ", 0) == 0 || line.rfind("update ", 0) == 0)
            lines.push_back(line);
    return lines;
}
} // namespace

// Each failed check of the configuration request ends the connection unanswered.
TEST(ServerConnectionIndex, RefusesBadConfigurationRequests)
{
    const std::string pair = ChunkOf("a") + ChunkOf(Engine);
    const struct
    {
        std::string request;
        std::string refusal;
    } cases[] = {
        {"POST /index_config HTTP/1.1\r\nObjectsTracked: true\r\n\r\n", "Received config request with no DeviceId!"},
        {Config("TRUE", pair + "0\r\n\r\n"),
         "Received config request with invalid ObjectsTracked. It must be either 'true' or 'false'!"},
        {"POST /index_config HTTP/1.1\r\nDeviceId: cam\r\n\r\n",
         "Received config request with invalid ObjectsTracked. It must be either 'true' or 'false'!"},
        {Config("true", ChunkOf("a") + "0\r\n\r\n"),
         "Received config request with missing search engine configuration xml!"},
        {Config("true", pair + pair + "0\r\n\r\n"),
         "Received config request with duplicate index declarations (the property name must be unique)!"},
        {Config("false", "0\r\n\r\n"), "Did not receive any index declarations!"},
    };
    for (const auto& each : cases)
    {
        const CmConversation conversation(each.request);
        EXPECT_EQ(each.refusal, conversation.refusal) << each.request;
        EXPECT_EQ("", conversation.Output()) << each.request;
    }
}

// An engine the server lacks is answered 501 with the collection's text; the connection stays.
TEST(ServerConnectionIndex, AnswersAnUnknownEngineWith501)
{
    const CmConversation conversation(
        Config("false", ChunkOf("a") + ChunkOf("<search_engine id='nope'/>") + "0\r\n\r\n"));
    const std::string output = conversation.Output();
    const size_t end = output.find("\r\n\r\n");
    ASSERT_NE(std::string::npos, end) << output;
    const std::string text = output.substr(end + 4);
    EXPECT_EQ("HTTP/1.1 501 Not Implemented\r\nContent-Length: " + std::to_string(text.size()), output.substr(0, end));
    EXPECT_NE(std::string::npos, text.find("Specified search engine id is unknown!")) << text;
    // Reading on: the rest of the input is a parser's refusal, not the end of the handler.
    EXPECT_NE("", conversation.refusal);
}

// Every record goes to every index in property-name order, updates in place between records,
// over as many data requests as come.
TEST(ServerConnectionIndex, IndexesEveryRecordInEveryIndex)
{
    const auto& journal = NmTestSupport::EngineJournal();
    const CmConversation conversation(
        Valid + DataHead + Item(10, 1) + Update("k", "v") + Item(20, 2) + "0\r\n\r\n" +
        "POST /index_data HTTP/1.1\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n" + Item(30, 3) +
        "0\r\n\r\n");
    EXPECT_EQ(Ok, conversation.Output());
    EXPECT_EQ((Lines{"index A 10 11 | level type=1 1", "index B 10 11 | level type=1 1", "update A k=v", "update B k=v",
                     "index A 20 21 | level type=1 2", "index B 20 21 | level type=1 2",
                     "index A 30 31 | level type=1 3", "index B 30 31 | level type=1 3"}),
              Indexed(journal));
    const Lines created = journal.Lines("create index");
    ASSERT_EQ(2u, created.size());
    EXPECT_EQ(0u, created[0].find("create index A device=cam tracked=0 property=a config=")) << created[0];
    EXPECT_EQ(0u, created[1].find("create index B device=cam tracked=0 property=b config=")) << created[1];
}

// Each bad data request ends the connection unanswered.
TEST(ServerConnectionIndex, RefusesBadDataRequests)
{
    const std::string data = "POST /index_data HTTP/1.1\r\n";
    const struct
    {
        std::string request;
        std::string refusal;
    } cases[] = {
        {"GET /index_data HTTP/1.1\r\n\r\n", "Received a non 'POST' request!"},
        {"POST /index_data HTTP/1.0\r\n\r\n", "Received a non 'HTTP/1.1' request!"},
        {Config("false", ChunkOf("a") + ChunkOf(Engine) + "0\r\n\r\n"), "Received unexpected request!"},
        {"POST /query_config HTTP/1.1\r\n\r\n", "Received unexpected request!"},
        {data + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
         "Received data request unexpectedly having a message body!"},
        {data + "Transfer-Encoding: Chunked\r\n\r\n", "Received data request is not using chunked transfer encoding!"},
        {data + "\r\n", "Received data request is not using chunked transfer encoding!"},
        {DataHead + ChunkOf("\x09"), "Error deserializing data!"},
        // An error record is no data to index.
        {DataHead + ChunkOf(std::string("\x00\x00\x00\x00\x04oops", 9)), "Error occurred during indexing!"},
    };
    for (const auto& each : cases)
    {
        const CmConversation conversation(Valid + each.request);
        EXPECT_EQ(each.refusal, conversation.refusal) << each.request;
        EXPECT_EQ(Ok, conversation.Output()) << each.request;
    }
}

// An engine that refuses a record ends the connection.
TEST(ServerConnectionIndex, EndsTheConnectionWhenAnEngineRefuses)
{
    const std::string failing = "<?xml version='1.0' encoding='utf-8'?><search_engine id='e1'><plugin_configuration>"
                                "<fail_call name='Index' after='1'/></plugin_configuration></search_engine>";
    const CmConversation conversation(Config("false", ChunkOf("a") + ChunkOf(failing) + "0\r\n\r\n") + DataHead +
                                      Item(10, 1) + Item(20, 2) + Item(30, 3));
    EXPECT_EQ("Error occurred during indexing!", conversation.refusal);
    EXPECT_EQ(Ok, conversation.Output());
}

// The protocol as a client written from it alone sees it on a real socket.
TEST(ServerConnectionIndex, SpeaksTheProtocolToAnIndependentClient)
{
    NmTestSupport::CmSearchServer server;
    const auto& journal = NmTestSupport::EngineJournal();
    EXPECT_EQ("indexed\n", NmTestSupport::RunSearchClient(server.port, "index_search"));
    EXPECT_EQ((Lines{"index A 10 11 | level type=1 1", "index B 10 11 | level type=1 1",
                     "index A 20 21 | level type=1 2", "index B 20 21 | level type=1 2"}),
              Indexed(journal));
    EXPECT_EQ("index:capitals closed\nindex:name_then_last closed\nindex:duplicate closed\nindex:no_declaration "
              "closed\nindex:second_config answered 19\nindex:data_with_body answered 19\n",
              NmTestSupport::RunSearchClient(server.port, "index:capitals index:name_then_last index:duplicate "
                                                          "index:no_declaration index:second_config "
                                                          "index:data_with_body"));
}

// Records that arrive together are indexed at once, not when the client next sends or closes.
TEST(ServerConnectionIndex, IndexesRecordsThatArriveTogether)
{
    NmTestSupport::CmSearchServer server;
    const auto& journal = NmTestSupport::EngineJournal();
    const int client = NmTestSupport::ConnectToLoopback(server.port);
    ASSERT_EQ(static_cast<ssize_t>(Valid.size()), ::send(client, Valid.data(), Valid.size(), 0));
    char answer[19];
    ASSERT_EQ(19, ::recv(client, answer, sizeof answer, MSG_WAITALL));
    const std::string data = DataHead + Item(10, 1) + Item(20, 2) + Item(30, 3);
    ASSERT_EQ(static_cast<ssize_t>(data.size()), ::send(client, data.data(), data.size(), 0));
    NmTestSupport::CmBackgroundCall indexed(
        [&]
        {
            while (Indexed(journal).size() < 6)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    EXPECT_TRUE(indexed.WaitForEnd(10'000)) << Indexed(journal).size();
    ::close(client);
}

namespace
{
// Waits until the journal holds `line` (or 10 s have passed). With `port`, a client comes and
// goes meanwhile: the server destroys the connections that ended, and with them their handlers,
// after its next accept.
bool AwaitLine(const NmTestSupport::CmPluginJournal& journal, const std::string& line, uint16_t port = 0)
{
    const auto found = [&]
    {
        const Lines lines = journal.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    for (int wait = 0; wait < 500 && !found(); ++wait)
    {
        if (port != 0)
            ::close(NmTestSupport::ConnectToLoopback(port));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return found();
}

// A client connection that has sent `bytes`; the configuration's answer is read when it ends
// the bytes.
int Client(uint16_t port, const std::string& bytes)
{
    const int client = NmTestSupport::ConnectToLoopback(port);
    EXPECT_EQ(static_cast<ssize_t>(bytes.size()), ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    return client;
}
} // namespace

// A client that leaves within a chunk or within a record ends its own connection, whose indexes
// are released; another client's connection indexes on.
TEST(ServerConnectionIndex, EndsOnlyTheConnectionOfAClientThatLeaves)
{
    NmTestSupport::CmSearchServer server;
    const auto& journal = NmTestSupport::EngineJournal();
    const auto configured = [](const std::string& label)
    { return Config("false", ChunkOf("a") + ChunkOf(Labelled(label)) + "0\r\n\r\n") + DataHead; };
    const int stays = Client(server.port, configured("G") + Item(10, 1));
    const std::string record = Item(20, 2);
    const std::string leavers[] = {
        configured("C") + record.substr(0, 1),                 // within the chunk's size line
        configured("R") + record.substr(0, record.size() / 2), // within the record
        configured("E") + record.substr(0, record.size() - 1), // before the chunk's last byte
    };
    for (const std::string& bytes : leavers)
        ::close(Client(server.port, bytes));
    for (const char* label : {"C", "R", "E"})
        EXPECT_TRUE(AwaitLine(journal, std::string("release index ") + label, server.port)) << label;
    const std::string more = Item(30, 3);
    ASSERT_EQ(static_cast<ssize_t>(more.size()), ::send(stays, more.data(), more.size(), MSG_NOSIGNAL));
    EXPECT_TRUE(AwaitLine(journal, "index G 30 31 | level type=1 3"));
    EXPECT_TRUE(AwaitLine(journal, "index G 10 11 | level type=1 1"));
    EXPECT_EQ(0u, journal.Lines("release index G").size());
    ::close(stays);
    EXPECT_TRUE(AwaitLine(journal, "release index G", server.port));
}

// A client silent within a chunk of its data request does not keep the server from stopping.
TEST(ServerConnectionIndex, StopsTheServerWhileAClientIsSilentMidRequest)
{
    NmTestSupport::CmSearchServer server;
    const int silent = Client(server.port, Valid);
    char answer[19];
    ASSERT_EQ(19, ::recv(silent, answer, sizeof answer, MSG_WAITALL));
    const std::string partial = DataHead + "40\r\nabc";
    ASSERT_EQ(static_cast<ssize_t>(partial.size()), ::send(silent, partial.data(), partial.size(), MSG_NOSIGNAL));
    // Time for the connection to start on the chunk; the stop must not wait for the rest.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    NmTestSupport::CmBackgroundCall stop([&] { server.Stop(); });
    EXPECT_TRUE(stop.WaitForEnd(30'000));
    // The server closed the connection without an answer (a reset when bytes were left unread).
    char byte = 0;
    const timeval wait{10, 0};
    ::setsockopt(silent, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const ssize_t received = ::recv(silent, &byte, 1, 0);
    EXPECT_TRUE(received == 0 || (received < 0 && errno == ECONNRESET)) << received << " " << errno;
    ::close(silent);
}
