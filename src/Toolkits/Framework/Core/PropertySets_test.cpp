#include "Toolkits/Framework/Core/DataProperty.h"
#include "Toolkits/Framework/Core/ExtendedPropertySet.h"
#include "Toolkits/Framework/Core/MediaDataTestSupport.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/PropertySetFromData.h"
#include "Toolkits/Framework/Core/PropertySetHidingProperties.h"
#include "Toolkits/Framework/Core/PropertySetWrapper.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace NmToolkit;
namespace Name = NmPropertyName;

// The boolean a set answers for a name, or nothing when it has no such property. HasProperty
// and GetProperty must agree.
std::optional<bool> Flag(const ImPropertySet& set, const std::string& name)
{
    ImProperty* property = set.GetProperty(name);
    EXPECT_EQ(property != nullptr, set.HasProperty(name)) << name;
    if (property == nullptr)
        return std::nullopt;
    return dynamic_cast<const ImBooleanProperty&>(*property).GetValue();
}

CmPropertySet* SetWith(const std::string& name, bool value)
{
    auto* set = new CmPropertySet;
    set->SetProperty(name, new CmBooleanProperty(value));
    return set;
}

TEST(PropertySets, PlainSetReplacesAndClonesApart)
{
    CmPropertySet set;
    EXPECT_EQ(std::nullopt, Flag(set, Name::HasMotion));
    set.SetProperty(Name::HasMotion, new CmBooleanProperty(false));
    set.SetProperty(Name::HasMotion, new CmBooleanProperty(true)); // the first is deleted (ASan)
    EXPECT_EQ(true, Flag(set, Name::HasMotion));
    // Exact, case-sensitive names.
    EXPECT_EQ(std::nullopt, Flag(set, "has_motion"));
    EXPECT_EQ(std::nullopt, Flag(set, "Has_Motion "));
    // Storing the entry that is there keeps it.
    set.SetProperty(Name::HasMotion, set.GetProperty(Name::HasMotion));
    EXPECT_EQ(true, Flag(set, Name::HasMotion));
    EXPECT_THROW(set.SetProperty(Name::Transcoded, nullptr), ImInvalidArgumentError);
    EXPECT_EQ(std::nullopt, Flag(set, Name::Transcoded));

    std::unique_ptr<ImPropertySet> clone(set.Clone());
    EXPECT_EQ(typeid(CmPropertySet), typeid(*clone));
    EXPECT_NE(set.GetProperty(Name::HasMotion), clone->GetProperty(Name::HasMotion));
    clone.reset();
    EXPECT_EQ(true, Flag(set, Name::HasMotion));

    CmPropertySet assigned;
    assigned.SetProperty(Name::Transcoded, new CmBooleanProperty(true));
    assigned = set;
    EXPECT_EQ(std::nullopt, Flag(assigned, Name::Transcoded));
    EXPECT_EQ(true, Flag(assigned, Name::HasMotion));
    EXPECT_NE(set.GetProperty(Name::HasMotion), assigned.GetProperty(Name::HasMotion));
}

// Names are told apart by every byte and by their length, wherever the first difference lies:
// within the first eight bytes, in a later word, in the bytes of a short tail, or only in the
// length. Each name finds its own property, in the set and in its clone.
TEST(PropertySets, NamesDifferingAnywhereStayApart)
{
    const std::vector<std::string> names = {
        "",
        "N",
        "Next",
        "Next_Beg",
        "Next_Begin",
        "Next_Begin_Time",
        "Next_Begin_Timf",
        "Next_Begin_Time_",
        "Prev_Begin_Time",
        "Next_Begin_Time\xff",
        "Next_Begin_Time\x01",
        std::string("Next_Begin\0Time", 15),
        "next_Begin_Time",
        "\x80"
        "ext_Begin_Time",
        "Next_Begin_Time_And_A_Longer_Name",
        "Next_Begin_Time_And_A_Longer_Namf",
    };
    CmPropertySet set;
    for (const std::string& name : names)
        set.SetProperty(name, new CmStringProperty(name));
    const std::unique_ptr<ImPropertySet> clone(set.Clone());
    const ImPropertySet* const answering[] = {&set, clone.get()};
    for (const ImPropertySet* answer : answering)
        for (const std::string& name : names)
        {
            const auto* property = dynamic_cast<const ImStringProperty*>(answer->GetProperty(name));
            ASSERT_NE(nullptr, property) << name;
            EXPECT_EQ(name, property->GetValue());
        }
    for (const std::string absent : {"Next_", "Next_Begin_Tim", "Next_Begin_Time__", "Prev_Begin_Timf", "O"})
        EXPECT_EQ(nullptr, set.GetProperty(absent)) << absent;
}

