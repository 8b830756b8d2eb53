#include "Primitives/Common/Base64.h"

#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <array>

namespace NmCommon
{
namespace
{
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kSkip = -2;
constexpr int8_t kInvalid = -1;

constexpr std::array<int8_t, 256> MakeDecodeTable()
{
    std::array<int8_t, 256> table{};
    for (auto& value : table)
        value = kInvalid;
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    table['\r'] = table['\n'] = table[' '] = table['\t'] = kSkip;
    return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

// The sextet of a character already moved to its place among the 24 bits of a group of four
// (`place` 0 is the first character); every character outside the alphabet, also padding and
// blanks, sets bit 24, so one test of a whole group tells whether the quick path may take it.
constexpr uint32_t NotInAlphabet = 1u << 24;

constexpr std::array<uint32_t, 256> MakePlacedTable(int place)
{
    std::array<uint32_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = kDecode[c] >= 0 ? static_cast<uint32_t>(kDecode[c]) << (18 - 6 * place) : NotInAlphabet;
    return table;
}
constexpr std::array<uint32_t, 256> kPlaced[4] = {MakePlacedTable(0), MakePlacedTable(1), MakePlacedTable(2),
                                                  MakePlacedTable(3)};

// Decodes whole groups of four alphabet characters from text[i] on, as long as they come; returns
// the position of the first character it left.
size_t DecodeGroups(const uint8_t* text, size_t i, size_t length, uint8_t*& out)
{
    for (; i + 4 <= length; i += 4)
    {
        const uint32_t group =
            kPlaced[0][text[i]] | kPlaced[1][text[i + 1]] | kPlaced[2][text[i + 2]] | kPlaced[3][text[i + 3]];
        if (group & NotInAlphabet)
            break;
        out[0] = static_cast<uint8_t>(group >> 16);
        out[1] = static_cast<uint8_t>(group >> 8);
        out[2] = static_cast<uint8_t>(group);
        out += 3;
    }
    return i;
}

[[noreturn]] void ThrowDecodeError(std::string location, size_t length)
{
    NmPlatform::SetLastError(NmPlatform::ErrorInvalidData);
    throw NmError::CmError(std::move(location), "Error " + std::to_string(NmPlatform::ErrorInvalidData) +
                                                    " while decoding a Base64 text of " + std::to_string(length) +
                                                    " characters");
}
} // namespace

size_t CmBase64::EncodeTo(const uint8_t* data, size_t length, char* out)
{
    char* start = out;
    size_t i = 0;
    for (; i + 3 <= length; i += 3)
    {
        const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    if (const size_t rest = length - i; rest > 0)
    {
        const uint32_t v = uint32_t{data[i]} << 16 | (rest == 2 ? uint32_t{data[i + 1]} << 8 : 0);
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    return static_cast<size_t>(out - start);
}

size_t CmBase64::DecodeTo(const char* text, size_t length, uint8_t* out)
{
    const auto* characters = reinterpret_cast<const uint8_t*>(text);
    uint8_t* start = out;
    uint32_t group = 0;
    size_t sextets = 0;
    size_t padding = 0;
    for (size_t i = 0; i < length; ++i)
    {
        // At the start of a group, whole groups go the quick way; the rest (line breaks, blanks,
        // padding, a bad character) one character at a time.
        if (sextets % 4 == 0 && padding == 0)
        {
            const size_t next = DecodeGroups(characters, i, length, out);
            sextets += next - i;
            i = next;
            if (i == length)
                break;
        }
        const uint8_t c = characters[i];
        const int8_t value = kDecode[c];
        if (value == kSkip)
            continue;
        if (c == '=')
            ++padding;
        else if (value == kInvalid || padding != 0) // nothing but padding after padding
            ThrowDecodeError(QM_LOCATION, length);
        else
        {
            group = group << 6 | static_cast<uint32_t>(value);
            if (++sextets % 4 == 0)
            {
                *out++ = static_cast<uint8_t>(group >> 16);
                *out++ = static_cast<uint8_t>(group >> 8);
                *out++ = static_cast<uint8_t>(group);
                group = 0;
            }
        }
    }
    // Padding fills the last group up to four places, and a group needs two places for a byte.
    const size_t last = sextets % 4;
    if ((last + padding) % 4 != 0 || padding > 2 || last == 1)
        ThrowDecodeError(QM_LOCATION, length);
    if (last > 0)
    {
        group <<= 6 * (4 - last);
        *out++ = static_cast<uint8_t>(group >> 16);
        if (last == 3)
            *out++ = static_cast<uint8_t>(group >> 8);
    }
    return static_cast<size_t>(out - start);
}

std::unique_ptr<char[]> CmBase64::DoEncode(const void* data, uint32_t length) const
{
    const size_t size = (size_t{length} + 2) / 3 * 4;
    auto text = std::make_unique<char[]>(size + 1);
    text[EncodeTo(static_cast<const uint8_t*>(data), length, text.get())] = '\0';
    return text;
}

std::unique_ptr<uint8_t[]> CmBase64::DoDecode(const char* text, uint32_t& length) const
{
    auto bytes = std::make_unique<uint8_t[]>(DecodedSizeBound(length) + 1);
    const size_t count = DecodeTo(text, length, bytes.get());
    bytes[count] = 0;
    length = static_cast<uint32_t>(count);
    return bytes;
}

std::string CmBase64::Encode(const std::string& bytes) const
{
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    if (!bytes.empty())
        EncodeTo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), text.data());
    return text;
}

std::string CmBase64::Decode(const std::string& text) const
{
    std::string bytes(DecodedSizeBound(text.size()), '\0');
    bytes.resize(DecodeTo(text.data(), text.size(), reinterpret_cast<uint8_t*>(bytes.data())));
    return bytes;
}
} // namespace NmCommon
