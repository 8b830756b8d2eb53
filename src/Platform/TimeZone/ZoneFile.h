#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The compiled zone files of the machine's zone database (the TZif format that zic writes and
// every program reads, versions 1 to 4).
namespace NmPlatform
{
// A local time type: its offset, whether it is daylight time, its abbreviation ("CEST").
struct SmZoneType
{
    int32_t offset = 0; // seconds east of UTC
    bool daylight = false;
    std::string abbreviation;

    bool operator==(const SmZoneType&) const = default;
};

struct SmZoneFile
{
    std::vector<SmZoneType> types; // never empty
    // The transitions, seconds since 1970 UTC, strictly ascending, each with the index of the
    // type in force from it on.
    std::vector<int64_t> times;
    std::vector<uint8_t> typeIndexes;
    // The rule for instants after the last transition, as a TZ text ("CET-1CEST,M3.5.0,M10.5.0/3");
    // empty when the file has none (version 1, or a zone without one).
    std::string footer;
};

// The offsets a zone may have, seconds east of UTC: beyond a day and two hours either way they are
// no zone's, and they keep every product of an offset in 32 bits of milliseconds.
constexpr int32_t MinZoneOffset = -89'999;
constexpr int32_t MaxZoneOffset = 93'599;

// The largest zone file read; the machine's are a few kilobytes.
constexpr uint64_t MaxZoneFileSize = 1024 * 1024;

// Reads a zone file from its bytes: of a version 2 file or later the 64-bit data and the footer.
// Every count is checked against the bytes there are before anything is read by it. False when
// the bytes are no zone file or a damaged one (cut short, counts that disagree, indexes or
// offsets out of range, transitions out of order); `zone` is then unchanged.
bool ParseZoneFile(std::string_view bytes, SmZoneFile& zone);
} // namespace NmPlatform
