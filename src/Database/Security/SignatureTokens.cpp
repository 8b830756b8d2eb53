/*
 * Converts between values and the text tokens of a stored signature. In the current form a space
 * stands before each integer, and a string is its length, a space and its raw bytes; the output
 * helper writes what SignatureSerializationInputHelper reads. The Boost helper reads a layout
 * whose separators follow the values, so it consumes them after reading. Malformed input ends in
 * CmDatabaseError.
 */
#include "Database/Security/SignatureTokens.h"

#include "Database/Core/DatabaseError.h"
#include "Database/Security/HashingAlgorithm.h"

#include <cctype>
#include <charconv>

namespace NmDatabase::Signatures
{
namespace
{
std::string ReadExactly(BufferInputStream& stream, uint64_t count)
{
    // A damaged length must not become an allocation.
    if (count > stream.Remaining())
        throw CmDatabaseError(QM_LOCATION, "trying to read past buffer", 0);
    std::string bytes(static_cast<size_t>(count), '\0');
    for (char& c : bytes)
        c = static_cast<char>(stream.ReadByte());
    return bytes;
}

void ExpectSpace(BufferInputStream& stream)
{
    if (stream.ReadByte() != ' ')
        ThrowSerializerError(QM_PLACE, "Separator not as expected");
}
} // namespace

void ThrowSerializerError(const NmError::SmSourcePlace& place, const std::string& text)
{
    throw CmDatabaseError(NmError::MakeLocation(place), "Signature serializer error:" + text, 0);
}

// Skips leading white space and one plus sign, which std::from_chars does not accept, and ignores
// what follows the digits: " +42" gives 42 and "12x" gives 12. An empty token or one without
// digits throws.
int64_t ParseSignatureInteger(const std::string& token)
{
    size_t start = 0;
    while (start < token.size() && std::isspace(static_cast<unsigned char>(token[start])))
        ++start;
    // "+-5" keeps its plus sign and is therefore rejected instead of being read as -5.
    if (start + 1 < token.size() && token[start] == '+' && token[start + 1] != '-')
        ++start;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(token.data() + start, token.data() + token.size(), value);
    if (error == std::errc::result_out_of_range)
        ThrowSerializerError(QM_PLACE, "stoll argument out of range");
    if (error != std::errc() || end == token.data() + start)
        ThrowSerializerError(QM_PLACE, "invalid stoll argument");
    return value;
}

uint32_t ToSigningAlgorithm(int64_t value)
{
    // Compared at full width before the cast, so a large value cannot wrap round to a supported
    // one.
    if (value != SigningAlgorithm::MD5 && value != SigningAlgorithm::SHA2)
        ThrowSerializerError(QM_PLACE, "Unsupported value of hashing algorithm");
    return static_cast<uint32_t>(value);
}

SignatureSerializationInputHelper::SignatureSerializationInputHelper(BufferInputStream& stream)
    : m_stream(stream)
{
}

std::string SignatureSerializationInputHelper::ReadBytes(uint64_t count)
{
    return ReadExactly(m_stream, count);
}

std::string SignatureSerializationInputHelper::ReadUntil(char delimiter)
{
    std::string token;
    while (!m_stream.AtEnd())
    {
        const uint8_t byte = m_stream.ReadByte();
        if (byte == static_cast<uint8_t>(delimiter))
        {
            // The delimiter is put back because the next read expects its own leading space. From
            // " 12 34" the first ReadInteger takes " 12" and leaves " 34". The end of the stream
            // also ends a token.
            m_stream.Unget();
            break;
        }
        token += static_cast<char>(byte);
    }
    return token;
}

int64_t SignatureSerializationInputHelper::ReadInteger()
{
    ExpectSpace(m_stream);
    return ParseSignatureInteger(ReadUntil(' '));
}

std::string SignatureSerializationInputHelper::ReadString()
{
    const int64_t length = ReadInteger();
    // An empty string has no separator or bytes after its length. Negative lengths stop here too,
    // before the cast would turn them into huge counts.
    if (length < 1)
        return {};
    ExpectSpace(m_stream);
    // Taken by count, so spaces inside are kept: " 5 ab cd" gives "ab cd".
    return ReadBytes(static_cast<uint64_t>(length));
}

bool SignatureSerializationInputHelper::ReadBool()
{
    // Any integer other than 1 reads as false.
    return ReadInteger() == 1;
}

NmTimeStamp::CmTimeStamp SignatureSerializationInputHelper::ReadTimeStamp()
{
    return NmTimeStamp::CmTimeStamp(ReadInteger());
}

SignatureSerializationOutputHelper::SignatureSerializationOutputHelper(BaseSerializationOutputStream& stream)
    : m_stream(stream)
{
}

void SignatureSerializationOutputHelper::WriteInteger(int64_t value)
{
    // The separator and the decimal digits in one run.
    char text[24] = {' '};
    const char* end = std::to_chars(text + 1, text + sizeof(text), value).ptr;
    m_stream.WriteBytes(text, static_cast<size_t>(end - text));
}

void SignatureSerializationOutputHelper::WriteString(const std::string& bytes)
{
    WriteInteger(static_cast<int64_t>(bytes.size()));
    // ReadString expects nothing after a zero length, so a space written here would upset the next
    // token. "ab" becomes " 2 ab" and an empty string " 0".
    if (bytes.empty())
        return;
    m_stream.WriteByte(' ');
    m_stream.WriteBytes(bytes);
}

void SignatureSerializationOutputHelper::WriteBool(bool value)
{
    WriteInteger(value ? 1 : 0);
}

void SignatureSerializationOutputHelper::WriteTimeStamp(const NmTimeStamp::CmTimeStamp& time)
{
    WriteInteger(time.GetMilliseconds());
}

BoostSignatureSerializationInputHelper::BoostSignatureSerializationInputHelper(BufferInputStream& stream)
    : m_stream(stream)
{
}

std::string BoostSignatureSerializationInputHelper::ReadBytes(uint64_t count)
{
    std::string bytes = ReadExactly(m_stream, count);
    // The space after the bytes belongs to this value and must be consumed, or the next token
    // would begin with it.
    ExpectSpace(m_stream);
    return bytes;
}

std::string BoostSignatureSerializationInputHelper::ReadUntil(char first, char second)
{
    std::string token;
    // The delimiter is consumed, unlike in the other helper, and the end of the stream does not
    // end a token: reading goes on until one of the two delimiters is found.
    for (uint8_t byte = m_stream.ReadByte();
         byte != static_cast<uint8_t>(first) && byte != static_cast<uint8_t>(second); byte = m_stream.ReadByte())
        token += static_cast<char>(byte);
    return token;
}

std::string BoostSignatureSerializationInputHelper::ReadString()
{
    const int64_t length = ReadInteger();
    // The bytes are read directly after the length, so ReadInteger must already have consumed the
    // separator between them.
    return length > 0 ? ReadBytes(static_cast<uint64_t>(length)) : std::string();
}
} // namespace NmDatabase::Signatures
