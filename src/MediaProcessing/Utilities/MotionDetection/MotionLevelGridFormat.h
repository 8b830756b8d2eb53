#pragma once

#include <cstdint>
#include <vector>

// The serialised motion level grid. Plain: a 28-byte header of little-endian u32 fields (magic
// "0ulm", columns, rows, image width, image height, sensitivity x 65535, bytes per cell 1, 2 or
// 4), then columns x rows cells of that many bytes, little-endian, row by row. Compressed:
// "0zlm" and one zlib stream holding everything of the plain form after its magic. Both forms
// travel between toolkits and are stored in databases, so a reader meets them from outside.
namespace NmMediaProcessing
{
constexpr uint64_t MotionLevelGridHeaderLength = 28;
// The magic bytes read as little-endian u32.
constexpr uint32_t MotionLevelGridMagic = 0x6D6C7530;           // "0ulm"
constexpr uint32_t CompressedMotionLevelGridMagic = 0x6D6C7A30; // "0zlm"
// The largest plain form a compressed grid may inflate to: a few kilobytes of stream could
// otherwise claim gigabytes.
constexpr uint64_t MaxInflatedMotionLevelGridLength = uint64_t{64} << 20;

struct SmMotionLevelGridHeader
{
    uint32_t m_magic = 0;
    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    uint32_t m_imageWidth = 0;
    uint32_t m_imageHeight = 0;
    uint32_t m_sensitivity = 0; // sensitivity x 65535, truncated
    uint32_t m_encoding = 0;    // bytes per cell

    // 28 + columns x rows x encoding; saturates at the u64 maximum instead of wrapping.
    uint64_t GetSerializedLength() const;
};

// Compressed data come back in `output` as their plain form (at most
// MaxInflatedMotionLevelGridLength bytes, never more than the inflated header announces); for
// plain data `output` stays empty and the caller reads the data where they are. Throws the
// integrity error for fewer than 4 bytes, for a stream that does not inflate, and for one that
// announces or yields more than the bound.
void DecompressGridData(const uint8_t* data, uint64_t length, std::vector<uint8_t>& output);

// Reads the header of plain data and checks it against the length: too short (code 2), bad
// magic, fewer bytes than announced, an encoding other than 1, 2 or 4, or an announced length
// beyond 32 bits (code 1 each). Bytes after the last cell are allowed.
void ReadAndValidateHeader(const uint8_t* data, uint64_t length, SmMotionLevelGridHeader& header);
} // namespace NmMediaProcessing
