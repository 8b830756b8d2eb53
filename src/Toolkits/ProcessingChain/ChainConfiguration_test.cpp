/*
 * Builds source chains from configuration strings and checks which ones connect, what text a
 * nested toolkit receives and how much memory deep nesting takes. A chain that cannot be built
 * still constructs, and the failure comes out of Connect, so the tests judge by that call. Probe
 * toolkits stand at the inner end; the fixture's service returns the configuration a probe was
 * given, looked up by its name element, and must count no live probe after each test.
 */
#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <fstream>

namespace
{
using namespace NmToolkit;
using namespace NmChainTest;

class ChainConfigurationTest : public ::testing::Test
{
protected:
    void SetUp() override { m_service.Take(); }
    // Every nested toolkit a chain made, or made and refused, is gone again.
    void TearDown() override { EXPECT_EQ(0, m_service.LiveProbes()); }

    // Whether Connect fails as for a chain that could not be built; the construction never does.
    static ::testing::AssertionResult RefusesToConnect(const std::string& configuration)
    {
        // Built outside the try block, so an exception from the constructor fails the test instead
        // of counting as a refusal.
        CmDXRSourceToolkit chain(configuration);
        try
        {
            chain.Connect(100);
            return ::testing::AssertionFailure() << "connected";
        }
        catch (const CmConfigurationError<0>& error)
        {
            if (error.GetMessage() != "Could not parse toolkit configuration xml!" || !error.GetDetail().empty())
                return ::testing::AssertionFailure() << error.GetDescription();
        }
        EXPECT_THROW(chain.MoveFirst(), CmNotConnectedError<1>);
        return ::testing::AssertionSuccess();
    }

    CmProbeService m_service;
};

TEST_F(ChainConfigurationTest, ChainsThatCannotBeBuiltAreMadeButDoNotConnect)
{
    const std::string probe = Probe("");
    // The cases run from broken XML over empty, doubled and misspelt elements to nested toolkits
    // that are refused. The generic probe is made by the factory but fails the cast to a source;
    // CreateNestedToolkit must delete it, which the count in TearDown confirms.
    const std::string cases[] = {
        "<toolkit type=\"source\"><provider>dxr</provider><config>",
        "<toolkit type=\"source\"><provider>dxr</provider></toolkit>",
        Chain(""),
        Chain("<!-- only a comment --> text"),
        Chain("<video_subsampler>" + probe + "</video_subsampler><video_subsampler>" + probe + "</video_subsampler>"),
        Chain("<video_subsampler/>"),
        Chain("<skip_to_catch_up><video_subsampler/></skip_to_catch_up>"),
        Chain("<no_such_element>" + probe + "</no_such_element>"),
        Chain("<Video_Subsampler>" + probe + "</Video_Subsampler>"),
        Chain("<TOOLKIT type=\"source\"><provider>probe</provider></TOOLKIT>"),
        // A pair without a toolkit, a toolkit that is no source, one whose construction fails.
        Chain("<video_subsampler><toolkit type=\"source\"><provider>is</provider></toolkit></video_subsampler>"),
        Chain("<video_subsampler>" + Probe("", "generic") + "</video_subsampler>"),
        Chain("<video_subsampler>" + Probe("<fail>toolkit</fail>") + "</video_subsampler>"),
        Chain("<skip_to_catch_up><video_subsampler>" + probe + "</video_subsampler><video_subsampler>" +
              Probe("<fail>primitive</fail>") + "</video_subsampler></skip_to_catch_up>"),
    };
    for (const std::string& configuration : cases)
        EXPECT_TRUE(RefusesToConnect(configuration)) << configuration;

    // Inside skip_to_catch_up two children are valid, here an element and a bare toolkit, while
    // two elements side by side at the top of a chain are refused above.
    CmDXRSourceToolkit chain(
        Chain("<skip_to_catch_up><video_subsampler>" + probe + "</video_subsampler>" + probe + "</skip_to_catch_up>"));
    EXPECT_NO_THROW(chain.Connect(100));
}

// Every element name of the table builds its element.
TEST_F(ChainConfigurationTest, EachElementNameBuildsItsElement)
{
    // The factory's table is local to its source, so its names are repeated here by hand, and a
    // new row needs an entry to be covered. No attributes are given, so each element must connect
    // on its defaults.
    const char* built[] = {"video_subsampler",
                           "skip_to_catch_up",
                           "image_resize",
                           "image_boxed_resize",
                           "image_filled_resize",
                           "text_overlay",
                           "time_stamp_overlay",
                           "image_color_format_convert",
                           "image_crop",
                           "jpeg_encoder",
                           "set_property",
                           "set_onvif_properties",
                           "median_filter",
                           "wiener_filter",
                           "apply_privacy_mask",
                           "audio_decoder",
                           "conditional_audio_decoder",
                           "synthetic_live",
                           "ptz_immer_vision",
                           "video_decoder",
                           "key_frames_only_video_decoder",
                           "conditional_video_decoder",
                           "stream_motion_detection",
                           "stream_motion_overlay"};
    const auto element = [](const std::string& name)
    { return Chain("<" + name + ">" + Probe("") + "</" + name + ">"); };
    for (const char* name : built)
    {
        CmDXRSourceToolkit chain(element(name));
        EXPECT_NO_THROW(chain.Connect(100)) << name;
    }
}

// The nested toolkit gets a document of its own: the "toolkit" root with only its type, and
// copies of the node's element children, in UTF-8.
TEST_F(ChainConfigurationTest, NestedToolkitsGetOnlyTheirTypeAndTheirElements)
{
    // The literal is split after the last escape because a hex escape takes in all hex digits that
    // follow, and the d of the same word would become part of it.
    const std::string config = "<config>\n  <name>nested</name>\n  <label text=\"Einfahrt S\xC3\xBC"
                               "d &amp; Tor\"/><!-- kept inside -->\n</config>";
    CmDXRSourceToolkit chain(Chain("<video_subsampler interval=\"100\"><toolkit type=\"source\" name=\"x\" "
                                   "extra=\"1\"><!-- dropped -->\n <provider>probe</provider> text " +
                                   config + "</toolkit></video_subsampler>"));
    const std::string received = m_service.Configuration("nested");
    EXPECT_EQ(0u, received.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0)) << received;

