/*
 * Tests the search engine host against a test plug-in that records the calls it receives in a
 * journal. The tests build host objects from small XML elements, then compare the exact error
 * text, which is empty when nothing was thrown, and the journal lines that begin with a given
 * word. The journal is shared state, so it is cleared before a group of checks that counts its
 * lines. Object lifetime is part of what is tested: temporaries, resets and the order of
 * destruction decide which release lines appear and when.
 */
#include "Toolkits/MetadataSearch/Host/SearchEngine.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineAssistant.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineIndex.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineQuery.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using NmTestSupport::EngineElement;
using NmTestSupport::EngineJournal;
using NmTestSupport::ErrorOf;
using NmTestSupport::MakeEngine;
using NmToolkit::CmSearchEngine;
using NmToolkit::ImToolkitError;
using Lines = std::vector<std::string>;

namespace
{
// The expected text when creation succeeds but leaves a needed function pointer null; `kind` names
// the object, as in "fill the index object".
std::string Integrity(const std::string& kind)
{
    return "NmToolkit::ImToolkitIntegrityError 0 Unspecified integrity error occurred! / The plug-in failed to fill "
           "the " +
           kind + " object with needed function pointers!";
}

// The expected text when creating an index, query or assistant reports failure. A failing engine
// creation has another detail text, written out in its table row.
std::string Refused(const std::string& entry)
{
    return "NmToolkit::ImConfigurationError 0 Could not parse toolkit configuration xml! / Plug-in implementation of "
           "'" +
           entry + "' method in 'kvxrSearchEngine_t' reported an error!";
}

// `detail` comes last, so an empty one gives the start of the message, which the test for a
// missing plug-in uses as a prefix.
std::string FileError(const std::string& plugin, const std::string& detail)
{
    return "NmToolkit::ImFileError 6 Could not open file '" + plugin + "'! / " + detail;
}
} // namespace

// What the host accepts after each creation call, and which Release calls it makes for it.
TEST(SearchEngineHost, AcceptsOnlyCompleteTables)
{
    const auto& journal = EngineJournal();
    // The label names the object in the journal, `fail` makes its creation report an error, and
    // each `null` leaves the named function pointer empty. A release is expected only where
    // creation succeeded and Release itself is present: e3 lacks Release and CreateQuery and gets
    // none, while e4 lacks only CreateQuery and gets one.
    struct
    {
        const char* configuration;
        std::string error;
        Lines releases;
    } const engines[] = {
        {"<label>e1</label><fail/>",
         "NmToolkit::ImConfigurationError 0 Could not parse toolkit configuration xml! / "
         "Error creating search engine!",
         {}},
        {"<label>e2</label><null>Release</null>", Integrity("search engine"), {}},
        {"<label>e3</label><null>Release</null><null>CreateQuery</null>", Integrity("search engine"), {}},
        {"<label>e4</label><null>CreateQuery</null>", Integrity("search engine"), {"release engine e4"}},
        {"<label>e5</label><null>Reserved</null>", Integrity("search engine"), {"release engine e5"}},
        {"<label>e6</label><null>CreateIndex</null>", Integrity("search engine"), {"release engine e6"}},
        {"<label>e7</label><null>CreateAssistant</null>", Integrity("search engine"), {"release engine e7"}},
    };
    for (const auto& each : engines)
    {
        // Without this the checks below would also see the lines of earlier rows.
        journal.Clear();
        EXPECT_EQ(each.error, ErrorOf([&] { MakeEngine(each.configuration); })) << each.configuration;
        EXPECT_EQ(each.releases, journal.Lines("release")) << each.configuration;
        // Holds for the failing row too: the plug-in is asked exactly once.
        EXPECT_EQ(1u, journal.Lines("create engine").size());
    }

    // Lives until the end of the test, so its own release cannot show up among the release lines
    // compared below.
    const auto engine = MakeEngine();
    // The three creators discard what they create, so an object that is accepted is released
    // before the call returns.
    const auto index = [&](const char* configuration)
    { engine->CreateIndex("d", false, "p", EngineElement(configuration)); };
    const auto query = [&](const char* configuration)
    { engine->CreateQuery("d", false, "p", EngineElement(configuration), {}); };
    const auto assistant = [&](const char* configuration)
    { engine->CreateAssistant("d", false, "p", EngineElement(configuration)); };
    struct
    {
        // Lets each row choose which of the three creators it runs.
        std::function<void(const char*)> create;
        const char* configuration;
        std::string error;
        Lines releases;
    } const objects[] = {
        {index, "<label>i1</label><fail/>", Refused("CreateIndex"), {}},
        {index, "<label>i2</label><null>Release</null><null>Index</null>", Integrity("index"), {}},
        {index, "<label>i3</label><null>Index</null>", Integrity("index"), {"release index i3"}},
        {index, "<label>i4</label><null>UpdateConfiguration</null>", Integrity("index"), {"release index i4"}},
        {query, "<label>q1</label><fail/>", Refused("CreateQuery"), {}},
        {query, "<label>q2</label><null>Release</null>", Integrity("query"), {}},
        {query, "<label>q3</label><null>UpdateConfiguration</null>", Integrity("query"), {"release query q3"}},
        {query, "<label>q4</label><null>Start</null>", Integrity("query"), {"release query q4"}},
        {query, "<label>q5</label><null>Stop</null>", Integrity("query"), {"release query q5"}},
        {query, "<label>q6</label><null>GetData</null>", Integrity("query"), {"release query q6"}},
        {assistant, "<label>a1</label><fail/>", Refused("CreateAssistant"), {}},
        {assistant, "<label>a2</label><null>Release</null>", Integrity("assistant"), {}},
        {assistant, "<label>a3</label><null>Erase</null>", Integrity("assistant"), {"release assistant a3"}},
        {assistant, "<label>a4</label><null>ProcessRequest</null>", Integrity("assistant"), {"release assistant a4"}},
    };
    for (const auto& each : objects)
    {
        journal.Clear();
        EXPECT_EQ(each.error, ErrorOf([&] { each.create(each.configuration); })) << each.configuration;
        // The creation and the releases the table asks for, and no other call.
        EXPECT_EQ(1 + each.releases.size(), journal.Lines().size() - journal.Lines("requested").size())
            << each.configuration;
        // Compares the text as well as the number of releases, so a release of the wrong object is
        // noticed: i3 must give exactly "release index i3".
        EXPECT_EQ(each.releases, journal.Lines("release")) << each.configuration;
    }
    // The counterpart to the rows above: with a complete table there is no error, and the
    // discarded index is released once.
    journal.Clear();
    EXPECT_EQ("", ErrorOf([&] { index("<label>complete</label>"); }));
    EXPECT_EQ(Lines{"release index complete"}, journal.Lines("release"));
}

