#include "Database/BankDocuments/WriteBatch.h"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>

namespace NmDatabase
{
namespace
{
constexpr size_t MaximumDigits = std::numeric_limits<uint64_t>::digits10 + 1;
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

char* WriteDecimal(char* out, uint64_t value)
{
    if (value < EightDigits)
        return std::to_chars(out, out + MaximumDigits, static_cast<uint32_t>(value)).ptr;
    const uint64_t high = value / EightDigits;
    const auto low = static_cast<uint32_t>(value % EightDigits);
    if (high < EightDigits)
        out = std::to_chars(out, out + MaximumDigits, static_cast<uint32_t>(high)).ptr;
    else
    {
        out = std::to_chars(out, out + MaximumDigits, static_cast<uint32_t>(high / EightDigits)).ptr;
        out = WriteEightDigits(out, static_cast<uint32_t>(high % EightDigits));
    }
    return WriteEightDigits(out, low);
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

void CmWriteBatch::WriteEscaped(const char* text)
{
    // Runs without a special character are found by the C library's scan and copied whole.
    for (;;)
    {
        const size_t run = std::strcspn(text, "\"&'<>");
        *this << std::string_view(text, run);
        text += run;
        switch (*text)
        {
        case '"': *this << "&quot;"; break;
        case '&': *this << "&amp;"; break;
        case '\'': *this << "&apos;"; break;
        case '<': *this << "&lt;"; break;
        case '>': *this << "&gt;"; break;
        default: return;
        }
        ++text;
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
