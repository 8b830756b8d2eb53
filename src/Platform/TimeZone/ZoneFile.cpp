#include "Platform/TimeZone/ZoneFile.h"

#include <algorithm>
#include <array>

namespace NmPlatform
{
namespace
{
constexpr size_t HeaderSize = 44;

// Reads big-endian numbers from a byte range whose size was checked before.
class CmBigEndian
{
public:
    explicit CmBigEndian(std::string_view bytes)
        : m_bytes(bytes)
    {
    }

    uint64_t Unsigned(size_t at, size_t size) const
    {
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value = value << 8 | static_cast<uint8_t>(m_bytes[at + i]);
        return value;
    }
    int64_t Signed(size_t at, size_t size) const
    {
        const uint64_t value = Unsigned(at, size);
        if (size == 8)
            return static_cast<int64_t>(value);
        const uint64_t sign = uint64_t{1} << (size * 8 - 1);
        return static_cast<int64_t>(value ^ sign) - static_cast<int64_t>(sign);
    }

private:
    std::string_view m_bytes;
};

struct SmHeader
{
    char version = 0;
    // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
    std::array<uint64_t, 6> counts{};
    uint64_t isUtCount() const { return counts[0]; }
    uint64_t isStdCount() const { return counts[1]; }
    uint64_t leapCount() const { return counts[2]; }
    uint64_t timeCount() const { return counts[3]; }
    uint64_t typeCount() const { return counts[4]; }
    uint64_t charCount() const { return counts[5]; }

    // The bytes of the data block after the header, for transition times of `timeSize` bytes.
    // Counts are 32-bit, so the sum cannot overflow.
    uint64_t DataSize(uint64_t timeSize) const
    {
        return timeCount() * (timeSize + 1) + typeCount() * 6 + charCount() + leapCount() * (timeSize + 4) +
               isStdCount() + isUtCount();
    }
};

bool ReadHeader(std::string_view bytes, size_t at, SmHeader& header)
{
    if (bytes.size() < HeaderSize || at > bytes.size() - HeaderSize || bytes.substr(at, 4) != "TZif")
        return false;
    header.version = bytes[at + 4];
    if (header.version != '\0' && (header.version < '2' || header.version > '9'))
        return false;
    const CmBigEndian numbers(bytes);
    for (size_t i = 0; i < header.counts.size(); ++i)
        header.counts[i] = numbers.Unsigned(at + 20 + 4 * i, 4);
    // A zone has at least one type and one abbreviation byte; the indicators are one per type
    // or none.
    return header.typeCount() != 0 && header.charCount() != 0 &&
           (header.isUtCount() == 0 || header.isUtCount() == header.typeCount()) &&
           (header.isStdCount() == 0 || header.isStdCount() == header.typeCount());
}

// The data block of `header` at `at`, with times of `timeSize` bytes; its size was checked.
bool ReadData(std::string_view bytes, size_t at, const SmHeader& header, size_t timeSize, SmZoneFile& zone)
{
    const CmBigEndian numbers(bytes);
    const auto timeCount = static_cast<size_t>(header.timeCount());
    const auto typeCount = static_cast<size_t>(header.typeCount());
    const auto charCount = static_cast<size_t>(header.charCount());
    zone.times.resize(timeCount);
    zone.typeIndexes.resize(timeCount);
    for (size_t i = 0; i < timeCount; ++i)
    {
        zone.times[i] = numbers.Signed(at + i * timeSize, timeSize);
        if (i > 0 && zone.times[i] <= zone.times[i - 1])
            return false;
    }
    at += timeCount * timeSize;
    for (size_t i = 0; i < timeCount; ++i)
    {
        zone.typeIndexes[i] = static_cast<uint8_t>(bytes[at + i]);
        if (zone.typeIndexes[i] >= typeCount)
            return false;
    }
    at += timeCount;
    const std::string_view characters = bytes.substr(at + typeCount * 6, charCount);
    zone.types.resize(typeCount);
    for (size_t i = 0; i < typeCount; ++i)
    {
        const int64_t offset = numbers.Signed(at + i * 6, 4);
        const auto daylight = static_cast<uint8_t>(bytes[at + i * 6 + 4]);
        const auto index = static_cast<uint8_t>(bytes[at + i * 6 + 5]);
        if (offset < MinZoneOffset || offset > MaxZoneOffset || daylight > 1 || index >= charCount)
            return false;
        const size_t end = characters.find('\0', index);
        if (end == std::string_view::npos)
            return false;
        zone.types[i] =
            SmZoneType{static_cast<int32_t>(offset), daylight == 1, std::string(characters.substr(index, end - index))};
    }
    return true;
}
} // namespace

bool ParseZoneFile(std::string_view bytes, SmZoneFile& zone)
{
    SmHeader header;
    if (!ReadHeader(bytes, 0, header) || header.DataSize(4) > bytes.size() - HeaderSize)
        return false;
    SmZoneFile result;
    if (header.version == '\0')
    {
        if (!ReadData(bytes, HeaderSize, header, 4, result))
            return false;
        zone = std::move(result);
        return true;
    }

    // Version 2 on: the 32-bit block is followed by a second header and the 64-bit block.
    const size_t second = HeaderSize + static_cast<size_t>(header.DataSize(4));
    SmHeader header64;
    if (!ReadHeader(bytes, second, header64) || header64.DataSize(8) > bytes.size() - second - HeaderSize)
        return false;
    const size_t data = second + HeaderSize;
    if (!ReadData(bytes, data, header64, 8, result))
        return false;
    // The footer: a TZ text between two newlines, right after the data.
    const size_t footer = data + static_cast<size_t>(header64.DataSize(8));
    if (footer >= bytes.size() || bytes[footer] != '\n')
        return false;
    const size_t end = bytes.find('\n', footer + 1);
    if (end == std::string_view::npos)
        return false;
    result.footer = std::string(bytes.substr(footer + 1, end - footer - 1));
    if (result.footer.find('\0') != std::string::npos)
        return false;
    zone = std::move(result);
    return true;
}
} // namespace NmPlatform
