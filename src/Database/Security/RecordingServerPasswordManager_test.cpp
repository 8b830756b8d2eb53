#include "Database/Security/RecordingServerPasswordManager.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Core/HardStop.h"
#include "Database/Crypto/EncryptionHelper.h"
#include "Database/Security/PasswordManagerTestSupport.h"
#include "Database/Security/SecurityTestSupport.h"
#include "Platform/Clock/SimulatedClock.h"
#include "Platform/FileSystem/FileFaults.h"
#include "Platform/FileSystem/SqliteFaults.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace NmDatabase;
using NmDatabase::NmSecurityTest::CmRecordingLogger;
using NmDatabase::NmSecurityTest::MessageOf;
using NmDatabase::NmSecurityTest::PythonDecrypt;
using NmDatabase::NmSecurityTest::PythonMakeCopy;

namespace
{
const std::string Master = "master-pass-01";
const uint32_t Aes = CmEncryptionHelper::AlgorithmAES;

std::string Encrypted(const std::string& plain)
{
    return CmEncryptionHelper::EncryptHexEncoded(Aes, Master, plain);
}

class RecordingServerPasswordManagerTest : public ::testing::Test
{
protected:
    RecordingServerPasswordManagerTest()
    {
        std::filesystem::create_directories(m_storage);
        std::filesystem::create_directories(m_secure);
    }

    RecordingServerPasswordManager Manager()
    {
        return RecordingServerPasswordManager(m_storage, "Bank", m_secure, m_log);
    }
    std::string PrimaryPath() const { return m_secure + "/Bank.passwords.sqlite3"; }
    std::string SecondaryPath() const { return m_storage + "/storage.passwords.sqlite3"; }
    IPasswordDatabase::LoadResult Primary() { return PasswordDatabase(m_secure, "Bank", {}).Load(); }
    IPasswordDatabase::LoadResult Secondary() { return PasswordDatabase(m_storage, "storage", {}).Load(); }

