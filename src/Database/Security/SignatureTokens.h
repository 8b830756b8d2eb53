#pragma once

#include "Database/Security/SerializationStreams.h"
#include "Primitives/Common/Location.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <string>

// The tokens of stored signatures: decimal integers and length-prefixed byte strings separated
// by single spaces. Malformed tokens throw CmDatabaseError "Signature serializer error:" + text.
namespace NmDatabase::Signatures
{
[[noreturn]] void ThrowSerializerError(const NmError::SmSourcePlace& place, const std::string& text);
// A number token as the stored files were read (leading blanks and a plus sign allowed, text
// after the digits ignored); no digits: "invalid stoll argument", beyond 64 bits: "stoll argument
// out of range", both as serializer errors.
int64_t ParseSignatureInteger(const std::string& token);
// The hash selector of a stored signature: MD5 or SHA-256; anything else is refused here
// ("Unsupported value of hashing algorithm"), before a later hash would meet it.
uint32_t ToSigningAlgorithm(int64_t value);

// The current format's reader.
class SignatureSerializationInputHelper
{
public:
    explicit SignatureSerializationInputHelper(BufferInputStream& stream);
    // Exactly `count` bytes; "trying to read past buffer" when fewer are left, before anything
    // is allocated.
    std::string ReadBytes(uint64_t count);
    // Up to the delimiter, which stays unread; the end of the bytes also ends the token.
    std::string ReadUntil(char delimiter);
    int64_t ReadInteger();
    std::string ReadString();
    // Only 1 is true.
    bool ReadBool();
    NmTimeStamp::CmTimeStamp ReadTimeStamp();

private:
    BufferInputStream& m_stream;
};

class SignatureSerializationOutputHelper
{
public:
    explicit SignatureSerializationOutputHelper(BaseSerializationOutputStream& stream);
    void WriteInteger(int64_t value);
    void WriteString(const std::string& bytes);
    void WriteBool(bool value);
    // Whole milliseconds since 1970: finer parts are lost.
    void WriteTimeStamp(const NmTimeStamp::CmTimeStamp& time);

private:
    BaseSerializationOutputStream& m_stream;
};

// The older format's reader: tokens end at a named delimiter, which is consumed, and string bytes
// are followed by one space.
class BoostSignatureSerializationInputHelper
{
public:
    explicit BoostSignatureSerializationInputHelper(BufferInputStream& stream);
    std::string ReadBytes(uint64_t count);
    std::string ReadUntil(char first, char second);
    std::string ReadUntil(char delimiter) { return ReadUntil(delimiter, delimiter); }
    int64_t ReadInteger(char delimiter = ' ') { return ParseSignatureInteger(ReadUntil(delimiter)); }
    std::string ReadString();

private:
    BufferInputStream& m_stream;
};
} // namespace NmDatabase::Signatures
