#pragma once

#include "MediaProcessing/Video/VideoCodecH265/H265NalUnitSearch.h"

#include <cstdint>
#include <vector>

// Annex B byte streams as Matroska's AVC and HEVC tracks carry them: each NAL unit behind its
// length in 4 bytes big-endian instead of a start code.
namespace NmToolkit
{
class CmMatroskaEmitter;

// One NAL unit of a buffer, its start code not included; H.264 units take the same record.
using SmNalUnit = NmMediaProcessing::SmH265NalUnitInfo;

// The H.264 units of the buffer: each 00 00 01 starts one, its type in the low 5 bits of the
// byte after it; a unit ends 3 bytes before the next one begins (a zero in front of a 4-byte
// start code stays with it) or at the end of the buffer.
std::vector<SmNalUnit> FindNalUnitsH264(const uint8_t* data, uint64_t size);

// The H.265 units of the buffer, with the type the parser reads from their headers.
std::vector<SmNalUnit> FindNalUnitsH265(const uint8_t* data, uint64_t size);

// Every unit that is not empty, behind its length; parameter sets and SEI stay in the frame.
void ConvertToLengthPrefixed(const uint8_t* data, const std::vector<SmNalUnit>& units, std::vector<uint8_t>& out);

// The units of `data` converted, as one SimpleBlock.
void WriteLengthPrefixedBlock(CmMatroskaEmitter& emitter, const uint8_t* data, const std::vector<SmNalUnit>& units,
                              uint64_t trackNumber, int64_t timeOffset, bool keyFrame);

// The length as two bytes big-endian, then the bytes: a parameter set in a decoder
// configuration record.
void AppendWithLength16(std::vector<uint8_t>& out, const uint8_t* data, uint64_t length);

// The length fields of the decoder configuration records hold 16 bits.
inline constexpr uint64_t MaxRecordUnitLength = 0xFFFF;
} // namespace NmToolkit
