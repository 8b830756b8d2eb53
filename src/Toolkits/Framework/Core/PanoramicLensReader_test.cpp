/*
 * Checks the lens reader on small XML documents put together from text pieces. Helpers build one
 * element or a whole lens, so a case can swap or drop a single child while the others stay valid.
 * Two tables drive the parse and the dewarping; their rows carry the expected error text and
 * result, and the error variable is filled beforehand to show whether a call cleared it. Separate
 * tests cover the choice of root and the two faults that throw.
 */
#include "Toolkits/Framework/Core/PanoramicLensReader.h"

#include "MediaProcessing/Image/ImageTestSupport.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Toolkits/Framework/Core/ConfigurationReaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using NmToolkitTest::Document;

// Differs from the defaults the reader falls back on, so a value that was not read shows up: the
// angle is 182.5, not 180, and a float holds it exactly, which the equality check needs.
const std::string Profile = "<immervision><lensprofile><rpl>B9VVT</rpl><name>Panomorph</name>"
                            "<fovangle>182.5</fovangle></lensprofile></immervision>";

// Pieces are joined as given, so an empty string leaves that child out. Passing "" as the profile
// gives a lens without an immervision element.
std::string Lens(const std::string& enabled, const std::string& mount, const std::string& type,
                 const std::string& profile = Profile)
{
    return "<panoramiclens>" + enabled + mount + type + profile + "</panoramiclens>";
}

std::string Element(const std::string& name, const std::string& text)
{
    return "<" + name + ">" + text + "</" + name + ">";
}

const std::string Enabled = Element("enabled", "yes");
const std::string Ceiling = Element("cameramount", "ceiling");
const std::string Immervision = Element("type", "immervision");
} // namespace

// Each element read as a camera's lens; faults are reported in the error text, not thrown.
TEST(PanoramicLensReader, ReadsTheLensOrSaysWhyNot)
{
    // Rows for faults name only the lens and the error; the other members keep their defaults, and
    // the loop moves on before it compares them.
    const struct
    {
        std::string lens;
        std::string error;   // empty: a lens is made, unless noLens
        bool noLens = false; // null without an error text
        uint32_t mount = 0;
        std::string profile;
        std::string name;
        float fieldOfView = 0;
    } cases[] = {
        {Lens(Enabled, Ceiling, Immervision), "", false, 0, "B9VVT", "Panomorph", 182.5f},
        {Lens(Element("enabled", "YES"), Element("cameramount", "WALL"), Element("type", "ImmerVision")), "", false, 1,
         "B9VVT", "Panomorph", 182.5f},
        {Lens(Enabled, Element("cameramount", "Ground"), Immervision), "", false, 2, "B9VVT", "Panomorph", 182.5f},
        {Lens(Enabled, Ceiling, Immervision, "<immervision><lensprofile><rpl>R</rpl></lensprofile></immervision>"), "",
         false, 0, "R", "", 180.0f},
        {Lens(Enabled, Ceiling, Immervision,
              "<immervision><lensprofile><rpl>R</rpl><fovangle></fovangle></lensprofile></immervision>"),
         "", false, 0, "R", "", 180.0f},
        {Lens("", Ceiling, Immervision), "<enabled> node not found"},
        {Lens("<enabled/>", Ceiling, Immervision), "<enabled> node not found"},
        {Lens(Element("enabled", "no"), Ceiling, Immervision), "lens not enabled"},
        {Lens(Element("enabled", " yes"), Ceiling, Immervision), "lens not enabled"},
        {Lens(Enabled, "", Immervision), "<cameramount> node not found"},
        {Lens(Enabled, Element("cameramount", "roof"), Immervision), "Unknown cameramount:roof"},
        {Lens(Enabled, Ceiling, ""), "lens <type> node not found"},
        {Lens(Enabled, Ceiling, Element("type", "fisheye")), "lens type unknown:fisheye"},
        {Lens(Enabled, Ceiling, Immervision, ""), "", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lens);
        const auto document = Document("<camera><name>Hall</name>" + c.lens + "</camera>");
        // Old text in the variable makes the empty expected errors prove that the parse cleared
        // it.
        std::string error = "left from before";
        const auto lens = NmToolkit::ReadPanoramicLensConfiguration(*document, error);
        EXPECT_EQ(c.error, error);
        // An empty error alone does not mean a lens: the row without an immervision element
        // expects null and no text, hence the extra flag.
        if (!c.error.empty() || c.noLens)
        {
            EXPECT_EQ(nullptr, lens);
            continue;
        }
        ASSERT_NE(nullptr, lens);
        EXPECT_TRUE(lens->IsValid());
        EXPECT_EQ(c.mount, lens->GetCameraMount());
        EXPECT_EQ(c.profile, lens->GetLensProfile());
        EXPECT_EQ(c.name, lens->GetLensName());
        EXPECT_EQ(c.fieldOfView, lens->GetFieldOfView());
    }
}

