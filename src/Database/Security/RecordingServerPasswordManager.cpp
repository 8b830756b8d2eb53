/*
 * Keeps the passwords in memory, through the base class, and in two databases on disk. A change
 * goes to memory first, then to the primary, then to the secondary, with the primary's
 * synchronized flag cleared before and set after. Open reads that flag to decide whether the
 * secondary must be rewritten. Failures weigh differently by operation: some stop the process,
 * some reach the caller and some are only logged.
 */
#include "Database/Security/RecordingServerPasswordManager.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Core/HardStop.h"
#include "Database/Core/Logger.h"
#include "Database/Core/TableDatabaseException.h"
#include "Database/Crypto/EncryptionHelper.h"
#include "Primitives/Common/StringUtils.h"

namespace NmDatabase
{
namespace
{
const char* const ConfigurationSuffix =
    "This may be caused by a manual restoration of the CONFIG.XML file. Manual intervention is needed.";

std::shared_ptr<PasswordDatabase> Copy(const std::string& folder, const std::string& name)
{
    return std::make_shared<PasswordDatabase>(folder, name, SQLite3::PragmaMap{});
}

// Hands the text back so that the constructor can check and assign in one step.
const std::string& NotEmpty(const std::string& text, const char* message)
{
    if (text.empty())
        throw CmDatabaseError(__FILE__, __LINE__, message);
    return text;
}
} // namespace

RecordingServerPasswordManager::RecordingServerPasswordManager(const std::string& storageFolder,
                                                               const std::string& bankId,
                                                               const std::string& secureFolder, ILogger& logger)
    : m_logger(logger)
{
    // Checked first and not stored: the folder is needed only to build the primary.
    NotEmpty(secureFolder, "SecureFolder is empty");
    m_storageFolder = NotEmpty(storageFolder, "StorageFolder is empty");
    m_bankId = NotEmpty(bankId, "BankID is empty");
    m_primary = Copy(secureFolder, m_bankId);
    m_secondary = Copy(m_storageFolder, "storage");
}

void RecordingServerPasswordManager::Fatal(const NmError::CmError& error, const char* label)
{
    // Logged before HardStop, as nothing runs after it.
    const std::string text = GetErrorMessageWithContext(error, label);
    m_logger.LogFatal(text);
    HardStop(text);
}

void RecordingServerPasswordManager::Error(const NmError::CmError& error, const char* label)
{
    m_logger.LogError(GetErrorMessageWithContext(error, label));
}

void RecordingServerPasswordManager::Warning(const NmError::CmError& error, const char* label)
{
    m_logger.LogWarning(GetErrorMessageWithContext(error, label));
}

void RecordingServerPasswordManager::Refuse(const std::string& message)
{
    m_logger.LogError(message);
    throw CmDatabaseError(__FILE__, __LINE__, message);
}

void RecordingServerPasswordManager::CheckBankId(const std::string& loadedId, const char* label)
{
    // Letter case is ignored, so an id written in capitals in one place and in small letters in
    // another still matches.
    if (NmCommon::CompareNoCase(loadedId.c_str(), m_bankId.c_str()) != 0)
        Refuse(std::string("The bank ID loaded from ") + label +
               " does not match the expected bank ID. Expected: " + m_bankId + ", found: " + loadedId);
}

// An empty configuration passes, since the databases can supply the passwords. Otherwise it must
// look like what GetEncryptedPasswords gives out: a single entry under selector 0, readable with
// the master password.
void RecordingServerPasswordManager::CheckConfiguration(const std::string& masterPassword,
                                                        const encrypted_t& configuration)
{
    if (configuration.empty())
        return;
    if (configuration.size() > 1)
        Refuse(std::string("The configuration file contains more than one password.") + ConfigurationSuffix);
    if (configuration.begin()->first != "0")
        Refuse(std::string("The configuration file doesn't contain selector 0. ") + ConfigurationSuffix);
    // A trial decryption finds a wrong master password before Open writes to either copy.
    if (!CmEncryptionHelper::CanDecrypt(CmEncryptionHelper::AlgorithmAES,
                                        CmEncryptionHelper::GetPasswordOrDefault(masterPassword),
                                        configuration.begin()->second))
        Refuse(std::string("The master password from the configuration file cannot be decrypted. ") +
               ConfigurationSuffix);
}

void RecordingServerPasswordManager::CreateNew(const std::string& masterPassword)
{
    // Must come first: Encrypt below uses the master password set here.
    Reset(masterPassword);
    if (m_primary->Exists())
    {
        m_logger.LogWarning("The secure password database already exists. It will be deleted and recreated.");
        m_primary->Delete();
    }
    // Encrypted once and shared, so both copies hold the same text; a second Encrypt call would
    // give another IV.
    const encrypted_t passwords{{"0", Encrypt(GetPassword())}};
    m_primary->Create(m_bankId, true, passwords);
    m_secondary->Create(m_bankId, true, passwords);
}

// Four situations, by which copies exist: none, only the secondary, only the primary, or both.
// Where a copy exists, its bank id and the configuration are checked before anything is written,
// so a foreign copy is not spread to the other folder.
bool RecordingServerPasswordManager::Open(uint32_t algorithm, const std::string& masterPassword,
                                          const encrypted_t& configuration, const std::function<void()>& afterCreation)
{
    const bool primaryExists = m_primary->Exists();
    const bool secondaryExists = m_secondary->Exists();
    if (!primaryExists && !secondaryExists)
    {
        m_primary->Create(m_bankId, true, configuration);
        m_secondary->Create(m_bankId, true, configuration);
        LoadPasswords(algorithm, masterPassword, configuration, {});
        // Called on this path only, once the passwords are loaded, so the callback can already use
        // the manager. It must not be empty here, as calling an empty std::function throws.
        afterCreation();
        return true;
    }
    if (!primaryExists)
    {
        const IPasswordDatabase::LoadResult secondary = m_secondary->Load();
        CheckBankId(secondary.storageId, "secondary password database");
        CheckConfiguration(masterPassword, configuration);
        m_logger.LogWarning("Creating secure PWDB from storage PWDB");
        m_primary->Create(m_bankId, true, secondary.passwords);
        // The database's entries go last and replace the configuration's for the same selector.
        LoadPasswords(algorithm, masterPassword, configuration, secondary.passwords);
        return true;
    }
    const IPasswordDatabase::LoadResult primary = m_primary->Load();
    CheckBankId(primary.storageId, "primary password database");
    CheckConfiguration(masterPassword, configuration);
    if (!secondaryExists)
    {
        m_logger.LogWarning("Creating storage PWDB from secure PWDB");
        m_secondary->Create(m_bankId, true, primary.passwords);
        // Set only after the secondary is written. If Create throws, the flag keeps its old value.
        m_primary->SetPasswordsSynchronized(true);
    }
    else if (!primary.synchronized)
    {
        m_logger.LogWarning("The secondary database is not synchronized for " + m_bankId);
        m_logger.LogInfo("Synchronizing secondary password database with primary password database");
        // Copies the encrypted texts as they are, with no need for the master password.
        m_secondary->ReplacePasswords(primary.passwords);
        m_primary->SetPasswordsSynchronized(true);
        m_logger.LogInfo("Synchronized secondary password database with primary password database");
    }
    LoadPasswords(algorithm, masterPassword, configuration, primary.passwords);
    return true;
}

void RecordingServerPasswordManager::Close()
{
    if (m_closed)
        return;
    try
    {
        m_primary->Close();
        m_secondary->Close();
    }
    catch (const NmError::CmError&)
    {
    }
    // Set even after a failure, so a second Close does nothing.
    m_closed = true;
}

// Removes the primary only; the storage folder's copy is left in place.
void RecordingServerPasswordManager::Delete()
{
    try
    {
        m_primary->Delete();
    }
    catch (const NmError::CmError& error)
    {
        Error(error, "Deleting the primary password database failed");
        throw;
    }
}

void RecordingServerPasswordManager::ChangeMasterPassword(const std::string& masterPassword)
{
    // Kept so that a failed primary write can be undone in memory.
    const std::string previous = GetMasterPassword();
    PasswordManager::ChangeMasterPassword(masterPassword);
    // Needs the new master password in place already, as every entry is encrypted again under it.
    const encrypted_t passwords = EncryptAllPasswords();
    try
    {
        m_primary->SetPasswordsSynchronized(false);
        m_primary->ReplacePasswords(passwords);
    }
    catch (const NmError::CmError& error)
    {
        // The caller gets the error and the manager goes on with the old master password.
        SetMasterPassword(previous);
        m_logger.LogError("Change master password failed: " + error.GetDescription());
        throw;
    }
    try
    {
        m_secondary->ReplacePasswords(passwords);
        m_primary->SetPasswordsSynchronized(true);
    }
    catch (const NmError::CmError& error)
    {
        // The primary stays unsynchronized: the next Open brings the secondary up to date.
        m_logger.LogError("Change master password failed: " + error.GetDescription());
    }
}

// Leaves out all other selectors, which is why CheckConfiguration refuses a configuration with
// more than one entry.
PasswordManager::encrypted_t RecordingServerPasswordManager::GetEncryptedPasswords()
{
    return {{"0", Encrypt(GetPassword())}};
}

std::pair<uint32_t, bool> RecordingServerPasswordManager::RegisterPassword(const std::string& password)
{
    // Memory comes first because it supplies the selector. A password already known is written
    // again under its old selector, with isNew false.
    const auto [selector, isNew] = PasswordManager::RegisterPassword(password);
    const std::string encrypted = Encrypt(password);
    try
    {
        m_primary->SetPasswordsSynchronized(false);
        m_primary->SetPassword(selector, encrypted, isNew);
    }
    catch (const NmError::CmError& error)
    {
        Fatal(error, "register password");
    }
    try
    {
        m_secondary->SetPassword(selector, encrypted, isNew);
        m_primary->SetPasswordsSynchronized(true);
    }
    catch (const NmError::CmError& error)
    {
        // Not fatal, unlike above: the primary has the password, and its cleared flag makes the
        // next Open copy it over.
        Error(error, "register password");
    }
    return {selector, false};
}

// Works on the two copies and leaves the passwords in memory alone. Failures are logged as
// warnings and do not reach the caller.
void RecordingServerPasswordManager::UnregisterPasswordSelection(uint32_t selector)
{
    try
    {
        m_primary->SetPasswordsSynchronized(false);
        m_primary->RemovePassword(selector);
    }
    catch (const NmError::CmError& error)
    {
        Warning(error, "unregister password");
    }
    try
    {
        m_secondary->RemovePassword(selector);
        m_primary->SetPasswordsSynchronized(true);
    }
    catch (const NmError::CmError& error)
    {
        Warning(error, "unregister password");
    }
}
} // namespace NmDatabase
