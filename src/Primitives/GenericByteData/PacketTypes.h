#pragma once

#include <cstdint>

// The packet types of generic byte data: the big-endian u16 at offset 0 of every buffer.
namespace NmGenericByteData
{
// Video blocks: one or more coded images of one codec; the type names the codec.
constexpr uint32_t kFirstBlockType = 1;
constexpr uint32_t kLastBlockType = 15;
constexpr uint32_t kVideoStreamPacketType = 16;
constexpr uint32_t kAudioStreamPacketType = 32;
constexpr uint32_t kMetaDataStreamPacketType = 48;
// Single packets are 16 <= type < kSinglePacketTypeEnd.
constexpr uint32_t kSinglePacketTypeEnd = 0xFE00;
constexpr uint32_t kMultiPacketType = 0xFEF0;
// A bare JPEG file: its start-of-image marker reads as this type; no header.
constexpr uint32_t kRawJPEGType = 0xFFD8;

// The type and total length that every stream packet starts with.
constexpr uint64_t kBaseHeaderLength = 6;
constexpr uint64_t kBlockHeaderLength = 36;
constexpr uint64_t kVideoStreamHeaderLength = 32;
constexpr uint64_t kAudioStreamHeaderLength = 42;
constexpr uint64_t kMetaDataStreamHeaderLength = 32;
constexpr uint64_t kMultiPacketHeaderLength = 16;

constexpr bool IsBlockType(uint32_t type)
{
    return (type >= kFirstBlockType && type <= kLastBlockType) || type == kRawJPEGType;
}

constexpr bool IsSinglePacketType(uint32_t type)
{
    return type >= kVideoStreamPacketType && type < kSinglePacketTypeEnd;
}
} // namespace NmGenericByteData
