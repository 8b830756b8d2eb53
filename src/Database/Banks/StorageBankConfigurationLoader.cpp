#include "Database/Banks/StorageBankConfigurationLoader.h"

#include "Database/Banks/StorageConfigurationSerializer.h"
#include "Database/Core/TableDatabaseException.h"
#include "Database/Crypto/EncryptionHelper.h"
#include "Primitives/Common/Error.h"

#include <string.h>

namespace NmDatabase
{
namespace
{
constexpr const char* LoaderFunction = "NmDatabase::StorageBankConfigurationLoader::LoadConfiguration";

// Whether `hex` decrypts under the password; the plain text, a secret, is wiped at once.
bool Decrypts(uint32_t algorithm, const std::string& password, const std::string& hex)
{
    try
    {
        std::string plain = CmEncryptionHelper::DecryptHexEncoded(algorithm, password, hex);
        ::explicit_bzero(plain.data(), plain.size());
        return true;
    }
    catch (const NmError::CmError&)
    {
        return false;
    }
}

void CheckPasswords(const SmStorageBankConfiguration& configuration, const std::string& masterPassword)
{
    for (const auto& [selector, value] : configuration.m_passwords)
    {
        if (!Decrypts(static_cast<uint32_t>(configuration.m_passwordEncryption), masterPassword, value))
            throw CryptographicError(LoaderFunction, __LINE__,
                                     "Unable to decrypt the bank passwords with the given master password");
    }
}

void CheckCookie(const std::string& cookie, const std::string& masterPassword)
{
    CmEncryptionHelper::CheckDESAllowed();
    // An empty cookie decrypts under any password: it proves nothing.
    if (cookie.empty() || !Decrypts(CmEncryptionHelper::AlgorithmDES, masterPassword, cookie))
        throw CryptographicError(LoaderFunction, __LINE__,
                                 "Unable to decrypt the bank cookie with the given master password");
}
} // namespace

SmStorageBankConfiguration& StorageBankConfigurationLoader::LoadConfiguration(SmStorageBankConfiguration& result,
                                                                              const NmFile::CmFile& file,
                                                                              const std::string& masterPassword,
                                                                              uint32_t& passwordSelection)
{
    SmVersionedStorageBankConfiguration read;
    XML::StorageConfigurationSerializer::ReadVersionedStorageConfiguration(file, read);
    if (read.m_version == BankConfigurationVersion12)
    {
        SmStorageBankConfiguration& configuration = read.m_configuration;
        if (configuration.m_tablePasswordsFipsState == TablePasswordsFipsUndetermined)
            configuration.m_tablePasswordsFipsState =
                configuration.m_passwords.size() < 2 ? TablePasswordsFipsCompliant : TablePasswordsFipsNotCompliant;
        passwordSelection = 1;
        CheckPasswords(configuration, masterPassword);
        result = configuration;
        return result;
    }
    const SmStorageBankConfigurationV11& old = read.m_configurationV11;
    passwordSelection = old.m_passwordSelection;
    result = SmStorageBankConfiguration();
    result.m_description = old.m_description;
    result.m_lastSuccessfulArchiveRun = old.m_lastSuccessfulArchiveRun;
    CheckCookie(old.m_passwordSelection == 1 ? old.m_cookieA : old.m_cookieB, masterPassword);
    return result;
}

std::unique_ptr<IStorageBankConfigurationLoader> CreateStorageBankConfigurationLoader()
{
    return std::make_unique<StorageBankConfigurationLoader>();
}
} // namespace NmDatabase
