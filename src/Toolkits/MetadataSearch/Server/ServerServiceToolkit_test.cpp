/*
 * Drives the toolkit through request strings and compares each outcome, the answer or the text of
 * the error, with an expected string. Beside the answer the tests look into the registry, because
 * a start or stop has to show there under the server id. The first test walks a table of
 * configurations, the second takes one toolkit through start, stop and restart, and the third
 * leaves the stopping to the destructor. Each registry is declared before the toolkits that hold a
 * pointer to it, so it outlives them and their destructors can still use it.
 */
#include "Toolkits/MetadataSearch/Server/ServerServiceToolkit.h"

#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using NmTestSupport::EngineJournal;
using NmTestSupport::ErrorOf;
using namespace NmToolkit;

namespace
{
const std::string Success = "<?xml version='1.0' encoding='utf-8'?><success/>";

// Puts the attributes in as they are, so that a case can leave out the id or add a port, and makes
// the content the children of the server node. An empty content gives a server without engines.
std::string Server(const std::string& attributes, const std::string& content)
{
    return "<toolkit type='search' provider='metadata'><config><server " + attributes + ">" + content +
           "</server></config></toolkit>";
}

const std::string Engine = "<search_engine id='e1' plugin='engine'/>";

// The error of the request, or its answer.
std::string Request(CmServerServiceToolkit& toolkit, const std::string& request)
{
    // Stays empty when the request throws before it has written an answer; the error text is
    // returned instead.
    std::string response;
    const std::string error = ErrorOf([&] { toolkit.ProcessRequest(request, response); });
    // An empty error text counts as "nothing thrown", so one comparison in a test covers both
    // success and failure.
    return error.empty() ? response : error;
}

// Judges by the lookup alone: an error from GetCollection is read as "no such server".
bool IsRegistered(CmSearchEngineServerCollections& registry, const std::string& id)
{
    return ErrorOf([&] { registry.GetCollection(id); }).empty();
}
} // namespace

TEST(ServerServiceToolkit, StartsOnlyAValidConfigurationAndRegistersNothingElse)
{
    EngineJournal();
    // Serves as a template with a single '%' where the rejected value belongs.
    const std::string maximumError =
        "NmToolkit::ImInvalidArgumentError 1 Argument '/toolkit/config/server/max_concurrent_queries' "
        "has invalid value '%' specified! / Max concurrent queries must be a number "
        "between 1 and 200!";
    auto maximum = [&](const std::string& text)
    {
        // Works on a copy, since replace changes the string in place and the template is needed
        // for the next value. For "201" the copy reads "has invalid value '201' specified!".
        std::string error = maximumError;
        return error.replace(error.find('%'), 1, text);
    };
    const auto limit = [](const std::string& text)
    { return "<max_concurrent_queries>" + text + "</max_concurrent_queries>"; };
    // Each row pairs a configuration with the exact outcome of its start. The limits are tried on
    // both sides of each bound: 1 and 200 pass, 0 and 201 fail.
    const struct
    {
        std::string configuration;
        std::string answer;
    } cases[] = {
        {Server("id='s'", Engine), Success},
        {Server("id='s'", limit("1")), Success},
        {Server("id='s'", limit("200")), Success},
        {Server("id='s'", limit("0")), maximum("0")},
        {Server("id='s'", limit("201")), maximum("201")},
        {Server("id='s'", limit("ten")), maximum("ten")},
        {Server("id='s'", limit("5") + limit("5")), "NmToolkit::ImInvalidArgumentError 2 Expected a value for argument "
                                                    "'/toolkit/config/server/max_concurrent_queries'! / "
                                                    "Max concurrent queries must only be specified once!"},
        {"<toolkit><config/></toolkit>", "NmToolkit::ImInvalidArgumentError 2 Expected a value for argument "
                                         "'/toolkit/config/server'! / Exactly one server node is expected!"},
        {"<toolkit><config><server id='s'/><server id='t'/></config></toolkit>",
         "NmToolkit::ImInvalidArgumentError 2 Expected a value for argument '/toolkit/config/server'! / Exactly one "
         "server node "
         "is expected!"},
        {Server("port='1'", ""),
         "NmToolkit::ImInvalidArgumentError 2 Expected a value for argument '/toolkit/config/server id'! "
         "/ Missing 'id' attribute of server!"},
        // Only 16 bits would reach the socket.
        {Server("id='s' port='65536'", ""), "NmToolkit::ImInvalidArgumentError 1 Argument '/toolkit/config/server "
                                            "port' has invalid value '65536' specified! / The "
                                            "port must be a number between 0 and 65535!"},
        // Other failures become "unable to connect" with their message.
        {Server("id='s' port='http'", ""), "NmToolkit::ImNotConnectedError 0 Unable to connect to toolkit! / Error "
                                           "converting attribute value 'http' to type "
                                           "unsigned int!"},
        {"<toolkit>", "NmToolkit::ImNotConnectedError 0 Unable to connect to toolkit! / "},
        // The collection's errors pass as they are.
        {Server("id='s'", Engine + Engine),
         "NmToolkit::ImConfigurationError 0 Could not parse toolkit configuration xml! / "
         "Search engine with id 'e1' is already added!"},
    };
    for (const auto& each : cases)
    {
        // A registry and a toolkit of its own for each case, otherwise an "s" left by one row
        // could make the next one fail as a duplicate.
        CmSearchEngineServerCollections registry;
        CmServerServiceToolkit toolkit(each.configuration, &registry);
        const std::string answer = Request(toolkit, "<start_server/>");
        // For the unclosed node a detail text follows that is not pinned down here, so only the
        // beginning is compared: rfind with position 0 returns 0 only if the answer starts with
        // the expected text. The row with port 'http' has a longer expected text and is compared
        // in full.
        if (each.answer == "NmToolkit::ImNotConnectedError 0 Unable to connect to toolkit! / ")
            EXPECT_EQ(0u, answer.rfind(each.answer, 0)) << answer;
        else
            EXPECT_EQ(each.answer, answer) << each.configuration;
        // A start that fails at whatever step must leave no "s" behind; only the rows that expect
        // Success may have it registered.
        EXPECT_EQ(each.answer == Success, IsRegistered(registry, "s")) << each.configuration;
        // Has to succeed after a failed start as well, where there is no server to stop.
        EXPECT_EQ(Success, Request(toolkit, "<stop_server/>"));
        EXPECT_FALSE(IsRegistered(registry, "s"));
    }
}

