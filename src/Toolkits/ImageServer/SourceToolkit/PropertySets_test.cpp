/*
 * Checks which image-server properties a source toolkit exposes for a media response, and that the
 * property sets keep their own data. A failed Connect is enough to set up each case: it records
 * the requested names as flags before it throws, and CreatePropertySet and
 * CreatePacketPropertySets then filter a hand-built response by those flags. A property is visible
 * only if it was requested and the response carries a usable value for it. The first call yields
 * one set for the whole response, the second a slim set per packet.
 */
#include "Toolkits/ImageServer/SourceToolkit/ImageServerPropertySet.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"
#include "Toolkits/ImageServer/SourceToolkit/SlimImageServerPropertySet.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

namespace
{
using NmImageServer::CmMediaResponse;
using NmToolkit::CmImageServerSourceToolkit;

const char* const g_names[] = {"Next_Begin_Time",     "Prev_Begin_Time", "Sequence_Number",
                               "Recorded_Signatures", "Has_Motion",      "Privacy_Mask"};

const char* const g_anonymous = R"(<toolkit type="source"><provider>is</provider><config>
<server_uri>http://127.0.0.1:9</server_uri><device_id>cam</device_id>
<authorization method="anonymous"/></config></toolkit>)";

// A toolkit whose last Connect asked for `names`; anonymous authorization fails the connect
// itself before anything is created.
std::unique_ptr<CmImageServerSourceToolkit> AskingFor(const NmToolkit::property_names_t& names,
                                                      NmToolkit::property_names_t* supported = nullptr)
{
    auto toolkit = std::make_unique<CmImageServerSourceToolkit>(g_anonymous);
    NmToolkit::property_names_t ignored;
    // Connect has to throw, yet it fills the list of supported names first, so a caller that
    // passes `supported` can still inspect it.
    EXPECT_THROW(toolkit->Connect(names, supported != nullptr ? *supported : ignored, 1000),
                 NmToolkit::ImAuthorizationError);
    return toolkit;
}

// The three times are the previous, current and next begin times, so both neighbours differ from
// the current 1000 and count as present. `hasMotion` holds one digit per packet and may be shorter
// than `packets`.
CmMediaResponse Response(const std::string& sequence, const std::string& hasMotion, size_t packets)
{
    CmMediaResponse response(1, 900, 1000, 1100, 0, sequence, hasMotion, nullptr);
    for (size_t i = 0; i < packets; ++i)
        response.packets.push_back(NmToolkit::MakeByteBuffer(4));
    return response;
}

// Returns -1 for a property that is absent or of another type, which keeps absence distinct from a
// sequence number that reads 0.
int64_t Int64Of(const NmToolkit::ImPropertySet& set, const char* name)
{
    auto* property = dynamic_cast<NmToolkit::ImInt64Property*>(set.GetProperty(name));
    return property != nullptr ? property->GetValue() : -1;
}

// Absent and false both give false here, so a test that must tell them apart also asks
// HasProperty.
bool BooleanOf(const NmToolkit::ImPropertySet& set, const char* name)
{
    auto* property = dynamic_cast<NmToolkit::ImBooleanProperty*>(set.GetProperty(name));
    return property != nullptr && property->GetValue();
}

TEST(ImageServerPropertySets, ConnectRecordsOnlyTheSixNamesAsWritten)
{
    NmToolkit::property_names_t supported;
    auto toolkit = AskingFor({"Has_Motion", "Motion_Level", "has_motion"}, &supported);
    // Matching is exact and case-sensitive: Motion_Level and has_motion are dropped without an
    // error.
    EXPECT_EQ(NmToolkit::property_names_t{"Has_Motion"}, supported);
    EXPECT_EQ(16u, toolkit->GetDeliveredPropertyFlags());
    NmToolkit::property_names_t again;
    // A second Connect replaces the delivered flags but adds to the connection flags: 16 for
    // Has_Motion, then 4 for Sequence_Number, leaves 4 delivered and 16 + 4 = 20 for the
    // connection.
    EXPECT_THROW(toolkit->Connect({"Sequence_Number"}, again, 0), NmToolkit::ImAuthorizationError);
    EXPECT_EQ(4u, toolkit->GetDeliveredPropertyFlags());
    EXPECT_EQ(20u, toolkit->GetConnectionPropertyFlags());
}

TEST(ImageServerPropertySets, OnlyRequestedAndPresentPropertiesAreVisible)
{
    const CmMediaResponse response = Response(" 42", "0010", 4);
    // With no names requested, even the values that the response does carry stay hidden.
    const auto none = AskingFor({})->CreatePropertySet(response);
    for (const char* name : g_names)
        EXPECT_FALSE(none->HasProperty(name)) << name;

    // The end pointer is written as a literal 6, so it must change together with the length of
    // g_names.
    const auto toolkit = AskingFor({g_names, g_names + 6});
    const auto set = toolkit->CreatePropertySet(response);
    // One moving packet is enough for the whole response: "0010" has a single 1, in its third
    // digit.
    EXPECT_TRUE(BooleanOf(*set, "Has_Motion"));
    // The leading space in " 42" does not stop the number from being read.
    EXPECT_EQ(42, Int64Of(*set, "Sequence_Number"));
    auto* next = dynamic_cast<NmToolkit::ImUTCTimeProperty*>(set->GetProperty("Next_Begin_Time"));
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(1100, next->GetValue());
    EXPECT_TRUE(set->HasProperty("Prev_Begin_Time"));
    EXPECT_EQ(nullptr, set->GetProperty("has_motion"));
    // Nothing was recorded and no mask masks a cell.
    EXPECT_FALSE(set->HasProperty("Recorded_Signatures"));
    EXPECT_FALSE(set->HasProperty("Privacy_Mask"));

    // The last record: next equals current; a sequence that starts with a letter reads 0.
    CmMediaResponse last(1, 0, 1000, 1000, 0, "x7", "", nullptr);
    const auto lastSet = toolkit->CreatePropertySet(last);
    EXPECT_FALSE(lastSet->HasProperty("Next_Begin_Time"));
    EXPECT_FALSE(lastSet->HasProperty("Prev_Begin_Time"));
    // The property is still present with the value 0; had it been absent, Int64Of would have given
    // -1.
    EXPECT_EQ(0, Int64Of(*lastSet, "Sequence_Number"));
    EXPECT_FALSE(BooleanOf(*lastSet, "Has_Motion"));
}

