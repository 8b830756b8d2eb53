#pragma once

#include <cstdint>
#include <string>

namespace NmDatabase
{
// How a table encrypts its records: algorithm 0 none, 1 DES, 2 AES; how many bytes of each
// record; and the password.
struct SmEncryptionSettings
{
    uint32_t m_algorithm = 0;
    uint64_t m_sizeToEncrypt = 0;
    std::string m_password;
};
} // namespace NmDatabase
