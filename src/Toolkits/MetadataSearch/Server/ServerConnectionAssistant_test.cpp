/*
 * Checks the assistant protocol at two levels. Most tests pass a whole byte sequence, a
 * configuration followed by process requests, to a CmConversation and compare its output, its
 * refusal and the channel's interests. The last one starts a real server and runs an external
 * client against its port. In both, the plug-in journal shows which requests actually reached the
 * assistant, which the responses alone cannot prove.
 */
#include "Toolkits/MetadataSearch/Server/ServerConnectionAssistant.h"

#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"
#include "Toolkits/MetadataSearch/Server/SearchServerTestSupport.h"
#include "Toolkits/MetadataSearch/Server/ServerConnectionTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NmToolkit;
using NmTestSupport::CmConversation;

namespace
{
using Lines = std::vector<std::string>;

const std::string Engine = "<?xml version='1.0' encoding='utf-8'?><search_engine id='e1'/>";
// The answer to an accepted configuration has no headers at all, unlike the answers to process
// requests.
const std::string Ok = "HTTP/1.1 200 OK\r\n\r\n";

// Each field has to bring its own line end. The length is taken from the body, so an empty body
// gives "Content-Length: 0" rather than no header.
std::string Config(const std::string& fields, const std::string& body = Engine)
{
    return "POST /assistant_config HTTP/1.1\r\n" + fields +
           "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}
// Has to stand after Engine, because the default body is read while this constant is initialised,
// and constants of one source file are initialised in their order of definition.
const std::string Valid = Config("DeviceId: cam\r\nObjectsTracked: false\r\nPropertyName: p\r\n");

std::string Process(const std::string& body)
{
    return "POST /assistant_process HTTP/1.1\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// An empty body drops the Content-Length line but keeps Content-Type, so the answer to an erase is
// still different from Ok.
std::string Answer(const std::string& status, const std::string& body)
{
    return "HTTP/1.1 " + status + "\r\n" +
           (body.empty() ? "" : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
           "Content-Type: application/octet-stream\r\n\r\n" + body;
}

// The plug-in's request and erase lines.
Lines Served(const NmTestSupport::CmPluginJournal& journal)
{
    Lines lines;
    // A search with rfind from position 0 can match only at the start of the line. Lines about
    // creating the assistant are left out, so a configuration alone gives an empty list.
    for (const std::string& line : journal.Lines())
        if (line.rfind("request ", 0) == 0 || line.rfind("erase ", 0) == 0 || line.rfind("fail ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// The body of the one 501 answer that `output` holds, its framing checked.
std::string FailureText(const std::string& output)
{
    const size_t end = output.find("\r\n\r\n");
    if (end == std::string::npos)
        return "no answer: " + output;
    // All that follows the first blank line counts as body. If a second answer came after the
    // first, it would be part of this text, and the rebuilt answer with its larger Content-Length
    // would not match the output.
    const std::string text = output.substr(end + 4);
    EXPECT_EQ(Answer("501 Not Implemented", text), output);
    return text;
}
} // namespace

// Every failed configuration is answered 501 with its description, and nothing after it is read.
TEST(ServerConnectionAssistant, AnswersFailedConfigurationsWith501)
{
    // The messages are parts of the description and are searched for, not compared. 'True' is
    // refused because the header takes lower case only, and the last row cuts the XML off in the
    // middle of a tag.
    const struct
    {
        std::string request;
        std::string message;
    } cases[] = {
        {Config("ObjectsTracked: false\r\nPropertyName: p\r\n"), "Received config request with no DeviceId!"},
        {Config("DeviceId: cam\r\nObjectsTracked: True\r\nPropertyName: p\r\n"),
         "Received config request with invalid ObjectsTracked. It must be either 'true' or 'false'!"},
        {Config("DeviceId: cam\r\nPropertyName: p\r\n"),
         "Received config request with invalid ObjectsTracked. It must be either 'true' or 'false'!"},
        {Config("DeviceId: cam\r\nObjectsTracked: true\r\n"), "Received config request with no PropertyName!"},
        {Config("DeviceId: cam\r\nObjectsTracked: true\r\nPropertyName: p\r\n", ""),
         "Received config request with no message body!"},
        {Config("DeviceId: cam\r\nObjectsTracked: true\r\nPropertyName: p\r\n", "<search_engine id='nope'/>"),
         "Specified search engine id is unknown!"},
        {Config("DeviceId: cam\r\nObjectsTracked: true\r\nPropertyName: p\r\n", "<search_engine"), "Fatal parse error"},
    };
    for (const auto& each : cases)
    {
        const auto& journal = NmTestSupport::EngineJournal();
        // The process request behind the faulty configuration is the probe: if it were still read,
        // a second answer or a journal line would show it.
        const CmConversation conversation(each.request + Process("<q/>"));
        const std::string text = FailureText(conversation.Output());
        EXPECT_NE(std::string::npos, text.find(each.message)) << text;
        // An empty refusal means that no error left the handler; the failure was answered instead.
        EXPECT_EQ("", conversation.refusal) << each.request;
        EXPECT_FALSE(conversation.channel.read || conversation.channel.write) << each.request;
        EXPECT_EQ(Lines{}, Served(journal)) << each.request;
    }
}

// Requests are answered one by one, failures with 501, and the connection serves on after each.
TEST(ServerConnectionAssistant, AnswersProcessRequests)
{
    const auto& journal = NmTestSupport::EngineJournal();
    const std::string erase = "<erase from='2026-01-01T00:00:00Z' to='2026-01-02T00:00:00Z'/>";
    // Seven requests on one connection. In the fourth, 01:00 at +01:00 is midnight UTC and
    // therefore a valid 'from', so the refusal must come from 'to', which is a date without time
    // and zone. Element names are case sensitive, so <Erase> is no erase request and goes to the
    // plug-in.
    const CmConversation conversation(Valid + Process("<q/>") + Process(erase) +
                                      Process("<erase to='2026-01-02T00:00:00Z'/>") +
                                      Process("<erase from='2026-01-01T01:00:00+01:00' to='2026-01-02'/>") +
                                      Process("<Erase from='x'/>") + Process("not xml") + Process(erase));
    const std::string output = conversation.Output();
    // The plug-in's echo answers the first request, and a successful erase is answered with an
    // empty body.
    const std::string head = Ok + Answer("200 OK", "echo <q/>") + Answer("200 OK", "");
    ASSERT_EQ(head, output.substr(0, head.size()));
    // The rest: the two refused erases, the capital Erase, the text that is no XML, the erase.
    std::string rest = output.substr(head.size());
    const std::string tail = Answer("200 OK", "echo <Erase from='x'/>");
    const size_t echoed = rest.find(tail);
    ASSERT_NE(std::string::npos, echoed) << rest;
    // The two refused erases lie before the echo of <Erase>. Their answers are searched for the
    // telling parts, so the rest of the wording may change.
    const std::string refusals = rest.substr(0, echoed);
    EXPECT_NE(std::string::npos, refusals.find("The 'erase' node of the request does not have a 'from' attribute!"))
        << refusals;
    EXPECT_NE(std::string::npos, refusals.find("'2026-01-02'")) << refusals;
    EXPECT_NE(std::string::npos,
              refusals.find("The time stamp is not a valid RFC3339 time stamp or the time zone is missing!"))
        << refusals;
    // What is left are two answers: a 501 for the text that is no XML, and the last erase's 200.
    rest = rest.substr(echoed + tail.size());
    EXPECT_EQ(0u, rest.find("HTTP/1.1 501 Not Implemented\r\n")) << rest;
    // The empty 200 has to be the very end of the output, which shows that the connection still
    // served after three failures.
    EXPECT_EQ(rest.size() - Answer("200 OK", "").size(), rest.rfind(Answer("200 OK", ""))) << rest;
    // Times are in milliseconds since 1970: 2026-01-01 is 1767225600000, and one day later is
    // 86400000 more, 1767312000000. The refused erases and the broken XML leave no line, so they
    // never reached the plug-in.
    EXPECT_EQ((Lines{"request assistant <q/>", "erase assistant 1767225600000 1767312000000",
                     "request assistant <Erase from='x'/>", "erase assistant 1767225600000 1767312000000"}),
              Served(journal));
}

// A plug-in that refuses is a 501 with its text; the next request is served.
TEST(ServerConnectionAssistant, AnswersAPlugInRefusalAndServesOn)
{
    const auto& journal = NmTestSupport::EngineJournal();
    // With these settings the test engine fails the first ProcessRequest call already. An erase is
    // a different plug-in call and still works, which is what the second request relies on.
    const std::string failing = "<?xml version='1.0' encoding='utf-8'?><search_engine id='e1'><plugin_configuration>"
                                "<fail_call name='ProcessRequest' after='0'/></plugin_configuration></search_engine>";
    const CmConversation conversation(Config("DeviceId: cam\r\nObjectsTracked: false\r\nPropertyName: p\r\n", failing) +
                                      Process("<q/>") +
                                      Process("<erase from='1970-01-01T00:00:00Z' "
                                              "to='1970-01-01T00:00:01Z'/>"));
    const std::string output = conversation.Output();
    const std::string last = Answer("200 OK", "");
    // Stops the test if the output is too short, because the unsigned subtractions below would
    // wrap around.
    ASSERT_GT(output.size(), Ok.size() + last.size());
    EXPECT_EQ(Ok, output.substr(0, Ok.size()));
    EXPECT_EQ(last, output.substr(output.size() - last.size()));
    // The middle part, between the configuration's answer and the erase's, must be exactly one 501
    // answer.
    const std::string text = FailureText(output.substr(Ok.size(), output.size() - Ok.size() - last.size()));
    EXPECT_NE(std::string::npos,
              text.find("Plug-in implementation of 'ProcessRequest' method in 'kvxrAssistant_t' reported an error!"))
        << text;
    // One second from the start of 1970 is the range 0 to 1000 in milliseconds.
    EXPECT_EQ((Lines{"fail assistant ProcessRequest", "erase assistant 0 1000"}), Served(journal));
}

// What is no process request ends the connection unanswered.
TEST(ServerConnectionAssistant, EndsTheConnectionOnOtherRequests)
{
    // The second row sends a valid configuration again: it is accepted only as the first request,
    // and later its URI is refused like any other. The last two rows show that a length of zero
    // and a missing length have the same result.
    const struct
    {
        std::string request;
        std::string refusal;
    } cases[] = {
        {"GET /assistant_process HTTP/1.1\r\nContent-Length: 4\r\n\r\n<q/>", "Received a not supported request uri!"},
        {Valid, "Received a not supported request uri!"},
        {"POST /assistant_process HTTP/1.0\r\nContent-Length: 4\r\n\r\n<q/>", "Received a non 'HTTP/1.1' request!"},
        {Process(""), "Received process request with no message body!"},
        {"POST /assistant_process HTTP/1.1\r\n\r\n", "Received process request with no message body!"},
    };
    for (const auto& each : cases)
    {
        const CmConversation conversation(Valid + each.request);
        EXPECT_EQ(each.refusal, conversation.refusal) << each.request;
        // The configuration's answer is all that was written, so the refused request got no
        // response.
        EXPECT_EQ(Ok, conversation.Output()) << each.request;
    }
}

// The protocol as a client written from it alone sees it on a real socket.
TEST(ServerConnectionAssistant, SpeaksTheProtocolToAnIndependentClient)
{
    NmTestSupport::CmSearchServer server;
    // The server runs in this process, so its plug-in calls show up in this journal although the
    // client is a separate program.
    const auto& journal = NmTestSupport::EngineJournal();
    const std::string output = NmTestSupport::RunSearchClient(
        server.port, "assistant_session assistant_failing assistant:capital assistant:no_device "
                     "assistant:zero_length assistant:unknown_engine assistant_end:get assistant_end:second_config "
                     "assistant_end:empty_body assistant_end:http10");
    // Marks an expected line as "a 501 that contains this text"; the loop below takes the text out
    // again.
    const auto contains = [](const std::string& text) { return "501 ...(" + text + ")"; };
    // A 501 line is kept as the one text it must carry.
    const Lines expected = {
        "200 echo <q/>",
        "200 ",
        contains("The 'erase' node of the request does not have a 'from' attribute!"),
        contains("'tomorrow'"),
        "200 echo <Erase from='x'/>",
        contains("Fatal parse error"),
        "silent",
        contains("Plug-in implementation of 'ProcessRequest' method in 'kvxrAssistant_t' reported an error!"),
        "200 ",
        "silent",
        contains("Received config request with invalid ObjectsTracked. It must be either 'true' or 'false'!"),
        "silent",
        contains("Received config request with no DeviceId!"),
        "silent",
        contains("Received config request with no message body!"),
        "silent",
        contains("Specified search engine id is unknown!"),
        "silent",
        "closed",
        "closed",
        "closed",
        "closed",
    };
    Lines lines;
    size_t start = 0;
    // Splits at line ends; text after the last one would not count as a line.
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(output.substr(start, end - start));
    // Has to end the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(expected.size(), lines.size()) << output;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (expected[i].rfind("501 ...(", 0) != 0)
        {
            EXPECT_EQ(expected[i], lines[i]) << i;
            continue;
        }
        // The marker "501 ...(" has 8 characters and the closing parenthesis is one more. For
        // 'tomorrow' with its quotes, 19 characters less 9 leave the 10 to search for.
        const std::string text = expected[i].substr(8, expected[i].size() - 9);
        EXPECT_EQ(0u, lines[i].rfind("501 ", 0)) << lines[i];
        EXPECT_NE(std::string::npos, lines[i].find(text)) << lines[i];
    }
    // The lines of all sessions in order. The failed configurations and refused requests add
    // nothing, and the last two lines come from the session whose plug-in fails and then still
    // erases.
    EXPECT_EQ((Lines{"request assistant <q/>", "erase assistant 1767225600000 1767312000000",
                     "request assistant <Erase from='x'/>", "fail assistant ProcessRequest",
                     "erase assistant 1767225600000 1767312000000"}),
              Served(journal));
}
