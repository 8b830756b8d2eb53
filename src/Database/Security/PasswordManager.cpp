/*
 * Holds a storage's passwords in memory by selector and converts them to and from hex-encoded
 * encrypted text under the master password. Loading replaces the whole map; lookups and
 * registration then work on it, and encrypting everything yields text keys that a later load can
 * parse. Saving a newly registered password is left to the caller. The methods take no lock, so
 * callers must order concurrent use.
 */
#include "Database/Security/PasswordManager.h"

#include "Database/Crypto/EncryptionHelper.h"
#include "Database/Security/PasswordSelector.h"
#include "Primitives/Common/Error.h"

namespace NmDatabase
{
void PasswordManager::Reset(const std::string& masterPassword)
{
    m_passwords.clear();
    m_masterPassword = masterPassword;
}

void PasswordManager::CreateNew(const std::string& masterPassword)
{
    Reset(masterPassword);
}

bool PasswordManager::Open(uint32_t algorithm, const std::string& masterPassword, const encrypted_t& configuration,
                           const std::function<void()>&)
{
    // The second source is empty, so only the passwords of the configuration are decrypted here.
    LoadPasswords(algorithm, masterPassword, configuration, {});
    return false;
}

void PasswordManager::LoadPasswords(uint32_t algorithm, const std::string& masterPassword,
                                    const encrypted_t& configuration, const encrypted_t& database)
{
    // Has to come first, because the decryption below takes its key from the stored master
    // password.
    Reset(masterPassword);
    try
    {
        // The database is read second, so its entry wins when both sources hold the same selector.
        for (const encrypted_t* source : {&configuration, &database})
            for (const auto& [key, text] : *source)
            {
                const uint32_t selector = ParsePasswordSelector(key);
                std::string password = CmEncryptionHelper::DecryptHexEncoded(algorithm, GetMasterPassword(), text);
                // Selector 0 is the default password; it is kept on its own as well as in the map.
                if (selector == 0)
                    m_defaultPassword = password;
                m_passwords[selector] = std::move(password);
            }
    }
    catch (...)
    {
        // A bad key or a failed decryption also drops the entries already read, so the map is
        // never left partly filled.
        m_passwords.clear();
        throw;
    }
}

// The passwords are held decrypted, so nothing has to be converted; the next encryption simply
// uses the new master password. Unlike SetMasterPassword, this leaves the default password alone.
void PasswordManager::ChangeMasterPassword(const std::string& masterPassword)
{
    m_masterPassword = masterPassword;
}

void PasswordManager::SetMasterPassword(const std::string& masterPassword)
{
    m_masterPassword = masterPassword;
    // The master password serves as the default password only when there is none yet.
    if (m_defaultPassword.empty())
        m_defaultPassword = masterPassword;
}

std::string PasswordManager::GetMasterPassword()
{
    return CmEncryptionHelper::GetPasswordOrDefault(m_masterPassword);
}

std::string PasswordManager::GetPassword()
{
    return m_defaultPassword.empty() ? GetMasterPassword() : m_defaultPassword;
}

// Looks only in the map, with no fallback to the default or master password; an unknown selector
// throws.
std::string PasswordManager::GetPassword(uint32_t selector)
{
    const auto found = m_passwords.find(selector);
    if (found == m_passwords.end())
        throw NmError::CmError("NmDatabase::PasswordManager::GetPassword",
                               "Password selector not found" + std::to_string(selector));
    return found->second;
}

std::string PasswordManager::Encrypt(const std::string& password)
{
    return CmEncryptionHelper::EncryptHexEncoded(CmEncryptionHelper::AlgorithmAES, GetMasterPassword(), password);
}

PasswordManager::encrypted_t PasswordManager::EncryptAllPasswords()
{
    encrypted_t encrypted;
    // Ensures an entry "0" even when the map is empty. If the map has its own selector 0, the loop
    // overwrites this one.
    encrypted["0"] = Encrypt(GetPassword());
    for (const auto& [selector, password] : m_passwords)
        encrypted[std::to_string(selector)] = Encrypt(password);
    return encrypted;
}

PasswordManager::encrypted_t PasswordManager::GetEncryptedPasswords()
{
    return EncryptAllPasswords();
}

uint32_t PasswordManager::GetEncryptionAlgorithm()
{
    return CmEncryptionHelper::AlgorithmAES;
}

// Returns the selector and whether it is new. With 0 holding "a" and 3 holding "b", registering
// "b" gives 3 and false, while "a" or an unknown password gives 4 and true.
std::pair<uint32_t, bool> PasswordManager::RegisterPassword(const std::string& password)
{
    for (const auto& [selector, known] : m_passwords)
        if (known == password)
        {
            // The default password's twin gets a selector of its own.
            if (selector != 0)
                return {selector, false};
            break;
        }
    // Numbering starts at 1 because 0 belongs to the default password. The next number follows the
    // highest key, so gaps stay unused: after 1 and 5 comes 6.
    const uint32_t selector = m_passwords.empty() ? 1 : m_passwords.rbegin()->first + 1;
    m_passwords[selector] = password;
    return {selector, true};
}
} // namespace NmDatabase
