/*
 * Drives CmStorageBank against real files in a temporary directory and checks both its answers and
 * what it leaves on disk. A bank is created with OpenNew, and many tests then open a second object
 * on the same directory, so state has to travel through config.xml. That second open first needs
 * the configuration and password selection that StorageBankConfigurationLoader reads. Errors are
 * compared as text, and events collect in one sink that the banks of a test share. Where time,
 * free disk space or FIPS mode matter, they are simulated so that exact results can be expected.
 */
#include "Database/Banks/BankCacheTestSupport.h"
#include "Database/Banks/CacheController.h"
#include "Database/Banks/RootStorage.h"
#include "Database/Banks/StorageBank.h"
#include "Database/Banks/StorageBankConfigurationLoader.h"
#include "Database/Banks/StorageBankFactory.h"
#include "Database/Tasks/ScheduleTestSupport.h"
#include "Database/Banks/TableBank.h"
#include "Database/ColumnStore/RepairInfo.h"
#include "Database/Crypto/EncryptionHelper.h"
#include "Database/Security/PasswordManager.h"

#include "Primitives/Common/Error.h"

#include "TestSupport/Command.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"

#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/FipsMode/FipsMode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NmDatabase
{
namespace
{
constexpr const char* Master = "bank-master-01";
// Reaches the banks through the environment variable the fixture sets. It differs from Master, so
// a check can tell which of the two passwords was used.
constexpr const char* DefaultMaster = "default-pass14";
constexpr uint64_t MiB = 1048576;

// Turns the outcome of an action into one string: the error's message, then " <- " and the message
// of its direct inner error if there is one. Deeper levels are left out, and exceptions of other
// types pass through and fail the test.
std::string Failure(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const NmError::CmError& error)
    {
        const NmError::CmError* inner = error.GetInnerError();
        return error.GetMessage() + (inner != nullptr ? " <- " + inner->GetMessage() : "");
    }
    return "no error";
}

class StorageBankTest : public ::testing::Test
{
protected:
    // Makes a bank that is not open yet. Root storage, cache controller and password manager are
    // new on each call, so two banks on one path share just the files and m_sink. Whether the bank
    // may write is decided by the flag given to RootStorage.
    std::unique_ptr<CmStorageBank> Bank(bool writable = true, const std::string& path = "")
    {
        const NmFile::CmDirectory directory(path.empty() ? m_path : path);
        return std::make_unique<CmStorageBank>(std::make_shared<RootStorage>(false, writable, &m_sink), directory,
                                               "bank-id", m_sink, std::make_shared<CacheController>(directory, &m_sink),
                                               std::make_shared<PasswordManager>());
    }
    // What a start reads back of the bank's "config.xml".
    SmStorageBankConfiguration Load(const std::string& password, uint32_t& selection)
    {
        // The selection is an output as well: callers hand it on to OpenExisting together with the
        // configuration.
        SmStorageBankConfiguration configuration;
        StorageBankConfigurationLoader().LoadConfiguration(configuration, NmFile::CmFile(m_path, "config.xml"),
                                                           password, selection);
        return configuration;
    }
    // Loads and opens what is on disk at m_path. The password is fixed to Master, so this does not
    // suit a bank whose master password was changed or defaulted.
    std::unique_ptr<CmStorageBank> Reopened(bool writable = true)
    {
        uint32_t selection = 0;
        const SmStorageBankConfiguration configuration = Load(Master, selection);
        auto bank = Bank(writable);
        bank->OpenExisting(Master, configuration, selection);
        return bank;
    }
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before the next line runs. The bank directory must exist already.
    void WriteCache() { std::ofstream(m_path + "/cache.xml") << "<bank/>"; }
    bool HasCache() { return std::filesystem::exists(m_path + "/cache.xml"); }
    std::string XPath(const std::string& expression)
    {
        // Error output is merged into the result, so a missing file or a bad expression shows up
        // in the failed comparison instead of looking like an empty value. Quoting keeps the shell
        // from reading the parentheses and slashes of the expression.
        std::string text =
            NmTestSupport::CommandOutput("xmllint --xpath " + NmTestSupport::ShellQuoted(expression) + " " +
                                         NmTestSupport::ShellQuoted(m_path + "/config.xml") + " 2>&1");
        // One trailing newline is dropped so that expected values can be written plainly.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    // Must stay ahead of m_path, which is built from it: members are initialised in the order of
    // their declaration.
    NmTestSupport::CmTempDirectory m_temp;
    std::string m_path = m_temp / "banks/one";
    // Banks receive this sink's address, so it has to outlive them. Banks local to a test body are
    // gone before the fixture is destroyed.
    NmBankCacheTest::CmRecordingSink m_sink;
    NmTestSupport::CmScopedEnvironmentVariable m_default{"QM_DATABASE_DEFAULT_MASTER_PASSWORD", DefaultMaster};
};
} // namespace

TEST_F(StorageBankTest, NewBankWritesAConfigurationItsPasswordReads)
{
    auto bank = Bank();
    bank->OpenNew(Master);
    // The shell appends the exit status to the output. Exactly "0" and a newline therefore means
    // that xmllint both succeeded and printed no complaint.
    EXPECT_EQ(NmTestSupport::CommandOutput("xmllint --noout " + NmTestSupport::ShellQuoted(m_path + "/config.xml") +
                                           " 2>&1; echo $?"),
              "0\n");
    EXPECT_EQ(XPath("string(//@id)"), "bank-id");
    EXPECT_EQ(XPath("string(//table_passwords_are_fips_compliant)"), "1");
    EXPECT_TRUE(CmStorageBank::CheckMasterPassword(Master, m_path));
    EXPECT_FALSE(CmStorageBank::CheckMasterPassword("another-pass-1", m_path));
    // This directory was never created. A missing configuration has to count as a failed check,
    // not as an exception.
    EXPECT_FALSE(CmStorageBank::CheckMasterPassword(Master, m_temp / "nothing"));
    EXPECT_EQ(bank->GetMasterPassword(), Master);

    // An empty password stands for the default master password, which then reads the file.
    const std::string other = m_temp / "other";
    auto defaulted = Bank(true, other);
    defaulted->OpenNew("");
    EXPECT_EQ(defaulted->GetMasterPassword(), DefaultMaster);
    EXPECT_TRUE(CmStorageBank::CheckMasterPassword("", other));
    EXPECT_TRUE(CmStorageBank::CheckMasterPassword(DefaultMaster, other));
}

TEST_F(StorageBankTest, OpeningAnOpenBankIsRefused)
{
    auto bank = Bank();
    bank->OpenNew(Master);
    // OpenNew wraps the refusal in an error of its own, so two messages are joined here, while
    // OpenExisting below lets the same refusal through bare.
    EXPECT_EQ(Failure([&] { bank->OpenNew(Master); }),
              "Error creating bank! <- An already open bank cannot be opened!");
    EXPECT_EQ(Failure([&] { bank->OpenExisting(Master, SmStorageBankConfiguration(), 1); }),
              "An already open bank cannot be opened!");
    bank->Close();
    // The second call checks that closing a closed bank does nothing and does not throw.
    bank->Close();
    // A closed bank writes nothing more.
    const auto before = std::filesystem::last_write_time(m_path + "/config.xml");
    bank->SetLastSuccessfulArchiveRun(NmTimeStamp::CmTimeStamp::FromTicks(5));
    EXPECT_EQ(std::filesystem::last_write_time(m_path + "/config.xml"), before);
    // The bank was built on writable storage, so the answer is false because it is closed.
    EXPECT_FALSE(bank->IsBankWritable());
}

TEST_F(StorageBankTest, SettingsSurviveTheirConfigurationFile)
{
    // The bank is a temporary and is destroyed with this statement, so no earlier object is open
    // when Reopened reads the file.
    Bank()->OpenNew(Master);
    {
        auto bank = Reopened();
        SmBankSettingsUpdate update;
        // The text holds characters that XML must escape, which checks both writing and reading
        // back.
        update.m_description = std::string("Lobby <east> & \"west\"");
        update.m_maximumSize = 7 * MiB;
        // A tick is 100 nanoseconds, so 600,000,000 ticks are 60 seconds, which the file shows as
        // max_minutes 1.
        update.m_maximumAge = NmTimeStamp::CmTimeSpan::FromTicks(600'000'000);
        bank->ApplyBankDescription(update);
        bank->SetLastSuccessfulArchiveRun(NmTimeStamp::CmTimeStamp(1'700'000'000'000));
    }
    // The limits are written for other readers; the database hands them to the bank again.
    EXPECT_EQ(XPath("string(//max_size_in_mb)"), "7");
    EXPECT_EQ(XPath("string(//max_minutes)"), "1");
    EXPECT_EQ(XPath("string(//description)"), "Lobby <east> & \"west\"");
    auto bank = Reopened();
    EXPECT_EQ(bank->GetDescription(), "Lobby <east> & \"west\"");
    EXPECT_EQ(bank->GetArchiveLink().m_ownDirectory.GetPath(), m_path);

    // Only the fields present change.
    SmBankSettingsUpdate partial;
    // The age is left unset in this update. Reopening did not restore the one minute from the file
    // either, so GetMaxAge below is still zero.
    partial.m_maximumSize = 9 * MiB;
    bank->ApplyBankDescription(partial);
    EXPECT_EQ(bank->GetDescription(), "Lobby <east> & \"west\"");
    EXPECT_EQ(bank->GetMaxSize(), 9 * MiB);
    EXPECT_EQ(bank->GetMaxAge().GetTicks(), 0);
    EXPECT_EQ(XPath("string(//max_size_in_mb)"), "9");
}

TEST_F(StorageBankTest, ScheduledRunFollowsTheLastRunButNeverLiesInThePast)
{
    using namespace NmScheduleTest;
    NmPlatform::CmSimulatedClock clock;
    // These seconds are 15 June 2030, 12:00 UTC, so the last run of 20 June used below lies in the
    // future. The clock has to be set before SetCurrentTime reads it.
    clock.SetRealTimeNanoseconds(int64_t{1'907'755'200} * 1'000'000'000);
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    // Starts on 1 June 2030 and runs once every day at three o'clock local time.
    const NmSchedule::CmSchedule daily(Local(2030, 6, 1), Daily(1), Once(Clock(3)));
    // A last run of zero would put the next one far in the past, so the present time is used
    // instead. After a run on 20 June at 05:00, that day's 03:00 is over and 21 June at 03:00
    // follows. A disabled schedule leaves the stored value alone.
    const struct
    {
        const char* name;
        NmSchedule::CmSchedule schedule;
        NmTimeStamp::CmTimeStamp lastRun;
        NmTimeStamp::CmTimeStamp expected;
    } cases[] = {
        {"never run", daily, NmTimeStamp::CmTimeStamp::FromTicks(0), now},
        {"last run ahead", daily, Local(2030, 6, 20, 5), Local(2030, 6, 21, 3)},
        {"disabled", NmSchedule::CmSchedule(), Local(2030, 6, 20, 5), NmTimeStamp::CmTimeStamp::FromTicks(42)},
    };
    auto bank = Bank();
    bank->OpenNew(Master);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A recognisable value set before each case: if it is still 42 afterwards, applying the
        // schedule did not touch it.
        bank->SetNextScheduledRun(NmTimeStamp::CmTimeStamp::FromTicks(42));
        // Has to come before ApplyBankDescription, which works out the next run from the last one.
        bank->SetLastSuccessfulArchiveRun(c.lastRun);
        SmBankSettingsUpdate update;
        update.m_archiveSchedule = c.schedule;
        bank->ApplyBankDescription(update);
        EXPECT_EQ(LocalText(bank->GetNextScheduledRun()), LocalText(c.expected));
        EXPECT_EQ(bank->GetArchiveSchedule().IsEnabled(), c.schedule.IsEnabled());
    }
}

TEST_F(StorageBankTest, AvailableSpaceIsTheDiskUnderTheSizeLimit)
{
    NmPlatform::CmFileFaultScope faults;
    // A limit of 0 means no limit, so the whole disk counts. Otherwise the result is the smaller
    // of limit minus used and disk: 100 - 40 leaves 60 with 500 free, but 10 with 10 free. Using
    // 150 of 100 gives 0 instead of wrapping round, and a negative use counts as none. The cast in
    // that row keeps the product signed.
    const struct
    {
        uint64_t limit;
        int64_t used;
        uint64_t disk;
        uint64_t expected;
    } cases[] = {
        {0, 150 * MiB, 500 * MiB, 500 * MiB},
        {100 * MiB, 150 * MiB, 500 * MiB, 0},
        {100 * MiB, 40 * MiB, 500 * MiB, 60 * MiB},
        {100 * MiB, 40 * MiB, 10 * MiB, 10 * MiB},
        {100 * MiB, -5 * static_cast<int64_t>(MiB), 500 * MiB, 100 * MiB},
        {100 * MiB, 100 * MiB, 500 * MiB, 0},
    };
    auto bank = Bank();
    bank->OpenNew(Master);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.limit) + " " + std::to_string(c.used) + " " + std::to_string(c.disk));
        // The simulated free space is tied to the bank's path, so the result does not depend on
        // the machine running the test.
        NmPlatform::CmFileFaults::SetFreeSpace(m_path, c.disk);
        SmBankSettingsUpdate update;
        update.m_maximumSize = c.limit;
        bank->ApplyBankDescription(update);
        bank->SetLoadedUsedSpace(false, c.used);
        EXPECT_EQ(bank->GetAvailableSpace(), c.expected);
        // A negative loaded value is reported as zero, since the result is unsigned.
        EXPECT_EQ(bank->GetUsedSpace(), c.used < 0 ? 0u : static_cast<uint64_t>(c.used));
    }
}

