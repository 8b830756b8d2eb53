#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <map>
#include <string>

namespace NmDatabase
{
// A table's settings as one record, as the configuration file, the bank cache and the bank
// loader exchange them. Never holds the plain password. Numbers: pre-buffer mode 0 disabled, 1
// disk, 2 memory; password selection 0 undefined, 1 password_a, 2 password_b; encryption 0 none,
// 1 DES, 2 AES; signing 0 none, 1 MD5, 2 SHA2.
struct SmTableBankSettings
{
    uint32_t m_preBufferMode = 0;
    uint32_t m_passwordSelection = 0;
    uint32_t m_encryptionAlgorithm = 0;
    uint32_t m_signingAlgorithm = 0;
    uint64_t m_sizeToEncrypt = 0;
    std::string m_description;
    std::string m_group;
    NmTimeStamp::CmTimeSpan m_bufferedTimeToKeep;
    std::string m_archiveSource;
    std::string m_encryptedPassword;
    std::map<std::string, std::string> m_metaData;
};
} // namespace NmDatabase