TEST(ServerServiceToolkit, AnswersRequestsThroughTheServersLife)
{
    EngineJournal();
    CmSearchEngineServerCollections registry;
    const std::string configuration = Server("id='s'", Engine);
    CmServerServiceToolkit toolkit(configuration, &registry);
    // Stopping a stopped server does nothing and succeeds.
    EXPECT_EQ(Success, Request(toolkit, "<stop_server/>"));
    // The error quotes the whole request, not just the name of its node.
    EXPECT_EQ("NmToolkit::ImInvalidOperationError 0 Operation '<restart_server/>' could not be performed! / Requests "
              "supported "
              "are 'start_server' and 'stop_server'!",
              Request(toolkit, "<restart_server/>"));
    // Without angle brackets even a supported name is no XML, so this fails earlier than the
    // unknown request above and with another error type. The detail after the prefix is left open.
    const std::string notXml = Request(toolkit, "start_server");
    EXPECT_EQ(0u, notXml.rfind("NmToolkit::ImInvalidArgumentError 1 Argument 'Configuration XML' has invalid value "
                               "'start_server' specified! / ",
                               0))
        << notXml;

    EXPECT_EQ(Success, Request(toolkit, "<start_server/>"));
    // A "direct" client reaches the engines by the server id.
    EXPECT_NE(nullptr, registry.GetCollection("s")->CreateIndex("d", false, "p", "<search_engine id='e1'/>"));
    // The refused second start must not tear down the running server, which the registration check
    // after it confirms.
    EXPECT_EQ("NmToolkit::ImNotConnectedError 0 Unable to connect to toolkit! / Server has already been started!",
              Request(toolkit, "<start_server/>"));
    EXPECT_TRUE(IsRegistered(registry, "s"));

    // A second server under the same id fails and leaves the first one registered.
    const auto first = registry.GetCollection("s");
    {
        // Lives only in this block, so its destructor has run before the registry is looked at
        // again.
        CmServerServiceToolkit second(configuration, &registry);
        EXPECT_EQ("NmToolkit::ImConfigurationError 0 Could not parse toolkit configuration xml! / Search engine "
                  "collection for "
                  "server 's' does already exist!",
                  Request(second, "<start_server/>"));
    }
    // Covers both the failed start and the destruction of the second toolkit: neither may remove
    // an id that belongs to the first.
    EXPECT_EQ(first, registry.GetCollection("s"));

    // Stop and start again read the configuration anew, under the same id.
    EXPECT_EQ(Success, Request(toolkit, "<stop_server/>"));
    // The id has to be free before the next start, which would otherwise fail with the "does
    // already exist" error.
    EXPECT_FALSE(IsRegistered(registry, "s"));
    EXPECT_EQ(Success, Request(toolkit, "<start_server/>"));
    // A different collection shows that the restart built a new one and did not register the old
    // one again.
    EXPECT_NE(first, registry.GetCollection("s"));
}

TEST(ServerServiceToolkit, DestroyingAStartedServerFreesItsId)
{
    EngineJournal();
    CmSearchEngineServerCollections registry;
    {
        // The block ends with the server still running and no stop request sent, so only the
        // destructor can free the id.
        CmServerServiceToolkit toolkit(Server("id='s'", Engine), &registry);
        ASSERT_EQ(Success, Request(toolkit, "<start_server/>"));
    }
    EXPECT_FALSE(IsRegistered(registry, "s"));
    // An id left in the registry would make this start fail as a duplicate, so its success proves
    // more than the lookup alone.
    CmServerServiceToolkit again(Server("id='s'", Engine), &registry);
    EXPECT_EQ(Success, Request(again, "<start_server/>"));
}
