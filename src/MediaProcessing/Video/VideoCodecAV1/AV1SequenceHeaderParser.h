#pragma once

#include "MediaProcessing/Video/VideoCodecAV1/AV1SequenceHeader.h"

#include <cstdint>

namespace NmBitStream
{
class CmBitReader;
}

// sequence_header_obu() of the AV1 bitstream standard (section 5.5).
namespace NmMediaProcessing::NmAV1VideoParser
{
// Reads the payload of a sequence header OBU of `obuSize` bytes and moves the reader to its end.
// The raw bytes are left to the caller, who knows where the OBU began. A read past the end of
// the data throws the bit reader's error.
CmAV1SequenceHeader ParseSequenceHeaderOBU(NmBitStream::CmBitReader& reader, uint64_t obuSize);

// operating_points_cnt_minus_1 and the operating points after it.
void ParseOperatingPoints(NmBitStream::CmBitReader& reader, CmAV1SequenceHeader& header);

// color_config() (section 5.5.2).
void ParseColorConfig(NmBitStream::CmBitReader& reader, CmAV1SequenceHeader& header);
} // namespace NmMediaProcessing::NmAV1VideoParser
