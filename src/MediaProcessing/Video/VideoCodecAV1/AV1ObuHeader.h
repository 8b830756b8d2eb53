#pragma once

#include <cstdint>

namespace NmBitStream
{
class CmBitReader;
}

// The low-level syntax of AV1 (the AV1 bitstream standard, sections 4.10 and 5.3): the OBU
// header and the variable-length numbers.
namespace NmMediaProcessing::NmAV1VideoParser
{
struct SmAV1ObuHeader
{
    uint8_t obu_type = 0;
    uint8_t temporal_id = 0;
    uint8_t spatial_id = 0;
    bool obu_extension_flag = false;
    // The payload's size in bytes: from the size field, else the rest of the data.
    uint64_t obu_size = 0;
};

// Reads the header of an OBU that begins `totalSize` bytes before the end of the data. A set
// forbidden bit throws the integrity error code 1.
SmAV1ObuHeader ParseOBUHeader(NmBitStream::CmBitReader& reader, uint64_t totalSize);

// uvlc(): 2^32 - 1 for 32 leading zeros or more, after reading at most 33 of them.
uint32_t ReadUvlc(NmBitStream::CmBitReader& reader);

// leb128(): at most 8 bytes, as AV1 allows, so a size field cannot run on or wrap.
uint64_t ReadLeb128(NmBitStream::CmBitReader& reader);
} // namespace NmMediaProcessing::NmAV1VideoParser
