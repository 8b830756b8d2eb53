#pragma once

#include <cstdint>
#include <map>
#include <string>

// One copy of a storage's table passwords: each encrypted under the storage's master password
// as a hex text and keyed by its selector (0 is the storage's default password), with the
// properties that tie the copy to its storage. It never sees a plain password. The password
// managers keep two copies in step and decide what is written when. Callers built against one
// implementation call another through the same table, so the operations keep their order.
namespace NmDatabase
{
class IPasswordDatabase
{
public:
    // Selector (decimal text) to encrypted password.
    using passwords_t = std::map<std::string, std::string>;

    struct LoadResult
    {
        // Whether this copy is known to hold the same passwords as its twin.
        bool synchronized = false;
        std::string storageId;
        passwords_t passwords;
    };

    virtual void Create(const std::string& storageId, bool synchronized, const passwords_t& passwords) = 0;
    virtual void SetPasswordsSynchronized(bool synchronized) = 0;
    virtual bool Exists() = 0;
    virtual void Close() = 0;
    virtual void Delete() = 0;
    virtual LoadResult Load() = 0;
    // Writes the row only when `isNew`.
    virtual void SetPassword(uint32_t selector, const std::string& encrypted, bool isNew) = 0;
    // Passwords are never removed from a copy: this writes nothing.
    virtual void RemovePassword(uint32_t selector) = 0;
    // All rows or none.
    virtual void ReplacePasswords(const passwords_t& passwords) = 0;
    virtual ~IPasswordDatabase() = default;
};
} // namespace NmDatabase
