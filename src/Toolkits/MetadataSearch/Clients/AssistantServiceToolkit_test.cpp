/*
 * Drives the assistant client in process, over HTTP against a test server, and against a scripted
 * peer, and compares answers, error texts and the plug-in's journal. ChainOf flattens a failure
 * into one line, so a single comparison covers the outer error and its inner ones. The journal
 * shows which requests got through to the plug-in, and its count of created assistants tells
 * whether a client kept its connection or had to make a new one.
 */
#include "Toolkits/MetadataSearch/Clients/AssistantServiceToolkit.h"

#include "TestSupport/BackgroundCall.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Loopback.h"
#include "TestSupport/PythonCommand.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"
#include "Toolkits/MetadataSearch/Server/SearchServerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace NmToolkit;
using namespace NmTestSupport;

namespace
{
using Lines = std::vector<std::string>;

// Builds the smallest configuration that connects, unless the arguments say otherwise. `more` goes
// in front of the engine node, `uriAttributes` needs its own leading space, and an empty `engine`
// leaves the node out.
std::string AssistantConfiguration(const std::string& uri, const std::string& more = "",
                                   const std::string& uriAttributes = "",
                                   const std::string& engine = "<search_engine id='e1'/>")
{
    return "<toolkit type='search'><config><assistant><server_uri" + uriAttributes + ">" + uri +
           "</server_uri><device_id>cam</device_id><property_name>p</property_name>" + more + engine +
           "</assistant></config></toolkit>";
}

// The error chain of a failed call as "type code message / detail | inner ...".
std::string ChainOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const ImToolkitError& caught)
    {
        std::string chain;
        // Walks from the outermost error inwards, so the error the caller sees comes first and the
        // cause last.
        for (const ImToolkitError* error = &caught; error != nullptr; error = error->GetInnerError())
            chain += (chain.empty() ? "" : " | ") + error->GetErrorTypeName() + " " +
                     std::to_string(error->GetErrorCode()) + " " + error->GetMessage() + " / " + error->GetDetail();
        return chain;
    }
    // An empty chain means that the call did not throw. An exception of another type is not caught
    // here and fails the test.
    return "";
}

Lines Created(const CmPluginJournal& journal)
{
    return journal.Lines("create assistant");
}

