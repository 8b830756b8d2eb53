/*
 * Encrypts record content with a bare counter-mode cipher and short texts into hex that carries
 * what is needed to open it again. Record calls take a ready key and share one transform for both
 * directions. Hex calls take a password, derive the key themselves and branch on the algorithm;
 * the AES form puts its IV in front of the cipher text. Two secrets come from settings and are
 * checked before use: the internal pass phrase and the default password. Exceptions from the
 * cipher work become the system's own errors in the public methods.
 */
#include "Database/Crypto/EncryptionHelper.h"

#include "Database/Core/TableDatabaseException.h"
#include "Database/Crypto/FixedInitializationVector.h"
#include "Platform/Settings/Settings.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/FipsMode.h"
#include "Primitives/Common/Hex.h"
#include "Primitives/Common/Location.h"

#include <cryptopp/aes.h>
#include <cryptopp/default.h>
#include <cryptopp/des.h>
#include <cryptopp/filters.h>
#include <cryptopp/gcm.h>
#include <cryptopp/hex.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <cstring>

namespace NmDatabase
{
namespace
{
// Two-key triple DES with SHA-1: 8-byte blocks, 16-byte keys, 20-byte digests, 8 bytes of salt
// and 200 rounds, the form the stored DES texts have.
using DesParameters = CryptoPP::DataParametersInfo<8, 16, 20, 8, 200>;
using DesPassphraseEncryptor = CryptoPP::DataEncryptor<CryptoPP::DES_EDE2, CryptoPP::SHA1, DesParameters>;
using DesPassphraseDecryptor = CryptoPP::DataDecryptor<CryptoPP::DES_EDE2, CryptoPP::SHA1, DesParameters>;

// In bytes; as hex text the IV takes 2 * 16 = 32 digits, and decrypting splits the text there.
constexpr size_t IvLength = 16;
constexpr size_t GcmTagLength = 16;

const CryptoPP::byte* Bytes(const std::string& text)
{
    return reinterpret_cast<const CryptoPP::byte*>(text.data());
}

// The secret's text; its value never goes into a message.
std::string ReadSecret(NmPlatform::EmSetting setting, size_t length, const char* function)
{
    // The description table is indexed by the enumerator's value, so its order must match the
    // enumeration.
    const char* name = NmPlatform::GetSettingDescriptions()[static_cast<size_t>(setting)].name;
    const std::optional<std::string> value = NmPlatform::GetSetting(setting);
    if (!value)
        throw CryptographicError(function, __LINE__, std::string("The setting ") + name + " is not set");
    // Bytes above 0x7E fail whether char is signed or not: 0xE9 is either -23 or 233, and both lie
    // outside the range.
    const bool printable = std::all_of(value->begin(), value->end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
    if (value->size() != length || !printable)
        throw CryptographicError(function, __LINE__,
                                 std::string("The setting ") + name + " must be " + std::to_string(length) +
                                     " printable ASCII characters");
    return *value;
}

std::string InternalPassphrase()
{
    return ReadSecret(NmPlatform::EmSetting::DatabaseInternalPassphrase, 32,
                      "NmDatabase::CmEncryptionHelper::InternalPassphrase");
}

// Being noreturn, it can end the default branch of a switch whose function must return a value.
// The name passed in is the public method's, so the error points at the call that got the bad
// number.
[[noreturn]] void ThrowInvalidAlgorithm(const char* function, uint32_t algorithm)
{
    throw CryptographicError(function, __LINE__, "Invalid value for algorithm: " + std::to_string(algorithm));
}

std::string Hex(const std::string& bytes)
{
    return NmCommon::ToHex(bytes.data(), bytes.size(), NmCommon::EmHexLetters::upper);
}

// The source runs the whole text through in its constructor, so the result is complete when that
// statement ends; each filter owns the one attached to it. The decoder accepts both letter cases
// and passes over characters that are not hex digits.
std::string Unhex(const std::string& hex)
{
    std::string bytes;
    CryptoPP::StringSource(hex, true, new CryptoPP::HexDecoder(new CryptoPP::StringSink(bytes)));
    return bytes;
}

// Gives 32 bytes for a password of any length, so the hex texts use AES-256 without
// AdjustPasswordToKeyLength.
std::string Sha256(const std::string& text)
{
    std::string digest(CryptoPP::SHA256::DIGESTSIZE, '\0');
    CryptoPP::SHA256().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()), Bytes(text), text.size());
    return digest;
}

// One key stream from the key's first block; a key shorter than a block gives the cipher a
// zero-padded counter, which the cipher's own key check then refuses.
template <class Cipher> std::string CounterMode(const std::string& key, const uint8_t* data, uint64_t size)
{
    // One block long whatever the key's length: a 32-byte AES key gives its first 16 bytes, an
    // 8-byte DES key all of itself. The min keeps memcpy from reading past a shorter key.
    CryptoPP::byte counter[Cipher::BLOCKSIZE] = {};
    std::memcpy(counter, key.data(), std::min(key.size(), sizeof counter));
    typename CryptoPP::CTR_Mode<Cipher>::Encryption mode;
    mode.SetKeyWithIV(Bytes(key), key.size(), counter, sizeof counter);
    // Counter mode needs no padding or buffering: the key stream goes straight over the data.
    std::string output(size, '\0');
    // With size 0 the data pointer is not used and may be null, but the key has been checked all
    // the same.
    if (size != 0)
        mode.ProcessData(reinterpret_cast<CryptoPP::byte*>(output.data()), data, size);
    return output;
}

// Serves both directions, since XOR with the same key stream undoes itself. The DES check comes
// before the key is looked at, so in FIPS mode a bad key still gets the refusal and not a key
// error.
std::string TransformMediaData(uint32_t algorithm, const std::string& key, const uint8_t* data, uint64_t size,
                               const char* function)
{
    switch (algorithm)
    {
    case CmEncryptionHelper::AlgorithmDES:
        CmEncryptionHelper::CheckDESAllowed();
        return CounterMode<CryptoPP::DES>(key, data, size);
    case CmEncryptionHelper::AlgorithmAES: return CounterMode<CryptoPP::AES>(key, data, size);
    default: ThrowInvalidAlgorithm(function, algorithm);
    }
}
} // namespace

