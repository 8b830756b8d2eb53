#include "Database/Banks/BankConfigurationTestSupport.h"
#include "Database/Banks/StorageBankConfigurationLoader.h"
#include "Database/Banks/StorageConfigurationSerializer.h"

#include "Database/Core/TableDatabaseException.h"
#include "Database/Crypto/EncryptionHelper.h"

#include "TestSupport/TempDirectory.h"

#include "Platform/FipsMode/FipsMode.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

using NmDatabase::CmEncryptionHelper;
using NmDatabase::SmStorageBankConfiguration;
using namespace NmDatabase::NmBankConfigurationTest;

namespace
{
const std::string Master = "master secret";

class StorageBankConfigurationLoaderTest : public ::testing::Test
{
protected:
    void Write(const std::string& text) { std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text; }
    void WriteCurrent(const SmStorageBankConfiguration& configuration)
    {
        Write(NmDatabase::XML::StorageConfigurationSerializer::GetStorageConfigurationXml(configuration));
    }
    void WriteOld(const std::string& selection, const std::string& cookieA, const std::string& cookieB)
    {
        Write("<bank><description>old</description><archive><last_successful_archive_run>2023-06-07T08:09:10Z"
              "</last_successful_archive_run></archive><encryption><password_selection>" +
              selection + "</password_selection><cookies><cookie_a>" + cookieA + "</cookie_a><cookie_b>" + cookieB +
              "</cookie_b></cookies></encryption></bank>");
    }
    SmStorageBankConfiguration Load(const std::string& password)
    {
        SmStorageBankConfiguration result;
        m_selection = 99;
        m_loader->LoadConfiguration(result, NmFile::CmFile(m_path), password, m_selection);
        return result;
    }
    // The message of the CryptographicError the load fails with.
    std::string Refusal(const std::string& password)
    {
        try
        {
            Load(password);
        }
        catch (const NmDatabase::CryptographicError& error)
        {
            return error.GetMessage();
        }
        return "loaded";
    }

    NmTestSupport::CmTempDirectory m_temp;
    std::string m_path = m_temp / "config.xml";
    std::unique_ptr<NmDatabase::IStorageBankConfigurationLoader> m_loader =
        NmDatabase::CreateStorageBankConfigurationLoader();
    uint32_t m_selection = 0;
    NmPlatform::CmFipsModeFaultScope m_fips;
};
} // namespace

TEST_F(StorageBankConfigurationLoaderTest, FipsStateFollowsThePasswordCountUnlessStored)
{
    struct SmCase
    {
        size_t passwords;
        NmDatabase::tablepasswordsfipsstate_t stored;
        NmDatabase::tablepasswordsfipsstate_t expected;
    };
    const SmCase cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 2}, {1, 2, 2}, {3, 1, 1}};
    NmPlatform::CmFipsModeFaults::Inject(false);
    for (const SmCase& c : cases)
    {
        SmStorageBankConfiguration configuration;
        configuration.m_id = "bank";
        configuration.m_passwordEncryption = 2;
        configuration.m_tablePasswordsFipsState = c.stored;
        for (size_t slot = 0; slot < c.passwords; ++slot)
            configuration.m_passwords[std::to_string(slot)] =
                CmEncryptionHelper::EncryptHexEncoded(2, Master, "table " + std::to_string(slot));
        WriteCurrent(configuration);
        const SmStorageBankConfiguration loaded = Load(Master);
        EXPECT_EQ(c.expected, loaded.m_tablePasswordsFipsState) << c.passwords << " stored " << c.stored;
        EXPECT_EQ(1u, m_selection);
        configuration.m_tablePasswordsFipsState = c.expected;
        EXPECT_EQ(Describe(configuration), Describe(loaded));
    }
}

TEST_F(StorageBankConfigurationLoaderTest, EveryStoredPasswordMustDecrypt)
{
    NmPlatform::CmFipsModeFaults::Inject(false);
    SmStorageBankConfiguration configuration;
    configuration.m_passwordEncryption = 2;
    configuration.m_passwords = {{"0", CmEncryptionHelper::EncryptHexEncoded(2, Master, "first")},
                                 {"1", CmEncryptionHelper::EncryptHexEncoded(2, "another", "second")}};
    WriteCurrent(configuration);
    const std::string wrong = "Unable to decrypt the bank passwords with the given master password";
    EXPECT_EQ(wrong, Refusal(Master));
    EXPECT_EQ(wrong, Refusal("another"));

    // Without passwords there is nothing to prove.
    WriteCurrent(SmStorageBankConfiguration());
    EXPECT_EQ("loaded", Refusal("anything"));

    // Triple DES passwords, refused with the rest of DES in FIPS mode.
    configuration.m_passwordEncryption = 1;
    configuration.m_passwords = {{"0", CmEncryptionHelper::EncryptHexEncoded(1, Master, "first")}};
    WriteCurrent(configuration);
    EXPECT_EQ("loaded", Refusal(Master));
    NmPlatform::CmFipsModeFaults::Inject(true);
    EXPECT_EQ(wrong, Refusal(Master));
}

TEST_F(StorageBankConfigurationLoaderTest, OldFileIsProvedByTheSelectedCookie)
{
    NmPlatform::CmFipsModeFaults::Inject(false);
    const std::string good = CmEncryptionHelper::EncryptHexEncodedDES(Master, "cookie");
    const std::string bad = CmEncryptionHelper::EncryptHexEncodedDES("another", "cookie");
    const std::string wrong = "Unable to decrypt the bank cookie with the given master password";
    struct SmCase
    {
        const char* selection;
        std::string cookieA;
        std::string cookieB;
        uint32_t expectedSelection;
        std::string expected;
    };
    const SmCase cases[] = {
        {"password_a", good, bad, 1, "loaded"},
        {"password_a", bad, good, 1, wrong},
        {"password_b", bad, good, 2, "loaded"},
        {"password_b", good, bad, 2, wrong},
        {"undefined", bad, good, 0, "loaded"},
        {"", bad, good, 0, "loaded"},
        // An empty cookie decrypts under any password; it proves nothing.
        {"password_b", good, "", 2, wrong},
    };
    for (const SmCase& c : cases)
    {
        WriteOld(c.selection, c.cookieA, c.cookieB);
        EXPECT_EQ(c.expected, Refusal(Master)) << c.selection;
        EXPECT_EQ(c.expectedSelection, m_selection) << c.selection;
    }

    WriteOld("password_a", good, "");
    SmStorageBankConfiguration expected;
    expected.m_description = "old";
    expected.m_lastSuccessfulArchiveRun = NmTimeStamp::CmTimeStamp::FromTicks(133305989500000000);
    EXPECT_EQ(Describe(expected), Describe(Load(Master)));

    NmPlatform::CmFipsModeFaults::Inject(true);
    EXPECT_EQ("FIPS140 enabled on machine. DES not allowed", Refusal(Master));
}

TEST_F(StorageBankConfigurationLoaderTest, DamagedFileFailsWithTheReadersError)
{
    Write(Fixture("unknown-1.2.xml"));
    SmStorageBankConfiguration result;
    try
    {
        m_loader->LoadConfiguration(result, NmFile::CmFile(m_path), Master, m_selection);
        FAIL() << "loaded";
    }
    catch (const NmDatabase::CryptographicError&)
    {
        FAIL() << "taken for a wrong password";
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_EQ("Error reading 'bank' node!", error.GetMessage());
    }
}
