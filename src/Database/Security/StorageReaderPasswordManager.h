#pragma once

#include "Database/Security/PasswordDatabase.h"
#include "Database/Security/PasswordManager.h"

#include <memory>
#include <string>

namespace NmDatabase
{
// The password manager of a process that only reads a storage: it also reads the password
// database in the storage folder, and refuses to create a storage or drop a selector.
class StorageReaderPasswordManager : public PasswordManager
{
public:
    explicit StorageReaderPasswordManager(const std::string& storageFolder);

    void CreateNew(const std::string& masterPassword) override;
    bool Open(uint32_t algorithm, const std::string& masterPassword, const encrypted_t& configuration,
              const std::function<void()>& afterCreation) override;
    void UnregisterPasswordSelection(uint32_t selector) override;

private:
    std::shared_ptr<PasswordDatabase> m_storage;
};
} // namespace NmDatabase
