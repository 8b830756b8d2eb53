/*
 * Exercises a table's settings: a change set or a whole bank configuration goes in, and the
 * outcome is read back from the table's getters and from what the fixture's storage recorded.
 * Write counts are taken before a call and compared after it, so a needless write fails as surely
 * as a missing one. Further cases age a table by its records, copy settings from a second table
 * and rebuild cached record times from the stored records. Cases that add records open the table
 * and a write cursor first, and close the cursor before checking anything.
 */
#include "Database/Records/ConfigurationChange.h"
#include "Database/Tables/TableTestSupport.h"
#include "Database/Tables/TableTime.h"

#include "Platform/Clock/SimulatedClock.h"

#include <gtest/gtest.h>

namespace NmDatabase::NmTableTest
{
namespace
{
constexpr uint64_t Hour = 3'600'000 * Ms;

// GoogleTest builds a new object for every test, so bank, table and recorded writes do not carry
// over from one case to the next.
class TableConfigurationTest : public ::testing::Test, public SmTableFixture
{
};

TEST_F(TableConfigurationTest, ApplyingAConfigurationWritesOnlyWhatChanged)
{
    // Setup may already have written, so the checks compare growth from this count, not absolute
    // numbers.
    const size_t before = storage->written.size();
    SmTableConfigurationChange same;
    // The flag is set, but to the value the table already has: that counts as no change, so the
    // result is false.
    same.m_firstFlag.set(true);
    EXPECT_FALSE(table->ApplyConfiguration(same));
    EXPECT_EQ(before, storage->written.size());

    SmTableConfigurationChange options;
    options.m_firstFlag.set(false);
    options.m_secondFlag.set(true);
    // True reports that the table changed, not that anything was written.
    EXPECT_TRUE(table->ApplyConfiguration(options));
    EXPECT_FALSE(table->IsArchivePruningEnabled());
    EXPECT_TRUE(table->IsLocalArchivingEnabled());
    // The options are the table's own, not the configuration's.
    EXPECT_EQ(before, storage->written.size());

    // What the configuration writer is given as the table's description.
    const struct
    {
        std::string description;
        std::string group;
        // The expected display name: the group is appended in brackets only if there is a
        // description, so a group alone gives an empty text.
        std::string text;
    } texts[] = {{"hall", "east", "hall (east)"}, {"hall", "", "hall"}, {"", "east", ""}};
    for (const auto& test : texts)
    {
        SmTableConfigurationChange change;
        change.m_description.set(test.description);
        change.m_thirdText.set(test.group);
        table->ApplyConfiguration(change);
        // Calling back() on an empty vector is undefined, so this has to stop the test, not merely
        // record a failure.
        ASSERT_FALSE(storage->displayNames.empty());
        EXPECT_EQ(test.text, storage->displayNames.back()) << test.description << "/" << test.group;
        EXPECT_EQ(test.description, table->GetDescription());
        EXPECT_EQ(test.group, table->GetGroup());
    }

    SmTableConfigurationChange buffering;
    buffering.m_preBufferMode.set(NmInterface::pre_buffer_mode_t(1));
    buffering.m_bufferedSpan.set(NmTimeStamp::CmTimeSpan::FromTicks(5000 * Ms));
    const size_t written = storage->written.size();
    EXPECT_TRUE(table->ApplyConfiguration(buffering));
    // Mode and span change together but cost a single write.
    EXPECT_EQ(written + 1, storage->written.size());
    EXPECT_EQ(1u, storage->written.back().m_preBufferMode);
    EXPECT_EQ(1u, table->GetPrebufferMode());
    EXPECT_EQ(1u, table->GetBufferingMode());
    // A mode alone keeps the active span.
    SmTableConfigurationChange memory;
    memory.m_preBufferMode.set(NmInterface::pre_buffer_mode_t(2));
    EXPECT_TRUE(table->ApplyConfiguration(memory));
    EXPECT_EQ(2u, table->GetPrebufferMode());
    EXPECT_EQ(NmTimeStamp::CmTimeSpan::FromTicks(5000 * Ms), table->GetBufferedTimeSpan());
}

TEST_F(TableConfigurationTest, OnlyLiveTablesWithLocalArchivingGrowOld)
{
    // Set up before the time is read, so that record times and age checks do not depend on how
    // long the test runs.
    NmPlatform::CmSimulatedClock clock;
    const uint64_t now = NmTableTime::Now().GetTicks();
    Columns({MediaName});
    table->Open();
    auto handle = table->OpenTableWriteCursorWithoutIntegrity();
    // Both ends of the record are more than one hour old and neither is more than three, which is
    // what the two limits below tell apart.
    Add(handle, {MediaName}, now - 3 * Hour, now - 2 * Hour);
    table->CloseTableWriteCursor(handle);
    const NmTimeStamp::CmTimeSpan hour = NmTimeStamp::CmTimeSpan::FromTicks(Hour);
    // The record is old enough, but local archiving is still off.
    EXPECT_FALSE(table->IsOlderThan(hour));
    SmTableConfigurationChange local;
    local.m_secondFlag.set(true);
    table->ApplyConfiguration(local);
    EXPECT_TRUE(table->IsOlderThan(hour));
    EXPECT_FALSE(table->IsOlderThan(hour + hour + hour));
    // Naming an archive source turns this into an archive table, which ends its ageing although
    // flag and record are unchanged.
    table->SetArchiveSource("live");
    EXPECT_TRUE(table->IsArchiveTable());
    EXPECT_FALSE(table->IsOlderThan(hour));
    table->Close();
}

TEST_F(TableConfigurationTest, CopyingTakesEncryptionSigningAndBuffering)
{
    SmTableFixture other;
    // The source has a password but no encryption enabled. After the copy the target must report
    // algorithm 0 and an empty password, so neither this text nor its own earlier "mine" may
    // remain.
    other.table->SetPassword("not encrypting");
    other.table->SetMetaData("site", "north");
    other.table->SetPrebufferMode(2, NmTimeStamp::CmTimeSpan::FromTicks(7000 * Ms));
    other.bank->SetSigningAlgorithm(2);
    // Starting from an encrypted target shows that copying resets the settings, since an untouched
    // default would pass as well.
    table->EnableEncryption({2, 64, "mine"});
    table->CopyConfigurationFrom(*other.table, "live source");
    EXPECT_EQ(0u, table->GetEncryptionSettings().m_algorithm);
    EXPECT_EQ("", table->GetPassword());
    EXPECT_EQ(2u, table->GetSigningAlgorithm());
    EXPECT_EQ(2u, table->GetPrebufferMode());
    EXPECT_EQ(NmTimeStamp::CmTimeSpan::FromTicks(7000 * Ms), table->GetBufferedTimeSpan());
    EXPECT_EQ("north", table->GetMetaData().at("site"));
    EXPECT_EQ("live source", table->GetArchiveSource());
    // The description is not part of the copy.
    EXPECT_EQ("lobby", table->GetDescription());
}

TEST_F(TableConfigurationTest, BankConfigurationCreatesItsColumnsAndIsWritten)
{
    SmTableBankCacheInformation cache;
    cache.m_info.m_description = "moved";
    cache.m_info.m_preBufferMode = 1;
    cache.m_info.m_bufferedTimeToKeep = NmTimeStamp::CmTimeSpan::FromTicks(3000 * Ms);
    cache.m_info.m_metaData = {{"a", "b"}};
    // The test creates no columns itself; the two found at the end come from applying this list.
    for (const std::string& name : {MediaName, PlainName})
    {
        SmColumnCacheInformation column;
        column.m_name = name;
        cache.m_columns.push_back(column);
    }
    table->Open();
    table->ApplyBankConfiguration(cache, false, 1, "enc:x", true, {2, 32, "x"});
    EXPECT_EQ("moved", storage->written.back().m_description);
    EXPECT_EQ(2u, storage->written.back().m_signingAlgorithm);
    EXPECT_EQ(1u, storage->written.back().m_passwordSelection);
    // The password reads back in plain form, not as the "enc:x" passed in.
    EXPECT_EQ("x", table->GetPassword());
    EXPECT_FALSE(table->IsArchivePruningEnabled());
    EXPECT_EQ(1u, table->GetPrebufferMode());
    EXPECT_TRUE(table->HasTableColumns({NmCommon::cistring_t(MediaName), NmCommon::cistring_t(PlainName)}));
    table->Close();
    EXPECT_EQ(2u, bank->GetColumnBanks().size());
}

TEST_F(TableConfigurationTest, CacheInformationIsRebuiltFromTheRecords)
{
    Columns({MediaName});
    table->Open();
    auto handle = table->OpenTableWriteCursorWithoutIntegrity();
    Add(handle, {MediaName}, T0, T0 + Ms);
    Add(handle, {MediaName}, T0 + Ms, T0 + 2 * Ms);
    table->CloseTableWriteCursor(handle);
    table->Close();
    // The reference is used again after the rebuild, so the bank has to keep this same object
    // alive throughout.
    CmColumnBank& columnBank = *bank->GetColumnBanks().front();
    // With both cached times wiped, correct values can only come from the records.
    columnBank.SetFirstRecordMetaData(0);
    columnBank.SetLastRecordMetaData(0);
    SmRepairInfo repairInfo;
    table->RebuildCacheInformation(repairInfo);
    EXPECT_FALSE(table->IsOpen());
    const SmColumnInformation information = table->GetColumnInformation().at(NmCommon::cistring_t(MediaName));
    EXPECT_EQ(T0, information.m_firstRecordMetaData);
    // The last record's begin is kept, not its end: the second record runs from T0 + Ms to T0 + 2
    // * Ms, and T0 + Ms is expected.
    EXPECT_EQ(T0 + Ms, information.m_lastRecordMetaData);

    // The same repair by the other route: on an open table, with only the last time wiped.
    columnBank.SetLastRecordMetaData(0);
    table->Open();
    table->RefreshColumnCacheInformation();
    table->Close();
    EXPECT_EQ(T0 + Ms, table->GetColumnInformation().at(NmCommon::cistring_t(MediaName)).m_lastRecordMetaData);

    const uint32_t cacheWrites = storage->cacheWrites;
    table->WriteCacheInformation();
    EXPECT_EQ(cacheWrites + 1, storage->cacheWrites);
    EXPECT_EQ(1u, table->GetCacheInformation().m_columns.size());
}

TEST_F(TableConfigurationTest, ForwardedValuesAndMarkers)
{
    EXPECT_TRUE(table->IsEmpty());
    EXPECT_EQ(NmTimeStamp::CmTimeSpan(), table->GetDuration());
    EXPECT_EQ("table", table->GetName());
    EXPECT_EQ(TablePath(), table->GetDirectory());
    EXPECT_EQ(root.Path().string(), table->GetParentDirectory());
    EXPECT_EQ(bank, table->GetBank());
    // No archive source has been set here, which is what makes the table live.
    EXPECT_TRUE(table->IsLiveTable());
    EXPECT_FALSE(table->IsMarkedTemporary());
    table->MarkTemporary();
    EXPECT_TRUE(table->IsMarkedTemporary());
    table->UnmarkTemporary();
    EXPECT_FALSE(table->IsMarkedTemporary());
}
} // namespace
} // namespace NmDatabase::NmTableTest
