/*
 * Turns the words of stored files and requests into small numbers and back with plain comparisons
 * and switches; there is no shared state, so calls may come in any order. The readers differ on a
 * word they do not know: the file reader for encryption falls back to 0, while those for signing,
 * encryption requests, password selection, pre-buffering and FIPS state throw. Among the writers,
 * encryption and pre-buffer names fall back to "disabled", but signing and FIPS texts throw.
 * Aliases do not survive a round trip: "true" reads as signing 1 and is written back as "MD5".
 */
#include "Database/Records/SerializationHelper.h"

#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmDatabase
{
uint32_t CmSerializationHelper::ConvertSigningAlgorithmFromString(std::string_view text)
{
    if (text == "SHA2")
        return 2;
    if (text == "MD5" || text == "true")
        return 1;
    if (text == "none" || text == "false")
        return 0;
    throw NmError::CmError(QM_LOCATION, "An unknown hashing algorithm string name is used!");
}

const char* CmSerializationHelper::ConvertSigningAlgorithmToCString(uint32_t algorithm)
{
    switch (algorithm)
    {
    case 2: return "SHA2";
    case 1: return "MD5";
    case 0: return "none";
    default: throw NmError::CmError(QM_LOCATION, "An unknown hashing algorithm type is used!");
    }
}

uint32_t CmSerializationHelper::GetSigningAlgorithm(bool legacyFlag, const std::string& text)
{
    // The flag wins before the text is looked at, so (true, "SHA2") gives 1 and even an unknown
    // text passes.
    if (legacyFlag)
        return 1;
    // An empty text has to be caught here, because the converter throws for it.
    return text.empty() ? 0 : ConvertSigningAlgorithmFromString(text);
}

uint32_t CmSerializationHelper::GetEncryptionAlgorithmFromString(const std::string& text)
{
    if (text == "AES")
        return 2;
    return text == "DES" ? 1 : 0;
}

uint32_t CmSerializationHelper::GetEncryptionAlgorithmFromRequest(const std::string& text)
{
    // The check comes first because the file reader turns unknown words into 0 instead of failing;
    // past it, the result is 1 or 2, never 0.
    if (text == "AES" || text == "DES")
        return GetEncryptionAlgorithmFromString(text);
    throw CmDatabaseError(QM_LOCATION, "Unknown encryption algorithm '" + text + "'!", 0);
}

const char* CmSerializationHelper::GetEncryptionAlgorithmName(uint32_t algorithm)
{
    switch (algorithm)
    {
    case 2: return "AES";
    case 1: return "DES";
    default: return "disabled";
    }
}

const char* CmSerializationHelper::GetEncryptionCipherName(uint32_t algorithm)
{
    // Every number but 2 gets the DES name, 0 included, so the result does not tell whether
    // encryption is on.
    return algorithm == 2 ? "AES256" : "DES-EDE2";
}

uint32_t CmSerializationHelper::GetPasswordSelection(const std::string& text)
{
    if (text.empty() || text == "undefined")
        return 0;
    if (text == "password_a")
        return 1;
    if (text == "password_b")
        return 2;
    throw NmError::CmIntegrityError(QM_LOCATION,
                                    "Illegal password selection string ('" + text +
                                        "'). Only 'password_a', 'password_b' and 'undefined' are allowed!",
                                    1);
}

uint32_t CmSerializationHelper::GetPreBufferModeFromString(const std::string& text)
{
    if (text == "disabled" || text == "false")
        return 0;
    if (text == "disk" || text == "true")
        return 1;
    if (text == "memory")
        return 2;
    throw NmError::CmIntegrityError(QM_LOCATION,
                                    "Illegal buffering type found ('" + text +
                                        "'). Only 'disabled', 'false', 'disk', 'true', and 'memory' are allowed!",
                                    1);
}

const char* CmSerializationHelper::GetPreBufferModeName(uint32_t mode)
{
    switch (mode)
    {
    case 1: return "disk";
    case 2: return "memory";
    default: return "disabled";
    }
}

uint32_t CmSerializationHelper::GetTablePasswordsFIPSstate(const std::string& text)
{
    if (text.empty())
        return 0;
    if (text == "1")
        return 1;
    // "0" becomes 2, not 0, since 0 already stands for the empty text; the name function reverses
    // this, so "0" reads as 2 and is written as "0" again.
    if (text == "0")
        return 2;
    throw NmError::CmIntegrityError(QM_LOCATION, "Illegal tablepasswordsfipsstate_t ('" + text + "').", 1);
}

const char* CmSerializationHelper::GetTablePasswordsFIPSstateName(uint32_t state)
{
    switch (state)
    {
    case 0: return "";
    case 1: return "1";
    case 2: return "0";
    default:
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "Illegal tablepasswordsfipsstate_t ('" + std::to_string(state) + "').", 1);
    }
}

bool CmSerializationHelper::IsAES256Name(const std::string& text)
{
    return text == "AES256" || text == "AES-256";
}
} // namespace NmDatabase
