#pragma once

#include <cstdint>
#include <string>

namespace NmDatabase
{
// A table password selection with the password in its stored (encrypted) form.
struct SmConvertedPasswords
{
    uint32_t m_passwordSelection = 0;
    std::string m_encryptedPassword;
};

// Turns the plain table passwords of old documents into the stored form; the storage bank
// implements it with its own keys.
class IPasswordConverter
{
public:
    virtual void ConvertPasswords(SmConvertedPasswords& result, const std::string& passwordA,
                                  const std::string& passwordB, uint32_t mode) = 0;
    // The mode ConvertPasswords expects.
    virtual uint32_t GetConversionMode() = 0;

protected:
    ~IPasswordConverter() = default;
};
} // namespace NmDatabase
