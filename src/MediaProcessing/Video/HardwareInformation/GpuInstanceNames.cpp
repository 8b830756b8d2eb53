/*
 * Splits the names of GPU counter instances into process id, adapter LUID, engine id and engine
 * type. CmNameReader moves through a name from left to right, and its failure sticks, so the
 * parsers can chain their moves and ask Ok() once at the end. The text pieces then go through
 * ParseNumber, which checks digits and range. A parser returns a complete result or nothing.
 */
#include "MediaProcessing/Video/HardwareInformation/GpuInstanceNames.h"

#include <limits>
#include <tuple>

namespace NmHardwareInformation
{
namespace
{
// Reads a name left to right; once a move fails, every later one fails too.
class CmNameReader
{
public:
    explicit CmNameReader(const std::wstring& name)
        : m_name(name)
    {
    }

    bool Ok() const { return m_ok; }

    void Skip(size_t count)
    {
        // The subtraction cannot wrap because m_at never passes the end of the name. A skip that
        // lands exactly on the end succeeds; the Token after it fails.
        if (m_ok && m_name.size() - m_at < count)
            m_ok = false;
        else if (m_ok)
            m_at += count;
    }

    // The text up to the next underscore, the reader then standing after it.
    std::wstring Token()
    {
        // A token needs an underscore behind it, so the last field of a name cannot be read this
        // way; Rest is there for that. Two underscores in a row give an empty token without
        // failing the reader, and ParseNumber refuses it later.
        const size_t end = m_ok ? m_name.find(L'_', m_at) : std::wstring::npos;
        if (end == std::wstring::npos)
        {
            m_ok = false;
            return {};
        }
        std::wstring token = m_name.substr(m_at, end - m_at);
        m_at = end + 1;
        return token;
    }

