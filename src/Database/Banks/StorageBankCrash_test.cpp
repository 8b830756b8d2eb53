/*
 * Cuts the file work of a storage bank short at one change after another and checks what the next
 * start would read from disk. AtEveryCrash prepares a folder, runs a workload until the cut or to
 * its end, and then Find opens the folder with newly made objects and collects the outcome in an
 * SmFound. The test's check compares that with the states it allows, more strictly when the
 * workload had returned. The two tests cover the making of a new bank and the changing of an old
 * one whose cache file must not outlive a later table change.
 */
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Banks/BankConfigurationHelper.h"
#include "Database/Banks/CacheController.h"
#include "Database/Banks/RootStorage.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Banks/StorageBankConfigurationLoader.h"
#include "Database/Security/PasswordManager.h"
#include "Database/Storage/DatabaseStorage.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace NmDatabase
{
namespace
{
constexpr const char* Master = "bank-master-01";
// The checks compare a surviving cache file with this text as a whole, so a shortened or rewritten
// file counts as a failure too.
constexpr const char* OldCache = "<?xml version=\"1.0\"?>\n<bank version=\"1.2\">\n</bank>\n";

// What a start finds of the bank.
struct SmFound
{
    // Says only that config.xml or config.xml.tmp is there. It stays true when reading them fails,
    // and `error` then holds the reason.
    bool configuration = false;
    std::string error;
    std::string description;
    // In ticks. Zero also remains when opening failed, so `error` has to be looked at before this
    // value means anything.
    uint64_t lastRun = 0;
    bool cache = false;
    std::string cacheText;
};

class StorageBankCrashTest : public ::testing::Test
{
protected:
    using workload_t = std::function<void(CmStorageBank& bank)>;

    // Each call builds a separate root storage, cache controller and password manager over the
    // same folder. What a later bank knows therefore comes from disk and not from the memory of
    // the bank before the cut.
    std::unique_ptr<CmStorageBank> Bank()
    {
        const NmFile::CmDirectory directory(m_path);
        return std::make_unique<CmStorageBank>(std::make_shared<RootStorage>(false, true, &m_sink), directory,
                                               "bank-id", m_sink, std::make_shared<CacheController>(directory, &m_sink),
                                               std::make_shared<PasswordManager>());
    }
    // Opened as a start opens it, with the configuration it read.
    std::unique_ptr<CmStorageBank> Opened(SmStorageBankConfiguration& configuration)
    {
        uint32_t selection = 0;
        StorageBankConfigurationLoader().LoadConfiguration(
            configuration,
            NmFile::CmFile(m_path, BankConfigurationHelper::GetConfigurationFileName(NmFile::CmDirectory(m_path))),
            Master, selection);
        auto bank = Bank();
        bank->OpenExisting(Master, configuration, selection);
        return bank;
    }
    // The old bank, described "old", with the cache file its last run wrote.
    void PrepareOld()
    {
        // The order matters: the bank has to be open before its description can change, and the
        // cache file comes last so that these steps cannot affect it. The temporary stream closes
        // at the end of its statement, so the whole text is handed over before the workload
        // begins.
        auto bank = Bank();
        bank->OpenNew(Master);
        SmBankSettingsUpdate update;
        update.m_description = std::string("old");
        bank->ApplyBankDescription(update);
        std::ofstream(m_path + "/cache.xml", std::ios::binary) << OldCache;
    }
    SmFound Find()
    {
        // The cache file is read before Opened runs, because opening the bank may itself touch the
        // folder and the checks want the state the cut left.
        SmFound found;
        const std::string cache = m_path + "/cache.xml";
        found.cache = std::filesystem::exists(cache);
        if (found.cache)
        {
            std::ifstream input(cache, std::ios::binary);
            found.cacheText.assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
        }
        // A lone config.xml.tmp counts as a configuration as well; Opened asks
        // GetConfigurationFileName which file to read. With neither file the result has an empty
        // `error` although nothing was opened, so checks look at `configuration` too.
        if (!std::filesystem::exists(m_path + "/config.xml") && !std::filesystem::exists(m_path + "/config.xml.tmp"))
            return found;
        found.configuration = true;
        // A CmError becomes text that the check can compare. Exceptions of other types are not
        // caught here.
        try
        {
            SmStorageBankConfiguration configuration;
            auto bank = Opened(configuration);
            found.description = bank->GetDescription();
            found.lastRun = configuration.m_lastSuccessfulArchiveRun.GetTicks();
        }
        catch (const NmError::CmError& error)
        {
            found.error = error.GetDescription();
        }
        return found;
    }
    // `workload` cut at every change in every power-loss mode; `check` sees what a start
    // finds and whether the workload had returned.
    void AtEveryCrash(const std::function<void()>& prepare, const std::function<void()>& workload,
                      const std::function<void(const SmFound&, bool)>& check)
    {
        // The fault scope and the clock have to cover all repetitions, so they are declared before
        // the run and destroyed after it.
        NmPlatform::CmFileFaultScope faults;
        NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
        NmTestSupport::CmCrashRun run(
            m_root.Path().string(), [&](const std::string&) { prepare(); },
            [&](NmTestSupport::CmCrashRun& self)
            {
                workload();
                // Reached only when the workload came back without an exception, which is what
                // lets a check demand the new state when `returned` is true.
                self.Acknowledge("done");
            });
        NmTestSupport::AtEveryCrash(run, [&](bool returned) { check(Find(), returned); });
    }
    // Once a later change of the tables is acknowledged no cache file is left; before, none or
    // exactly the one written before.
    static void ExpectNoStaleCache(const SmFound& found, bool returned)
    {
        // For example, a cut before the table write may leave OldCache complete or no file, but a
        // file holding half of it fails. After the acknowledgement even the complete OldCache
        // fails, since it no longer describes the tables.
        if (returned)
        {
            EXPECT_FALSE(found.cache);
        }
        else if (found.cache)
        {
            EXPECT_EQ(found.cacheText, OldCache);
        }
    }

    // Declared before m_path, whose initializer uses it. The run works on this root while the bank
    // lies one level below, so the making of the bank folder itself is within the area that is
    // cut.
    NmTestSupport::CmTempDirectory m_root;
    std::string m_path = m_root / "bank";
    NmBankCacheTest::CmRecordingSink m_sink;
};
} // namespace

TEST_F(StorageBankCrashTest, NewBankIsWholeOrAbsent)
{
    // The preparation is empty because the bank folder must not exist yet; OpenNew alone makes
    // everything the check sees.
    AtEveryCrash([] {}, [&] { Bank()->OpenNew(Master); },
                 [&](const SmFound& found, bool returned)
                 {
                     EXPECT_FALSE(found.cache);
                     // A cut before the configuration is whole leaves a folder that holds no
                     // bank data, to be made a bank again, never one whose configuration is torn.
                     if (returned || Bank()->ContainsBankData())
                     {
                         // A folder without bank data is accepted only while OpenNew had not
                         // returned. In the other cases the configuration must exist and open
                         // without an error.
                         EXPECT_TRUE(found.configuration);
                         EXPECT_EQ(found.error, "");
                     }
                 });
}

TEST_F(StorageBankCrashTest, SettingsAreOldOrNewAndTheCacheNeverStale)
{
    // Differs from the zero that a bank without an archive run reports, so old and new can be told
    // apart.
    const NmTimeStamp::CmTimeStamp run(1'700'000'000'000);
    const struct
    {
        const char* name;
        workload_t workload;
        // Tells whether the found state is the one after the change. The byte count case answers
        // false throughout, since it leaves description and last run alone and only the old state
        // is right.
        std::function<bool(const SmFound&)> isNew;
        // Whether the change is to the configuration, which must then be new once acknowledged.
        bool changesSettings;
    } cases[] = {
        {"description",
         [](CmStorageBank& bank)
         {
             SmBankSettingsUpdate update;
             update.m_description = std::string("new");
             bank.ApplyBankDescription(update);
         },
         [](const SmFound& found) { return found.description == "new"; }, true},
        {"last run", [&](CmStorageBank& bank) { bank.SetLastSuccessfulArchiveRun(run); },
         [&](const SmFound& found) { return found.lastRun == run.GetTicks() && found.description == "old"; }, true},
        {"bytes after a cache load", [](CmStorageBank& bank) { bank.AddUsedSpace(5); },
         [](const SmFound&) { return false; }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        AtEveryCrash([&] { PrepareOld(); },
                     [&]
                     {
                         // As a start that read the cache file leaves the bank.
                         SmStorageBankConfiguration configuration;
                         auto bank = Opened(configuration);
                         bank->SetLoadedUsedSpace(true, 0);
                         // The settings change comes first and the table write second, so there
                         // are cuts between the two. `returned` is true only if both finished, and
                         // from then on OldCache would be stale.
                         c.workload(*bank);
                         // A change of the tables that follows, acknowledged once it is durable.
                         CmDatabaseStorage::WriteFile(NmFile::CmFile(m_path, "table.dat"), "records");
                     },
                     [&](const SmFound& found, bool returned)
                     {
                         // PrepareOld had finished before the workload began, so a configuration
                         // has to be found at each cut. The assertion leaves only this lambda, not
                         // the test.
                         ASSERT_TRUE(found.configuration);
                         EXPECT_EQ(found.error, "");
                         // Both values must be old together. In the "last run" case "old" with 0
                         // is the old state and "old" with the ticks of `run` the new one; an
                         // empty description matches neither.
                         const bool isOld = found.description == "old" && found.lastRun == 0;
                         EXPECT_TRUE(isOld || c.isNew(found)) << found.description << " " << found.lastRun;
                         if (returned && c.changesSettings)
                         {
                             EXPECT_TRUE(c.isNew(found));
                         }
                         ExpectNoStaleCache(found, returned);
                     });
        // Ends the test at the first failing case, because a failed assertion in the lambda does
        // not stop the loop by itself.
        if (HasFailure())
            return;
    }
}
} // namespace NmDatabase