    NmTestSupport::CmTempDirectory directory;
    // Both documents are compared as canonical XML, where the declaration, the quote style and the
    // form of empty elements no longer differ. Text and spacing inside config still count.
    const auto canonical = [&](const std::string& name, const std::string& text)
    {
        const auto path = directory.Path() / name;
        std::ofstream(path, std::ios::binary) << text;
        int status = -1;
        const std::string output =
            NmTestSupport::CommandOutput("xmllint --c14n " + NmTestSupport::ShellQuoted(path.string()), &status);
        EXPECT_EQ(0, status) << text;
        return output;
    };
    const std::string expected = "<toolkit type=\"source\"><provider>probe</provider>" + config + "</toolkit>";
    EXPECT_EQ(canonical("expected.xml", expected), canonical("received.xml", received));
    // Two empty outputs would compare equal, so an empty result is ruled out.
    EXPECT_NE("", canonical("expected.xml", expected));
}
// Chains nested in chains are built over the outer chain's document: each level made from a
// copy of everything inside it held 200 copies of the innermost megabyte.
TEST_F(ChainConfigurationTest, NestedChainsShareTheOuterDocument)
{
    // On Linux ru_maxrss counts units of 1024 bytes and holds the highest value so far, so a
    // difference shows growth beyond the earlier peak.
    const auto peakBytes = []
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return static_cast<int64_t>(usage.ru_maxrss) * 1024;
    };
    const std::string label(1 << 20, 'x');
    std::string configuration = Probe("<name>deep</name><label text=\"" + label + "\"/>");
    // Even levels wrap the text directly in a chain and odd levels put a subsampler in between, so
    // both ways of nesting occur.
    for (int level = 0; level < 200; ++level)
        configuration =
            Chain(level % 2 == 0 ? configuration : "<video_subsampler>" + configuration + "</video_subsampler>");
    // Taken after the string is built, so that its construction does not count.
    const int64_t before = peakBytes();
    {
        CmDXRSourceToolkit chain(configuration);
        configuration.clear();
        configuration.shrink_to_fit();
        chain.Connect(1000);
        EXPECT_EQ(1, m_service.LiveProbes());
        EXPECT_NE(std::string::npos, m_service.Configuration("deep").find(label));
        // With Xerces storing text at two bytes a character, 200 copies of the 1 MiB label would
        // need 400 MiB, well over the 256 MiB allowed here.
        EXPECT_LT(peakBytes() - before, int64_t{256} << 20);
    }
}
} // namespace
