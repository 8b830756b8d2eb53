/*
 * Tests the password managers through their public operations: how selectors are assigned, which
 * password is the default, what a load keeps or drops, and the order of the virtual functions.
 * Most inputs are encrypted here with CmEncryptionHelper and handed to Open as a configuration.
 * Python checks the encrypted output and writes the storage copy, so the format is compared with
 * an independent implementation.
 */
#include "Database/Security/PasswordManager.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Crypto/EncryptionHelper.h"
#include "Database/Security/PasswordManagerTestSupport.h"
#include "Database/Security/SecurityTestSupport.h"
#include "Database/Security/StorageReaderPasswordManager.h"
#include "TestSupport/SlotOrder.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace NmDatabase;
using NmDatabase::NmSecurityTest::MessageOf;
using NmDatabase::NmSecurityTest::PythonDecrypt;

namespace
{
const std::string Master = "master-pass-01";

// A configuration entry as Open expects it; another `master` makes one that Master cannot decrypt.
std::string Encrypted(const std::string& plain, const std::string& master = Master)
{
    return CmEncryptionHelper::EncryptHexEncoded(CmEncryptionHelper::AlgorithmAES, master, plain);
}

TEST(PasswordManagerTest, RegistrationsFindOrAssignSelectors)
{
    PasswordManager manager;
    manager.Open(CmEncryptionHelper::AlgorithmAES, Master, {}, {});
    // With no entry for selector 0, the default password is the master password. It has no
    // selector of its own, so asking for selector 0 still fails.
    EXPECT_EQ(Master, manager.GetPassword());
    EXPECT_EQ("Password selector not found0", MessageOf([&] { manager.GetPassword(0); }));
    using result_t = std::pair<uint32_t, bool>;
    EXPECT_EQ(result_t(1, true), manager.RegisterPassword("first"));
    EXPECT_EQ(result_t(2, true), manager.RegisterPassword("second"));
    EXPECT_EQ(result_t(1, false), manager.RegisterPassword("first"));
    // The length 6 includes the trailing null character, so this differs from "first". A
    // comparison that stopped at the null would answer selector 1 instead of 3.
    EXPECT_EQ(result_t(3, true), manager.RegisterPassword(std::string("first\0", 6)));

    // The default password's twin gets a selector of its own.
    manager.Open(CmEncryptionHelper::AlgorithmAES, Master, {{"0", Encrypted("default")}}, {});
    EXPECT_EQ("default", manager.GetPassword());
    // Selector 1 is free again because the second Open dropped the three passwords registered
    // before.
    EXPECT_EQ(result_t(1, true), manager.RegisterPassword("default"));
    // Found first under selector 0 again.
    EXPECT_EQ(result_t(2, true), manager.RegisterPassword("default"));
}

// Only the first master password set on a fresh manager doubles as the default password. Later
// ones, whether set or changed, leave the default alone, so passwords in use do not follow the
// master password.
TEST(PasswordManagerTest, TheFirstMasterPasswordAlsoBecomesTheDefault)
{
    PasswordManager manager;
    manager.SetMasterPassword("one-one-one-11");
    manager.SetMasterPassword("two-two-two-22");
    EXPECT_EQ("two-two-two-22", manager.GetMasterPassword());
    EXPECT_EQ("one-one-one-11", manager.GetPassword());
    manager.ChangeMasterPassword("three");
    EXPECT_EQ("three", manager.GetMasterPassword());
    EXPECT_EQ("one-one-one-11", manager.GetPassword());
}

TEST(PasswordManagerTest, EncryptedPasswordsAreFreshAndDecryptElsewhere)
{
    PasswordManager manager;
    manager.Open(CmEncryptionHelper::AlgorithmAES, Master, {{"0", Encrypted("default")}, {"4", Encrypted("four")}}, {});
    const PasswordManager::encrypted_t first = manager.GetEncryptedPasswords();
    const PasswordManager::encrypted_t second = manager.GetEncryptedPasswords();
    // An assertion rather than an expectation, as the loop's at() calls need both selectors to be
    // there.
    ASSERT_EQ(2u, first.size());
    for (const auto& [selector, plain] :
         std::vector<std::pair<std::string, std::string>>{{"0", "default"}, {"4", "four"}})
    {
        // The same password encrypted twice must differ, which shows the fresh IV, yet both texts
        // must decrypt to it.
        EXPECT_NE(first.at(selector), second.at(selector));
        EXPECT_EQ(plain + "\n", PythonDecrypt(Master, first.at(selector)));
        EXPECT_EQ(plain + "\n", PythonDecrypt(Master, second.at(selector)));
    }
    // The literal number also catches a renumbered AlgorithmAES.
    EXPECT_EQ(2u, manager.GetEncryptionAlgorithm());
}

TEST(PasswordManagerTest, ALoadThatCannotReadAnEntryKeepsNothing)
{
    struct SmCase
    {
        const char* name;
        PasswordManager::encrypted_t configuration;
        // Left empty where the message is not compared and only the emptied passwords matter.
        std::string error;
    };
    // Each case pairs a readable selector 1 with one bad entry, so that the check for selector 1
    // shows that even good entries are dropped. 4294967296 is 2^32, which cut to 32 bits would
    // also be selector 0.
    const std::vector<SmCase> cases = {
        // Read as selector 0 it would have replaced the default password.
        {"a key without digits", {{"1", Encrypted("one")}, {"abc", Encrypted("x")}}, "invalid stol argument"},
        {"a key too large", {{"1", Encrypted("one")}, {"4294967296", Encrypted("x")}}, "stol argument out of range"},
        {"another master", {{"1", Encrypted("one")}, {"2", Encrypted("x", "another-master")}}, ""},
    };
    for (const SmCase& item : cases)
    {
        PasswordManager manager;
        const std::string message =
            MessageOf([&] { manager.Open(CmEncryptionHelper::AlgorithmAES, Master, item.configuration, {}); });
        if (!item.error.empty())
        {
            EXPECT_EQ(item.error, message) << item.name;
        }
        EXPECT_THROW(manager.GetPassword(1), NmError::CmError) << item.name;
    }
}

// The first Open finds no copy in the folder and uses the configuration alone. For the second the
// copy holds selectors 0 and 5 and the configuration 0 and 1: the copy wins for 0, and 1 and 5
// come from the side that has them.
TEST(StorageReaderPasswordManagerTest, ReadsTheStorageCopyAndRefusesChanges)
{
    NmTestSupport::CmTempDirectory temp;
    StorageReaderPasswordManager reader(temp.Path().string());
    reader.Open(CmEncryptionHelper::AlgorithmAES, Master, {{"0", Encrypted("default")}}, {});
    EXPECT_EQ("default", reader.GetPassword(0));
    NmDatabase::NmSecurityTest::PythonMakeCopy(temp / "storage.passwords.sqlite3", "bank", "1", Master,
                                               {"0=stored default", "5=five"});
    reader.Open(CmEncryptionHelper::AlgorithmAES, Master, {{"0", Encrypted("default")}, {"1", Encrypted("one")}}, {});
    EXPECT_EQ("stored default", reader.GetPassword());
    EXPECT_EQ("one", reader.GetPassword(1));
    EXPECT_EQ("five", reader.GetPassword(5));
    // Naming the type pins the exception class as well as its text.
    EXPECT_EQ("CreateNew called on storage reader", MessageOf<CmDatabaseError>([&] { reader.CreateNew(Master); }));
    EXPECT_EQ("UnregisterPasswordSelection called on storage reader",
              MessageOf<CmDatabaseError>([&] { reader.UnregisterPasswordSelection(1); }));
}

// Callers that rely on the virtual table's layout need these positions to stay put, so a new
// operation must not be inserted between them. The casts pick one of the two GetPassword
// overloads.
TEST(PasswordManagerSlots, OperationsKeepTheirOrder)
{
    using NmTestSupport::SlotOf;
    using getter_t = std::string (IPasswordManager::*)();
    using selector_getter_t = std::string (IPasswordManager::*)(uint32_t);
    NmTestSupport::ExpectConsecutive(
        "IPasswordManager",
        {SlotOf(&IPasswordManager::CreateNew), SlotOf(&IPasswordManager::Open), SlotOf(&IPasswordManager::Close),
         SlotOf(&IPasswordManager::Delete), SlotOf(&IPasswordManager::ChangeMasterPassword),
         SlotOf(&IPasswordManager::SetMasterPassword), SlotOf(&IPasswordManager::GetMasterPassword),
         SlotOf(static_cast<getter_t>(&IPasswordManager::GetPassword)),
         SlotOf(static_cast<selector_getter_t>(&IPasswordManager::GetPassword)),
         SlotOf(&IPasswordManager::GetEncryptedPasswords), SlotOf(&IPasswordManager::GetEncryptionAlgorithm),
         SlotOf(&IPasswordManager::RegisterPassword), SlotOf(&IPasswordManager::UnregisterPasswordSelection)});
    // The thirteen operations take slots 0 to 12, and the destructor 13 and 14, which leaves 15
    // for Reset.
    EXPECT_EQ(0, SlotOf(&IPasswordManager::CreateNew));
    // After the destructor's two slots.
    EXPECT_EQ(15, SlotOf(&PasswordManager::Reset));
}
} // namespace
