#include "Database/Records/OfflineConfigurationHelper.h"

#include "Database/Records/DatabaseHelper.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace NmDatabase;

TEST(OfflineConfigurationHelper, EntriesAreFoundAndReplacedWithoutRegardToCase)
{
    NmInternal::CmSimpleOfflineConfigurationHelper helper;
    SmTableConfigurationChange stored;
    stored.m_description.set("camera 1");
    helper.SetOfflineConfiguration("Cam1", stored);
    SmTableConfigurationChange found;
    EXPECT_TRUE(helper.GetOfflineConfiguration("cAM1", found));
    EXPECT_EQ("camera 1", found.m_description.value());

    SmTableConfigurationChange replacement;
    replacement.m_preBufferMode.set(NmInterface::pre_buffer_memory);
    helper.SetOfflineConfiguration("CAM1", replacement);
    SmTableConfigurationChange merged;
    merged.m_description.set("kept");
    EXPECT_TRUE(helper.GetOfflineConfiguration("cam1", merged));
    EXPECT_EQ(2u, merged.m_preBufferMode.value());
    EXPECT_EQ("kept", merged.m_description.value());
    EXPECT_FALSE(merged.m_bufferedSpan.has_value());

    // Never stored: false, and the record stays as it was.
    SmTableConfigurationChange untouched;
    EXPECT_FALSE(helper.GetOfflineConfiguration("cam2", untouched));
    EXPECT_FALSE(untouched.m_description.has_value());
    // An entry without fields answers false too.
    helper.SetOfflineConfiguration("empty", SmTableConfigurationChange());
    EXPECT_FALSE(helper.GetOfflineConfiguration("EMPTY", untouched));
    helper.RemoveOfflineConfiguration("Cam1");
    EXPECT_FALSE(helper.GetOfflineConfiguration("cam1", untouched));
}

TEST(OfflineConfigurationHelper, AbsentValuesAreRefusedAndSelfMergesChangeNothing)
{
    SmTableConfigurationChange change;
    // Each kind of value names itself in the error's location.
    const struct
    {
        std::function<void()> read;
        std::string location;
    } absent[] = {
        {[&] { change.m_firstFlag.value(); }, "NmDatabase::optional<bool>::value"},
        {[&] { change.m_bufferedSpan.value(); }, "NmDatabase::optional<class NmTimeStamp::CmTimeSpan>::value"},
        {[&] { change.m_preBufferMode.value(); },
         "NmDatabase::optional<enum NmDatabase::NmInterface::pre_buffer_mode_t>::value"},
        {[&] { change.m_description.value(); },
         "NmDatabase::optional<class std::basic_string<char,struct std::char_traits<char>,class "
         "std::allocator<char> > >::value"},
    };
    for (const auto& c : absent)
    {
        try
        {
            c.read();
            ADD_FAILURE() << c.location;
        }
        catch (const NmError::CmIntegrityError& error)
        {
            EXPECT_STREQ("Property not set", error.what());
            EXPECT_EQ(1, error.GetErrorCode());
            EXPECT_EQ(0u, error.GetLocation().find(c.location + " (line ")) << error.GetLocation();
        }
    }
    change.m_tableName = "t";
    change.m_thirdText.set("third");
    EXPECT_TRUE(change.Merge(change));
    EXPECT_EQ("third", change.m_thirdText.value());

    SmBankConfigurationChange bank;
    SmBankConfigurationChange source;
    source.m_bankId = "never copied";
    EXPECT_FALSE(bank.Merge(source));
    source.m_maximumSize.set(5);
    EXPECT_TRUE(bank.Merge(source));
    EXPECT_EQ(5u, bank.m_maximumSize.value());
    EXPECT_TRUE(bank.m_bankId.empty());
}

TEST(OfflineConfigurationHelper, TableConfigurationsStartFromTheKeptOne)
{
    NmInternal::CmSimpleOfflineConfigurationHelper helper;
    SmTableConfigurationChange kept;
    kept.m_preBufferMode.set(NmInterface::pre_buffer_disk);
    kept.m_bufferedSpan.set(NmTimeStamp::CmTimeSpan(0, 0, 0, 30));
    kept.m_secondFlag.set(true);
    helper.SetOfflineConfiguration("table", kept);

    SmTableConfiguration without{"table", "described", false, 2, 5000, false, true};
    const SmTableConfigurationChange change = DatabaseHelper::ConvertTableConfiguration(without, helper);
    EXPECT_EQ("table", change.m_tableName);
    EXPECT_EQ("described", change.m_description.value());
    EXPECT_TRUE(change.m_firstFlag.value());
    EXPECT_EQ(1u, change.m_preBufferMode.value());
    EXPECT_EQ(30, change.m_bufferedSpan.value().GetSeconds());
    EXPECT_TRUE(change.m_secondFlag.value());

    SmTableConfiguration with{"table", "", true, 2, 5000, false, false};
    const SmTableConfigurationChange buffered = DatabaseHelper::ConvertTableConfiguration(with, helper);
    EXPECT_EQ(2u, buffered.m_preBufferMode.value());
    EXPECT_EQ(5000, buffered.m_bufferedSpan.value().GetMilliseconds());
    EXPECT_FALSE(buffered.m_secondFlag.value());
    EXPECT_FALSE(buffered.m_firstFlag.value());
}
