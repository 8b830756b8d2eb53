/*
 * Drives the search client through its public calls, in process and over HTTP, and compares
 * results, error chains and the engine's journal with expected texts. The usual path is to index
 * times on the server, connect, start a search, call GetSearchResult until it returns false, and
 * disconnect; several tests leave that path to pin down what is refused, ignored or held back.
 * Results and Chain flatten a whole search or a whole exception into strings, so that a mismatch
 * shows everything at once. Calls that could block run in the background under a time limit, so a
 * hang becomes a failure. One test plays the server itself on a bare socket to see the exact
 * request bytes.
 */
#include "Toolkits/MetadataSearch/Clients/SearchSourceToolkit.h"

#include "Primitives/Socket/posix/SocketFaults.h"
#include "TestSupport/BackgroundCall.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/MetadataSearch/Server/SearchServerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace NmToolkit;
using namespace NmTestSupport;

namespace
{
// Gives "begin-end size", so an item from 10 to 11 without data becomes "10-11 0". A trigger time
// is appended after " ^", a mark that KeepsItsCallingOrder searches for to cut it off again.
std::string Line(const ImData& item)
{
    std::string line = std::to_string(item.GetBeginTimeStamp()) + "-" + std::to_string(item.GetEndTimeStamp()) + " " +
                       std::to_string(item.GetDataSize());
    // The cast gives null both for a missing property and for one of another type, and in either
    // case the line simply ends after the size.
    if (const auto* trigger = dynamic_cast<const ImUTCTimeProperty*>(item.GetProperty("TriggerTime")))
        line += " ^" + std::to_string(trigger->GetValue());
    return line;
}

// Every result of a search started now, one line each, until the search is over.
std::vector<std::string> Results(CmSearchSourceToolkit& toolkit, int64_t begin, int64_t end, uint32_t maximum)
{
    // Needs a connected toolkit with no search running: a start during a running search does
    // nothing, and the lines would then be those of the older search.
    toolkit.StartSearch(begin, end, maximum);
    std::vector<std::string> lines;
    ImData* result = nullptr;
    // A true return means the search is still on, false that it is over. With -1 the wait has no
    // limit, so a true return has to bring a result; a null one is recorded as a failure below
    // instead of being dereferenced.
    while (toolkit.GetSearchResult(result, -1))
    {
        // The caller owns each result, and taking it over at once frees it even when formatting
        // throws.
        const std::unique_ptr<ImData> owned(result);
        EXPECT_NE(nullptr, owned);
        if (owned)
            lines.push_back(Line(*owned));
    }
    return lines;
}

// The error of `call` with its inner errors, one "message / detail" each, joined by " | ".
std::string Chain(const std::function<void()>& call)
{
    // Only toolkit errors are turned into text. Any other exception passes through and fails the
    // test, and a call that does not throw gives an empty string, which the tables use to mean
    // success.
    try
    {
        call();
    }
    catch (const ImToolkitError& error)
    {
        std::string text;
        // Walks from the outermost error to the innermost, so the text reads from the general
        // failure to its cause. The separator goes before each error but the first, which is why
        // the text is tested for being empty.
        for (const ImToolkitError* each = &error; each != nullptr; each = each->GetInnerError())
            text += (text.empty() ? "" : " | ") + each->GetMessage() + " / " + each->GetDetail();
        return text;
    }
    return "";
}

// googletest builds a new fixture for each test, so every test has its own server and port.
// Toolkits receive the address of this server's registry; as locals of the test body they are
// destroyed before the fixture and its server.
class SearchSourceToolkitTest : public testing::Test
{
protected:
    std::unique_ptr<CmSearchSourceToolkit> Toolkit(const std::string& uri, const std::string& declarations,
                                                   const std::string& attributes = "", const std::string& more = "")
    {
        return std::make_unique<CmSearchSourceToolkit>(SearchConfiguration(uri, declarations, attributes, more),
                                                       &server.registry);
    }
    std::vector<std::string> Uris() const { return {"direct://srv", HttpUri(server)}; }

    CmSearchServer server;
};

// The two outer errors shared by the refusals in the table. It ends with the separator that Chain
// puts between errors, so a row adds just the innermost message and detail.
const std::string Unable = "Unable to connect to toolkit! / Error connecting search source toolkit! | ";
} // namespace