std::string CmEncryptionHelper::AdjustPasswordToKeyLength(std::string password, uint32_t algorithm)
{
    if (password.empty())
        return password;
    const bool aes = algorithm == AlgorithmAES;
    const size_t length = aes ? 32 : 8;
    const size_t size = password.size();
    // A 16 or 24 byte AES password stays and selects AES-128 or AES-192, while one of 17 bytes
    // goes on to be padded to 32.
    if (aes ? size == 16 || size == 24 || size == 32 : size == 8)
        return password;
    if (size < length)
    {
        password.append(length - size, password[0]);
        return password;
    }
    // Bytes past the key length wrap round the key: for AES, byte 32 lands on byte 0, byte 63 on
    // byte 31 and byte 64 on byte 0 again. Changing this changes the keys of long passwords, and
    // records written under them would no longer read back.
    for (size_t i = length; i < size; ++i)
    {
        char& target = password[(i - length) % length];
        target = static_cast<char>(target ^ password[i]);
        // Tested after each XOR and not once at the end, so a later byte folded onto the same
        // place is combined with the "c". For DES, "123456789" gives 0x31 ^ 0x39 = 0x08 in front
        // of "2345678".
        if (target == 0)
            target = 'c';
    }
    password.resize(length);
    return password;
}

std::string CmEncryptionHelper::EncryptMediaData(uint32_t algorithm, const std::string& key, const uint8_t* data,
                                                 uint64_t size)
{
    // Only the library's exceptions are rewrapped: the CryptographicError for a bad algorithm or
    // for refused DES reaches the caller unchanged.
    try
    {
        return TransformMediaData(algorithm, key, data, size, "NmDatabase::CmEncryptionHelper::EncryptMediaData");
    }
    catch (const CryptoPP::Exception& error)
    {
        throw NmError::CmError(QM_LOCATION, std::string("Error encrypting record. ") + error.what());
    }
}

// Key and algorithm stand in the opposite order to EncryptMediaData.
std::string CmEncryptionHelper::DecryptMediaData(const std::string& key, uint32_t algorithm, const uint8_t* data,
                                                 uint64_t size)
{
    try
    {
        return TransformMediaData(algorithm, key, data, size, "NmDatabase::CmEncryptionHelper::DecryptMediaData");
    }
    catch (const CryptoPP::Exception& error)
    {
        throw NmError::CmError(QM_LOCATION, std::string("Error decrypting record. ") + error.what());
    }
}

