#pragma once

#include "Database/Security/IPasswordManager.h"

#include <map>
#include <string>

namespace NmDatabase
{
// Keeps a storage's passwords in memory only: they come from the bank configuration and go back
// into it through GetEncryptedPasswords. Passwords are encrypted with AES-GCM under the master
// password, a fresh IV each time. An empty master password stands for the default master
// password setting, read when it is used.
class PasswordManager : public IPasswordManager
{
public:
    void CreateNew(const std::string& masterPassword) override;
    // False always: nothing was created.
    bool Open(uint32_t algorithm, const std::string& masterPassword, const encrypted_t& configuration,
              const std::function<void()>& afterCreation) override;
    void Close() override {}
    void Delete() override {}
    void ChangeMasterPassword(const std::string& masterPassword) override;
    void SetMasterPassword(const std::string& masterPassword) override;
    std::string GetMasterPassword() override;
    std::string GetPassword() override;
    std::string GetPassword(uint32_t selector) override;
    encrypted_t GetEncryptedPasswords() override;
    uint32_t GetEncryptionAlgorithm() override;
    std::pair<uint32_t, bool> RegisterPassword(const std::string& password) override;
    void UnregisterPasswordSelection(uint32_t) override {}

    // Forgets the passwords and sets the master password; the default password stays.
    virtual void Reset(const std::string& masterPassword);

protected:
    // Decrypts the configuration's entries, then the database's, each under its selector (a
    // later one replacing an earlier); selector 0's becomes the default password. A key that is
    // not a selector or a password that does not decrypt empties the passwords again and throws.
    void LoadPasswords(uint32_t algorithm, const std::string& masterPassword, const encrypted_t& configuration,
                       const encrypted_t& database);
    // Every password under the master password, selector 0 first (a stored one replaces it).
    encrypted_t EncryptAllPasswords();
    std::string Encrypt(const std::string& password);

private:
    std::string m_masterPassword;
    std::string m_defaultPassword;
    std::map<uint32_t, std::string> m_passwords;
};
} // namespace NmDatabase