TEST_F(SearchSourceToolkitTest, RefusesBadConfigurations)
{
    const std::string p = Declaration("p");
    // An empty error means that Connect has to succeed. The queue size rows mark out the range: 8
    // with blanks around it and the upper limit 16 are accepted, while 0, 17 and "4x" are refused
    // with the same detail text.
    const struct
    {
        std::string configuration;
        std::string error;
    } cases[] = {
        {SearchConfiguration("direct://srv", p) + "", ""},
        {"<toolkit><config><search><device_id>cam</device_id>" + p + "</search></config></toolkit>",
         Unable + "Expected a value for argument '/toolkit/config/search/server_uri'! / Exactly one 'server_uri' node "
                  "is expected!"},
        {SearchConfiguration("", p),
         Unable + "Expected a value for argument '/toolkit/config/search/server_uri'! / Node <server_uri> must have a "
                  "value!"},
        {SearchConfiguration("a b://x", p),
         Unable + "Argument '/toolkit/config/search/server_uri' has invalid value 'a b://x' specified! / The specified "
                  "uri is not valid!"},
        {SearchConfiguration("direct://srv:80", p),
         Unable + "Argument '/toolkit/config/search/server_uri' has invalid value 'direct://srv:80' specified! / When "
                  "connecting using 'direct' a port number should not be specified!"},
        {SearchConfiguration("http://127.0.0.1", p),
         Unable + "Argument '/toolkit/config/search/server_uri' has invalid value 'http://127.0.0.1' specified! / When "
                  "connecting using 'http' a port number must be specified!"},
        {SearchConfiguration("direct://srv", p, " max_queue_size=' 8 '"), ""},
        {SearchConfiguration("direct://srv", p, " max_queue_size='16'"), ""},
        {SearchConfiguration("direct://srv", p, " max_queue_size='0'"),
         Unable + "Argument '/toolkit/config/search/server_uri max_queue_size' has invalid value '0' specified! / The "
                  "specified queue size must be a number between 1 and 16!"},
        {SearchConfiguration("direct://srv", p, " max_queue_size='17'"),
         Unable + "Argument '/toolkit/config/search/server_uri max_queue_size' has invalid value '17' specified! / The "
                  "specified queue size must be a number between 1 and 16!"},
        {SearchConfiguration("direct://srv", p, " max_queue_size='4x'"),
         Unable + "Argument '/toolkit/config/search/server_uri max_queue_size' has invalid value '4x' specified! / The "
                  "specified queue size must be a number between 1 and 16!"},
        {"<toolkit><config><search><server_uri>direct://srv</server_uri>" + p + "</search></config></toolkit>",
         Unable + "Expected a value for argument '/toolkit/config/search/device_id'! / Exactly one 'device_id' node is "
                  "expected!"},
        {SearchConfiguration("direct://srv", p, "", "<objects_tracked>true</objects_tracked><objects_tracked/>"),
         Unable + "Expected a value for argument '/toolkit/config/search/objects_tracked'! / No more than one "
                  "'objects_tracked' node is expected!"},
        {SearchConfiguration("direct://srv", p, "", "<objects_tracked/>"),
         Unable + "Expected a value for argument '/toolkit/config/search/objects_tracked'! / Node <objects_tracked> "
                  "must have a value!"},
        {SearchConfiguration("direct://srv", ""),
         Unable + "Expected a value for argument '/toolkit/config/search/search_declaration'! / At least one "
                  "'search_declarations' node must be specified!"},
        {SearchConfiguration("direct://srv", "<search_declaration><property_name>a</property_name><property_name>b"
                                             "</property_name></search_declaration>"),
         Unable + "Expected a value for argument '/toolkit/config/search/search_declaration/property_name'! / Exactly "
                  "one 'property_name' node is expected!"},
        {SearchConfiguration("direct://srv", "<search_declaration><property_name/></search_declaration>"),
         Unable + "Expected a value for argument '/toolkit/config/search/search_declaration/property_name'! / Node "
                  "<property_name> must have a value!"},
        {SearchConfiguration("direct://srv", p + p),
         Unable + "Expected a value for argument '/toolkit/config/search/search_declaration/property_name'! / The "
                  "property name cannot be the same across different search declarations!"},
        // Names differing in case are two declarations.
        {SearchConfiguration("direct://srv", p + Declaration("P")), ""},
        {SearchConfiguration("direct://nobody", p),
         Unable + "Could not parse toolkit configuration xml! / Search engine collection for server 'nobody' does not "
                  "exist!"},
        {SearchConfiguration("direct://srv", Declaration("p", "<search_engine id='none'/>")),
         Unable +
             "Argument '/search_engine id='none'' has invalid value 'none' specified! / Specified search engine id "
             "is unknown!"},
    };
    for (const auto& each : cases)
    {
        // Construction stands outside Chain, so a bad configuration must not throw until Connect;
        // an exception from the constructor would end the test at this row.
        CmSearchSourceToolkit toolkit(each.configuration, &server.registry);
        EXPECT_EQ(each.error, Chain([&] { toolkit.Connect(1000); })) << each.configuration;
    }
    // Over HTTP the server's refusal of the declaration is the 501's text.
    const auto toolkit = Toolkit(HttpUri(server), Declaration("p", "<search_engine id='none'/>"));
    const std::string refused = Chain([&] { toolkit->Connect(5000); });
    // Searching backwards from position 0 can match at the very start or not at all, so this is a
    // test for a prefix. An empty text from a Connect that did not throw fails it as well. The
    // errors between prefix and cause are left open, unlike in the table.
    EXPECT_EQ(0u, refused.rfind("Unable to connect to toolkit! / ", 0)) << refused;
    EXPECT_NE(std::string::npos, refused.find("Specified search engine id is unknown!")) << refused;
}

