/*
 * Exercises the property set from outside, through names and typed property interfaces. Records
 * are made with chosen presence flags, turned into sets by copy or by handing over, and the sets
 * are asked for their properties. The clone tests compare a set with its clone, once after the
 * original is gone and once for both ways of building.
 */
#include "Toolkits/Storage/Source/QVTStoragePropertySet.h"

#include "Toolkits/Framework/Core/TypedProperties.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
using namespace NmToolkit;

// Asks for the ten names that have a property and for two that must not, so a property too many is
// noticed as well as a missing one.
std::set<std::string> NamesOf(const ImPropertySet& set)
{
    std::set<std::string> names;
    for (const char* name : {"Next_Begin_Time", "Next_End_Time", "Prev_Begin_Time", "Prev_End_Time", "Sequence_Number",
                             "Has_Motion", "Recorded_Signatures", "Exported_Signatures", "Export_Disallowed",
                             "Motion_Level_Grid", "Motion_Sequence", "Recording_Sequence"})
        if (set.HasProperty(name))
            names.insert(name);
    return names;
}

// Only flags are set; the values stay as the record is created, which is enough where just the
// existence of a property counts.
SmStoragePropertyValues Present(std::initializer_list<int> numbers)
{
    SmStoragePropertyValues values;
    for (const int number : numbers)
        values.m_present[number] = true;
    return values;
}

// Only flagged values make properties, and the two column-selecting numbers never do.
TEST(QVTStoragePropertySet, FlagsDecideWhichPropertiesExist)
{
    const struct
    {
        std::initializer_list<int> flags;
        std::set<std::string> names;
    } cases[] = {
        {{}, {}},
        {{4, 5}, {"Sequence_Number", "Has_Motion"}},
        {{10, 11}, {}},
        {{0, 1, 2, 3}, {"Next_Begin_Time", "Next_End_Time", "Prev_Begin_Time", "Prev_End_Time"}},
        {{6, 7, 8, 9}, {"Recorded_Signatures", "Exported_Signatures", "Export_Disallowed", "Motion_Level_Grid"}},
    };
    for (const auto& c : cases)
    {
        // The temporary record is handed over, so this goes through the moving constructor.
        const CmQVTStoragePropertySet set(Present(c.flags));
        EXPECT_EQ(c.names, NamesOf(set));
        // The lookup must agree with HasProperty that the name is unknown, also when flags 10 and
        // 11 are set.
        EXPECT_EQ(nullptr, set.GetProperty("Motion_Sequence"));
    }
}

TEST(QVTStoragePropertySet, PropertiesCarryTheirFieldsTyped)
{
    // Number 8 is flagged although its value is false below: presence and value are separate, and
    // a false value must still make a property.
    SmStoragePropertyValues values = Present({0, 1, 2, 3, 4, 5, 8});
    values.m_nextBeginTime = 1700000000123;
    values.m_nextEndTime = 1700000000456;
    // Times are signed, so one before the epoch must come back as it was.
    values.m_prevBeginTime = -5;
    values.m_prevEndTime = 7;
    // 4294967298; cut to 32 bits it would read 2.
    values.m_sequenceNumber = 0x1'0000'0002;
    values.m_hasMotion = true;
    values.m_exportDisallowed = false;
    const CmQVTStoragePropertySet set(values);
    // The cast is to a reference, so a property of another type throws instead of giving a null to
    // test for.
    const auto time = [&set](const char* name)
    { return dynamic_cast<const ImUTCTimeProperty&>(*set.GetProperty(name)).GetValue(); };
    EXPECT_EQ(1700000000123, time("Next_Begin_Time"));
    EXPECT_EQ(1700000000456, time("Next_End_Time"));
    EXPECT_EQ(-5, time("Prev_Begin_Time"));
    EXPECT_EQ(7, time("Prev_End_Time"));
    EXPECT_EQ(0x1'0000'0002, dynamic_cast<const ImInt64Property&>(*set.GetProperty("Sequence_Number")).GetValue());
    EXPECT_TRUE(dynamic_cast<const ImBooleanProperty&>(*set.GetProperty("Has_Motion")).GetValue());
    EXPECT_FALSE(dynamic_cast<const ImBooleanProperty&>(*set.GetProperty("Export_Disallowed")).GetValue());
}