// The fronting sets ask their source first and fall back to their own entries; clones keep
// both (the own entries were once lost, and with them the unsplit block kept for signing).
TEST(PropertySets, FrontingSetsAskTheirSourceFirstAndCloneBoth)
{
    const auto fromData = []
    {
        // The item's own set holds Has_Motion = false and Transcoded = true.
        CmPropertySet* itemSet = SetWith(Name::HasMotion, false);
        itemSet->SetProperty(Name::Transcoded, new CmBooleanProperty(true));
        return std::make_unique<CmPropertySetFromData>(
            NmToolkitTest::MediaDataOver(NmGenericByteDataTest::GoldenPacket("video"), itemSet).release());
    };
    const auto wrapper = []
    {
        CmPropertySet* inner = SetWith(Name::HasMotion, false);
        inner->SetProperty(Name::Transcoded, new CmBooleanProperty(true));
        return std::make_unique<CmPropertySetWrapper>(inner);
    };
    const struct
    {
        const char* what;
        std::function<std::unique_ptr<CmPropertySet>()> make;
        bool sourceHoldsNames;
    } cases[] = {
        {"set over an item", fromData, true},
        {"set over an item-less source", [] { return std::make_unique<CmPropertySetFromData>(nullptr); }, false},
        {"wrapper", wrapper, true},
        {"wrapper without inner set", [] { return std::make_unique<CmPropertySetWrapper>(nullptr); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CmPropertySet> set = c.make();
        set->SetProperty(Name::HasMotion, new CmBooleanProperty(true));
        set->SetProperty(Name::LivePreamble, new CmBooleanProperty(true));
        const std::optional<bool> motion = c.sourceHoldsNames ? false : true;
        const std::optional<bool> transcoded = c.sourceHoldsNames ? std::optional<bool>(true) : std::nullopt;
        EXPECT_EQ(motion, Flag(*set, Name::HasMotion));
        EXPECT_EQ(transcoded, Flag(*set, Name::Transcoded));
        EXPECT_EQ(true, Flag(*set, Name::LivePreamble));
        EXPECT_EQ(std::nullopt, Flag(*set, Name::ExportDisallowed));

        std::unique_ptr<ImPropertySet> clone(set->Clone());
        EXPECT_EQ(typeid(*set), typeid(*clone));
        set.reset();
        EXPECT_EQ(motion, Flag(*clone, Name::HasMotion));
        EXPECT_EQ(transcoded, Flag(*clone, Name::Transcoded));
        EXPECT_EQ(true, Flag(*clone, Name::LivePreamble));
        // A clone's own entries are replaced as in any set.
        auto& writable = dynamic_cast<CmPropertySet&>(*clone);
        writable.SetProperty(Name::LivePreamble, new CmBooleanProperty(false));
        EXPECT_EQ(false, Flag(*clone, Name::LivePreamble));
    }
}

// What the factory leaves on split items: the unsplit block as a data property in the set's own
// entries, reachable through every clone a chain step makes.
TEST(PropertySets, UnsplitBlockSurvivesClonesOfTheSetOverAnItem)
{
    const std::vector<uint8_t>& block = NmGenericByteDataTest::GoldenPacket("video");
    CmPropertySetFromData set(NmToolkitTest::MediaDataOver(block).release());
    set.SetProperty(Name::OrigNonConvDataForSigning, new CmDataProperty(NmToolkitTest::MediaDataOver(block).release()));
    std::unique_ptr<ImPropertySet> clone(set.Clone());
    std::unique_ptr<ImPropertySet> cloneOfClone(clone->Clone());
    clone.reset();
    const ImProperty* kept = cloneOfClone->GetProperty(Name::OrigNonConvDataForSigning);
    ASSERT_NE(nullptr, kept);
    EXPECT_NE(set.GetProperty(Name::OrigNonConvDataForSigning), kept);
    EXPECT_EQ(block, std::vector<uint8_t>(kept->GetData(), kept->GetData() + kept->GetSize()));
}

TEST(PropertySets, HidingViewRemovesNames)
{
    CmPropertySet* inner = SetWith(Name::HasMotion, true);
    inner->SetProperty(Name::PrivacyMask, new CmStringProperty("mask"));
    CmPropertySetHidingProperties view(inner);
    EXPECT_EQ(true, Flag(view, Name::HasMotion));
    EXPECT_NE(nullptr, view.GetProperty(Name::PrivacyMask));

    view.HideProperty(Name::PrivacyMask);
    view.HideProperty(Name::PrivacyMask);
    view.HideProperty(Name::Transcoded); // absent from the inner set: no matter
    EXPECT_FALSE(view.HasProperty(Name::PrivacyMask));
    EXPECT_EQ(nullptr, view.GetProperty(Name::PrivacyMask));
    EXPECT_EQ(true, Flag(view, Name::HasMotion));

    // The clone has its own inner set and the same hidden names.
    std::unique_ptr<ImPropertySet> clone(view.Clone());
    EXPECT_EQ(typeid(CmPropertySetHidingProperties), typeid(*clone));
    EXPECT_EQ(nullptr, clone->GetProperty(Name::PrivacyMask));
    EXPECT_NE(view.GetProperty(Name::HasMotion), clone->GetProperty(Name::HasMotion));
    EXPECT_EQ(true, Flag(*clone, Name::HasMotion));

    const CmPropertySetHidingProperties none(nullptr);
    EXPECT_EQ(std::nullopt, Flag(none, Name::HasMotion));
    EXPECT_EQ(std::nullopt, Flag(*std::unique_ptr<ImPropertySet>(none.Clone()), Name::HasMotion));
}

TEST(PropertySets, ExtendedSetTellsEmptinessAndClonesPlain)
{
    CmExtendedPropertySet set;
    EXPECT_TRUE(set.IsEmpty());
    set.SetProperty(Name::SequenceNumber, new CmInt64Property(12));
    EXPECT_FALSE(set.IsEmpty());
    const std::unique_ptr<ImPropertySet> clone(set.Clone());
    EXPECT_EQ(typeid(CmPropertySet), typeid(*clone));
    EXPECT_EQ(12, dynamic_cast<const ImInt64Property&>(*clone->GetProperty(Name::SequenceNumber)).GetValue());
}
} // namespace