TEST(PanoramicLensReader, FindsTheElementUnderTheChosenRoot)
{
    // Each document has the lens under one root only, so a lookup must succeed with one flag value
    // and fail with the other. The mounts differ, ceiling against wall, so mount 1 below can only
    // come from the bare document.
    const auto camera = Document("<camera>" + Lens(Enabled, Ceiling, Immervision) + "</camera>");
    const auto bare = Document(Lens(Enabled, Element("cameramount", "wall"), Immervision));
    EXPECT_NE(nullptr, NmToolkit::FindPanoramicLensNode(*camera, true));
    EXPECT_EQ(nullptr, NmToolkit::FindPanoramicLensNode(*camera, false));
    EXPECT_EQ(nullptr, NmToolkit::FindPanoramicLensNode(*bare, true));
    const auto node = NmToolkit::FindPanoramicLensNode(*bare, false);
    ASSERT_NE(nullptr, node);
    std::string error;
    const auto lens = NmToolkit::ParsePanoramicLensConfiguration(*node, error);
    ASSERT_NE(nullptr, lens);
    EXPECT_EQ(1u, lens->GetCameraMount());

    // A camera without a lens: null, and the error text stays as it was.
    error = "kept";
    EXPECT_EQ(nullptr, NmToolkit::ReadPanoramicLensConfiguration(*bare, error));
    EXPECT_EQ("kept", error);
}

// Both faults lie in the profile part, which is read after the enabled, mount and type checks, so
// each lens has to be valid up to there.
TEST(PanoramicLensReader, ThrowsOnlyForAnUnreadableAngleOrAnEmptyProfile)
{
    const auto angle =
        Document("<camera>" +
                 Lens(Enabled, Ceiling, Immervision,
                      "<immervision><lensprofile><rpl>R</rpl><fovangle>wide</fovangle></lensprofile></immervision>") +
                 "</camera>");
    std::string error;
    try
    {
        NmToolkit::ReadPanoramicLensConfiguration(*angle, error);
        // Reached only when nothing was thrown; without it the test would pass in silence.
        ADD_FAILURE() << "no error";
    }
    catch (const NmXerces::CmXmlError& e)
    {
        EXPECT_EQ(11u, e.GetErrorCode());
        EXPECT_EQ("Error converting node value 'wide' to type float!", e.GetMessage());
    }

    // The name is present and rpl is not, so the profile is read as empty; the refusal comes from
    // constructing the lens configuration.
    const auto noProfile = Document(
        "<camera>" +
        Lens(Enabled, Ceiling, Immervision, "<immervision><lensprofile><name>N</name></lensprofile></immervision>") +
        "</camera>");
    NmMediaProcessing::NmImageTest::ExpectIntegrityError(
        [&] { NmToolkit::ReadPanoramicLensConfiguration(*noProfile, error); }, "Invalid lens configuration!", 3);
}

// The lens of a camera or of a bare element made a dewarping transformation, or null.
TEST(PanoramicLensReader, MakesTheDewarpingOfTheDescribedLens)
{
    // A profile the dewarping library accepts; the default B9VVT parses too but gives no
    // transformation, as the last row shows.
    const std::string fisheye = "<immervision><lensprofile><rpl>A0IFV</rpl></lensprofile></immervision>";
    // The expected mount is the number the transformation reports, not the one parsed: ceiling
    // goes in as 0 and is expected as 1, wall goes in as 1 and comes out as 0, ground stays 2.
    const struct
    {
        std::string document;
        bool cameraRoot;
        std::string error;     // after the call, which starts with "before"
        int64_t dewarperMount; // -1: no transformation
    } cases[] = {
        {"<camera>" + Lens(Enabled, Ceiling, Immervision, fisheye) + "</camera>", true, "", 1},
        {Lens(Enabled, Element("cameramount", "wall"), Immervision, fisheye), false, "", 0},
        {"<camera>" + Lens(Enabled, Element("cameramount", "ground"), Immervision, fisheye) + "</camera>", true, "", 2},
        // No element where the flag looks: the error text is left alone.
        {"<camera><name>Hall</name></camera>", true, "before", -1},
        {"<camera>" + Lens(Enabled, Ceiling, Immervision, fisheye) + "</camera>", false, "before", -1},
        {Lens(Enabled, Ceiling, Immervision, fisheye), true, "before", -1},
        {"<camera>" + Lens(Element("enabled", "no"), Ceiling, Immervision, fisheye) + "</camera>", true,
         "lens not enabled", -1},
        {"<camera>" + Lens(Enabled, Ceiling, Immervision, "") + "</camera>", true, "", -1},
        // A profile the dewarping library does not know.
        {"<camera>" + Lens(Enabled, Ceiling, Immervision) + "</camera>", true, "", -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.document);
        const auto document = Document(c.document);
        // Stays "before" where no element is found and is emptied where the parse ran without a
        // fault.
        std::string error = "before";
        const auto transformation = NmToolkit::CreatePanoramicTransformation(*document, c.cameraRoot, error);
        EXPECT_EQ(c.error, error);
        // Has to come before the cast below, which would turn -1 into 4294967295.
        if (c.dewarperMount < 0)
        {
            EXPECT_EQ(nullptr, transformation);
            continue;
        }
        ASSERT_NE(nullptr, transformation);
        EXPECT_EQ(static_cast<uint32_t>(c.dewarperMount), transformation->GetCameraMount());
    }
}
