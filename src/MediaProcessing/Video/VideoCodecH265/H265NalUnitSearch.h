#pragma once

#include <cstdint>
#include <vector>

// Where the NAL units of an H.265 Annex B buffer lie.
namespace NmMediaProcessing
{
// One NAL unit of a buffer: buffer[offset, offset + length).
struct SmH265NalUnitInfo
{
    uint64_t offset = 0;
    uint64_t length = 0;
    uint8_t nalUnitType = 255;

    bool operator==(const SmH265NalUnitInfo&) const = default;
};

// Finds the first start code (00 00 00 01 or 00 00 01) of the `size` bytes at `buffer`: true with
// `position` at its first zero byte, or false with `position` null. A run of zeros in front of
// 00 00 01 gives the four-byte code at its last three zeros.
bool FindStartCodeH265(const uint8_t* buffer, uint64_t size, const uint8_t*& position);

// The NAL units of the buffer, each from its start code to the next start code or the end of the
// buffer; bytes before the first start code and units of 4 bytes or fewer have no record. The
// type is the one the light parser reads; a unit too short for its syntax is kept with the type
// of its header.
std::vector<SmH265NalUnitInfo> FindNalUnitsH265(const uint8_t* buffer, uint64_t size);

// As FindNalUnitsH265, each record moved past its start code.
std::vector<SmH265NalUnitInfo> FindNalUnitPayloadsH265(const uint8_t* buffer, uint64_t size);
} // namespace NmMediaProcessing