TEST(ImageServerPropertySets, EachPacketHasItsOwnMotion)
{
    const auto toolkit = AskingFor({"Has_Motion", "Sequence_Number"});
    std::vector<std::unique_ptr<NmToolkit::CmSlimImageServerPropertySet>> sets;
    // Three motion digits for four packets leave the last packet without a known state, while the
    // sequence number 9 is shared by the packets.
    toolkit->CreatePacketPropertySets(Response("9", "001", 4), sets);
    ASSERT_EQ(4u, sets.size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(sets[i]->HasProperty("Has_Motion")) << i;
        // Only the digit at index 2 is 1, so the first two packets report a known false.
        EXPECT_EQ(i == 2, BooleanOf(*sets[i], "Has_Motion")) << i;
        EXPECT_EQ(9, Int64Of(*sets[i], "Sequence_Number")) << i;
    }
    // Unknown motion is absent rather than false, and GetProperty agrees with HasProperty by
    // returning null.
    EXPECT_FALSE(sets[3]->HasProperty("Has_Motion"));
    EXPECT_EQ(nullptr, sets[3]->GetProperty("Has_Motion"));
    EXPECT_FALSE(sets[0]->HasProperty("Next_Begin_Time"));
    // Clone returns a raw pointer that the caller must delete, hence the unique_ptr.
    const std::unique_ptr<NmToolkit::ImPropertySet> clone(sets[2]->Clone());
    EXPECT_TRUE(BooleanOf(*clone, "Has_Motion"));
}

TEST(ImageServerPropertySets, MasksSignaturesAndClonesAreCopies)
{
    auto definition = std::make_shared<NmMediaProcessing::CmPrivacyMaskGridDefinition>();
    definition->AddSolidMethod(1, false, 255, 0, 0);
    definition->SetSize(2, 2);
    CmMediaResponse response = Response("1", "1", 1);
    response.privacyMaskState.SetDefinition("grid", definition, NmTimeStamp::CmTimeStamp());
    // Only the first of the three bytes is written; the later comparison expects the other two to
    // be zero.
    response.signatures.Resize(3)[0] = 0x5A;

    const auto toolkit = AskingFor({"Privacy_Mask", "Recorded_Signatures"});
    // A mask that masks no cell is absent.
    EXPECT_FALSE(toolkit->CreatePropertySet(response)->HasProperty("Privacy_Mask"));
    // The cell is set in a copy, and the response then gets that copy under the same name in place
    // of the empty grid.
    auto masked = std::make_shared<NmMediaProcessing::CmPrivacyMaskGridDefinition>(*definition);
    masked->SetCell(1, 0, 1);
    response.privacyMaskState.SetDefinition("grid", masked, NmTimeStamp::CmTimeStamp());

    auto set = toolkit->CreatePropertySet(response);
    auto* mask = dynamic_cast<NmToolkit::ImPrivacyMaskProperty*>(set->GetProperty("Privacy_Mask"));
    ASSERT_NE(nullptr, mask);
    EXPECT_EQ(1u, mask->GetMaskIdentifier());
    EXPECT_FALSE(mask->IsEmpty(false));
    auto* signatures = dynamic_cast<NmToolkit::ImByteArrayProperty*>(set->GetProperty("Recorded_Signatures"));
    ASSERT_NE(nullptr, signatures);
    EXPECT_EQ((std::vector<uint8_t>{0x5A, 0, 0}), signatures->GetValue());

    std::unique_ptr<NmToolkit::ImPropertySet> clone(set->Clone());
    auto& copy = dynamic_cast<NmToolkit::CmImageServerPropertySet&>(*clone);
    EXPECT_EQ(set->GetRequestedFlags(), copy.GetRequestedFlags());
    EXPECT_EQ(set->GetPresentFlags(), copy.GetPresentFlags());
    // Changing the original's bytes and then destroying it shows that the clone shares no storage
    // with it. After the reset, `mask` and `signatures` must not be used, since they point to
    // properties obtained from that set.
    signatures->GetValue()[0] = 1;
    set.reset();
    auto* copied = dynamic_cast<NmToolkit::ImByteArrayProperty*>(copy.GetProperty("Recorded_Signatures"));
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ(0x5A, copied->GetValue()[0]);
    EXPECT_TRUE(copy.HasProperty("Privacy_Mask"));
}
} // namespace
