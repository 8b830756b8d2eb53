#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

// Maps a storage's password selectors to plain passwords: callers ask for the password of a
// selector and register a password to obtain its selector (0 is the storage's default
// password). On disk passwords exist only encrypted under the storage's master password. The
// storage bank that owns a manager serialises its calls. Callers built against one
// implementation call another through the same table, so the operations keep their order.
namespace NmDatabase
{
class IPasswordManager
{
public:
    // Selector (decimal text) to the password encrypted as a hex text.
    using encrypted_t = std::map<std::string, std::string>;

    virtual void CreateNew(const std::string& masterPassword) = 0;
    // Loads the passwords from the bank configuration's map (and, by kind, the password
    // databases); `afterCreation` runs when the databases were made for a new storage.
    virtual bool Open(uint32_t algorithm, const std::string& masterPassword, const encrypted_t& configuration,
                      const std::function<void()>& afterCreation) = 0;
    virtual void Close() = 0;
    virtual void Delete() = 0;
    virtual void ChangeMasterPassword(const std::string& masterPassword) = 0;
    virtual void SetMasterPassword(const std::string& masterPassword) = 0;
    virtual std::string GetMasterPassword() = 0;
    // The default password as callers see it: selector 0's when known, else the master password.
    virtual std::string GetPassword() = 0;
    virtual std::string GetPassword(uint32_t selector) = 0;
    // What the bank configuration keeps.
    virtual encrypted_t GetEncryptedPasswords() = 0;
    virtual uint32_t GetEncryptionAlgorithm() = 0;
    // The selector of the password and whether the caller has something new to save.
    virtual std::pair<uint32_t, bool> RegisterPassword(const std::string& password) = 0;
    virtual void UnregisterPasswordSelection(uint32_t selector) = 0;
    virtual ~IPasswordManager() = default;
};
} // namespace NmDatabase