TEST_F(StorageBankTest, ChangedBytesMakeTheCacheFileGo)
{
    auto bank = Bank();
    bank->OpenNew(Master);
    // Every case starts from 10 used bytes. Subtracting 25 stops at 0 instead of wrapping round,
    // and extending the time range leaves the 10 bytes as they are but still makes the cache
    // outdated.
    const struct
    {
        const char* name;
        std::function<void()> change;
        uint64_t used;
    } cases[] = {
        {"added", [&] { bank->AddUsedSpace(5); }, 15},
        {"subtracted", [&] { bank->SubtractUsedSpace(25); }, 0},
        {"table allocated", [&] { bank->TableAllocatedFileSpace(3); }, 13},
        {"table freed", [&] { bank->TableFreedFileSpace(3); }, 7},
        {"time range", [&] { bank->TableTimeRangeExtended(); }, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Needed in every round, because the round before made the bank delete the file.
        WriteCache();
        // Besides setting the bytes, this makes the cache controller valid again after the
        // previous round, as the next check confirms.
        bank->SetLoadedUsedSpace(true, 10);
        EXPECT_FALSE(bank->GetCacheController().IsInvalid());
        c.change();
        EXPECT_EQ(bank->GetUsedSpace(), c.used);
        EXPECT_TRUE(bank->GetCacheController().IsInvalid());
        EXPECT_FALSE(HasCache());
    }
    // Nothing changes for no bytes.
    WriteCache();
    bank->SetLoadedUsedSpace(true, 10);
    bank->AddUsedSpace(0);
    bank->SubtractUsedSpace(0);
    EXPECT_FALSE(bank->GetCacheController().IsInvalid());
    EXPECT_TRUE(HasCache());

    // A read-only bank keeps its file but knows it is out of date.
    bank.reset();
    auto readOnly = Reopened(false);
    readOnly->SetLoadedUsedSpace(true, 10);
    readOnly->AddUsedSpace(1);
    EXPECT_TRUE(readOnly->GetCacheController().IsInvalid());
    EXPECT_TRUE(HasCache());
}

TEST_F(StorageBankTest, BankDataIsItsOwnFilesOrAnyFolder)
{
    // Any folder counts, even an empty one, because it could be a table. A plain file counts only
    // under one of the bank's own names, the temporary name of the configuration included, so
    // notes.txt does not.
    const struct
    {
        const char* entry;
        bool folder;
        bool expected;
    } cases[] = {
        {"", false, false},          {"notes.txt", false, false},
        {"config.xml", false, true}, {"config.xml.tmp", false, true},
        {"cache.xml", false, true},  {"synckey", false, true},
        {"empty", true, true},
    };
    // The directory does not exist at this point, which must give false and not an error.
    EXPECT_FALSE(Bank()->ContainsBankData());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entry);
        // Each case starts from an empty directory, so that an entry of the case before cannot
        // decide the result. The first case adds nothing to it.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
        if (c.folder)
            std::filesystem::create_directory(m_path + "/" + c.entry);
        else if (*c.entry != '\0')
            std::ofstream(m_path + "/" + c.entry) << "x";
        EXPECT_EQ(Bank()->ContainsBankData(), c.expected);
    }
}

