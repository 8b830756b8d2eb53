/*
 * Builds test packets as plain byte vectors: field values go in, a packet class lays out the
 * header, and the bytes are copied out before the packet object goes away. Times are milliseconds
 * relative to kStart, so tests can write small numbers. A setter that refuses its value fails the
 * calling test through EXPECT_TRUE, but the function still returns bytes. MultiPacket joins
 * finished packets behind a header it writes by hand.
 */
#pragma once

#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

// Packets as a camera sends them, laid out by the packet classes, for the packet analyses.
namespace NmStreamAnalyzerTest
{
using NmTimeStamp::CmTimeStamp;

// A camera's clock: milliseconds from an arbitrary start in 2023.
constexpr int64_t kStart = 1700000000000;

// Copies the bytes, so the result outlives the packet that held the buffer.
inline std::vector<uint8_t> Bytes(const NmGenericByteData::CmGenericByteData& packet)
{
    return std::vector<uint8_t>(packet.GetBuffer(), packet.GetBuffer() + packet.GetSize());
}

// Tests fill this by position, so a member added or moved changes their meaning: {2, 40, 0, false,
// 14} is packet 2 at 40 ms, in the sequence begun at 0, not a key frame, codec 14.
struct SmVideo
{
    uint16_t sequenceNumber = 0;
    // Milliseconds after kStart.
    int64_t time = 0;
    // Counted from kStart as well, not from the time of the frame.
    int64_t sequenceBegin = 0;
    bool key = false;
    uint32_t codec = 10;
    bool interlaced = false;
    bool fieldOrder = false;
    uint32_t interlaceKind = 0;
    uint32_t orientation = 0;
    // A start code and 0x65, the H.264 NAL header of an IDR slice; it stays the same whatever key
    // and codec say.
    std::vector<uint8_t> payload = {0, 0, 1, 0x65};
};

inline std::vector<uint8_t> VideoPacket(const SmVideo& v)
{
    NmGenericByteData::CmGenericVideoStreamDataPacket packet(true);
    EXPECT_TRUE(packet.Allocate(v.payload.size()));
    EXPECT_TRUE(packet.SetPayload(v.payload.data(), v.payload.size()));
    EXPECT_TRUE(packet.SetCodec(v.codec));
    EXPECT_TRUE(packet.SetSequenceNumber(v.sequenceNumber));
    EXPECT_TRUE(packet.SetKeyFrame(v.key));
    EXPECT_TRUE(packet.SetInterlacing(v.interlaced, v.fieldOrder, v.interlaceKind));
    EXPECT_TRUE(packet.SetOrientationCode(v.orientation));
    EXPECT_TRUE(packet.SetFrameTime(CmTimeStamp(kStart + v.time)));
    EXPECT_TRUE(packet.SetSequenceBeginTime(CmTimeStamp(kStart + v.sequenceBegin)));
    return Bytes(packet);
}

// The four payload bytes are allocated but not filled in, so a test can rely on the header fields
// alone.
inline std::vector<uint8_t> AudioPacket(uint16_t sequenceNumber, int64_t time)
{
    NmGenericByteData::CmGenericAudioStreamDataPacket packet(true);
    EXPECT_TRUE(packet.Allocate(4));
    EXPECT_TRUE(packet.SetCodec(1));
    EXPECT_TRUE(packet.SetSequenceNumber(sequenceNumber));
    EXPECT_TRUE(packet.SetTimeStamp(CmTimeStamp(kStart + time)));
    return Bytes(packet);
}

inline std::vector<uint8_t> MetadataPacket(uint16_t sequenceNumber, int64_t time)
{
    NmGenericByteData::CmGenericMetaDataStreamPacket packet;
    // The video and audio packets take a flag in their constructor; this class is told here,
    // before Allocate, to release its buffer.
    packet.SetReleaseOnDestroy(true);
    EXPECT_TRUE(packet.Allocate(4));
    EXPECT_TRUE(packet.SetMetaDataKind(4));
    EXPECT_TRUE(packet.SetSequenceNumber(sequenceNumber));
    EXPECT_TRUE(packet.SetTimeStamp(CmTimeStamp(kStart + time)));
    return Bytes(packet);
}

// Filled by position like SmVideo: {1000, 1960, 25, 0, 10, true, 10} runs from 1000 to 1960 ms
// with 25 images, type 10, interlaced, orientation 10.
struct SmBlock
{
    int64_t begin = 0;
    int64_t end = 0;
    uint16_t images = 1;
    uint16_t word2 = 0;
    // H.264.
    uint32_t type = 10;
    bool interlaced = false;
    uint32_t orientation = 0;
};

inline std::vector<uint8_t> BlockPacket(const SmBlock& b)
{
    NmGenericByteData::CmGenericVideoByteDataBlock block(true);
    EXPECT_TRUE(block.Allocate(4));
    EXPECT_TRUE(block.SetType(b.type));
    // The literal begins with zero bytes, so its length is given as 4 and cannot be measured as a
    // string.
    EXPECT_TRUE(block.SetPayload("\0\0\1\x65", 4));
    EXPECT_TRUE(block.SetBeginTime(CmTimeStamp(kStart + b.begin)));
    EXPECT_TRUE(block.SetEndTime(CmTimeStamp(kStart + b.end)));
    EXPECT_TRUE(block.SetImageCount(b.images));
    EXPECT_TRUE(block.SetImageWord2(b.word2));
    EXPECT_TRUE(block.SetInterlacing(b.interlaced, false, 0));
    EXPECT_TRUE(block.SetOrientationCode(b.orientation));
    return Bytes(block);
}

// A multi packet (type 0xFEF0, count at 6, 16-byte header) of the packets in order.
inline std::vector<uint8_t> MultiPacket(std::initializer_list<std::vector<uint8_t>> packets)
{
    // Reserves the header as zeros; its fields are written last, when the total length is known.
    std::vector<uint8_t> bytes(16, 0);
    for (const auto& packet : packets)
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    // The length includes the header: two packets of 40 bytes give 16 + 80 = 96, stored most
    // significant byte first as 0, 0, 0, 96 at offsets 2 to 5.
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    const uint16_t count = static_cast<uint16_t>(packets.size());
    bytes[0] = 0xFE;
    bytes[1] = 0xF0;
    for (int i = 0; i < 4; ++i)
        bytes[2 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    bytes[6] = static_cast<uint8_t>(count >> 8);
    bytes[7] = static_cast<uint8_t>(count);
    return bytes;
}
} // namespace NmStreamAnalyzerTest