// The same searches in process and over HTTP give the same results.
TEST_F(SearchSourceToolkitTest, AgreesInProcessAndOverHttp)
{
    // The fixed seed makes each run use the same times and searches, so a failure can be repeated
    // with the values it prints.
    std::mt19937 random(20'109);
    std::vector<int64_t> times;
    // Steps of 1 to 30 keep the times strictly rising without duplicates, about 130 of them at an
    // average step of 15.5.
    for (int64_t time = 10; time < 2000; time += 1 + static_cast<int64_t>(random() % 30))
        times.push_back(time);
    server.Index("cam", "p", times, 5);
    server.Index("cam", "q", times, 3);
    const std::string declarations = Declaration("p") + Declaration("q");
    const auto direct = Toolkit("direct://srv", declarations);
    // A queue of two is far shorter than many of the result lists, so the HTTP client has to fill
    // and drain it repeatedly within one search.
    const auto http = Toolkit(HttpUri(server), declarations, " max_queue_size='2'");
    property_names_t granted;
    for (auto* toolkit : {direct.get(), http.get()})
    {
        // Connect does not empty the list when nothing is requested, as KeepsItsCallingOrder
        // shows, so it is cleared here to make sure the check sees what this connection granted
        // and not the previous one.
        granted.clear();
        toolkit->Connect({"TriggerTime"}, granted, 5000);
        EXPECT_EQ(property_names_t{"TriggerTime"}, granted);
    }
    size_t total = 0;
    for (int search = 0; search < 100; ++search)
    {
        // The begin lies between -100 and 1899 and the end 0 to 1499 after it, so some ranges
        // start before the first time, run past the last or are empty. The maximum runs from 0 to
        // 59 and so also covers a limit of zero and searches cut short by it.
        const int64_t begin = static_cast<int64_t>(random() % 2000) - 100;
        const int64_t end = begin + static_cast<int64_t>(random() % 1500);
        const uint32_t maximum = static_cast<uint32_t>(random() % 60);
        const auto expected = Results(*direct, begin, end, maximum);
        EXPECT_EQ(expected, Results(*http, begin, end, maximum)) << begin << " " << end << " " << maximum;
        total += expected.size();
    }
    // Two empty lists agree as well, so the sum makes sure that the comparisons were made on
    // actual results.
    EXPECT_GT(total, 100u);
}

// A line break in a text that goes into a header would add header lines of the text's choosing:
// the request is refused instead, and a refused update does not hold up the ones behind it.
TEST_F(SearchSourceToolkitTest, RefusesLineBreaksInHeaderTexts)
{
    server.Index("cam", "p", {10});
    // Each row puts a line break into one text that becomes part of a header. The device id writes
    // it as character references because it passes through the XML parser, which turns a literal
    // carriage return and line feed into a line feed alone.
    const struct
    {
        const char* label;
        std::string deviceId;
        property_names_t requested;
        std::string key;
    } cases[] = {
        {"device id", "cam&#13;&#10;ObjectsTracked: true", {}, ""},
        {"requested property", "cam", {"A\nB"}, ""},
        {"update key", "cam", {}, "k\r\nInjected: yes"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::string configuration = SearchConfiguration(HttpUri(server), Declaration("p"));
        // Finds the device id by the brackets around it and replaces its three letters, skipping
        // the opening bracket with + 1. The other rows put "cam" in place of "cam" and leave the
        // configuration as it was.
        configuration.replace(configuration.find(">cam<") + 1, 3, c.deviceId);
        CmSearchSourceToolkit toolkit(configuration, &server.registry);
        property_names_t granted;
        // An empty key marks the rows that must already fail in Connect. The last row connects
        // normally, and its key is refused when the update is made.
        if (c.key.empty())
        {
            const std::string error = Chain([&] { toolkit.Connect(c.requested, granted, 5000); });
            EXPECT_NE(std::string::npos, error.find("holds a line break")) << error;
            continue;
        }
        toolkit.Connect(c.requested, granted, 5000);
        const auto& journal = EngineJournal();
        // Cleared so that the comparison below sees the two updates alone. It is read right after
        // the second call, so outside a search an update must have reached the engine by the time
        // UpdateConfiguration returns.
        journal.Clear();
        EXPECT_THROW(toolkit.UpdateConfiguration(c.key, "v"), ImInvalidArgumentError);
        EXPECT_NO_THROW(toolkit.UpdateConfiguration("k", "w"));
        EXPECT_EQ(std::vector<std::string>{"update query k=w"}, journal.Lines("update"));
    }
}

// Walks one toolkit through its states, not connected, connected, searching and connected again,
// and checks at each which calls throw, which do nothing and which are put off. The journal shows
// when the updates that were put off reach the engine.
TEST_F(SearchSourceToolkitTest, KeepsItsCallingOrder)
{
    server.Index("cam", "p", {10, 20, 30});
    for (const std::string& uri : Uris())
    {
        const auto toolkit = Toolkit(uri, Declaration("p"));
        ImData* result = nullptr;
        EXPECT_EQ("Not connected to toolkit! / Cannot start the search when not connected!",
                  Chain([&] { toolkit->StartSearch(0, 100, 10); }));
        EXPECT_EQ("Not connected to toolkit! / The toolkit must be connected before search results can be retrieved!",
                  Chain([&] { toolkit->GetSearchResult(result, 0); }));
        EXPECT_EQ("Not connected to toolkit! / Cannot stop the search when not connected!",
                  Chain([&] { toolkit->StopSearch(); }));
        // Held back until connected, then delivered in order.
        toolkit->UpdateConfiguration("a", "1");
        // An empty value is still an update: it has to arrive as "b=" and keep its place between a
        // and c.
        toolkit->UpdateConfiguration({{"b", ""}, {"c", "3"}});
        const auto& journal = EngineJournal();
        // The list starts with an entry of its own to show that Connect leaves it alone, first
        // when no properties are requested and then when the toolkit is already connected and the
        // request for "x" is ignored.
        property_names_t granted{"kept"};
        toolkit->Connect({}, granted, 5000);
        EXPECT_EQ(property_names_t{"kept"}, granted) << uri;
        toolkit->Connect({"x"}, granted, 5000);
        EXPECT_EQ(property_names_t{"kept"}, granted) << uri;
        EXPECT_EQ((std::vector<std::string>{"update query a=1", "update query b=", "update query c=3"}),
                  journal.Lines("update"))
            << uri;
        journal.Clear();

        // Stopping without a running search is allowed once connected, while asking for a result
        // is not: the next check expects an error.
        toolkit->StopSearch();
        EXPECT_EQ("Operation 'GetSearchResult' is not allowed in live mode! / Search has not been started!",
                  Chain([&] { toolkit->GetSearchResult(result, 0); }));
        toolkit->StartSearch(0, 100, 10);
        // Had this call replaced the running search, its end of 15 would leave just the result at
        // 10, and the comparison with three lines below would fail.
        toolkit->StartSearch(0, 15, 10); // runs already: nothing
        toolkit->UpdateConfiguration("during", "search");
        std::vector<std::string> lines;
        for (bool more = true; more;)
        {
            // With a timeout of 0 a call can return true without a result, so the pointer is reset
            // first. Otherwise a result left from the turn before would be taken over and deleted
            // a second time.
            result = nullptr;
            more = toolkit->GetSearchResult(result, 0);
            const std::unique_ptr<ImData> owned(result);
            // In process the results keep the properties nobody asked for.
            if (owned)
                lines.push_back(Line(*owned).substr(0, Line(*owned).find(" ^")));
        }
        EXPECT_EQ((std::vector<std::string>{"10-11 0", "20-21 0", "30-31 0"}), lines) << uri;
        EXPECT_EQ("Operation 'GetSearchResult' is not allowed in live mode! / Search has not been started!",
                  Chain([&] { toolkit->GetSearchResult(result, 0); }));
        // Reading the search to its end does not release the update made during it; it is still
        // held at this point.
        EXPECT_TRUE(journal.Lines("update").empty()) << uri;
        // The held update goes before the next search starts.
        EXPECT_EQ(1u, Results(*toolkit, 0, 15, 10).size()) << uri;
        // Keeps the starts and updates in the order the engine saw them, since filtering by one
        // prefix could not show that the update came between the two searches.
        std::vector<std::string> order;
        for (const std::string& line : journal.Lines())
            if (line.rfind("update", 0) == 0 || line.rfind("start", 0) == 0)
                order.push_back(line);
        EXPECT_EQ((std::vector<std::string>{"start query 0 100", "update query during=search", "start query 0 15"}),
                  order)
            << uri;
        toolkit->Disconnect();
        // A second Disconnect must do nothing; an exception from it would fail the test.
        toolkit->Disconnect();
    }
}

// A failed query ends the search with a stream error; the next search on the same connection
// starts in step with the server.
TEST_F(SearchSourceToolkitTest, ReportsAFailedQueryAndSearchesOn)
{
    server.Index("cam", "p", {10, 20, 30, 40, 50});
    for (const std::string& uri : Uris())
    {
        const auto toolkit =
            Toolkit(uri, Declaration("p", "<search_engine id='e1'><plugin_configuration><fail_call name='GetData' "
                                          "after='2'/></plugin_configuration></search_engine>"));
        toolkit->Connect(5000);
        // Three rounds share one connection. If a failed search left part of its answer unread,
        // the next round would take those bytes for the answer to its own start and report a
        // different error.
        for (int round = 0; round < 3; ++round)
        {
            toolkit->StartSearch(0, 100, 10);
            ImData* result = nullptr;
            const std::string error = Chain(
                [&]
                {
                    // The loop is expected to end by the exception. If the search ended normally
                    // instead, Chain would return an empty text and the prefix check would fail.
                    while (toolkit->GetSearchResult(result, -1))
                        delete result;
                });
            EXPECT_EQ(0u, error.rfind("Error reading from stream! / ", 0)) << uri << " " << error;
            EXPECT_NE(std::string::npos, error.find("Plug-in implementation of 'GetData' method in 'kvxrQuery_t' "
                                                    "reported an error!"))
                << uri << " " << error;
            if (uri != "direct://srv")
            {
                EXPECT_NE(std::string::npos, error.find("QueryError : Error reading from stream!")) << error;
            }
            // The error also ends the search, so a further call is refused in the same way as
            // before any start, and the next round can start without StopSearch.
            EXPECT_EQ("Operation 'GetSearchResult' is not allowed in live mode! / Search has not been started!",
                      Chain([&] { toolkit->GetSearchResult(result, 0); }));
        }
    }
}

// Break from another thread ends a wait without limit, and every later wait.
TEST_F(SearchSourceToolkitTest, BreakEndsAWaitingGetSearchResult)
{
    server.Index("cam", "p", {10});
    for (const std::string& uri : Uris())
    {
        const auto toolkit =
            Toolkit(uri, Declaration("p", "<search_engine id='e1'><plugin_configuration><block_get_data/>"
                                          "</plugin_configuration></search_engine>"));
        toolkit->Connect(5000);
        toolkit->StartSearch(0, 100, 10);
        ImData* result = nullptr;
        std::string error;
        CmBackgroundCall waiting([&] { error = Chain([&] { toolkit->GetSearchResult(result, -1); }); });
        // The call must still be waiting after 100 ms; otherwise Break would have no wait to end
        // and the test would show nothing.
        EXPECT_FALSE(waiting.WaitForEnd(100));
        toolkit->Break();
        // Stops the test if the call has not ended, because the background thread writes the error
        // text that is read next.
        ASSERT_TRUE(waiting.WaitForEnd());
        const std::string broken =
            "The operation received a break request! / Getting search result was requested to stop before it was done!";
        EXPECT_EQ(broken, error) << uri;
        // A timeout of 0 would normally return at once, so the same error here shows that the
        // break stays in force after the first wait has ended.
        EXPECT_EQ(broken, Chain([&] { toolkit->GetSearchResult(result, 0); })) << uri;
        // Disconnecting releases the server's task blocked in the engine.
        toolkit->Disconnect();
    }
}

// A search engine that hands out its first twenty results and then waits for a stop.
const std::string EngineHoldingAfter20 =
    "<search_engine id='e1'><plugin_configuration><block_get_data after='20'/></plugin_configuration></search_engine>";

// Leaving a search midway stops and releases every query of the server.
TEST_F(SearchSourceToolkitTest, DisconnectMidStreamReleasesTheServersTasks)
{
    // The queries hold after twenty results, so the search is still running when the client
    // leaves however much the server and the sockets hold ahead of it.
    const std::vector<int64_t> times = Times(5000);
    server.Index("cam", "p", times, 2000);
    server.Index("cam", "q", times, 2000);
    const auto toolkit =
        Toolkit(HttpUri(server), Declaration("p", EngineHoldingAfter20) + Declaration("q", EngineHoldingAfter20),
                " max_queue_size='1'");
    toolkit->Connect(5000);
    toolkit->StartSearch(0, 100'000, 1000);
    ImData* result = nullptr;
    // Receiving one result shows that the search is under way on the server before the client
    // leaves.
    ASSERT_TRUE(toolkit->GetSearchResult(result, -1));
    delete result;
    const auto& journal = EngineJournal();
    toolkit->Disconnect();
    // The server notices the close within one turn of its connection's wait.
    CmBackgroundCall released(
        [&]
        {
            // Two releases are awaited because each of the two declarations has its own query. The
            // server does this work after Disconnect has returned, so the journal is polled
            // instead of being read once.
            while (journal.Lines("release query").size() < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
    EXPECT_TRUE(released.WaitForEnd(20'000));
    // Exactly two stops mean that each query was stopped once, not just released.
    EXPECT_EQ(2u, journal.Lines("stop query").size());
}

// A connection reset while results stream is a stream error at the next result.
TEST_F(SearchSourceToolkitTest, ResetConnectionIsAStreamError)
{
    // All 5000 results, about 185 KB: the client reads at most 64 KB at once and stops reading
    // while its queue is full, so it must read again after the fault is armed, however fast
    // the server is.
    const std::vector<int64_t> times = Times(5000);
    server.Index("cam", "p", times, 2000);
    const auto toolkit = Toolkit(HttpUri(server), Declaration("p"), " max_queue_size='1'");
    toolkit->Connect(5000);
    toolkit->StartSearch(0, 100'000, 5000);
    ImData* result = nullptr;
    // The first result has to arrive before the fault is armed, so that the error hits a running
    // stream and not the start of the search.
    ASSERT_TRUE(toolkit->GetSearchResult(result, -1));
    delete result;
    // Declared after the toolkit, so the scope ends before the toolkit is destroyed.
    NmSocket::CmSocketFaultScope faults;
    NmSocket::CmSocketFaults::Inject(NmSocket::EmSocketCall::Receive, server.port, 10054);
    const std::string error = Chain(
        [&]
        {
            while (toolkit->GetSearchResult(result, -1))
                delete result;
        });
    EXPECT_EQ(0u, error.rfind("Error reading from stream! / ", 0)) << error;
    // Nothing pending means that the injected fault was used up, which ties the error above to it
    // rather than to some other failure of the stream.
    EXPECT_EQ(0u, NmSocket::CmSocketFaults::Pending(NmSocket::EmSocketCall::Receive, server.port));
}

// The configuration request byte for byte, and the answers to a refusal with and without text,
// from a server played by the test.
TEST(SearchSourceToolkit, SendsItsConfigurationAndReadsRefusals)
{
    // The registry stays empty: the toolkit needs one to be constructed, but its HTTP address
    // leads to the listener below.
    CmSearchEngineServerCollections registry;
    uint16_t port = 0;
    const int listener = ListenOnLoopback(port);
    const struct
    {
        std::string answer;
        std::string error;
    } cases[] = {
        {"HTTP/1.1 501 Not Implemented\r\nContent-Type: application/octet-stream\r\n\r\n", "Unknown error!"},
        {"HTTP/1.1 501 Not Implemented\r\nContent-Length: 4\r\nContent-Type: application/octet-stream\r\n\r\nboom",
         "boom"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "Unknown error!"},
    };
    for (const auto& each : cases)
    {
        std::string request;
        CmBackgroundCall peer(
            [&]
            {
                const int handle = ::accept(listener, nullptr, nullptr);
                char block[4096];
                // Reads until the request ends with the five characters of the last chunk, since a
                // request may arrive in several pieces. The size is tested first because size() -
                // 5 would wrap around on a shorter text. A closed or failed connection also ends
                // the loop.
                while (request.size() < 5 || request.compare(request.size() - 5, 5, "0\r\n\r\n") != 0)
                {
                    const ssize_t received = ::recv(handle, block, sizeof block, 0);
                    if (received <= 0)
                        break;
                    request.append(block, static_cast<size_t>(received));
                }
                ::send(handle, each.answer.data(), each.answer.size(), 0);
                // The connection stays open until the client closes it. The first answer has no
                // Content-Length, so the client has to take it as having no text; waiting for the
                // server to close would leave both sides waiting for each other.
                char rest = 0;
                ::recv(handle, &rest, 1, 0); // until the client closes
                ::close(handle);
            });
        // The declarations are given as b, a and the requested properties as Z, A_b, but the
        // expected request lists a before b and "A_b;Z;". Both have to come out sorted, whatever
        // order they were given in.
        CmSearchSourceToolkit toolkit(SearchConfiguration("http://127.0.0.1:" + std::to_string(port),
                                                          Declaration("b") +
                                                              "<search_declaration><property_name>a</property_name>"
                                                              "</search_declaration>"),
                                      &registry);
        property_names_t granted;
        const std::string error = Chain([&] { toolkit.Connect({"Z", "A_b"}, granted, 5000); });
        // The toolkit still exists here, and the peer ends when its connection is closed, so a
        // refused Connect has to close the connection itself. Waiting also comes before the
        // comparison because the peer's thread writes the request.
        EXPECT_TRUE(peer.WaitForEnd());
        EXPECT_EQ(0u, error.rfind("Unable to connect to toolkit! / ", 0)) << error;
        // Tests that the error ends with the expected text: for "boom" the last match must begin
        // four characters before the end.
        EXPECT_EQ(error.size() - each.error.size(), error.rfind(each.error)) << error;
        EXPECT_TRUE(granted.empty());
        const std::string prefix = "<?xml version='1.0' encoding='utf-8'?>";
        const std::string b = prefix + "<search_engine id=\"e1\"/>";
        const std::string a = prefix + "<search_engine/>";
        // Each declaration takes two chunks, its property name and then its search engine as an
        // XML document of its own. A declaration without an engine still sends an empty
        // search_engine element, so names and documents stay in pairs.
        EXPECT_EQ("POST /query_config HTTP/1.1\r\nDeviceId: cam\r\nObjectsTracked: false\r\nRequestedProperties: "
                  "A_b;Z;\r\nTransfer-Encoding: chunked\r\nContent-Type: application/octet-stream\r\n\r\n" +
                      ChunkOf("a") + ChunkOf(a) + ChunkOf("b") + ChunkOf(b) + "0\r\n\r\n",
                  request);
    }
    ::close(listener);
}

// The receive thread watches for a disconnect at every poll, so leaving a search whose stream
// stays silent does not wait for the server.
TEST_F(SearchSourceToolkitTest, DisconnectsPromptlyFromASilentStream)
{
    server.Index("cam", "p", {10});
    const auto toolkit = Toolkit(HttpUri(server), Declaration("p", "<search_engine id='e1'><plugin_configuration>"
                                                                   "<block_get_data/></plugin_configuration>"
                                                                   "</search_engine>"));
    toolkit->Connect(5000);
    toolkit->StartSearch(0, 100, 10);
    ImData* result = nullptr;
    // True with a null result means that 50 ms passed without one while the search goes on, which
    // is the silent stream this test needs.
    ASSERT_TRUE(toolkit->GetSearchResult(result, 50));
    ASSERT_EQ(nullptr, result);
    // Runs in the background so that a Disconnect stuck on the silent stream fails after two
    // seconds.
    CmBackgroundCall disconnect([&] { toolkit->Disconnect(); });
    EXPECT_TRUE(disconnect.WaitForEnd(2000));
}
