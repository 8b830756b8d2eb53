/*
 * Runs the index toolkit from end to end: in process and over HTTP against a search server living
 * in the test, and against a Python server that knows just the protocol. The inner source is a
 * probe toolkit that plays the items of its live element. A typical test connects, starts the
 * stream, reads items and waits for the engine's journal lines before it stops, since indexing
 * happens on another thread and a stop drops what is queued. The waits have limits, so lines that
 * do not come show as a failed expectation.
 */
#include "Toolkits/MetadataSearch/Clients/IndexSourceToolkit.h"

#include "Primitives/Socket/posix/SocketFaults.h"
#include "TestSupport/BackgroundCall.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Loopback.h"
#include "TestSupport/PythonCommand.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"
#include "Toolkits/MetadataSearch/Server/SearchServerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace NmToolkit;
using namespace NmTestSupport;

namespace
{
using Lines = std::vector<std::string>;

// The label L marks this engine's journal lines, and the read element makes it print the value of
// Has_Motion, or 'none' for an item without it.
const std::string IndexDeclaration =
    "<index_declaration><property_name>Has_Motion</property_name><search_engine id='e1'><plugin_configuration>"
    "<label>L</label><read name='Has_Motion'/></plugin_configuration></search_engine></index_declaration>";

// `attributes` goes straight behind the element's name and so must begin with a space, as in "
// max_queue_size='16'". `live` becomes the items the probe plays; an empty one leaves the source
// with nothing to deliver.
std::string IndexConfiguration(const std::string& uri, const std::string& live,
                               const std::string& declarations = IndexDeclaration, const std::string& attributes = "")
{
    return "<toolkit type='index'><config><index><server_uri" + attributes + ">" + uri +
           "</server_uri><device_id>cam</device_id>" + declarations + "</index>" +
           NmChainTest::Probe("<live>" + live + "</live>") + "</config></toolkit>";
}

// The engine's index and update lines, once `count` of them are there (or after 10 s).
Lines Indexed(const CmPluginJournal& journal, size_t count)
{
    const auto lines = [&]
    {
        Lines picked;
        // rfind with position 0 tests the start of the line only. Other journal lines are left
        // out, so `count` means index and update lines together.
        for (const std::string& line : journal.Lines())
            if (line.rfind("index ", 0) == 0 || line.rfind("update ", 0) == 0)
                picked.push_back(line);
        return picked;
    };
    // Without the flag the polling call would never end if the lines did not come. It is set after
    // the wait of at most 10 s, and what is there by then is returned for the caller to compare.
    std::atomic<bool> giveUp{false};
    CmBackgroundCall wait(
        [&]
        {
            while (lines().size() < count && !giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    wait.WaitForEnd(10'000);
    giveUp = true;
    return lines();
}

// Reads `count` items through the toolkit.
void Read(CmIndexSourceToolkit& toolkit, int count)
{
    for (int i = 0; i < count; ++i)
    {
        ImData* data = nullptr;
        ASSERT_TRUE(toolkit.GetLiveData(data, 5000)) << i;
        delete data;
    }
}
} // namespace

// What the caller reads is indexed alike in process and over HTTP.
TEST(IndexSourceToolkit, IndexesWhatTheCallerReads)
{
    CmSearchServer server;
    // Four items make three index lines: the status item at 2500 is out of band, so it reaches the
    // caller and is not indexed. Together with the update that gives the four lines waited for.
    const std::string live = "<item kind='metadata' begin='1000' flags='Has_Motion'/><item kind='metadata' "
                             "begin='2000'/><item kind='status' begin='2500'/><item kind='metadata' begin='3000'/>";
    for (const std::string& uri : {std::string("direct://srv"), HttpUri(server)})
    {
        // Asked for again in each pass: exactly four lines are expected, so those of the first
        // pass must not be counted in the second.
        const auto& journal = EngineJournal();
        CmIndexSourceToolkit toolkit(IndexConfiguration(uri, live), &server.registry);
        // Given before Connect, so it is held back and then queued ahead of the first item; hence
        // the update line comes first.
        toolkit.UpdateConfiguration("k", "v");
        toolkit.Connect(5000);
        toolkit.StartLiveStream({});
        Read(toolkit, 4);
        // Waited for before the stop, which drops what is still queued.
        EXPECT_EQ((Lines{"update L k=v", "index L 1000 1000 | Has_Motion type=0 1",
                         "index L 2000 2000 | Has_Motion none", "index L 3000 3000 | Has_Motion none"}),
                  Indexed(journal, 4))
            << uri;
        toolkit.StopLiveStream();
        toolkit.Disconnect();
    }
}

TEST(IndexSourceToolkit, RefusesBadConfigurations)
{
    CmSearchServer server;
    const std::string unable = "Unable to connect to toolkit! / Error connecting index source toolkit! | ";
    const std::string probe = NmChainTest::Probe("");
    // An empty `error` means that Connect has to succeed. The queue size is tried on both sides of
    // its limits: 16 is accepted, while 0, 17 and 'x' are refused.
    const struct
    {
        std::string configuration;
        std::string error;
    } cases[] = {
        {IndexConfiguration("direct://srv", ""), ""},
        {IndexConfiguration("http://127.0.0.1", ""),
         unable + "Argument '/toolkit/config/index/server_uri' has invalid value 'http://127.0.0.1' specified! / No "
                  "connecting using 'http' a port number must be specified!"},
        {IndexConfiguration("direct://srv", "", IndexDeclaration, " max_queue_size='16'"), ""},
        {IndexConfiguration("direct://srv", "", IndexDeclaration, " max_queue_size='17'"),
         unable + "Argument '/toolkit/config/index/server_uri max_queue_size' has invalid value '17' specified! / The "
                  "specified queue size must be a number between 1 and 16!"},
        {IndexConfiguration("direct://srv", "", IndexDeclaration, " max_queue_size='0'"),
         unable + "Argument '/toolkit/config/index/server_uri max_queue_size' has invalid value '0' specified! / The "
                  "specified queue size must be a number between 1 and 16!"},
        {IndexConfiguration("direct://srv", "", IndexDeclaration, " max_queue_size='x'"),
         unable + "Argument '/toolkit/config/index/server_uri max_queue_size' has invalid value 'x' specified! / The "
                  "specified queue size must be a number between 1 and 16!"},
        {IndexConfiguration("direct://srv", "", ""),
         unable + "Expected a value for argument '/toolkit/config/index/index_declaration'! / At least one "
                  "'index_declarations' node must be specified!"},
        {"<toolkit><config><index><server_uri>direct://srv</server_uri><device_id>cam</device_id>" + IndexDeclaration +
             "</index></config></toolkit>",
         unable + "Expected a value for argument '/toolkit/config/toolkit'! / Exactly one 'toolkit' node is "
                  "expected!"},
        {"<toolkit><config><index><server_uri>direct://srv</server_uri><device_id>cam</device_id>" + IndexDeclaration +
             "</index>" + NmChainTest::Probe("", "generic") + "</config></toolkit>",
         unable + "Operation 'Connect' could not be performed! / Specified inner source toolkit does not implement "
                  "the live source toolkit interface!"},
        {IndexConfiguration("direct://nobody", ""),
         unable + "Could not parse toolkit configuration xml! / Search engine collection for server 'nobody' does not "
                  "exist!"},
    };
    for (const auto& each : cases)
    {
        CmIndexSourceToolkit toolkit(each.configuration, &server.registry);
        std::string error;
        try
        {
            toolkit.Connect(5000);
        }
        catch (const ImToolkitError& caught)
        {
            // Walks from the outer error to its cause. The expected texts rely on the form built
            // here, 'message / detail | message / detail'.
            for (const ImToolkitError* chained = &caught; chained != nullptr; chained = chained->GetInnerError())
                error += (error.empty() ? "" : " | ") + chained->GetMessage() + " / " + chained->GetDetail();
        }
        EXPECT_EQ(each.error, error) << each.configuration;
    }
}

// A device id with a line break would add header lines to the configuration request: refused.
TEST(IndexSourceToolkit, RefusesALineBreakInTheDeviceId)
{
    CmSearchServer server;
    std::string configuration = IndexConfiguration(HttpUri(server), "");
    // The + 1 steps over the '>' so that just the three letters of cam are replaced. The line
    // break is written as a character reference, which the XML parser turns into a real one.
    configuration.replace(configuration.find(">cam<") + 1, 3, "cam&#10;ObjectsTracked: true");
    CmIndexSourceToolkit toolkit(configuration, &server.registry);
    // Succeeds: the device id is first put into a request when the stream starts.
    toolkit.Connect(5000);
    std::string error;
    try
    {
        toolkit.StartLiveStream({});
    }
    catch (const ImToolkitError& caught)
    {
        error = caught.GetDetail();
    }
    EXPECT_NE(std::string::npos, error.find("Header 'DeviceId' holds a line break")) << error;
}

// Over HTTP an item the record format cannot carry stops indexing, and the caller learns of it;
// in process the engine gets it as it is.
TEST(IndexSourceToolkit, ReportsASenderThatFailed)
{
    CmSearchServer server;
    // The image comes first, so the sender fails on its first item; the two after it are there for
    // reads made before the failure is known.
    const std::string live = "<item kind='image' begin='1000'/><item kind='metadata' begin='2000'/>"
                             "<item kind='metadata' begin='3000'/>";
    CmIndexSourceToolkit http(IndexConfiguration(HttpUri(server), live), &server.registry);
    http.Connect(5000);
    http.StartLiveStream({});
    std::string error;
    // The sender fails on its own thread, so some reads may still succeed. Up to 100 tries of 100
    // ms give it time, and the first error ends the loop.
    for (int attempt = 0; attempt < 100 && error.empty(); ++attempt)
    {
        try
        {
            ImData* data = nullptr;
            http.GetLiveData(data, 100);
            delete data;
        }
        catch (const ImToolkitError& caught)
        {
            error = caught.GetMessage() + " / " + caught.GetDetail();
        }
    }
    EXPECT_EQ("Error reading from stream! / Scheduling data for indexing failed!", error);
    // The worker has ended by itself here; Disconnect must still clean up without an error.
    http.Disconnect();

    const auto& journal = EngineJournal();
    CmIndexSourceToolkit direct(IndexConfiguration("direct://srv", live), &server.registry);
    direct.Connect(5000);
    direct.StartLiveStream({});
    Read(direct, 3);
    const Lines indexed = Indexed(journal, 3);
    EXPECT_EQ(3u, indexed.size()) << testing::PrintToString(indexed);
    direct.StopLiveStream();
}

TEST(IndexSourceToolkit, KeepsItsCallingOrder)
{
    CmSearchServer server;
    CmIndexSourceToolkit toolkit(IndexConfiguration("direct://srv", ""), &server.registry);
    ImData* data = nullptr;
    const auto error = [&](const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const ImToolkitError& caught)
        {
            return caught.GetMessage() + " / " + caught.GetDetail();
        }
        return std::string();
    };
    EXPECT_EQ("Not connected to toolkit! / Cannot start the live stream when not connected!",
              error([&] { toolkit.StartLiveStream({}); }));
    EXPECT_EQ("Not connected to toolkit! / Cannot get live data when there is no connection!",
              error([&] { toolkit.GetLiveData(data, 0); }));
    // Not an error before Connect: with no stream running, the stop returns before it looks at the
    // connection.
    toolkit.StopLiveStream();
    toolkit.Connect(5000);
    // The toolkit is connected, so the call returns at once and the timeout of -1 is never used.
    toolkit.Connect(-1);
    EXPECT_EQ("Error reading from stream! / Cannot get live data when the live stream has not been started!",
              error([&] { toolkit.GetLiveData(data, 0); }));
    toolkit.StartLiveStream({});
    toolkit.StartLiveStream({});
    // No StopLiveStream before it: Disconnect ends the stream and its thread itself. Afterwards
    // the missing connection is reported and not the missing stream, because it is tested first.
    toolkit.Disconnect();
    EXPECT_EQ("Not connected to toolkit! / Cannot get live data when there is no connection!",
              error([&] { toolkit.GetLiveData(data, 0); }));
}

// A connection reset under the sender is a failed stream for the caller.
TEST(IndexSourceToolkit, ReportsAResetUnderTheSender)
{
    CmSearchServer server;
    std::string live;
    // Fifty items, beginning at 1000 to 50000, one for each of the tries below, so the source does
    // not run dry before the error arrives.
    for (int i = 1; i <= 50; ++i)
        live += "<item kind='metadata' begin='" + std::to_string(i * 1000) + "'/>";
    CmIndexSourceToolkit toolkit(IndexConfiguration(HttpUri(server), live), &server.registry);
    toolkit.Connect(5000);
    toolkit.StartLiveStream({});
    NmSocket::CmSocketFaultScope faults;
    // Injected after the start, whose configuration request must get through; a later send of the
    // worker then meets the fault.
    NmSocket::CmSocketFaults::Inject(NmSocket::EmSocketCall::Send, server.port, 10054);
    std::string error;
    for (int attempt = 0; attempt < 50 && error.empty(); ++attempt)
    {
        try
        {
            ImData* data = nullptr;
            toolkit.GetLiveData(data, 100);
            delete data;
        }
        catch (const ImToolkitError& caught)
        {
            error = caught.GetMessage() + " / " + caught.GetDetail();
        }
    }
    EXPECT_EQ("Error reading from stream! / Scheduling data for indexing failed!", error);
    EXPECT_EQ(0u, NmSocket::CmSocketFaults::Pending(NmSocket::EmSocketCall::Send, server.port));
}

// Many clients streaming at once each get their items indexed, and only theirs.
TEST(IndexSourceToolkit, IndexesManyClientsAtOnce)
{
    constexpr int Clients = 16;
    constexpr int Items = 10'000;
    CmSearchServer server;
    std::string live;
    for (int i = 1; i <= Items; ++i)
        live += "<item kind='metadata' begin='" + std::to_string(i) + "'/>";
    const auto& journal = EngineJournal();
    {
        std::vector<std::unique_ptr<CmBackgroundCall>> clients;
        // `client` is captured by value because the loop goes on while the call runs. The rest is
        // captured by reference and outlives the calls, which end with the enclosing block.
        for (int client = 0; client < Clients; ++client)
            clients.push_back(std::make_unique<CmBackgroundCall>(
                [&, client]
                {
                    // The label carries the client's number, c0 to c15, and is what later ties an
                    // index line to its client.
                    const std::string declaration =
                        "<index_declaration><property_name>p</property_name><search_engine id='e1'>"
                        "<plugin_configuration><label>c" +
                        std::to_string(client) +
                        "</label></plugin_configuration></search_engine>"
                        "</index_declaration>";
                    CmIndexSourceToolkit toolkit(IndexConfiguration(HttpUri(server), live, declaration),
                                                 &server.registry);
                    toolkit.Connect(20'000);
                    toolkit.StartLiveStream({});
                    Read(toolkit, Items);
                    toolkit.StopLiveStream();
                    toolkit.Disconnect();
                }));
        for (auto& client : clients)
            EXPECT_TRUE(client->WaitForEnd(120'000));
    }
    // The server reads on after a client has gone; a stop drops at most a queue's worth (4).
    const auto counts = [&]
    {
        std::vector<size_t> indexed(Clients, 0);
        // "index c" is seven characters long, so for a line starting "index c12 " the rest begins
        // with 12, and stoi stops at the space. The number is the client's place in the vector.
        for (const std::string& line : journal.Lines("index c"))
            ++indexed[static_cast<size_t>(std::stoi(line.substr(7)))];
        return indexed;
    };
    const auto complete = [&]
    {
        const std::vector<size_t> indexed = counts();
        // 9,996 items are enough and 9,995 are not, as four may still be queued at the stop.
        return std::all_of(indexed.begin(), indexed.end(), [](size_t count) { return count + 4 >= Items; });
    };
    std::atomic<bool> giveUp{false};
    CmBackgroundCall all(
        [&]
        {
            while (!complete() && !giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
    all.WaitForEnd(60'000);
    giveUp = true;
    // Counted again because the wait may have run out. The upper limit fails if items were indexed
    // twice or under another client's label.
    for (const size_t count : counts())
    {
        EXPECT_LE(count, static_cast<size_t>(Items));
        EXPECT_GE(count + 4, static_cast<size_t>(Items));
    }
}

namespace
{
// A python index server written from the protocol alone, answering each connection with the
// next of `replies` (see the script).
class CmIndexPeer
{
public:
    explicit CmIndexPeer(const std::vector<std::string>& replies)
        : process(Arguments(replies))
    {
        std::string line;
        EXPECT_TRUE(process.WaitForLine("port ", line, 20'000));
        // The + 5 skips "port ", leaving the number for the address.
        uri = "http://127.0.0.1:" + line.substr(line.find("port ") + 5);
    }

    // What the server printed after its port, once it has ended.
    std::string Output()
    {
        EXPECT_EQ(0, process.Wait(20'000));
        const std::string text = process.ReadToEnd(5000);
        // Cuts off the port line, which a test cannot predict.
        return text.substr(text.find('\n') + 1);
    }

    CmChildProcess process;
    std::string uri;

private:
    // Static, because it runs in the initializer of `process`, before the object is complete.
    static std::vector<std::string> Arguments(const std::vector<std::string>& replies)
    {
        std::vector<std::string> arguments{NmTestSupport::PythonPath(),
                                           (SourceDirectory() / "testdata/MetadataSearch/search_server.py").string(),
                                           "index"};
        arguments.insert(arguments.end(), replies.begin(), replies.end());
        return arguments;
    }
};

std::string IndexDeclarationOf(const std::string& property)
{
    return "<index_declaration><property_name>" + property +
           "</property_name><search_engine id='e1'/></index_declaration>";
}
} // namespace

// What the toolkit sends, as a server written from the protocol reads it: declarations in byte
// order, an update as an event record, each item with only its declared properties, and the
// last chunk at the stop, also of a stream that sent nothing.
TEST(IndexSourceToolkit, SpeaksTheProtocolToAnIndependentServer)
{
    // One reply for each of the three toolkits below: two are accepted, the third has its
    // configuration refused with the text 'refused'.
    CmIndexPeer peer({"ok", "ok", "fail:refused"});
    // Of these, the status item and the one at time 0 are not sent.
    const std::string live = "<item kind='metadata' begin='0' doubles='a=2'/>"
                             "<item kind='metadata' begin='1000' doubles='a=1.0 b=0' flags='Has_Motion'/>"
                             "<item kind='metadata' begin='2000' doubles='a=-inf'/><item kind='status' begin='2500'/>"
                             "<item kind='metadata' begin='3000'/>";
    // b is declared before a, and c has no engine; the server still has to see all three, as a, b,
    // c.
    const std::string configuration =
        IndexConfiguration(peer.uri, live,
                           IndexDeclarationOf("b") + IndexDeclarationOf("a") +
                               "<index_declaration><property_name>c</property_name></index_declaration>");
    std::vector<uint64_t> sizes;
    {
        NmChainTest::CmProbeService probe;
        probe.Ask("take probe");
        CmIndexSourceToolkit toolkit(configuration, nullptr);
        toolkit.UpdateConfiguration("k", "v");
        toolkit.Connect(5000);
        // The inner toolkit has the update as soon as Connect returns, while the server's copy
        // waits for the stream.
        EXPECT_NE(std::string::npos, probe.Ask("journal probe").find("UpdateConfiguration(k=v)"));
        toolkit.StartLiveStream({});
        for (int i = 0; i < 5; ++i)
        {
            ImData* data = nullptr;
            ASSERT_TRUE(toolkit.GetLiveData(data, 5000));
            // Kept by position for the expected text below, which uses entries 1, 2 and 4. Entry 0
            // is the item at time 0 and entry 3 the status item.
            sizes.push_back(data->GetDataSize());
            delete data;
        }
        // A stop drops what is still queued: the last record is waited for.
        std::string line;
        // The item at 3000 has none of the declared properties, so nothing stands between its '3'
        // and the bar; the earlier items show property text there.
        EXPECT_TRUE(peer.process.WaitForLine("record 3 |", line, 10'000));
        toolkit.StopLiveStream();
        toolkit.Disconnect();
    }
    {
        // A stop before anything was queued still ends the data request.
        CmIndexSourceToolkit toolkit(configuration, nullptr);
        toolkit.Connect(5000);
        toolkit.StartLiveStream({});
        toolkit.StopLiveStream();
    }
    {
        CmIndexSourceToolkit toolkit(configuration, nullptr);
        toolkit.Connect(5000);
        std::string error;
        try
        {
            toolkit.StartLiveStream({});
        }
        catch (const ImToolkitError& caught)
        {
            error = caught.GetMessage() + " / " + caught.GetDetail();
        }
        EXPECT_EQ(0u, error.rfind("Error initializing live stream! / ", 0)) << error;
        // ": refused" is 9 characters long, so finding it at size - 9 means the text ends with it:
        // the server's answer is the last part of the error.
        EXPECT_EQ(error.size() - 9, error.find(": refused")) << error;
    }
    const std::string declared = "declare a <?xml version='1.0' encoding='utf-8'?><search_engine id=\"e1\"/>\n"
                                 "declare b <?xml version='1.0' encoding='utf-8'?><search_engine id=\"e1\"/>\n"
                                 "declare c <?xml version='1.0' encoding='utf-8'?><search_engine/>\n";
    // The update's 55 bytes are the 32 of the header plus the 23 characters of the text.
    // Has_Motion does not appear for the item at 1000, as the flag is not among the declared
    // names.
    const std::string size = " | size=";
    // The update's data is its event packet: a 32-byte header, then the text.
    EXPECT_EQ("config cam false\n" + declared +
                  "data\nrecord 1 Key=string:k Value=string:v | size=55 "
                  "<update_configuration/>\nrecord 3 a=double:4,1,4611686018427387904 b=double:4,0,0" +
                  size + std::to_string(sizes[1]) + "\nrecord 3 a=double:2,0,0" + size + std::to_string(sizes[2]) +
                  "\nrecord 3" + size + std::to_string(sizes[4]) + "\nend\nclient closed\nconfig cam false\n" +
                  declared + "data\nend\nclient closed\nconfig cam false\n" + declared + "client closed\n",
              peer.Output());
}

// With room for one item, a caller whose item finds the queue full waits until the sender has
// moved on; here the sender waits on a server that reads nothing for a while.
TEST(IndexSourceToolkit, BlocksTheCallerOnAFullQueue)
{
    // This reply lets the configuration through and then keeps the server from reading until a
    // line comes in on its input.
    CmIndexPeer peer({"hold"});
    // Each item larger than what the sockets between toolkit and server hold.
    const std::string body(4 << 20, 'x');
    std::string live;
    for (int i = 1; i <= 3; ++i)
        live += "<item kind='metadata' begin='" + std::to_string(i * 1000) + "' body='" + body + "'/>";
    CmIndexSourceToolkit toolkit(IndexConfiguration(peer.uri, live, IndexDeclarationOf("a"), " max_queue_size='1'"),
                                 nullptr);
    toolkit.Connect(5000);
    toolkit.StartLiveStream({});
    std::string line;
    // From here on the server reads nothing, so none of the items below can slip through before
    // the caller is seen waiting.
    ASSERT_TRUE(peer.process.WaitForLine("holding", line, 10'000));
    std::atomic<int> read{0};
    CmBackgroundCall caller(
        [&]
        {
            for (int i = 0; i < 3; ++i)
            {
                ImData* data = nullptr;
                // The 5000 ms limit only the inner toolkit's read. The wait for room in the queue
                // has no limit, so it does not let the caller go early.
                toolkit.GetLiveData(data, 5000);
                delete data;
                // Counted after the call has returned, so a caller stuck on the third item leaves
                // the count at 2.
                ++read;
            }
        });
    // The first item is being sent, the second waits in the queue, the third cannot be queued.
    for (int wait = 0; wait < 1000 && read < 2; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(caller.WaitForEnd(500));
    EXPECT_EQ(2, read.load());
    // Lets the server read again, which frees the sender, then the queue, then the caller.
    peer.process.WriteInput("read on\n");
    EXPECT_TRUE(caller.WaitForEnd(20'000));
    EXPECT_EQ(3, read.load());
    // 4,194,304 bytes of body plus the 32-byte header give size=4194336, a record that arrived
    // whole.
    EXPECT_TRUE(peer.process.WaitForLine("size=" + std::to_string(body.size() + 32), line, 20'000));
    toolkit.StopLiveStream();
    toolkit.Disconnect();
}