// Checks that the plug-in receives its configuration as a whole XML document, and the other
// creation arguments unchanged.
TEST(SearchEngineHost, HandsThePluginItsConfiguration)
{
    const auto& journal = EngineJournal();
    const std::string declaration = "<?xml version='1.0' encoding='utf-8'?>";
    // Without a label the journal uses the kind as the name, hence "create engine engine" below.
    const auto engine = MakeEngine();
    const auto configured = MakeEngine("<label>A</label><x a=\"1\">t</x>");
    // Compares the complete list, so the journal must hold no engine creations from before this
    // test.
    EXPECT_EQ((Lines{"create engine engine config=" + declaration + "<plugin_configuration/>",
                     "create engine A config=" + declaration +
                         "<plugin_configuration><label>A</label><x a=\"1\">t</x></plugin_configuration>"}),
              journal.Lines("create engine"));

    // Removes the two engine creations, which would also match the prefix "create" below.
    journal.Clear();
    // A null configuration still reaches the plug-in as an empty `plugin_configuration` element.
    engine->CreateIndex("camera 1", true, "motion", EngineElement(nullptr));
    engine->CreateQuery("camera 2", false, "color", EngineElement("<label>q</label>"), {"b", "a", "c"});
    // Empty device and property names are passed on as they are, not refused.
    engine->CreateAssistant("", false, "", EngineElement(nullptr));
    EXPECT_EQ((Lines{"create index index device=camera 1 tracked=1 property=motion config=" + declaration +
                         "<plugin_configuration/>",
                     "create query q device=camera 2 tracked=0 property=color config=" + declaration +
                         "<plugin_configuration><label>q</label></plugin_configuration>",
                     "create assistant assistant device= tracked=0 property= config=" + declaration +
                         "<plugin_configuration/>"}),
              journal.Lines("create"));
    // The names were given as b, a, c, so the expected line shows that the caller's order is not
    // kept.
    EXPECT_EQ(Lines{"requested q a,b,c"}, journal.Lines("requested"));
}