TEST_F(StorageBankTest, TableNamesStayInsideTheBank)
{
    auto bank = Bank();
    bank->OpenNew(Master);
    // Lies beside the bank's directory. Were ".." accepted by DeleteTableFolder, this file would
    // go too.
    std::ofstream(m_temp / "banks/keep.txt") << "x";
    // Covers the empty name, the two dot names, both kinds of slash and an embedded zero
    // character. The last needs the explicit length 3, as the string would otherwise end after
    // "a".
    const std::string names[] = {"", ".", "..", "../one", "a/b", "/", "a\\b", std::string("a\0b", 3)};
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Failure([&] { bank->GetTableDirectory(name); }), "Invalid table name!");
        EXPECT_EQ(Failure([&] { bank->DeleteTableFolder(name); }), "Invalid table name!");
        EXPECT_EQ(Failure([&] { bank->CreateNewTableBank(name, "", "", ""); }),
                  "Error creating new sub bank! <- Invalid table name!");
    }
    EXPECT_TRUE(std::filesystem::exists(m_temp / "banks/keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(m_path + "/config.xml"));
    // Just the exact names "." and ".." are refused; a name that merely begins with dots is an
    // ordinary folder.
    EXPECT_EQ(bank->GetTableDirectory("..x").GetPath(), m_path + "/..x");
}

TEST_F(StorageBankTest, TableBanksLiveInTheirDirectories)
{
    // Opening a missing table is retried; the pauses pass at once.
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    auto bank = Bank();
    bank->OpenNew(Master);
    WriteCache();
    // Starting from zero makes the used space after the creation equal to the size of the new
    // table's config.xml.
    bank->SetLoadedUsedSpace(true, 0);
    auto table = bank->CreateNewTableBank("cam1", "Door", "group", "");
    EXPECT_TRUE(bank->TableFolderExists("cam1"));
    EXPECT_EQ(bank->GetUsedSpace(), std::filesystem::file_size(m_path + "/cam1/config.xml"));
    EXPECT_FALSE(HasCache());
    table->Close();

    const SmRepairInfo repair;
    const SmOpenedTableBank opened = bank->OpenTableBank("cam1", repair);
    EXPECT_EQ(opened.m_status.m_status, SmTableBankOpenStatus::Opened);
    EXPECT_EQ(opened.m_tableBank->GetDescription(), "Door");
    opened.m_tableBank->Close();

    const SmTableLoadInfo read = bank->ReadTableLoadInfo("cam1", repair, m_sink);
    EXPECT_FALSE(read.m_status.m_configurationUnreadable);
    EXPECT_EQ(read.m_entry.m_info.m_description, "Door");

    std::filesystem::create_directories(m_path + "/broken");
    // The element is cut off, so parsing must fail. ReadTableLoadInfo does not throw for it: it
    // sets a flag, keeps the name and reports an event, so one damaged table need not stop the
    // reading of others.
    std::ofstream(m_path + "/broken/config.xml") << "<bank";
    const SmTableLoadInfo broken = bank->ReadTableLoadInfo("broken", repair, m_sink);
    EXPECT_EQ(broken.m_name, "broken");
    EXPECT_TRUE(broken.m_status.m_configurationUnreadable);
    ASSERT_FALSE(m_sink.Events().empty());
    const SmEvent event = m_sink.Events().back();
    EXPECT_EQ(event.m_eventId, 2001u);
    EXPECT_EQ(event.m_severity, 2u);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // detail that follows the first line is left open.
    EXPECT_EQ(event.m_text.rfind("Reading disk configuration of table '" + m_path + "/broken' failed.\n", 0), 0u);
    EXPECT_EQ(event.m_names[0], "bank-id");
    EXPECT_EQ(event.m_names[1], "broken");

    EXPECT_EQ(
        Failure([&] { bank->CreateTableBankFromRepair("missing"); }).rfind("Error adding repaired tablemissing <- ", 0),
        0u);

    // A table from the cache file touches no disk and gets its password from the bank.
    SmTableBankCacheInformation entry;
    entry.m_name = "cached";
    entry.m_info.m_encryptionAlgorithm = 2;
    // The cache entry carries just a selection number. The password itself is held by the bank,
    // which has to know it before the table is added.
    entry.m_info.m_passwordSelection = bank->RegisterTablePassword("table-secret").m_passwordSelection;
    const auto cached = bank->AddTableBankFromCache(entry);
    EXPECT_TRUE(cached->IsOpen());
    EXPECT_EQ(cached->GetPassword(), "table-secret");
    EXPECT_FALSE(bank->TableFolderExists("cached"));

    // The marker is a file of this name inside the table's folder.
    std::ofstream(m_path + "/cam1/repair.txt") << "cam1";
    EXPECT_TRUE(bank->HasTableRepairMarker("cam1"));
    bank->DeleteTableFolder("cam1");
    EXPECT_FALSE(bank->TableFolderExists("cam1"));
    // Deleting a folder that is already gone must not throw.
    bank->DeleteTableFolder("cam1");
}

TEST_F(StorageBankTest, ConvertedPasswordIsTheFirstCandidateThatDecrypts)
{
    const std::string a = CmEncryptionHelper::EncryptHexEncodedDES(Master, "secret-a");
    const std::string b = CmEncryptionHelper::EncryptHexEncodedDES(Master, "secret-b");
    // Encrypted under another password, so the bank's master password cannot decrypt it.
    const std::string foreign = CmEncryptionHelper::EncryptHexEncodedDES("someone-else01", "secret-c");
    // The selection names the candidate tried first, 1 for a and 2 for b. If that one is blank or
    // foreign, the other is taken: selection 1 with a foreign a yields "secret-b".
    const struct
    {
        uint32_t selection;
        std::string a;
        std::string b;
        std::string chosen;
        std::string plain;
    } cases[] = {
        {1, a, b, a, "secret-a"},       {2, a, b, b, "secret-b"},  {1, foreign, b, b, "secret-b"},
        {2, a, foreign, a, "secret-a"}, {1, "", b, b, "secret-b"}, {2, a, "", a, "secret-a"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.plain + " " + std::to_string(c.selection));
        // Every case needs a new bank, because a conversion stores a password and changes the
        // compliance entry from 1 to 0.
        std::filesystem::remove_all(m_path);
        Bank()->OpenNew(Master);
        uint32_t selection = 0;
        const SmStorageBankConfiguration configuration = Load(Master, selection);
        auto bank = Bank();
        // The case's selection is passed in place of the loaded one, since it decides the order of
        // the candidates.
        bank->OpenExisting(Master, configuration, c.selection);
        SmConvertedPasswords result;
        bank->GetPasswordConverter().ConvertPasswords(result, c.a, c.b, bank->GetConversionMode());
        EXPECT_EQ(result.m_encryptedPassword, c.chosen);
        EXPECT_NE(result.m_passwordSelection, 0u);
        EXPECT_EQ(bank->GetPassword(result.m_passwordSelection), c.plain);
        // The new selection was written, and the bank is no longer known to be FIPS compliant.
        EXPECT_EQ(XPath("string(//table_passwords_are_fips_compliant)"), "0");
        // Reading through another bank object shows that the password was saved in config.xml and
        // not just kept in memory.
        EXPECT_EQ(Reopened()->GetPassword(result.m_passwordSelection), c.plain);
    }
}

TEST_F(StorageBankTest, PasswordConversionFailures)
{
    const std::string foreign = CmEncryptionHelper::EncryptHexEncodedDES("someone-else01", "secret-c");
    auto bank = Bank();
    bank->OpenNew(Master);
    SmConvertedPasswords result;
    EXPECT_EQ(Failure([&] { bank->ConvertPassword(result, "", ""); }),
              "Password conversion called with two blank passwords");
    EXPECT_EQ(Failure([&] { bank->ConvertPassword(result, foreign, "not hex"); }),
              "None of the passwords passed can unlock the table password");
    NmPlatform::CmFipsModeFaultScope fips;
    NmPlatform::CmFipsModeFaults::Inject(true);
    // The same foreign text now has to fail for a different reason than a wrong password. The
    // exact wording is left open; the two checks rule out the usual message and success.
    const std::string fipsFailure = Failure([&] { bank->ConvertPassword(result, foreign, ""); });
    EXPECT_NE(fipsFailure, "None of the passwords passed can unlock the table password");
    EXPECT_NE(fipsFailure, "no error");
    // None of the failed conversions may leave a selection behind.
    EXPECT_EQ(result.m_passwordSelection, 0u);

    // An empty password is not stored and gets selection 0, which thus means no password.
    EXPECT_EQ(bank->RegisterTablePassword("").m_passwordSelection, 0u);
    const uint32_t selection = bank->RegisterTablePassword("plain-1").m_passwordSelection;
    EXPECT_NE(selection, 0u);
    // Registering a known password again returns its existing selection.
    EXPECT_EQ(bank->RegisterTablePassword("plain-1").m_passwordSelection, selection);
}

TEST_F(StorageBankTest, FipsModeRefusesBanksNotKnownToBeCompliant)
{
    Bank()->OpenNew(Master);
    uint32_t selection = 0;
    SmStorageBankConfiguration configuration = Load(Master, selection);
    NmPlatform::CmFipsModeFaultScope fips;
    // Just one combination is refused: FIPS on with a state known to be not compliant. An
    // undetermined state still opens, and with FIPS off the state does not matter.
    const struct
    {
        bool fips;
        tablepasswordsfipsstate_t state;
        bool opens;
    } cases[] = {
        {true, TablePasswordsFipsNotCompliant, false},
        {true, TablePasswordsFipsCompliant, true},
        {true, TablePasswordsFipsUndetermined, true},
        {false, TablePasswordsFipsNotCompliant, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.fips) + " " + std::to_string(c.state));
        NmPlatform::CmFipsModeFaults::Inject(c.fips);
        configuration.m_tablePasswordsFipsState = c.state;
        // The sink keeps the events of earlier cases, so the count shows that this refusal
        // reported exactly one.
        const size_t eventsBefore = m_sink.Events().size();
        auto bank = Bank();
        const std::string failure = Failure([&] { bank->OpenExisting(Master, configuration, selection); });
        if (c.opens)
        {
            EXPECT_EQ(failure, "no error");
            continue;
        }
        const std::string message = "Opening a storage that is not guaranteed to only contain FIPS compliant "
                                    "encrypted data is not allowed when FIPS is enabled.";
        EXPECT_EQ(failure, message);
        const auto events = m_sink.Events();
        ASSERT_EQ(events.size(), eventsBefore + 1);
        EXPECT_EQ(events.back().m_eventId, 5121u);
        EXPECT_EQ(events.back().m_severity, 2u);
        EXPECT_EQ(events.back().m_text.rfind("Unable to load CONFIG.XML from " + m_path + ".", 0), 0u);
        EXPECT_NE(events.back().m_text.find(message), std::string::npos);
        // The check can also be called directly, even on the bank that has just refused to open,
        // and gives the same message.
        EXPECT_EQ(Failure([&] { bank->VerifyFipsCompliance(); }), message);
    }
}

