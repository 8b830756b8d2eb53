#include "Database/BankDocuments/WriteBatch.h"

#include "Database/BankDocuments/ByteBlocks.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace NmDatabase
{
namespace
{
static_assert(CmWriteBatch::MaximumDigits == std::numeric_limits<uint64_t>::digits10 + 1);
constexpr size_t MaximumDigits = CmWriteBatch::MaximumDigits;
constexpr uint64_t EightDigits = 100'000'000;

constexpr auto DigitPairs = []
{
    std::array<char, 200> pairs{};
    for (size_t i = 0; i < 100; ++i)
    {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Exactly eight digits, zeros in front. The bank's times have eighteen digits: two independent
// runs of 32-bit steps are much cheaper than nine dependent 64-bit ones.
char* WriteEightDigits(char* out, uint32_t value)
{
    const uint32_t high = value / 10000;
    const uint32_t low = value % 10000;
    std::memcpy(out, &DigitPairs[2 * (high / 100)], 2);
    std::memcpy(out + 2, &DigitPairs[2 * (high % 100)], 2);
    std::memcpy(out + 4, &DigitPairs[2 * (low / 100)], 2);
    std::memcpy(out + 6, &DigitPairs[2 * (low % 100)], 2);
    return out + 8;
}

// Up to eight digits, no zeros in front. One and two digits, the commonest (counts of none, the
// first group of the bank's times), are written without the library's count of digits.
char* WriteLeadingDigits(char* out, uint32_t value)
{
    if (value < 10)
    {
        *out = static_cast<char>('0' + value);
        return out + 1;
    }
    if (value < 100)
    {
        std::memcpy(out, &DigitPairs[2 * value], 2);
        return out + 2;
    }
    return std::to_chars(out, out + MaximumDigits, value).ptr;
}
} // namespace

char* CmWriteBatch::WriteDecimal(char* out, uint64_t value)
{
    if (value < EightDigits)
        return WriteLeadingDigits(out, static_cast<uint32_t>(value));
    const uint64_t high = value / EightDigits;
    const auto low = static_cast<uint32_t>(value % EightDigits);
    if (high < EightDigits)
        out = WriteLeadingDigits(out, static_cast<uint32_t>(high));
    else
    {
        out = WriteLeadingDigits(out, static_cast<uint32_t>(high / EightDigits));
        out = WriteEightDigits(out, static_cast<uint32_t>(high % EightDigits));
    }
    return WriteEightDigits(out, low);
}

namespace
{
constexpr size_t LongestEntity = 6;
// The longest piece of text whose escaped worst case and a block written past it fit in a batch.
constexpr size_t MostEscapedPiece = (CmWriteBatch::Capacity - sizeof(bytes16_t)) / LongestEntity;

// Where escaping stops: the five XML special characters and the zero byte.
constexpr auto EscapeStops = []
{
    std::array<bool, 256> stops{};
    for (const char c : {'\0', '"', '&', '\'', '<', '>'})
        stops[static_cast<unsigned char>(c)] = true;
    return stops;
}();

// `text` with the five XML special characters as entities, up to its first zero byte, which sets
// `zero`. `out` has room for six bytes a byte of the text and a block more. Returns the end.
// Whole blocks are read sixteen bytes at once and written whole, of which the bytes before the
// first stop count; texts are mostly names, whose rest of up to fifteen bytes goes byte by byte.
char* EscapeInto(char* out, std::string_view text, bool& zero)
{
    const char* at = text.data();
    const char* const end = at + text.size();
    for (;;)
    {
        size_t run = 0;
        if (end - at >= static_cast<std::ptrdiff_t>(sizeof(bytes16_t)))
        {
            bytes16_t block;
            std::memcpy(&block, at, sizeof(block));
            std::memcpy(out, &block, sizeof(block));
            run = FirstMarked((block == 0) | (block == '"') | (block == '&') | (block == '\'') | (block == '<') |
                              (block == '>'));
            out += run;
            at += run;
            if (run == sizeof(block))
                continue;
        }
        else
        {
            for (; at != end && !EscapeStops[static_cast<unsigned char>(*at)]; ++at)
                *out++ = *at;
            if (at == end)
                return out;
        }
        const std::string_view entity = XmlEntityOf(*at);
        if (entity.empty())
        {
            zero = true;
            return out;
        }
        std::memcpy(out, entity.data(), entity.size());
        out += entity.size();
        ++at;
    }
}
} // namespace

CmWriteBatch& CmWriteBatch::operator<<(uint64_t value)
{
    if (Capacity - m_used < MaximumDigits)
        Flush();
    char* const start = m_buffer.data() + m_used;
    m_used += static_cast<size_t>(WriteDecimal(start, value) - start);
    return *this;
}

void CmWriteBatch::WriteEscaped(std::string_view text)
{
    for (;;)
    {
        const std::string_view piece = text.substr(0, MostEscapedPiece);
        if (Capacity - m_used < piece.size() * LongestEntity + sizeof(bytes16_t))
            Flush();
        bool zero = false;
        char* const start = m_buffer.data() + m_used;
        m_used += static_cast<size_t>(EscapeInto(start, piece, zero) - start);
        if (zero || piece.size() == text.size())
            return;
        text.remove_prefix(piece.size());
    }
}

void CmWriteBatch::Flush()
{
    if (m_used == 0)
        return;
    m_writer->Write(m_buffer.data(), m_used);
    m_used = 0;
}

CmWriteBatch& CmWriteBatch::WriteLong(std::string_view text)
{
    Flush();
    if (text.size() <= Capacity)
        return *this << text;
    m_writer->Write(text.data(), text.size());
    return *this;
}
} // namespace NmDatabase
