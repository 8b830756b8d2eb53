#include "Toolkits/ProcessingChain/ApplyPrivacyMask.h"
#include "Toolkits/ProcessingChain/StandAloneAPM.h"

#include "MediaProcessing/Utilities/Masking/PrivacyMaskGridDefinition.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/DataItems/ImageData.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;
using namespace NmChainTest;
using Grid = NmMediaProcessing::CmPrivacyMaskGridDefinition;

constexpr uint64_t Width = 8;
constexpr uint64_t Height = 4;

std::unique_ptr<CmApplyPrivacyMask> Connected(const std::string& attributes, const std::vector<CmItem>& items,
                                              property_names_t requested, property_names_t* supported = nullptr)
{
    const std::string node = "<apply_privacy_mask " + attributes + ">" +
                             Probe("<recording>" + Xml(items) + "</recording>") + "</apply_privacy_mask>";
    auto element = std::make_unique<CmApplyPrivacyMask>(NmXerces::CmXmlWrapper().LoadXml(node)->GetRootNode());
    property_names_t answer;
    element->Connect(requested, answer, 1000);
    if (supported != nullptr)
        *supported = answer;
    element->MoveFirst();
    return element;
}

std::unique_ptr<ImData> Next(CmDXRSourceToolkit& element)
{
    ImData* data = nullptr;
    const auto status = element.GetData(data);
    element.MoveNext();
    return std::unique_ptr<ImData>(status == ImPlaybackSourceToolkit::get_data_status_ok ? data : nullptr);
}

CmItem Picture(int64_t begin)
{
    return CmItem(begin, "image").Size(Width, Height);
}

// Which quarters of the 8 x 4 grey picture are black (top-left, top-right, bottom-left,
// bottom-right as "1" or "0"); "x" for a quarter that is neither black nor the source's pattern.
// The scripted pictures are video range: black is 16.
std::string BlackQuarters(const ImData& item)
{
    const auto& image = dynamic_cast<const ImImage&>(item);
    std::string quarters;
    for (const uint64_t top : {uint64_t{0}, Height / 2})
        for (const uint64_t left : {uint64_t{0}, Width / 2})
        {
            bool black = true, source = true;
            for (uint64_t y = top; y < top + Height / 2; ++y)
                for (uint64_t x = left; x < left + Width / 2; ++x)
                {
                    const uint8_t sample = image.GetPlaneData(0)[y * image.GetPlaneStride(0) + x];
                    black = black && sample == 16;
                    source = source && sample == static_cast<uint8_t>(3 * x + 5 * y);
                }
            quarters += black ? (source ? "?" : "1") : (source ? "0" : "x");
        }
    return quarters;
}

std::shared_ptr<const Grid> GridOf(const std::vector<std::string>& rows)
{
    auto grid = std::make_shared<Grid>(rows.size(), rows.front().size());
    grid->AddSolidMethod(1, false, 0, 0, 0);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            grid->SetCell(r, c, rows[r][c] == '1' ? 1 : 0);
    return grid;
}

class ApplyPrivacyMaskTest : public ::testing::Test
{
protected:
    void SetUp() override { m_service.Take(); }

    CmProbeService m_service;
};
} // namespace

// The applier rebuilds only for a mask of another identifier (or one without identifier) and
// drops the transformation at an item without a mask.
TEST(StandAloneAPM, RebuildsOnlyForAnotherMask)
{
    const auto grid = GridOf({"10", "01"});
    const CmPrivacyMaskProperty first(1, *grid), again(1, *grid), second(2, *grid),
        anonymous(CmPrivacyMaskProperty::NoIdentifier, *grid);
    enum Expect
    {
        Built,
        Kept,
        Dropped
    };
    const struct
    {
        const ImPrivacyMaskProperty* mask;
        Expect expect;
    } steps[] = {{nullptr, Dropped}, {&first, Built},    {&again, Kept},   {&second, Built},    {&second, Kept},
                 {nullptr, Dropped}, {nullptr, Dropped}, {&second, Built}, {&anonymous, Built}, {&anonymous, Built}};
    CmStandAloneAPM applier(false);
    EXPECT_FALSE(applier.IsEnabled());
    const NmMediaProcessing::CmPrivacyMaskTransform* previous = nullptr;
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        SCOPED_TRACE(i);
        applier.Update(steps[i].mask);
        const NmMediaProcessing::CmPrivacyMaskTransform* now = applier.GetTransformation();
        switch (steps[i].expect)
        {
        case Built: EXPECT_TRUE(now != nullptr && now != previous); break;
        case Kept: EXPECT_TRUE(now != nullptr && now == previous); break;
        case Dropped: EXPECT_EQ(nullptr, now); break;
        }
        previous = now;
    }
}

// Lifting removable masks reaches the current transformation and those built later.
TEST(StandAloneAPM, LiftedRemovableMasksReachEveryTransformation)
{
    Grid grid(1, 2);
    grid.AddSolidMethod(1, true, 0, 0, 0);
    grid.SetCell(0, 0, 1);
    const CmPrivacyMaskProperty first(1, grid), second(2, grid);
    CmStandAloneAPM applier(true);
    // The first sample of a grey picture whose samples are all 99, once masked.
    const auto masked = [&applier]
    {
        NmMediaProcessing::CmImage image;
        image.Allocate(4, 2, NmMediaProcessing::Gray, 0);
        auto& plane = image.Allocator().GetWriteablePlane(0);
        std::fill_n(plane.GetData(), plane.GetSizeInBytes(), 99);
        image.Transform(*applier.GetTransformation());
        return image.Allocator().GetPlane(0).GetData()[0];
    };
    applier.Update(&first);
    EXPECT_EQ(0, masked());
    applier.SetRemovableMasksLifted(true);
    EXPECT_EQ(99, masked());
    applier.Update(&second);
    EXPECT_EQ(99, masked());
    applier.SetRemovableMasksLifted(false);
    EXPECT_EQ(0, masked());
}