    NmPlatform::CmSqliteFaultScope m_faults;
    NmTestSupport::CmTempDirectory m_temp;
    std::string m_storage = m_temp / "storage";
    std::string m_secure = m_temp / "secure";
    CmRecordingLogger m_log;
};

TEST_F(RecordingServerPasswordManagerTest, TheConstructorNeedsBothFoldersAndTheBankId)
{
    EXPECT_EQ("SecureFolder is empty",
              MessageOf<CmDatabaseError>([&] { RecordingServerPasswordManager("", "", "", m_log); }));
    EXPECT_EQ("StorageFolder is empty",
              MessageOf<CmDatabaseError>([&] { RecordingServerPasswordManager("", "", m_secure, m_log); }));
    EXPECT_EQ("BankID is empty",
              MessageOf<CmDatabaseError>([&] { RecordingServerPasswordManager(m_storage, "", m_secure, m_log); }));
}

TEST_F(RecordingServerPasswordManagerTest, OpenBringsEveryPairOfCopiesIntoStep)
{
    const std::string suffix =
        "This may be caused by a manual restoration of the CONFIG.XML file. Manual intervention is needed.";
    struct SmCase
    {
        const char* name;
        const char* primary;   // "1", "0", "-" (no mark) or "" (no file); python makes it
        const char* secondary; // "1" or "" (no file)
        const char* primaryBank;
        PasswordManager::encrypted_t configuration;
        std::vector<std::string> log;
        std::string error;
    };
    const PasswordManager::encrypted_t sound{{"0", Encrypted("default")}};
    const std::vector<SmCase> cases = {
        {"neither", "", "", "Bank", sound, {}, ""},
        {"only the secondary", "", "1", "Bank", sound, {"W Creating secure PWDB from storage PWDB"}, ""},
        {"the primary alone", "1", "", "Bank", sound, {"W Creating storage PWDB from secure PWDB"}, ""},
        {"the primary unsynchronized",
         "0",
         "1",
         "Bank",
         sound,
         {"W The secondary database is not synchronized for Bank",
          "I Synchronizing secondary password database with primary password database",
          "I Synchronized secondary password database with primary password database"},
         ""},
        {"the primary without a mark",
         "-",
         "1",
         "bank",
         {},
         {"W The secondary database is not synchronized for Bank",
          "I Synchronizing secondary password database with primary password database",
          "I Synchronized secondary password database with primary password database"},
         ""},
        {"a foreign bank id",
         "1",
         "1",
         "Other",
         sound,
         {},
         "The bank ID loaded from primary password database does not match the expected bank ID. Expected: Bank, "
         "found: Other"},
        {"two configured passwords",
         "1",
         "1",
         "Bank",
         {{"0", Encrypted("default")}, {"1", Encrypted("one")}},
         {},
         "The configuration file contains more than one password." + suffix},
        {"no selector 0",
         "1",
         "1",
         "Bank",
         {{"1", Encrypted("one")}},
         {},
         "The configuration file doesn't contain selector 0. " + suffix},
        {"another master",
         "1",
         "1",
         "Bank",
         {{"0", CmEncryptionHelper::EncryptHexEncoded(Aes, "another-master", "x")}},
         {},
         "The master password from the configuration file cannot be decrypted. " + suffix},
    };
    for (const SmCase& item : cases)
    {
        SCOPED_TRACE(item.name);
        std::filesystem::remove(PrimaryPath());
        std::filesystem::remove(SecondaryPath());
        // The primary holds a password the secondary lacks.
        if (*item.primary)
            PythonMakeCopy(PrimaryPath(), item.primaryBank, item.primary, Master, {"0=default", "1=one", "2=two"});
        if (*item.secondary)
            PythonMakeCopy(SecondaryPath(), "Bank", item.secondary, Master, {"0=default", "1=one"});
        m_log.lines.clear();
        RecordingServerPasswordManager manager = Manager();
        bool created = false;
        if (!item.error.empty())
        {
            EXPECT_EQ(item.error, MessageOf<CmDatabaseError>(
                                      [&] { manager.Open(Aes, Master, item.configuration, [&] { created = true; }); }));
            EXPECT_EQ(std::vector<std::string>{"E " + item.error}, m_log.lines);
            continue;
        }
        EXPECT_TRUE(manager.Open(Aes, Master, item.configuration, [&] { created = true; }));
        EXPECT_EQ(item.log, m_log.lines);
        EXPECT_EQ(!*item.primary && !*item.secondary, created);
        const IPasswordDatabase::LoadResult primary = Primary();
        const IPasswordDatabase::LoadResult secondary = Secondary();
        EXPECT_TRUE(primary.synchronized);
        EXPECT_EQ(primary.passwords, secondary.passwords);
        EXPECT_EQ("default", manager.GetPassword());
        if (*item.primary)
        {
            EXPECT_EQ("two", manager.GetPassword(2));
            EXPECT_EQ("two\n", PythonDecrypt(Master, secondary.passwords.at("2")));
        }
        // The configuration keeps only the default password.
        EXPECT_EQ(1u, manager.GetEncryptedPasswords().size());
    }
}

TEST_F(RecordingServerPasswordManagerTest, RegisteredPasswordsReachBothCopies)
{
    RecordingServerPasswordManager manager = Manager();
    manager.CreateNew(Master);
    using result_t = std::pair<uint32_t, bool>;
    EXPECT_EQ(result_t(1, false), manager.RegisterPassword("one"));
    EXPECT_EQ(result_t(1, false), manager.RegisterPassword("one"));
    EXPECT_EQ("one\n", PythonDecrypt(Master, Primary().passwords.at("1")));
    EXPECT_EQ(Primary().passwords, Secondary().passwords);
    EXPECT_TRUE(Primary().synchronized);

    // A secondary that cannot be written leaves the primary unsynchronized; Open mends it.
    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    NmPlatform::CmSqliteFaults::InjectReadOnly(SecondaryPath(), 1000);
    EXPECT_EQ(result_t(2, false), manager.RegisterPassword("two"));
    ASSERT_EQ(1u, m_log.lines.size());
    EXPECT_EQ(0u, m_log.lines[0].find("E ")) << m_log.lines[0];
    EXPECT_NE(std::string::npos, m_log.lines[0].find("read-only")) << m_log.lines[0];
    EXPECT_EQ(m_log.lines[0].size() - 21, m_log.lines[0].rfind(" in register password"));
    EXPECT_FALSE(Primary().synchronized);
    NmPlatform::CmSqliteFaults::Clear();
    Manager().Open(Aes, Master, manager.GetEncryptedPasswords(), {});
    EXPECT_EQ(Primary().passwords, Secondary().passwords);
    EXPECT_EQ(3u, Secondary().passwords.size());

    // A primary that cannot be written stops the process, after logging why.
    NmPlatform::CmSqliteFaults::InjectReadOnly(PrimaryPath(), 1000);
    EXPECT_DEATH(manager.RegisterPassword("three"), "read-only.* in register password");
    NmDatabase::CmHardStopFaultScope hardStop;
    m_log.lines.clear();
    EXPECT_THROW(manager.RegisterPassword("three"), CmDatabaseError);
    ASSERT_EQ(1u, m_log.lines.size());
    EXPECT_EQ(0u, m_log.lines[0].find("F ")) << m_log.lines[0];
}

TEST_F(RecordingServerPasswordManagerTest, AChangedMasterPasswordReencryptsBothCopies)
{
    const std::string newMaster = "master-pass-02";
    RecordingServerPasswordManager manager = Manager();
    manager.CreateNew(Master);
    manager.RegisterPassword("one");
    manager.ChangeMasterPassword(newMaster);
    EXPECT_EQ("one\n", PythonDecrypt(newMaster, Secondary().passwords.at("1")));
    // No default password was set: the master password stands for it.
    EXPECT_EQ(newMaster + "\n", PythonDecrypt(newMaster, Primary().passwords.at("0")));
    EXPECT_TRUE(Primary().synchronized);

    NmPlatform::CmSimulatedClock clock(NmPlatform::EmSimulatedSleep::AdvancesClock);
    // The secondary fails: logged, and the next Open brings it into step.
    NmPlatform::CmSqliteFaults::InjectReadOnly(SecondaryPath(), 1000);
    m_log.lines.clear();
    manager.ChangeMasterPassword(Master);
    ASSERT_EQ(1u, m_log.lines.size());
    EXPECT_EQ(0u, m_log.lines[0].find("E Change master password failed: ")) << m_log.lines[0];
    EXPECT_FALSE(Primary().synchronized);
    NmPlatform::CmSqliteFaults::Clear();
    Manager().Open(Aes, Master, manager.GetEncryptedPasswords(), {});
    EXPECT_EQ("one\n", PythonDecrypt(Master, Secondary().passwords.at("1")));

    // The primary fails: the old master password is back and the error passes.
    NmPlatform::CmSqliteFaults::InjectReadOnly(PrimaryPath(), 1000);
    EXPECT_THROW(manager.ChangeMasterPassword(newMaster), CmDatabaseError);
    EXPECT_EQ(Master, manager.GetMasterPassword());
}

TEST_F(RecordingServerPasswordManagerTest, CreateNewReplacesAnOldSecureCopy)
{
    PythonMakeCopy(PrimaryPath(), "Bank", "1", Master, {"0=old", "1=one"});
    RecordingServerPasswordManager manager = Manager();
    manager.CreateNew(Master);
    EXPECT_EQ(std::vector<std::string>{"W The secure password database already exists. It will be deleted and "
                                       "recreated."},
              m_log.lines);
    EXPECT_EQ(1u, Primary().passwords.size());
    EXPECT_EQ(Master + "\n", PythonDecrypt(Master, Secondary().passwords.at("0")));
    // The secondary exists now: a second creation fails there.
    EXPECT_THROW(manager.CreateNew(Master), CmDatabaseError);
    manager.Delete();
    EXPECT_FALSE(std::filesystem::exists(PrimaryPath()));
}

// After a power loss at any point of a registration or a master password change, a new Open
// knows every password whose registration had returned, and a primary marked in step never has
// a password its secondary lacks.
TEST_F(RecordingServerPasswordManagerTest, ACrashLeavesCopiesTheNextOpenTrusts)
{
    NmDatabase::CmHardStopFaultScope hardStop;
    struct SmCase
    {
        const char* name;
        std::function<void(RecordingServerPasswordManager&, NmTestSupport::CmCrashRun&)> workload;
    };
    const std::vector<SmCase> cases = {
        {"register",
         [](RecordingServerPasswordManager& manager, NmTestSupport::CmCrashRun& run)
         {
             manager.RegisterPassword("two");
             run.Acknowledge("two");
         }},
        {"change master",
         [](RecordingServerPasswordManager& manager, NmTestSupport::CmCrashRun& run)
         {
             manager.ChangeMasterPassword(Master);
             run.Acknowledge("changed");
         }},
    };
    for (const SmCase& item : cases)
    {
        SCOPED_TRACE(item.name);
        NmTestSupport::CmCrashRun run(
            m_temp / "root",
            [&](const std::string& root)
            {
                std::filesystem::create_directories(root + "/storage");
                std::filesystem::create_directories(root + "/secure");
                CmRecordingLogger log;
                RecordingServerPasswordManager manager(root + "/storage", "Bank", root + "/secure", log);
                manager.CreateNew(Master);
                manager.RegisterPassword("one");
            },
            [&](NmTestSupport::CmCrashRun& self)
            {
                CmRecordingLogger log;
                RecordingServerPasswordManager manager(m_temp / "root/storage", "Bank", m_temp / "root/secure", log);
                manager.Open(Aes, Master, {}, {});
                item.workload(manager, self);
            });
        NmTestSupport::AtEveryCrash(
            run,
            [&](bool returned)
            {
                const IPasswordDatabase::LoadResult primary =
                    PasswordDatabase(m_temp / "root/secure", "Bank", {}).Load();
                const IPasswordDatabase::LoadResult secondary =
                    PasswordDatabase(m_temp / "root/storage", "storage", {}).Load();
                if (primary.synchronized)
                {
                    for (const auto& [selector, text] : primary.passwords)
                        EXPECT_EQ(1u, secondary.passwords.count(selector)) << selector;
                }
                CmRecordingLogger log;
                RecordingServerPasswordManager manager(m_temp / "root/storage", "Bank", m_temp / "root/secure", log);
                manager.Open(Aes, Master, {}, {});
                EXPECT_EQ("one", manager.GetPassword(1));
                if (returned && std::string(item.name) == "register")
                {
                    EXPECT_EQ("two", manager.GetPassword(2));
                }
                EXPECT_EQ(PasswordDatabase(m_temp / "root/secure", "Bank", {}).Load().passwords,
                          PasswordDatabase(m_temp / "root/storage", "storage", {}).Load().passwords);
            });
    }
}
} // namespace