// The plug-in's request and erase lines.
Lines Served(const CmPluginJournal& journal)
{
    // rfind with position 0 matches only at the start of the line, so this is a prefix test. Lines
    // about created assistants are left out and the order is kept.
    Lines lines;
    for (const std::string& line : journal.Lines())
        if (line.rfind("request ", 0) == 0 || line.rfind("erase ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// Unable is the outer error up to its detail. It is followed directly by a description when a
// CmError was converted; Connecting adds the fixed detail and the separator in front of an inner
// toolkit error.
const std::string Unable = "NmToolkit::ImNotConnectedError 0 Unable to connect to toolkit! / ";
const std::string Connecting = Unable + "Error connecting assistant service toolkit! | ";
} // namespace

// Configuration faults surface at the first request, alike in process and over HTTP.
TEST(AssistantServiceToolkit, RefusesBadConfigurationsAtTheFirstRequest)
{
    CmSearchServer server;
    const std::string argument = "NmToolkit::ImInvalidArgumentError ";
    const std::string uri = "/toolkit/config/assistant/server_uri";
    const std::string timeout = "The specified timeout must be larger larger than zero! Leave unspecified for an "
                                "infinite timeout.";
    const std::string tracked = "/toolkit/config/assistant/objects_tracked";
    const std::string direct = "direct://srv";
    const std::string http = HttpUri(server);
    // The chain is compared whole, so type, code, message and detail all have to match. The value
    // "yes" is no chain but a marker for looser checks in the loop.
    const struct
    {
        std::string configuration;
        std::string chain; // empty: connects
    } cases[] = {
        {"<toolkit><config><assistant><device_id>cam</device_id><property_name>p</property_name></assistant>"
         "</config></toolkit>",
         Connecting + argument + "2 Expected a value for argument '" + uri +
             "'! / Exactly one 'server_uri' node is expected!"},
        {AssistantConfiguration("direct://srv:5"),
         Connecting + argument + "1 Argument '" + uri +
             "' has invalid value 'direct://srv:5' specified! / When connecting using 'direct' a port number should "
             "not be specified!"},
        {AssistantConfiguration("http://127.0.0.1"),
         Connecting + argument + "1 Argument '" + uri +
             "' has invalid value 'http://127.0.0.1' specified! / When connecting using 'http' a port number must "
             "be specified!"},
        {AssistantConfiguration(direct, "", " connection_timeout='0'"),
         Connecting + argument + "1 Argument '" + uri + " connection_timeout' has invalid value '0' specified! / " +
             timeout},
        {AssistantConfiguration(http, "", " connection_timeout='-5'"),
         Connecting + argument + "1 Argument '" + uri + " connection_timeout' has invalid value '-5' specified! / " +
             timeout},
        {AssistantConfiguration(direct, "", " connection_timeout='10s'"),
         Connecting + argument + "1 Argument '" + uri + " connection_timeout' has invalid value '10s' specified! / " +
             timeout},
        {AssistantConfiguration(http, "", " connection_timeout='1000'"), ""},
        {AssistantConfiguration(direct, "", " connection_timeout='1'"), ""},
        {AssistantConfiguration(direct, "<objects_tracked>TRUE</objects_tracked>"), ""},
        {AssistantConfiguration(http, "<objects_tracked>yes</objects_tracked>"), "yes"},
        {AssistantConfiguration(direct,
                                "<objects_tracked>true</objects_tracked><objects_tracked>true</objects_tracked>"),
         Connecting + argument + "2 Expected a value for argument '" + tracked +
             "'! / No more than one 'objects_tracked' node is expected!"},
        {AssistantConfiguration("direct://nobody"),
         Connecting + "NmToolkit::ImConfigurationError 0 Could not parse toolkit configuration xml! / Search engine "
                      "collection for server 'nobody' does not exist!"},
    };
    for (const auto& each : cases)
    {
        // Fetched anew for each case, so that the count of created assistants below covers this
        // case alone and not the ones that connected before it.
        const auto& journal = EngineJournal();
        // Building the toolkit reads nothing.
        CmAssistantServiceToolkit toolkit(each.configuration, &server.registry);
        std::string response;
        const std::string chain = ChainOf([&] { toolkit.ProcessRequest("<q/>", response); });
        // The objects_tracked text "yes" is no boolean to the reader, while "TRUE" in the case
        // before it is accepted whatever its letter case. Only the start of this chain and the
        // quoted value are compared.
        if (each.chain == "yes")
        {
            // The XML wrapper's conversion error, its description the detail.
            EXPECT_EQ(0u, chain.rfind(Unable, 0)) << chain;
            EXPECT_NE(std::string::npos, chain.find("'yes'")) << chain;
            // No separator means no inner error: the failure came through Connect's CmError
            // handler, which passes on a description only.
            EXPECT_EQ(std::string::npos, chain.find(" | ")) << chain;
            continue;
        }
        EXPECT_EQ(each.chain, chain) << each.configuration;
        if (each.chain.empty())
        {
            EXPECT_EQ("echo <q/>", response);
        }
        if (each.configuration.find("TRUE") != std::string::npos)
        {
            // Shows that "TRUE" arrived at the plug-in as tracked=1 and was not merely accepted by
            // the parser.
            const Lines created = Created(journal);
            ASSERT_EQ(1u, created.size());
            EXPECT_EQ(0u, created[0].find("create assistant assistant device=cam tracked=1 property=p ")) << created[0];
        }
    }
}

// Texts with a line break would add header lines to the configuration request: refused.
TEST(AssistantServiceToolkit, RefusesLineBreaksInHeaderTexts)
{
    CmSearchServer server;
    // The breaks are written as character references because an XML parser turns a literal
    // carriage return into a line feed, but leaves a referenced one as it is. Each replacement
    // would smuggle in a further header line after the real value.
    const struct
    {
        const char* from;
        const char* to;
        const char* header;
    } cases[] = {
        {">cam<", ">cam&#13;ObjectsTracked: true<", "DeviceId"},
        {">p<", ">p&#10;DeviceId: other<", "PropertyName"},
    };
    for (const auto& c : cases)
    {
        std::string configuration = AssistantConfiguration(HttpUri(server));
        // The angle brackets in `from` tie the match to an element's whole text; a bare "p" would
        // be found much earlier in the document.
        configuration.replace(configuration.find(c.from), std::string(c.from).size(), c.to);
        CmAssistantServiceToolkit toolkit(configuration, &server.registry);
        std::string response;
        const std::string chain = ChainOf([&] { toolkit.ProcessRequest("<q/>", response); });
        // The header's name in the message tells which of the two texts was refused.
        EXPECT_NE(std::string::npos, chain.find("Header '" + std::string(c.header) + "' holds a line break")) << chain;
    }
}

// Requests and erases reach the plug-in in both modes; an erase's answer differs only in what
// becomes of the caller's response.
TEST(AssistantServiceToolkit, ServesRequestsAndErases)
{
    CmSearchServer server;
    for (const std::string& uri : {std::string("direct://srv"), HttpUri(server)})
    {
        // Taken once per mode, so the final comparison sees only the lines of this address.
        const auto& journal = EngineJournal();
        CmAssistantServiceToolkit toolkit(
            AssistantConfiguration(uri, "<search_engine id='e1'><plugin_configuration><label>L</label>"
                                        "</plugin_configuration></search_engine>"),
            &server.registry);
        // A marker text that no answer contains, so an untouched response can be told from one
        // that was overwritten.
        std::string response = "kept";
        toolkit.ProcessRequest("<q/>", response);
        EXPECT_EQ("echo <q/>", response) << uri;
        // Put back because the request before it replaced the marker.
        response = "kept";
        toolkit.ProcessRequest("<erase from='2026-01-02T00:00:00Z' to='2026-01-01T01:00:00+01:00'/>", response);
        EXPECT_EQ(uri == "direct://srv" ? "kept" : "", response) << uri;
        // An erase's argument error: in process as it is; over HTTP as the server's text.
        const std::string missing =
            ChainOf([&] { toolkit.ProcessRequest("<erase from='2026-01-02T00:00:00Z'/>", response); });
        if (uri == "direct://srv")
        {
            EXPECT_EQ("NmToolkit::ImInvalidArgumentError 2 Expected a value for argument 'to'! / The 'erase' node of "
                      "the request does not have a 'to' attribute!",
                      missing);
        }
        else
        {
            EXPECT_NE(std::string::npos, missing.find("does not have a 'to' attribute!")) << missing;
        }
        // The times arrive as milliseconds since 1970 in UTC: 01:00 at +01:00 is midnight UTC,
        // hence 1767225600000, and the start one day later is 1767312000000. They keep the order
        // given although the start is the later one. The erase without a 'to' attribute left no
        // line, so it was refused before it reached the plug-in.
        EXPECT_EQ((Lines{"request L <q/>", "erase L 1767312000000 1767225600000"}), Served(journal)) << uri;
    }
}

// In process a text that is no XML is the caller's error and the assistant stays; over HTTP the
// server's failure drops the connection and the next request makes a new one.
TEST(AssistantServiceToolkit, HandlesARequestThatIsNoXml)
{
    CmSearchServer server;
    // One journal for both halves of the test, so the counts below add up across the two toolkits.
    const auto& journal = EngineJournal();
    CmAssistantServiceToolkit direct(AssistantConfiguration("direct://srv"), &server.registry);
    std::string response;
    EXPECT_EQ("NmToolkit::ImInvalidOperationError 0 Operation 'process request' could not be performed! / Assistant "
              "could not process the given request!",
              ChainOf([&] { direct.ProcessRequest("not xml", response); }));
    direct.ProcessRequest("<q/>", response);
    // Still one assistant after a failed and a successful request, so the error did not disconnect
    // the toolkit.
    EXPECT_EQ(1u, Created(journal).size());

    CmAssistantServiceToolkit http(AssistantConfiguration(HttpUri(server)), &server.registry);
    const std::string chain = ChainOf([&] { http.ProcessRequest("not xml", response); });
    EXPECT_EQ(0u, chain.rfind(Unable, 0)) << chain;
    EXPECT_NE(std::string::npos, chain.find("Fatal parse error")) << chain;
    // The server's failure text is the detail of the outer error itself; there is no inner error
    // over HTTP.
    EXPECT_EQ(std::string::npos, chain.find(" | ")) << chain;
    http.ProcessRequest("<q/>", response);
    EXPECT_EQ("echo <q/>", response);
    // One from the direct toolkit, one from the HTTP toolkit's first connection and one from the
    // connection made after the failure.
    EXPECT_EQ(3u, Created(journal).size());
}

// The toolkit's requests as a server written from the protocol alone reads them, and its
// failure answers as the toolkit reports them.
TEST(AssistantServiceToolkit, SpeaksTheProtocolToAnIndependentServer)
{
    const std::string script = (SourceDirectory() / "testdata/MetadataSearch/search_server.py").string();
    // The words after "assistant" are the peer's answers in order: "ok" for the configuration,
    // "ok:answer" for <q>, "ok" without a text for <erase>, "fail" for <r>, then "ok" for the
    // second configuration and "fail:refused" for <s>. A change in the number of messages the
    // toolkit sends shifts them all.
    CmChildProcess peer(
        {NmTestSupport::PythonPath(), script, "assistant", "ok", "ok:answer", "ok", "fail", "ok", "fail:refused"});
    std::string line;
    ASSERT_TRUE(peer.WaitForLine("port ", line, 20'000));
    const std::string uri = "http://127.0.0.1:" + line.substr(line.find("port ") + 5);
    // The registry may be null because an http address never looks up a local collection. The
    // empty last argument leaves out the search_engine node.
    CmAssistantServiceToolkit toolkit(AssistantConfiguration(uri, "<objects_tracked>true</objects_tracked>", "", ""),
                                      nullptr);
    std::string response;
    toolkit.ProcessRequest("<q a='1'/>", response);
    EXPECT_EQ("answer", response);
    toolkit.ProcessRequest("<erase/>", response);
    EXPECT_EQ("", response);
    // A failure without a text, then the next request connecting again.
    const std::string unknown = ChainOf([&] { toolkit.ProcessRequest("<r/>", response); });
    // The description begins with the method that read the answer, which shows that the process
    // request failed and not the configuration.
    EXPECT_EQ(0u,
              unknown.rfind(Unable + "NmToolkit::CmAssistantServiceToolkit::ReceiveHTTPAssistantProcessResponse ", 0))
        << unknown;
    // "Unknown error!" has 14 characters, so this requires the chain to end with it and to hold it
    // nowhere earlier. The check for "refused" below works alike with 7.
    EXPECT_EQ(unknown.size() - 14, unknown.find("Unknown error!")) << unknown;
    const std::string refused = ChainOf([&] { toolkit.ProcessRequest("<s/>", response); });
    EXPECT_EQ(refused.size() - 7, refused.find("refused")) << refused;
    peer.CloseInput();
    EXPECT_EQ(0, peer.Wait(20'000));
    // What the toolkit sends for a configuration without a search_engine node: a declaration and
    // an empty element rather than an empty body.
    const std::string engine = "<?xml version='1.0' encoding='utf-8'?><search_engine/>";
    // The peer's whole record. The configuration appears twice because the failed <r> closed the
    // first connection, which the peer notes as "client closed" before the second one begins.
    EXPECT_EQ(line + "\nconfig cam true p " + engine +
                  "\nprocess <q a='1'/>\nprocess <erase/>\nprocess <r/>\nclient closed\n" + "config cam true p " +
                  engine + "\nprocess <s/>\n",
              peer.ReadToEnd(5000));
}

namespace
{
// Sends `bytes` on a new connection, closes the sending side and reads until the server closes;
// what the server sent, or "open" when it did not close within 10 s.
std::string BrokenClient(uint16_t port, const std::string& bytes)
{
    const int client = ConnectToLoopback(port);
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it the
    // signal would end the test process.
    EXPECT_EQ(static_cast<ssize_t>(bytes.size()), ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    ::shutdown(client, SHUT_WR);
    // Limits each recv call to 10 s, so a server that never closes cannot hang the test.
    const timeval wait{10, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string received;
    char block[512];
    ssize_t count = 0;
    while ((count = ::recv(client, block, sizeof block, 0)) > 0)
        received.append(block, static_cast<size_t>(count));
    ::close(client);
    // Zero is an orderly close by the server. A timeout or another receive error gives -1 and is
    // reported as "open", whatever had arrived by then.
    return count == 0 ? received : "open";
}
} // namespace

// Many clients at once are each served their own answers, and clients that break off within a
// request end only their own connection.
TEST(AssistantServiceToolkit, ServesManyClientsWhileOthersBreakOff)
{
    constexpr int Clients = 64;
    constexpr int Requests = 20;
    CmSearchServer server;
    const auto& journal = EngineJournal();
    // Connected before the load starts and used again after it, so it shows whether the other
    // clients' failures reach a connection that was idle meanwhile.
    CmAssistantServiceToolkit survivor(AssistantConfiguration(HttpUri(server)), &server.registry);
    std::string response;
    survivor.ProcessRequest("<before/>", response);

    // Counted atomically because all the client threads add to it; it is declared outside the
    // block below so that it outlives them.
    std::atomic<int> wrong{0};
    {
        std::vector<std::unique_ptr<CmBackgroundCall>> clients;
        for (int client = 0; client < Clients; ++client)
            clients.push_back(std::make_unique<CmBackgroundCall>(
                [&, client]
                {
                    // A toolkit for each thread, since one instance may be used by only one thread
                    // at a time. `client` is captured by value because the loop goes on changing
                    // its variable while the threads run.
                    CmAssistantServiceToolkit toolkit(AssistantConfiguration(HttpUri(server)), &server.registry);
                    for (int request = 0; request < Requests; ++request)
                    {
                        // Client and request number make each text unique, so an answer delivered
                        // to the wrong client or out of turn counts as wrong.
                        const std::string text =
                            "<q c='" + std::to_string(client) + "' n='" + std::to_string(request) + "'/>";
                        std::string answer;
                        toolkit.ProcessRequest(text, answer);
                        if (answer != "echo " + text)
                            ++wrong;
                    }
                }));
        // Ends right before the length, so that one use can promise 100 bytes and send 24, while
        // `configured` states the true size.
        const std::string config = "POST /assistant_config HTTP/1.1\r\nDeviceId: cam\r\nObjectsTracked: false\r\n"
                                   "PropertyName: p\r\nContent-Type: application/octet-stream\r\nContent-Length: ";
        const std::string engine = "<search_engine id='e1'/>";
        const std::string configured = config + std::to_string(engine.size()) + "\r\n\r\n" + engine;
        // Promises a body of 100 bytes but carries only "<q", so the server is still waiting for
        // the rest when the sending side closes.
        const std::string process = "POST /assistant_process HTTP/1.1\r\nContent-Type: application/octet-stream\r\n"
                                    "Content-Length: 100\r\n\r\n<q";
        // Within the configuration's body (answered as a failed configuration), and within a
        // process request's head and body.
        EXPECT_EQ(0u,
                  BrokenClient(server.port, config + "100\r\n\r\n" + engine).find("HTTP/1.1 501 Not Implemented\r\n"));
        // The single 200 answers the configuration; the unfinished process request gets no answer
        // before the server closes.
        EXPECT_EQ("HTTP/1.1 200 OK\r\n\r\n", BrokenClient(server.port, configured + process));
        // The request line takes 34 characters with its line end, so a cut at 40 stops after
        // "Conten", inside the first header's name.
        EXPECT_EQ("HTTP/1.1 200 OK\r\n\r\n", BrokenClient(server.port, configured + process.substr(0, 40)));
        // The threads have to finish before the counter is read below and before the server goes
        // out of scope.
        for (auto& client : clients)
            EXPECT_TRUE(client->WaitForEnd(60'000));
    }
    EXPECT_EQ(0, wrong.load());
    // The count after this request is 67: 64 clients, the survivor, and the two broken clients
    // whose configuration was complete. The one cut off within its configuration created no
    // assistant, and a reconnecting survivor would make it 68.
    survivor.ProcessRequest("<after/>", response);
    EXPECT_EQ("echo <after/>", response);
    // One assistant each: nobody had to connect again.
    EXPECT_EQ(static_cast<size_t>(Clients + 1 + 2), Created(journal).size());
}