std::string CmEncryptionHelper::EncryptHexEncoded(uint32_t algorithm, const std::string& password,
                                                  const std::string& text)
{
    switch (algorithm)
    {
    case AlgorithmDES: return EncryptHexEncodedDES(password, text);
    case AlgorithmAES: return EncryptHexEncodedAES(password, text);
    default: ThrowInvalidAlgorithm("NmDatabase::CmEncryptionHelper::EncryptHexEncoded", algorithm);
    }
}

std::string CmEncryptionHelper::DecryptHexEncoded(uint32_t algorithm, const std::string& password,
                                                  const std::string& hex)
{
    switch (algorithm)
    {
    case AlgorithmDES: return DecryptHexEncodedDES(password, hex);
    case AlgorithmAES: return DecryptHexEncodedAES(password, hex);
    default: ThrowInvalidAlgorithm("NmDatabase::CmEncryptionHelper::DecryptHexEncoded", algorithm);
    }
}

std::string CmEncryptionHelper::EncryptHexEncodedAES(const std::string& password, const std::string& text)
{
    const std::string key = Sha256(password);
    // The key depends on the password alone, so with a repeated IV two texts would share one GCM
    // key stream.
    const std::string iv = GenerateIV();
    try
    {
        CryptoPP::GCM<CryptoPP::AES>::Encryption gcm;
        gcm.SetKeyWithIV(Bytes(key), key.size(), Bytes(iv), iv.size());
        std::string sealed;
        // The filter adds the 16-byte tag behind the cipher text at MessageEnd, so the sealed text
        // must not be read before that.
        CryptoPP::AuthenticatedEncryptionFilter filter(gcm, new CryptoPP::StringSink(sealed), false, GcmTagLength);
        filter.Put(Bytes(text), text.size());
        filter.MessageEnd();
        // One byte of text gives 32 digits of IV and 2 * (1 + 16) = 34 more, 66 in all.
        return Hex(iv) + Hex(sealed);
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CryptographicError("NmDatabase::CmEncryptionHelper::EncryptHexEncodedAES", __LINE__,
                                 std::string("Error encrypting: ") + error.what());
    }
}

std::string CmEncryptionHelper::DecryptHexEncodedAES(const std::string& password, const std::string& hex)
{
    // Exactly 32 digits are refused too, because nothing would follow the IV.
    if (hex.size() <= 2 * IvLength)
        throw NmError::CmError(QM_LOCATION, "Error decrypting. IV missing in hex cipher");
    const std::string key = Sha256(password);
    try
    {
        const std::string iv = Unhex(hex.substr(0, 2 * IvLength));
        const std::string sealed = Unhex(hex.substr(2 * IvLength));
        CryptoPP::GCM<CryptoPP::AES>::Decryption gcm;
        gcm.SetKeyWithIV(Bytes(key), key.size(), Bytes(iv), iv.size());
        std::string plain;
        CryptoPP::AuthenticatedDecryptionFilter filter(
            gcm, new CryptoPP::StringSink(plain), CryptoPP::AuthenticatedDecryptionFilter::DEFAULT_FLAGS, GcmTagLength);
        filter.Put(Bytes(sealed), sealed.size());
        // Decrypted bytes can reach the sink before the tag is checked, so the plain text may be
        // returned only after this call. A wrong password or an altered text throws here.
        filter.MessageEnd();
        return plain;
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CryptographicError("NmDatabase::CmEncryptionHelper::DecryptHexEncodedAES", __LINE__,
                                 std::string("Error decrypting: ") + error.what());
    }
}

std::string CmEncryptionHelper::EncryptHexEncodedDES(const std::string& password, const std::string& text)
{
    CheckDESAllowed();
    try
    {
        std::string hex;
        // The library takes the pass phrase as a C string, so it ends at the password's first zero
        // byte, and decrypting cuts it at the same place.
        DesPassphraseEncryptor encryptor(password.c_str(),
                                         new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), true));
        encryptor.Put(Bytes(text), text.size());
        encryptor.MessageEnd();
        return hex;
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CryptographicError("NmDatabase::CmEncryptionHelper::EncryptHexEncodedDES", __LINE__,
                                 std::string("Error encrypting: ") + error.what());
    }
}