// A clone holds equal values in property objects of its own, and outlives the original.
TEST(QVTStoragePropertySet, CloneBuildsSeparateProperties)
{
    SmStoragePropertyValues values = Present({6, 9});
    values.m_recordedSignatures = {1, 2, 3};
    values.m_motionLevelGrid = {9};
    // Held by pointer so that the original can be destroyed while the clone lives on.
    auto original = std::make_unique<CmQVTStoragePropertySet>(values);
    std::unique_ptr<ImPropertySet> clone(original->Clone());
    ImProperty* originalSignatures = original->GetProperty("Recorded_Signatures");
    ImProperty* clonedSignatures = clone->GetProperty("Recorded_Signatures");
    ASSERT_NE(nullptr, clonedSignatures);
    // Compared while both sets exist; after the reset the first pointer is no longer valid.
    EXPECT_NE(originalSignatures, clonedSignatures);
    original.reset();
    // Read only after the original is gone, so bytes shared with it would show here.
    const auto& bytes = dynamic_cast<const ImByteArrayProperty&>(*clonedSignatures).GetValue();
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), bytes);
    EXPECT_EQ(NamesOf(*clone), (std::set<std::string>{"Recorded_Signatures", "Motion_Level_Grid"}));
}

// A clone answers every property with the original's value, whatever the set was made from.
TEST(QVTStoragePropertySet, CloneAnswersAsTheOriginal)
{
    // All ten properties, with a different number in each time and a different length for each
    // array, so values that changed places would be noticed.
    SmStoragePropertyValues values = Present({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    values.m_nextBeginTime = 11;
    values.m_nextEndTime = 12;
    values.m_prevBeginTime = 13;
    values.m_prevEndTime = 14;
    values.m_sequenceNumber = 15;
    values.m_hasMotion = true;
    values.m_recordedSignatures = {1, 2};
    values.m_exportedSignatures = {3};
    values.m_exportDisallowed = true;
    values.m_motionLevelGrid = {4, 5, 6};
    // Taken before the record is moved from below; being const, it can only be copied into the
    // set.
    const SmStoragePropertyValues copy = values;
    const CmQVTStoragePropertySet fromCopy(copy);
    // The byte arrays leave `values` here, so the record is not used again.
    const CmQVTStoragePropertySet handedOver(std::move(values));
    for (const ImPropertySet* original :
         {static_cast<const ImPropertySet*>(&fromCopy), static_cast<const ImPropertySet*>(&handedOver)})
    {
        const std::unique_ptr<ImPropertySet> clone(original->Clone());
        for (const char* name :
             {"Next_Begin_Time", "Next_End_Time", "Prev_Begin_Time", "Prev_End_Time", "Sequence_Number", "Has_Motion",
              "Recorded_Signatures", "Exported_Signatures", "Export_Disallowed", "Motion_Level_Grid"})
        {
            SCOPED_TRACE(name);
            const ImProperty* expected = original->GetProperty(name);
            const ImProperty* cloned = clone->GetProperty(name);
            ASSERT_NE(nullptr, expected);
            ASSERT_NE(nullptr, cloned);
            // Compares raw data through the common interface, which spares a cast to each property
            // type.
            EXPECT_EQ(std::vector<uint8_t>(expected->GetData(), expected->GetData() + expected->GetSize()),
                      std::vector<uint8_t>(cloned->GetData(), cloned->GetData() + cloned->GetSize()));
        }
    }
    // Checked after the set was cloned: cloning must leave the original's bytes in place, and
    // handing the record over must have brought them in.
    EXPECT_EQ(std::vector<uint8_t>({4, 5, 6}),
              std::vector<uint8_t>(handedOver.GetProperty("Motion_Level_Grid")->GetData(),
                                   handedOver.GetProperty("Motion_Level_Grid")->GetData() + 3));
}
} // namespace
