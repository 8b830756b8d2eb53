/*
 * Splits Annex B buffers into units and rewrites them with big-endian lengths for blocks and
 * configuration records. The units hold offsets into the caller's buffer rather than copies, so
 * the same buffer must be passed on to the conversion and stay alive until it is done.
 */
#include "Toolkits/Storage/Matroska/LengthPrefixedUnits.h"

#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"

#include <cstring>

namespace NmToolkit
{
std::vector<SmNalUnit> FindNalUnitsH264(const uint8_t* data, uint64_t size)
{
    std::vector<SmNalUnit> units;
    if (size < 4)
        return units;
    uint64_t i = 0;
    // Needs the byte after the start code as well, for the type, so a 00 00 01 at the very end
    // starts no unit.
    while (i + 4 <= size)
    {
        // memchr finds the candidate zeros far faster than a byte loop over slice data.
        const auto* zero = static_cast<const uint8_t*>(std::memchr(data + i, 0, size - 3 - i));
        if (!zero)
            break;
        i = static_cast<uint64_t>(zero - data);
        // A nonzero byte at i + 1 rules out a start code at i and at i + 1, so both are skipped.
        if (data[i + 1] != 0)
        {
            i += 2;
            continue;
        }
        // Moves on by one byte only, because in 00 00 00 01 the start code begins at the second
        // zero.
        if (data[i + 2] != 1)
        {
            ++i;
            continue;
        }
        if (!units.empty())
            units.back().length = i - units.back().offset;
        // The length stays 0 until the next start code, or the end of the buffer, settles it.
        units.push_back({i + 3, 0, static_cast<uint8_t>(data[i + 3] & 0x1F)});
        i += 3;
    }
    if (!units.empty())
        units.back().length = size - units.back().offset;
    return units;
}

std::vector<SmNalUnit> FindNalUnitsH265(const uint8_t* data, uint64_t size)
{
    return NmMediaProcessing::FindNalUnitPayloadsH265(data, size);
}

void ConvertToLengthPrefixed(const uint8_t* data, const std::vector<SmNalUnit>& units, std::vector<uint8_t>& out)
{
    // Sizing the output once up front keeps `target` valid while it is filled; earlier contents of
    // `out` are replaced.
    uint64_t total = 0;
    for (const auto& unit : units)
        total += unit.length == 0 ? 0 : 4 + unit.length;
    out.resize(total);
    uint8_t* target = out.data();
    for (const auto& unit : units)
    {
        if (unit.length == 0)
            continue;
        // A unit of 300 bytes gets the prefix 00 00 01 2C.
        for (int shift = 24; shift >= 0; shift -= 8)
            *target++ = static_cast<uint8_t>(unit.length >> shift);
        std::memcpy(target, data + unit.offset, unit.length);
        target += unit.length;
    }
}

void WriteLengthPrefixedBlock(CmMatroskaEmitter& emitter, const uint8_t* data, const std::vector<SmNalUnit>& units,
                              uint64_t trackNumber, int64_t timeOffset, bool keyFrame)
{
    std::vector<uint8_t> block;
    ConvertToLengthPrefixed(data, units, block);
    emitter.WriteSimpleBlock(trackNumber, timeOffset, keyFrame, block.data(), block.size());
}

// The length must not exceed MaxRecordUnitLength, or the two bytes would no longer match the data
// appended; callers filter longer units out beforehand.
void AppendWithLength16(std::vector<uint8_t>& out, const uint8_t* data, uint64_t length)
{
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), data, data + length);
}
} // namespace NmToolkit
