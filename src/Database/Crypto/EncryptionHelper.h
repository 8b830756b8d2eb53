#pragma once

#include <cstdint>
#include <map>
#include <string>

// Where the media database turns passwords into keys and keys into cipher text: record content
// of protected tables (AES or DES in counter mode, keyed by the table's adjusted password, so a
// record's cipher text has its plain text's length and any prefix decrypts alone), and short
// secrets kept as hex text (AES-GCM under the SHA-256 of a password, or the legacy pass-phrase
// form for DES). DES and MD5 work is refused while the machine runs in FIPS mode. Every operation
// builds its cipher afresh and keeps nothing, so any number of threads may call at once.
//
// All records of a table encrypt from the same counter block (the key's first block), as the
// stored tables, exports and other installations read them: equal keys give equal key streams.
namespace NmDatabase
{
class CmEncryptionHelper
{
public:
    static constexpr uint32_t AlgorithmNone = 0;
    static constexpr uint32_t AlgorithmDES = 1;
    static constexpr uint32_t AlgorithmAES = 2;

    // The key string of `algorithm` (AES 16, 24 or 32 bytes kept as they are, else 32; DES 8):
    // shorter passwords repeat their first byte, longer ones fold the rest onto the key by XOR,
    // a zero byte becoming "c". An empty password stays empty.
    static std::string AdjustPasswordToKeyLength(std::string password, uint32_t algorithm);

    // Counter mode from the key's first cipher block; the output has the input's size. A key
    // the cipher refuses throws NmError::CmError "Error encrypting record. "/"Error decrypting
    // record. " with the library's text; DES first passes CheckDESAllowed.
    static std::string EncryptMediaData(uint32_t algorithm, const std::string& key, const uint8_t* data, uint64_t size);
    static std::string DecryptMediaData(const std::string& key, uint32_t algorithm, const uint8_t* data, uint64_t size);

    // Algorithm 1 the DES form, 2 the AES form; others throw CryptographicError "Invalid value for
    // algorithm: N". Library errors become CryptographicError "Error encrypting: "/"Error
    // decrypting: " with the library's text; the system's own errors pass unchanged.
    static std::string EncryptHexEncoded(uint32_t algorithm, const std::string& password, const std::string& text);
    static std::string DecryptHexEncoded(uint32_t algorithm, const std::string& password, const std::string& hex);
    // The IV's 32 upper-case hex digits, then those of cipher text and GCM tag.
    static std::string EncryptHexEncodedAES(const std::string& password, const std::string& text);
    static std::string DecryptHexEncodedAES(const std::string& password, const std::string& hex);
    // The legacy pass-phrase form over two-key triple DES with SHA-1, as upper-case hex.
    static std::string EncryptHexEncodedDES(const std::string& password, const std::string& text);
    static std::string DecryptHexEncodedDES(const std::string& password, const std::string& hex);

    static std::string DecryptHexEncodedOrEmpty(uint32_t algorithm, const std::string& password,
                                                const std::string& hex);
    // False when decrypting throws a system error; other exceptions pass.
    static bool CanDecrypt(uint32_t algorithm, const std::string& password, const std::string& hex);
    static bool CanDecryptAll(uint32_t algorithm, const std::string& password,
                              const std::map<std::string, std::string>& hexTexts);

    // AES under the internal pass phrase (QM_DATABASE_INTERNAL_PASSPHRASE); an empty text stays
    // empty both ways.
    static std::string EncryptWithInternalPassphrase(const std::string& text);
    // Only an empty text gives an empty result: a text that does not decrypt throws, so a damaged
    // dump is never taken for a table without a password.
    static std::string DecryptWithInternalPassphrase(const std::string& hex);

    // 16 bytes from a cryptographic random generator.
    static std::string GenerateIV();
    // QM_DATABASE_DEFAULT_MASTER_PASSWORD; CryptographicError naming the setting when it is unset
    // or not 14 printable ASCII characters.
    static std::string GetDefaultPassword();
    static std::string GetPasswordOrDefault(const std::string& password);

    // CryptographicError while the machine runs in FIPS mode, asked on every call.
    static void CheckDESAllowed();
    static void CheckMD5Allowed();
};
} // namespace NmDatabase