    std::wstring Rest()
    {
        // After a failed move the result is empty, and m_ok stays false for the caller to see.
        std::wstring rest = m_ok ? m_name.substr(m_at) : std::wstring();
        m_at = m_name.size();
        return rest;
    }

private:
    // A reference, not a copy: the name has to outlive the reader.
    const std::wstring& m_name;
    size_t m_at = 0;
    bool m_ok = true;
};

int DigitValue(wchar_t c, int base)
{
    // 99 lies above both bases in use, so a character that is no digit ends up as -1. The letters
    // a to f stay at 99 in decimal.
    int value = 99;
    if (c >= L'0' && c <= L'9')
        value = c - L'0';
    else if (base == 16 && c >= L'a' && c <= L'f')
        value = c - L'a' + 10;
    else if (base == 16 && c >= L'A' && c <= L'F')
        value = c - L'A' + 10;
    return value < base ? value : -1;
}

// The whole text as a number of `base` within [low, high]: hexadecimal may carry a sign and 0x,
// decimal is digits alone.
std::optional<int64_t> ParseNumber(const std::wstring& text, int base, int64_t low, int64_t high)
{
    size_t at = 0;
    bool negative = false;
    // The sign comes before the 0x: "-0x1" gives -1, while "0x-1" fails at the minus, which is no
    // digit.
    if (base == 16 && at < text.size() && (text[at] == L'-' || text[at] == L'+'))
        negative = text[at++] == L'-';
    if (base == 16 && text.size() - at >= 2 && text[at] == L'0' && (text[at + 1] == L'x' || text[at + 1] == L'X'))
        at += 2;
    // Catches an empty text as well as a bare sign or "0x". A single "0" is too short for the
    // prefix test and is read as a digit.
    if (at == text.size())
        return std::nullopt;
    int64_t value = 0;
    for (; at < text.size(); ++at)
    {
        const int digit = DigitValue(text[at], base);
        // Past 2^32 nothing fits any field; stopping there keeps the sum from overflowing.
        if (digit < 0 || value > (int64_t{1} << 33))
            return std::nullopt;
        value = value * base + digit;
    }
    // Negated before the range check, so that "-0x80000000" fits a signed 32-bit half, whereas
    // "0x80000000" is too large for it.
    if (negative)
        value = -value;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<uint32_t> ParseDecimal(const std::wstring& text)
{
    // The range makes the narrowing cast lossless: 4294967295 is accepted, 4294967296 gives
    // nothing.
    const std::optional<int64_t> value = ParseNumber(text, 10, 0, std::numeric_limits<uint32_t>::max());
    return value ? std::optional<uint32_t>(static_cast<uint32_t>(*value)) : std::nullopt;
}

std::optional<NmPlatform::LUID> ParseLuid(const std::wstring& high, const std::wstring& low)
{
    const std::optional<int64_t> highPart =
        ParseNumber(high, 16, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    const std::optional<int64_t> lowPart = ParseNumber(low, 16, 0, std::numeric_limits<uint32_t>::max());
    if (!highPart || !lowPart)
        return std::nullopt;
    // The name has the high half first, the structure the low half.
    return NmPlatform::LUID{static_cast<uint32_t>(*lowPart), static_cast<int32_t>(*highPart)};
}

// Each length includes the underscore that ends the prefix, so the reader stands on the field's
// first character after the skip.
constexpr size_t PidPrefix = 4;     // "pid_"
constexpr size_t LuidPrefix = 5;    // "luid_"
constexpr size_t PhysPrefix = 5;    // "phys_"
constexpr size_t EngPrefix = 4;     // "eng_"
constexpr size_t EngTypePrefix = 8; // "engtype_"

// The tokens of the common head "pid_P_luid_H_L_": P, H and L.
std::tuple<std::wstring, std::wstring, std::wstring> ReadProcessAndAdapter(CmNameReader& reader)
{
    // The moves must follow the order of the name. The tokens are returned even when a move
    // failed, so callers have to check Ok() before they use them.
    reader.Skip(PidPrefix);
    std::wstring process = reader.Token();
    reader.Skip(LuidPrefix);
    std::wstring high = reader.Token();
    std::wstring low = reader.Token();
    return {std::move(process), std::move(high), std::move(low)};
}
} // namespace

std::optional<NmPlatform::LUID> ParseAdapterMemoryName(const std::wstring& name)
{
    CmNameReader reader(name);
    // For "luid_0x0_0x1_phys_0" the tokens are "0x0" and "0x1". What follows is not looked at, but
    // the underscore after the low half must be there.
    reader.Skip(LuidPrefix);
    const std::wstring high = reader.Token();
    const std::wstring low = reader.Token();
    return reader.Ok() ? ParseLuid(high, low) : std::nullopt;
}

std::optional<SmEngineName> ParseEngineName(const std::wstring& name)
{
    CmNameReader reader(name);
    const auto [process, high, low] = ReadProcessAndAdapter(reader);
    reader.Skip(PhysPrefix);
    // The number after "phys_" is passed over and not checked.
    reader.Token();
    reader.Skip(EngPrefix);
    const std::wstring engine = reader.Token();
    const std::wstring rest = reader.Rest();
    // Without the length test, substr below would throw on a rest shorter than the prefix.
    // "engtype_3D" gives "3D"; the bare prefix is accepted with an empty type.
    if (!reader.Ok() || rest.size() < EngTypePrefix)
        return std::nullopt;
    const std::optional<uint32_t> processId = ParseDecimal(process);
    const std::optional<uint32_t> engineId = ParseDecimal(engine);
    const std::optional<NmPlatform::LUID> adapter = ParseLuid(high, low);
    if (!processId || !engineId || !adapter)
        return std::nullopt;
    return SmEngineName{*processId, *engineId, *adapter, rest.substr(EngTypePrefix)};
}

std::optional<SmProcessMemoryName> ParseProcessMemoryName(const std::wstring& name)
{
    CmNameReader reader(name);
    const auto [process, high, low] = ReadProcessAndAdapter(reader);
    if (!reader.Ok())
        return std::nullopt;
    const std::optional<uint32_t> processId = ParseDecimal(process);
    const std::optional<NmPlatform::LUID> adapter = ParseLuid(high, low);
    if (!processId || !adapter)
        return std::nullopt;
    return SmProcessMemoryName{*processId, *adapter};
}
} // namespace NmHardwareInformation
