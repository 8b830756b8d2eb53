/*
 * Cuts an H.265 Annex B buffer into units by walking from one start code to the next, and has a
 * parser name the type of each unit. The start code search drives the walk, and a parser error
 * changes only how the type is read, not where the unit ends. The payload variant runs the same
 * walk and then trims the start codes. Records hold offsets into the caller's buffer, not copies
 * of its bytes.
 */
#include "MediaProcessing/Video/VideoCodecH265/H265NalUnitSearch.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoFactoryH265.h"

#include <cstring>

namespace NmMediaProcessing
{
namespace
{
constexpr uint64_t ShortStartCode = 3;
constexpr uint64_t LongStartCode = 4;
// A unit of no more than a start code and one byte is left without a record.
constexpr uint64_t LargestSkippedUnit = 4;

uint64_t StartCodeLength(const uint8_t* unit)
{
    // Needs a pointer to a start code: its third byte is 1 in the short form and 0 in the long.
    return unit[2] != 0 ? ShortStartCode : LongStartCode;
}
} // namespace

bool FindStartCodeH265(const uint8_t* buffer, uint64_t size, const uint8_t*& position)
{
    position = nullptr;
    if (buffer == nullptr)
        return false;
    const uint8_t* const end = buffer + size;
    const uint8_t* at = buffer;
    while (at < end)
    {
        at = static_cast<const uint8_t*>(std::memchr(at, 0, static_cast<size_t>(end - at)));
        if (at == nullptr)
            return false;
        const uint64_t left = static_cast<uint64_t>(end - at);
        // The checks on left come first, so a code cut off by the buffer's end is not read past
        // it.
        if ((left >= 4 && at[1] == 0 && at[2] == 0 && at[3] == 1) || (left >= 3 && at[1] == 0 && at[2] == 1))
        {
            position = at;
            return true;
        }
        ++at;
    }
    return false;
}

std::vector<SmH265NalUnitInfo> FindNalUnitsH265(const uint8_t* buffer, uint64_t size)
{
    std::vector<SmH265NalUnitInfo> units;
    if (buffer == nullptr || size < ShortStartCode)
        return units;
    CmVideoFactoryH265 factory;
    const auto parser = factory.CreateParser();
    CmVideoParserDataSourceBufferSpan source;
    uint64_t position = 0;
    do
    {
        const uint8_t* found = nullptr;
        if (!FindStartCodeH265(buffer + position, size - position, found))
            break;
        position = static_cast<uint64_t>(found - buffer);
        const uint8_t* next = nullptr;
        // Skipping three bytes keeps the search from finding 00 00 01 again inside a four-byte
        // code.
        const uint64_t searchFrom = position + ShortStartCode;
        const uint64_t length = FindStartCodeH265(buffer + searchFrom, size - searchFrom, next)
                                    ? static_cast<uint64_t>(next - found)
                                    : size - position;
        if (length > LargestSkippedUnit)
        {
            source.Clear();
            source.Append(found, length);
            uint8_t type = 0;
            try
            {
                type = parser->ParseVideoUnit(source)->GetNalUnitType();
            }
            catch (const CmVideoParserError&)
            {
                // The cut does not depend on the payload: the unit stays, typed by its header.
                type = static_cast<uint8_t>((found[StartCodeLength(found)] >> 1) & 0x3F);
            }
            units.push_back({position, length, type});
        }
        // Lands on the next start code or on size, which ends the loop. With codes at 0 and 6 in
        // 11 bytes, the lengths are 6 and 5.
        position += length;
    } while (position + ShortStartCode <= size);
    return units;
}

std::vector<SmH265NalUnitInfo> FindNalUnitPayloadsH265(const uint8_t* buffer, uint64_t size)
{
    std::vector<SmH265NalUnitInfo> units = FindNalUnitsH265(buffer, size);
    for (SmH265NalUnitInfo& unit : units)
    {
        // Read before the offset moves. Records have at least 5 bytes, so at least one remains.
        const uint64_t startCode = StartCodeLength(buffer + unit.offset);
        unit.offset += startCode;
        unit.length -= startCode;
    }
    return units;
}
} // namespace NmMediaProcessing
