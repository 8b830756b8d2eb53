#include "Toolkits/Framework/Core/ToolkitFactory.h"

#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/ServiceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/ToolkitLibraryCache.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

// These factories run in the test program, so they load the library beside it: the test copy,
// which adds the probe toolkits ("source"/"probe" and "generic"/"probe") to the product's pairs.
namespace
{
using namespace NmToolkit;

std::string Probe(const std::string& type, const std::string& config = "")
{
    return "<toolkit type=\"" + type + "\"><provider>probe</provider><config>" + config + "</config></toolkit>";
}

std::string Ask(ImToolkit* toolkit, const std::string& request)
{
    std::string response;
    dynamic_cast<ImServiceToolkit&>(*toolkit).ProcessRequest(request, response);
    return response;
}

// The probes alive in the test copy, not counting the one that answers.
int LiveProbes(ImToolkitFactory& factory)
{
    ImToolkit* counter = factory.CreateToolkit(Probe("generic"));
    const int live = std::stoi(Ask(counter, "live")) - 1;
    EXPECT_TRUE(factory.DeleteToolkit(counter));
    return live;
}

void ExpectNoToolkit(ImToolkitFactory& factory, const std::string& configuration, const std::string& file)
{
    try
    {
        factory.CreateToolkit(configuration);
        ADD_FAILURE() << "a toolkit from " << configuration;
    }
    catch (const ImFileError& error)
    {
        EXPECT_EQ(6, error.GetErrorCode());
        EXPECT_EQ("Could not open file '" + file + "'!", error.GetMessage());
        EXPECT_EQ("", error.GetDetail());
    }
}

TEST(ToolkitFactory, BuildsThroughTheLibraryBesideItAndLoadsItOnce)
{
    CmToolkitLibraryCache libraries;
    CmToolkitFactory factory("Quelmark", libraries);
    const std::string text = "<toolkit type='generic'>\n <provider>probe</provider><!-- kept --></toolkit>";
    ImToolkit* first = factory.CreateToolkit(text);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(text, Ask(first, "configuration"));
    ImToolkit* second = factory.CreateToolkit(Probe("source"));
    EXPECT_EQ(1u, libraries.GetLoadedCount());

    // Both faces of one source reach one connection.
    auto* live = dynamic_cast<ImLiveSourceToolkit*>(second);
    auto* playback = dynamic_cast<ImPlaybackSourceToolkit*>(second);
    ASSERT_NE(nullptr, live);
    ASSERT_NE(nullptr, playback);
    EXPECT_THROW(playback->MoveFirst(), ImNotConnectedError);
    live->Connect(0);
    EXPECT_EQ(ImPlaybackSourceToolkit::move_status_no_data, playback->MoveFirst());

    EXPECT_EQ(2, LiveProbes(factory));
    EXPECT_TRUE(factory.DeleteToolkit(first));
    EXPECT_FALSE(factory.DeleteToolkit(first));
    EXPECT_TRUE(factory.DeleteToolkit(second));
    EXPECT_FALSE(factory.DeleteToolkit(nullptr));
    EXPECT_EQ(0, LiveProbes(factory));
}

TEST(ToolkitFactory, FactoriesShareLibrariesButNotToolkits)
{
    CmToolkitLibraryCache libraries;
    CmToolkitFactory one("Quelmark", libraries);
    CmToolkitFactory other("Quelmark", libraries);
    ImToolkit* toolkit = one.CreateToolkit(Probe("source"));
    EXPECT_EQ(1, LiveProbes(other));
    EXPECT_EQ(1u, libraries.GetLoadedCount());

    EXPECT_FALSE(other.DeleteToolkit(toolkit));
    EXPECT_EQ(1, LiveProbes(one));
    EXPECT_TRUE(one.DeleteToolkit(toolkit));
    EXPECT_EQ(0, LiveProbes(one));
}

TEST(ToolkitFactory, NoToolkitIsAFileErrorNamingTheLibrary)
{
    CmToolkitFactory factory;
    for (const std::string& configuration :
         {std::string("<toolkit type=\"source\"><provider>imagefolder</provider></toolkit>"),
          std::string("<toolkit type=\"source\"><provider>is</provider></toolkit>"), std::string("<toolkit"),
          Probe("source", "<fail>toolkit</fail>"), Probe("source", "<fail>primitive</fail>"),
          Probe("source", "<fail>xml</fail>")})
    {
        SCOPED_TRACE(configuration);
        ExpectNoToolkit(factory, configuration, "libQuelmark.so");
    }
    EXPECT_EQ(0, LiveProbes(factory));
}

TEST(ToolkitFactory, ALibraryThatCannotServeIsNotKept)
{
    CmToolkitLibraryCache libraries;
    CmToolkitFactory absent("Absent", libraries);
    ExpectNoToolkit(absent, Probe("source"), "libAbsent.so");
    CmToolkitFactory bare("NoEntryPoints", libraries);
    ExpectNoToolkit(bare, Probe("source"), "libNoEntryPoints.so");
    ExpectNoToolkit(bare, Probe("source"), "libNoEntryPoints.so");
    EXPECT_EQ(0u, libraries.GetLoadedCount());
}

TEST(ToolkitFactory, ExceptionsTheLibraryLetsThroughPassAndFreeTheFactory)
{
    CmToolkitFactory factory;
    EXPECT_THROW(factory.CreateToolkit(Probe("source", "<fail>memory</fail>")), std::bad_alloc);
    EXPECT_THROW(factory.CreateToolkit(Probe("generic", "<fail>other</fail>")), std::runtime_error);
    // Another thread gets in: the lock was left on the way out.
    ImToolkit* toolkit = nullptr;
    std::thread([&] { toolkit = factory.CreateToolkit(Probe("source")); }).join();
    ASSERT_NE(nullptr, toolkit);
    EXPECT_TRUE(factory.DeleteToolkit(toolkit));
}

TEST(ToolkitFactory, ToolkitsNestToolkitsThroughTheLibraryItself)
{
    // The inner toolkit is built by the library's own process-wide factory, which finds the
    // library by the file of the module that holds it.
    CmToolkitFactory factory;
    const std::string inner = "<![CDATA[" + Probe("generic") + "]]>";
    ImToolkit* outer = factory.CreateToolkit(Probe("source", "<nested>" + inner + "</nested>"));
    EXPECT_EQ(2, LiveProbes(factory));
    const std::string twice =
        "<![CDATA[" +
        Probe("source",
              "<nested>&lt;toolkit type='generic'&gt;&lt;provider&gt;probe&lt;/provider&gt;&lt;/toolkit&gt;</nested>") +
        "]]>";
    ImToolkit* deep = factory.CreateToolkit(Probe("generic", "<nested>" + twice + "</nested>"));
    EXPECT_EQ(5, LiveProbes(factory));
    EXPECT_TRUE(factory.DeleteToolkit(outer));
    EXPECT_TRUE(factory.DeleteToolkit(deep));
    EXPECT_EQ(0, LiveProbes(factory));
    // A nested configuration without toolkit fails the outer one, which then yields none.
    ExpectNoToolkit(factory, Probe("source", "<nested>&lt;toolkit/&gt;</nested>"), "libQuelmark.so");
}

TEST(ToolkitFactory, ServesManyThreadsAtOnce)
{
    CmToolkitFactory shared;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&shared, t]
            {
                CmToolkitFactory own;
                for (int i = 0; i < 25; ++i)
                {
                    ImToolkitFactory& factory = (i + t) % 2 == 0 ? shared : static_cast<ImToolkitFactory&>(own);
                    ImToolkit* toolkit = factory.CreateToolkit(Probe(i % 3 == 0 ? "generic" : "source"));
                    EXPECT_TRUE(factory.DeleteToolkit(toolkit));
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, LiveProbes(shared));
}
} // namespace