TEST_F(StorageBankTest, ObsoleteFilesGoWhenAWritableBankOpens)
{
    Bank()->OpenNew(Master);
    const char* obsolete[] = {"archives_cache.xml", "archives_cache.xml,corrupt", "config.backup.xml"};
    for (const char* name : obsolete)
        std::ofstream(m_path + "/" + name) << "old";
    // The returned bank is dropped at once: opening alone has to decide about the files. A
    // read-only bank must leave them in place.
    Reopened(false);
    for (const char* name : obsolete)
        EXPECT_TRUE(std::filesystem::exists(m_path + "/" + name)) << name;
    Reopened(true);
    for (const char* name : obsolete)
        EXPECT_FALSE(std::filesystem::exists(m_path + "/" + name)) << name;

    WriteCache();
    // An older corrupt file is already there, so marking has to replace it. The content read back
    // at the end is that of the newer cache file.
    std::ofstream(m_path + "/cache.xml,corrupt") << "older";
    Reopened()->MarkCacheFileCorrupt();
    EXPECT_FALSE(HasCache());
    std::ifstream corrupt(m_path + "/cache.xml,corrupt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(corrupt), std::istreambuf_iterator<char>()), "<bank/>");
}

TEST_F(StorageBankTest, ChangedMasterPasswordReadsTheConfiguration)
{
    auto bank = Bank();
    bank->OpenNew(Master);
    // This number belongs to a table password and must stay valid through both changes of the
    // master password. The number loaded further down is a separate value that OpenExisting needs.
    const uint32_t selection = bank->RegisterTablePassword("table-secret").m_passwordSelection;
    bank->ChangeMasterPassword("changed-pass-1");
    EXPECT_TRUE(CmStorageBank::CheckMasterPassword("changed-pass-1", m_path));
    EXPECT_FALSE(CmStorageBank::CheckMasterPassword(Master, m_path));
    // An empty password selects the default master password here too.
    bank->ChangeMasterPassword("");
    EXPECT_TRUE(CmStorageBank::CheckMasterPassword(DefaultMaster, m_path));
    uint32_t loaded = 0;
    const SmStorageBankConfiguration configuration = Load(DefaultMaster, loaded);
    auto reopened = Bank();
    reopened->OpenExisting(DefaultMaster, configuration, loaded);
    EXPECT_EQ(reopened->GetPassword(selection), "table-secret");
    reopened->DeleteBankFolder();
    EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(StorageBankTest, FactoryStrategiesChooseWhereThePasswordsLive)
{
    StorageBankFactory factory;
    const std::string secure = m_temp / "secure";
    std::filesystem::create_directories(secure);
    // Makes a closed bank on m_path each time; the strategy alone differs, and the separate folder
    // is the same for all.
    const auto make = [&](uint32_t strategy)
    {
        return factory.CreateStorageBank(std::make_shared<RootStorage>(false, true, &m_sink),
                                         NmFile::CmDirectory(m_path), "bank-id", m_sink, strategy, secure);
    };
    // A process that only reads banks never makes one.
    EXPECT_EQ(Failure([&] { make(2)->OpenNew(Master); }), "Error creating bank! <- CreateNew called on storage reader");
    uint32_t selection = 0;
    {
        // Strategy 3 may create a bank. The block ends its life, so the banks below have to get
        // the password from disk.
        auto owner = make(3);
        owner->OpenNew(Master);
        selection = owner->RegisterTablePassword("table-secret").m_passwordSelection;
    }
    EXPECT_FALSE(std::filesystem::is_empty(secure));
    uint32_t loaded = 0;
    const SmStorageBankConfiguration configuration = Load(Master, loaded);
    // The owner strategy and the reading one must both find the password under the selection the
    // first owner handed out.
    for (const uint32_t strategy : {3u, 2u})
    {
        SCOPED_TRACE(strategy);
        auto bank = make(strategy);
        bank->OpenExisting(Master, configuration, loaded);
        EXPECT_EQ(bank->GetPassword(selection), "table-secret");
    }
}

TEST_F(StorageBankTest, FactoryMakesAClosedBankOfTheStrategy)
{
    StorageBankFactory factory;
    const auto root = std::make_shared<RootStorage>(false, true, &m_sink);
    // Strategy 4 is the first number above those used in these tests and is refused by the factory
    // itself, before any bank exists.
    EXPECT_EQ(Failure([&] { factory.CreateStorageBank(root, NmFile::CmDirectory(m_path), "id", m_sink, 4, ""); }),
              "Unknown password strategy 4");
    EXPECT_EQ(Failure([&] { factory.CreateStorageBank(nullptr, NmFile::CmDirectory(m_path), "id", m_sink, 0, ""); }),
              "Storage is undefined");
    auto bank = factory.CreateStorageBank(root, NmFile::CmDirectory(m_path), "id", m_sink, 1, "");
    // Making the bank object does not touch the disk; the directory appears with OpenNew.
    EXPECT_FALSE(std::filesystem::exists(m_path));
    bank->OpenNew(Master);
    EXPECT_TRUE(CmStorageBank::CheckMasterPassword(Master, m_path));
    EXPECT_EQ(Failure([&] { bank->WriteStorageSyncKey(""); }), "Attempt to write empty storage sync key.");
    bank->WriteStorageSyncKey("key-1");
    EXPECT_EQ(bank->ReadStorageSyncKey(), "key-1");
}
} // namespace NmDatabase
