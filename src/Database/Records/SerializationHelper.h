#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace NmDatabase
{
// The words the database's files and requests use for its enumerations, and back. Texts compare
// exactly, with case, as whole texts.
//   signing:     2 "SHA2", 1 "MD5" (also read from "true"), 0 "none" (also from "false")
//   encryption:  2 "AES", 1 "DES", 0 "disabled"; ciphers "AES256", "DES-EDE2"
//   password selection: "" and "undefined" 0, "password_a" 1, "password_b" 2
//   pre-buffer:  0 "disabled" (also "false"), 1 "disk" (also "true"), 2 "memory"
//   table-password FIPS state: 0 "" (not recorded), 1 "1" (compliant), 2 "0" (not compliant)
class CmSerializationHelper
{
public:
    // NmError::CmError "An unknown hashing algorithm string name is used!".
    static uint32_t ConvertSigningAlgorithmFromString(std::string_view text);
    // NmError::CmError "An unknown hashing algorithm type is used!".
    static const char* ConvertSigningAlgorithmToCString(uint32_t algorithm);
    // 1 with the legacy flag, else the text's algorithm, 0 for an empty text.
    static uint32_t GetSigningAlgorithm(bool legacyFlag, const std::string& text);

    // As stored files are read: any text but "AES" and "DES" is 0.
    static uint32_t GetEncryptionAlgorithmFromString(const std::string& text);
    // As requests to encrypt are read: a text other than "AES" or "DES" is refused
    // (CmDatabaseError "Unknown encryption algorithm '" + text + "'!") rather than leaving the
    // table in clear while reporting success.
    static uint32_t GetEncryptionAlgorithmFromRequest(const std::string& text);
    static const char* GetEncryptionAlgorithmName(uint32_t algorithm);
    static const char* GetEncryptionCipherName(uint32_t algorithm);

    // The integrity error code 1 for any other text.
    static uint32_t GetPasswordSelection(const std::string& text);

    // The integrity error code 1 for any other text.
    static uint32_t GetPreBufferModeFromString(const std::string& text);
    // Unknown numbers are written as "disabled".
    static const char* GetPreBufferModeName(uint32_t mode);

    // The integrity error code 1 for any other text or number.
    static uint32_t GetTablePasswordsFIPSstate(const std::string& text);
    static const char* GetTablePasswordsFIPSstateName(uint32_t state);

    // "AES256" or "AES-256".
    static bool IsAES256Name(const std::string& text);
};
} // namespace NmDatabase