// Per-item masks: each picture is masked with its own mask, the transformation built once per
// identifier and dropped at a picture without a mask, which passes unmasked.
TEST_F(ApplyPrivacyMaskTest, PicturesTakeTheMaskTheyCarry)
{
    const auto element =
        Connected("",
                  {Picture(T0).Mask(1, "2x2;10;01"), Picture(T0 + 40).Mask(1, "2x2;10;01"),
                   Picture(T0 + 80).Mask(2, "2x2;01;00"), Picture(T0 + 120), Picture(T0 + 160).Mask(2, "2x2;01;00")},
                  {});
    const struct
    {
        const char* quarters;
        bool rebuilt;
    } expected[] = {{"1001", true}, {"1001", false}, {"0100", true}, {"0000", true}, {"0100", true}};
    const NmMediaProcessing::ImImageTransformation* previous = nullptr;
    for (const auto& e : expected)
    {
        const std::unique_ptr<ImData> item = Next(*element);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(e.quarters, BlackQuarters(*item));
        EXPECT_EQ(e.rebuilt, element->GetTransformation() != previous) << e.quarters;
        previous = element->GetTransformation();
        EXPECT_EQ(nullptr, item->GetProperty(NmPropertyName::PrivacyMask));
    }
}

// A "mask" setting masks every picture alike in black, whatever the items carry.
TEST_F(ApplyPrivacyMaskTest, AFixedMaskOverridesTheItemsMasks)
{
    const auto element = Connected("mask='2x2;10;01'", {Picture(T0).Mask(1, "2x2;01;10"), Picture(T0 + 40)}, {});
    for (int i = 0; i < 2; ++i)
    {
        const std::unique_ptr<ImData> item = Next(*element);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ("1001", BlackQuarters(*item)) << i;
    }
}

// The element asks for the mask and keeps it: a caller that asks for "Privacy_Mask" gets neither
// the name nor the property, while the other names it asked for pass. A whole chain's answer is
// its own (the names its elements can pass), but its pictures lack the mask all the same.
TEST_F(ApplyPrivacyMaskTest, TheMaskNeverLeavesTheElement)
{
    property_names_t supported;
    const auto element = Connected("", {Picture(T0).Mask(1, "2x2;11;00").Flags("Has_Motion")},
                                   {NmPropertyName::PrivacyMask, NmPropertyName::HasMotion}, &supported);
    EXPECT_EQ(property_names_t{NmPropertyName::HasMotion}, supported);
    const std::unique_ptr<ImData> item = Next(*element);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ("1100", BlackQuarters(*item));
    EXPECT_EQ(nullptr, item->GetProperty(NmPropertyName::PrivacyMask));
    EXPECT_NE(nullptr, item->GetProperty(NmPropertyName::HasMotion));

    // Through a whole chain, as a caller of the library builds it.
    CmChainUnderTest chain(Chain("<apply_privacy_mask>" +
                                 Probe("<recording>" + Xml({Picture(T0).Mask(1, "2x2;11;00")}) + "</recording>") +
                                 "</apply_privacy_mask>"));
    chain.Playback().Connect({NmPropertyName::PrivacyMask}, supported, 1000);
    chain.Playback().MoveFirst();
    ImData* data = nullptr;
    ASSERT_EQ(ImPlaybackSourceToolkit::get_data_status_ok, chain.Playback().GetData(data));
    const std::unique_ptr<ImData> chained(data);
    EXPECT_EQ("1100", BlackQuarters(*chained));
    EXPECT_EQ(nullptr, chained->GetProperty(NmPropertyName::PrivacyMask));
}

// Switched off, the pictures pass as they came, but the applier keeps following the masks.
TEST_F(ApplyPrivacyMaskTest, ADisabledElementStillFollowsTheMasks)
{
    const auto element = Connected("enable='false'", {Picture(T0).Mask(1, "2x2;10;01"), Picture(T0 + 40)}, {});
    std::unique_ptr<ImData> item = Next(*element);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ("0000", BlackQuarters(*item));
    EXPECT_NE(nullptr, element->GetTransformation());
    item = Next(*element);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(nullptr, element->GetTransformation());
}

// A picture the mask cannot be laid on (fewer pixels than cells) comes out cleared, never
// unmasked; a mask text that cannot be read fails the connection.
TEST_F(ApplyPrivacyMaskTest, PicturesThatCannotBeMaskedComeOutEmpty)
{
    const auto element = Connected("mask='16x1;1000000000000001'", {Picture(T0)}, {});
    const std::unique_ptr<ImData> item = Next(*element);
    ASSERT_NE(nullptr, item);
    const auto& image = dynamic_cast<const ImImage&>(*item);
    EXPECT_EQ(0u, image.GetWidth());
    EXPECT_EQ(nullptr, image.GetPlaneData(0));

    for (const char* mask : {"2x2;10", "2x;10", "3x1;102"})
        EXPECT_THROW(Connected(std::string("mask='") + mask + "'", {Picture(T0)}, {}), std::invalid_argument) << mask;
}