// Covers where a plug-in is looked for, which names are refused before anything is loaded, and the
// errors for a missing attribute and a missing file.
TEST(SearchEngineHost, LoadsPluginsOnlyFromBelowTheLibraryFolder)
{
    const auto& journal = EngineJournal();
    const std::filesystem::path before = std::filesystem::current_path();
    // With another current directory the plug-in must still be found, so the lookup cannot depend
    // on that directory.
    std::filesystem::current_path("/");
    EXPECT_EQ("", ErrorOf([] { CmSearchEngine(EngineElement("<label>from root</label>")); }));
    // The current directory belongs to the whole process, so it has to be restored for the tests
    // that follow. The check above is an EXPECT, which does not leave the function early.
    std::filesystem::current_path(before);
    EXPECT_EQ(Lines{"release engine from root"}, journal.Lines("release"));

    // Has to come before the first use of this plug-in, to show that the engine created next is
    // what loads it.
    const NmTestSupport::CmPluginJournal notYet(QM_TEST_ENGINE_BELOW);
    EXPECT_FALSE(notYet.IsLoaded());
    EXPECT_EQ("", ErrorOf([] { CmSearchEngine(EngineElement("<label>below</label>", "below/engine")); }));
    const NmTestSupport::CmPluginJournal below(QM_TEST_ENGINE_BELOW);
    // An ASSERT, because the next check reads the journal of this library and makes sense only
    // once it is loaded.
    ASSERT_TRUE(below.IsLoaded());
    EXPECT_EQ(Lines{"release engine below"}, below.Lines("release"));

    // Each of these would reach the test plug-in if the path were joined unchecked.
    journal.Clear();
    // The extension is removed because the host adds it to the name, as the last check of this
    // test shows.
    const std::string absolute = std::filesystem::path(QM_TEST_ENGINE).replace_extension().string();
    // An absolute path, a detour through a subfolder with either kind of slash, a path through the
    // parent folder and the bare parent. The detour ends in the library folder again and is
    // refused all the same, so the form of the name counts, not only where it leads.
    for (const std::string& plugin : {absolute, std::string("below/../engine"), std::string("below\\..\\engine"),
                                      std::string("../toolkit-test/engine"), std::string("..")})
        EXPECT_EQ(FileError(plugin, "Plug-in path must lie below the folder of the library!"),
                  ErrorOf([&] { CmSearchEngine(EngineElement(nullptr, plugin)); }))
            << plugin;
    // An empty name gets the same refusal, unlike an absent attribute, which is a configuration
    // error below.
    EXPECT_EQ(FileError("", "Plug-in path must lie below the folder of the library!"),
              ErrorOf([&] { CmSearchEngine(EngineElement(nullptr, "")); }));
    // No creation call was recorded for any of the refused names.
    EXPECT_EQ(Lines{}, journal.Lines());

    EXPECT_EQ("NmToolkit::ImConfigurationError 0 Could not parse toolkit configuration xml! / The 'search_engine' "
              "node must have an 'plugin' attribute!",
              ErrorOf([] { CmSearchEngine(NmXerces::CmXmlWrapper().LoadXml("<search_engine/>")->GetRootNode()); }));
    const std::string missing = ErrorOf([] { CmSearchEngine(EngineElement(nullptr, "no_such_engine")); });
    // Compares only the start of the message, since the detail after it is not fixed here;
    // position 0 means that the message begins with the expected text.
    EXPECT_EQ(0u, missing.find(FileError("no_such_engine", ""))) << missing;
    EXPECT_NE(std::string::npos, missing.find("no_such_engine.so")) << missing;
}

// A library that loads but lacks the creation function gives an error, and stays loaded after the
// failed construction is over.
TEST(SearchEngineHost, RefusesALibraryWithoutTheExportAndKeepsItLoaded)
{
    // Replaces only the last part of the path, so this is the library next to the test engine.
    const std::string library = std::filesystem::path(QM_TEST_ENGINE).replace_filename("libNoEntryPoints.so");
    EXPECT_EQ(FileError("libNoEntryPoints", "Function kvxrCreateSearchEngine missing from plug-in!"),
              ErrorOf([] { CmSearchEngine(EngineElement(nullptr, "libNoEntryPoints")); }));
    // Asked after the exception has been handled, when no engine made from this library exists.
    EXPECT_TRUE(NmTestSupport::CmPluginJournal(library.c_str()).IsLoaded());
}

// Two engines of one plug-in share its loaded library (one journal) and each has its own
// creation; each engine is released after its objects, however long they are kept.
TEST(SearchEngineHost, EnginesShareTheLibraryAndOutliveTheirObjects)
{
    const auto& journal = EngineJournal();
    auto first = MakeEngine("<label>first</label>");
    auto second = MakeEngine("<label>second</label>");
    EXPECT_EQ(2u, journal.Lines("create engine").size());

    auto index = first->CreateIndex("d", false, "p", EngineElement("<label>i</label>"));
    auto query = first->CreateQuery("d", false, "p", EngineElement("<label>q</label>"), {});
    auto assistant = second->CreateAssistant("d", false, "p", EngineElement("<label>a</label>"));
    // Gives up only the test's own references; the query, index and assistant still need their
    // engines, so nothing may be released yet.
    first.reset();
    second.reset();
    EXPECT_EQ(Lines{}, journal.Lines("release"));
    // The query, and the index further down, must still work after the test has let go of their
    // engine.
    query->Start(0, 1);
    query.reset();
    assistant.reset();
    index->UpdateConfiguration("n", "v");
    index.reset();
    // The assistant is the last user of the second engine, which therefore goes right after it.
    // The first engine outlasts its query because the index still holds it, and so comes last.
    EXPECT_EQ((Lines{"release query q", "release assistant a", "release engine second", "release index i",
                     "release engine first"}),
              journal.Lines("release"));
}