std::string CmEncryptionHelper::DecryptHexEncodedDES(const std::string& password, const std::string& hex)
{
    CheckDESAllowed();
    try
    {
        std::string plain;
        // Everything, the end of the message included, is pumped through during construction: a
        // wrong pass phrase throws here, and otherwise the plain text is ready afterwards.
        CryptoPP::StringSource(
            hex, true,
            new CryptoPP::HexDecoder(new DesPassphraseDecryptor(password.c_str(), new CryptoPP::StringSink(plain))));
        return plain;
    }
    catch (const CryptoPP::Exception& error)
    {
        throw CryptographicError("NmDatabase::CmEncryptionHelper::DecryptHexEncodedDES", __LINE__,
                                 std::string("Error decrypting: ") + error.what());
    }
}

std::string CmEncryptionHelper::DecryptHexEncodedOrEmpty(uint32_t algorithm, const std::string& password,
                                                         const std::string& hex)
{
    return hex.empty() ? std::string() : DecryptHexEncoded(algorithm, password, hex);
}

// The plain text is dropped; only whether decrypting throws counts. False therefore has more
// causes than a wrong password: an unknown algorithm, a text too short for its IV, or DES in FIPS
// mode.
bool CmEncryptionHelper::CanDecrypt(uint32_t algorithm, const std::string& password, const std::string& hex)
{
    try
    {
        DecryptHexEncoded(algorithm, password, hex);
        return true;
    }
    catch (const NmError::CmError&)
    {
        return false;
    }
}

bool CmEncryptionHelper::CanDecryptAll(uint32_t algorithm, const std::string& password,
                                       const std::map<std::string, std::string>& hexTexts)
{
    // Stops at the first text that fails. An empty map gives true, which says nothing about the
    // password.
    return std::all_of(hexTexts.begin(), hexTexts.end(),
                       [&](const auto& entry) { return CanDecrypt(algorithm, password, entry.second); });
}

std::string CmEncryptionHelper::EncryptWithInternalPassphrase(const std::string& text)
{
    // The empty case is settled before the pass phrase is read, so it works even when the setting
    // is missing.
    return text.empty() ? text : EncryptHexEncoded(AlgorithmAES, InternalPassphrase(), text);
}

std::string CmEncryptionHelper::DecryptWithInternalPassphrase(const std::string& hex)
{
    return hex.empty() ? hex : DecryptHexEncoded(AlgorithmAES, InternalPassphrase(), hex);
}

std::string CmEncryptionHelper::GenerateIV()
{
    // An injected IV is returned as it is. It has to be 16 bytes long, because decrypting takes
    // the first 32 hex digits for the IV.
    if (const std::optional<std::string> fixed = CmFixedInitializationVector::Get())
        return *fixed;
    std::string iv(IvLength, '\0');
    CryptoPP::AutoSeededRandomPool().GenerateBlock(reinterpret_cast<CryptoPP::byte*>(iv.data()), iv.size());
    return iv;
}

std::string CmEncryptionHelper::GetDefaultPassword()
{
    return ReadSecret(NmPlatform::EmSetting::DatabaseDefaultMasterPassword, 14,
                      "NmDatabase::CmEncryptionHelper::GetDefaultPassword");
}

std::string CmEncryptionHelper::GetPasswordOrDefault(const std::string& password)
{
    return password.empty() ? GetDefaultPassword() : password;
}

void CmEncryptionHelper::CheckDESAllowed()
{
    if (NmCommon::IsFipsModeEnabled())
        throw CryptographicError("NmDatabase::CmEncryptionHelper::CheckDESAllowed", __LINE__,
                                 "FIPS140 enabled on machine. DES not allowed");
}

void CmEncryptionHelper::CheckMD5Allowed()
{
    if (NmCommon::IsFipsModeEnabled())
        throw CryptographicError("NmDatabase::CmEncryptionHelper::CheckMD5Allowed", __LINE__,
                                 "FIPS140 enabled on machine. MD5 not allowed");
}
} // namespace NmDatabase
