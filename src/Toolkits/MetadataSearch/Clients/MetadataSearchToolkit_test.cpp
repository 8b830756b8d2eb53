/*
 * Checks which toolkit class a configuration text produces, and how the server registry treats ids
 * and removed collections. The first test runs a table of texts through the factory and reduces
 * every outcome, object or error, to one string that can be compared. The second walks a single
 * registry through creation, lookup and removal, and its steps depend on the state left by the
 * earlier ones.
 */
#include "Toolkits/MetadataSearch/Clients/MetadataSearchToolkit.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineServerCollections.h"

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"
#include "Toolkits/MetadataSearch/Clients/AssistantServiceToolkit.h"
#include "Toolkits/MetadataSearch/Clients/IndexSourceToolkit.h"
#include "Toolkits/MetadataSearch/Clients/SearchSourceToolkit.h"
#include "Toolkits/MetadataSearch/Server/ServerServiceToolkit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using NmTestSupport::ErrorOf;
using namespace NmToolkit;

namespace
{
// Shared start of the expected error texts; the tests append the specific detail to it.
const std::string Config = "NmToolkit::ImConfigurationError 0 Could not parse toolkit configuration xml! / ";
}

TEST(MetadataSearchToolkit, ChoosesTheToolkitByTheFirstElementOfFour)
{
    const struct
    {
        std::string configuration;
        std::string made; // "server", "search", "index", "assistant", or the error
    } cases[] = {
        {"<toolkit><config><server id='a'/></config></toolkit>", "server"},
        // Assistant, index and search come before the server.
        {"<toolkit><config><server id='a'/><assistant/></config></toolkit>", "assistant"},
        {"<toolkit><config><server id='a'/><index/></config></toolkit>", "index"},
        {"<toolkit><config><search/><server id='a'/></config></toolkit>", "search"},
        {"<toolkit><config><index/><search/></config></toolkit>", "index"},
        // Nothing but the element is looked at: a bad server configuration fails at start.
        {"<toolkit><config><server/></config></toolkit>", "server"},
        {"<toolkit><config><other/></config></toolkit>",
         Config + "The metadata search toolkit expects the configuration xml to contain either an 'index', 'search', "
                  "'assistant' or 'server' node!"},
        {"<toolkit><server/></toolkit>",
         Config + "The metadata search toolkit expects the configuration xml to contain either an 'index', 'search', "
                  "'assistant' or 'server' node!"},
    };
    for (const auto& each : cases)
    {
        std::unique_ptr<ImToolkit> toolkit;
        // If creation throws, reset is never reached and the pointer stays null. A dynamic_cast of
        // null gives null, so none of the checks below match and the error text survives in made.
        // On success, the cast that matches replaces it with the short name of the class.
        std::string made = ErrorOf([&] { toolkit.reset(CreateMetadataSearchToolkit(each.configuration)); });
        if (dynamic_cast<CmServerServiceToolkit*>(toolkit.get()) != nullptr)
            made = "server";
        if (dynamic_cast<CmSearchSourceToolkit*>(toolkit.get()) != nullptr)
            made = "search";
        if (dynamic_cast<CmIndexSourceToolkit*>(toolkit.get()) != nullptr)
            made = "index";
        if (dynamic_cast<CmAssistantServiceToolkit*>(toolkit.get()) != nullptr)
            made = "assistant";
        EXPECT_EQ(each.made, made) << each.configuration;
    }
    // Text that is no XML: the parser's message is the detail.
    const std::string error = ErrorOf([] { CreateMetadataSearchToolkit("<toolkit>"); });
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // check. The size comparison after it demands that some detail follows, without fixing the
    // parser's wording.
    EXPECT_EQ(0u, error.rfind(Config, 0)) << error;
    EXPECT_GT(error.size(), Config.size()) << error;
}

TEST(SearchEngineServerCollections, KeepsOneCollectionPerIdAsGiven)
{
    // A local registry, separate from the instance the factory passes to toolkits.
    CmSearchEngineServerCollections registry;
    const auto first = registry.CreateCollection("Server", 1);
    EXPECT_EQ(Config + "Search engine collection for server 'Server' does already exist!",
              ErrorOf([&] { registry.CreateCollection("Server", 2); }));
    // The rejected second creation must leave the first collection in place, so the lookup has to
    // return the same pointer.
    EXPECT_EQ(first, registry.GetCollection("Server"));
    // Ids differing in case are different servers.
    const auto other = registry.CreateCollection("server", 1);
    EXPECT_NE(first, other);
    EXPECT_EQ(other, registry.GetCollection("server"));

    // Removing an id that was never registered must pass silently; an exception here would fail
    // the test.
    registry.RemoveCollection("unknown");
    // Looked up before the removal, so that the closing steps can use the collection after the
    // registry has dropped it.
    const auto held = registry.GetCollection("Server");
    registry.RemoveCollection("Server");
    EXPECT_EQ(Config + "Search engine collection for server 'Server' does not exist!",
              ErrorOf([&] { registry.GetCollection("Server"); }));
    // A client that looked the server up keeps a working collection.
    EXPECT_EQ(first, held);
    NmTestSupport::EngineJournal();
    held->AddSearchEngine(NmXerces::CmXmlWrapper().LoadXml("<search_engine id='e' plugin='engine'/>")->GetRootNode());
    // The declaration names engine 'e', the id added to the held collection just above.
    EXPECT_NE(nullptr, held->CreateIndex("d", false, "p", "<search_engine id='e'/>"));
}
