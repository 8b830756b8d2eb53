#pragma once

#include "Database/Security/PasswordDatabase.h"
#include "Database/Security/PasswordManager.h"

#include <memory>
#include <string>

namespace NmError
{
class CmError;
}

namespace NmDatabase
{
class ILogger;

// The password manager of the process that owns a storage. It keeps two password databases in
// step: the primary, named by the bank id in a secure folder, and the secondary, "storage" in
// the storage folder. The primary is the reference: every change marks it unsynchronized before
// either copy is touched and synchronized once both are written, so the next Open brings the
// secondary up to date after a failure between. The bank configuration keeps only the default
// password.
class RecordingServerPasswordManager : public PasswordManager
{
public:
    // CmDatabaseError when the secure folder, the storage folder or the bank id is empty.
    RecordingServerPasswordManager(const std::string& storageFolder, const std::string& bankId,
                                   const std::string& secureFolder, ILogger& logger);

    void CreateNew(const std::string& masterPassword) override;
    // True always. Creates the copies that are missing, checks the one it trusts against the
    // bank id and the configuration, and brings the secondary into step.
    bool Open(uint32_t algorithm, const std::string& masterPassword, const encrypted_t& configuration,
              const std::function<void()>& afterCreation) override;
    void Close() override;
    void Delete() override;
    void ChangeMasterPassword(const std::string& masterPassword) override;
    encrypted_t GetEncryptedPasswords() override;
    // Stored in both copies; a failure to store it in the primary stops the process, as the
    // password could be lost otherwise. Answers is-new false: nothing is left to save.
    std::pair<uint32_t, bool> RegisterPassword(const std::string& password) override;
    void UnregisterPasswordSelection(uint32_t selector) override;

    // The error's text, " in " and the label, logged at each level; Fatal then stops the process.
    [[noreturn]] void Fatal(const NmError::CmError& error, const char* label);
    void Error(const NmError::CmError& error, const char* label);
    void Warning(const NmError::CmError& error, const char* label);

private:
    void CheckBankId(const std::string& loadedId, const char* label);
    void CheckConfiguration(const std::string& masterPassword, const encrypted_t& configuration);
    [[noreturn]] void Refuse(const std::string& message);

    bool m_closed = false;
    ILogger& m_logger;
    std::string m_storageFolder;
    std::string m_bankId;
    std::shared_ptr<PasswordDatabase> m_primary;
    std::shared_ptr<PasswordDatabase> m_secondary;
};
} // namespace NmDatabase
