#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/GoldenPacketsTestSupport.h"
#include "Primitives/TimeStamp/TimeError.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace NmGenericByteData;
using NmGenericByteDataTest::GoldenPacket;
using NmGenericByteDataTest::kT1;
using NmGenericByteDataTest::kT2;
using NmTimeStamp::CmTimeStamp;

namespace
{
std::vector<uint8_t> Bytes(const CmGenericByteData& packet)
{
    return std::vector<uint8_t>(packet.GetBuffer(), packet.GetBuffer() + packet.GetSize());
}
} // namespace

TEST(StreamPackets, AudioPacketReadsAndWritesTheReferenceLayout)
{
    const std::vector<uint8_t>& golden = GoldenPacket("audio");
    const CmGenericAudioStreamDataPacket read(golden.data(), golden.size());
    EXPECT_EQ(read.GetCodec(), 18u);
    EXPECT_EQ(read.GetSequenceNumber(), 0x1234);
    EXPECT_EQ(read.GetPreviousSequenceNumber(), 0x1233);
    EXPECT_EQ(read.GetTimeStamp(), CmTimeStamp(kT1));
    EXPECT_EQ(read.GetNumberOfSamples(), 1024u);
    EXPECT_EQ(read.GetChannelCount(), 2u);
    EXPECT_EQ(read.GetBitsPerSample(), 16u);
    EXPECT_EQ(read.GetSamplingRate(), 48000u);
    EXPECT_EQ(read.GetCodecParameter(), 0x1210);
    EXPECT_EQ(read.GetPayloadSize(), 8u);

    // Filled as the audio encoder fills a fresh packet.
    CmGenericAudioStreamDataPacket built(true);
    ASSERT_TRUE(built.Allocate(8));
    EXPECT_TRUE(built.SetCodec(18));
    EXPECT_TRUE(built.SetCodecParameter(0x1210));
    EXPECT_TRUE(built.SetChannelCount(2));
    EXPECT_TRUE(built.SetSamplingRate(48000));
    EXPECT_TRUE(built.SetBitsPerSample(16));
    EXPECT_TRUE(built.SetSequenceNumber(0x1234));
    EXPECT_TRUE(built.SetTimeStamp(CmTimeStamp(kT1)));
    EXPECT_TRUE(built.SetNumberOfSamples(1024));
    EXPECT_TRUE(built.SetPayload("AUDIOPAY", 8));
    EXPECT_EQ(Bytes(built), golden);
}

TEST(StreamPackets, AudioSettersRefuseValuesOutsideTheirRange)
{
    CmGenericAudioStreamDataPacket packet(true);
    ASSERT_TRUE(packet.Allocate(4));
    const std::vector<uint8_t> before = Bytes(packet);
    EXPECT_FALSE(packet.SetChannelCount(0));
    EXPECT_FALSE(packet.SetChannelCount(256));
    EXPECT_FALSE(packet.SetBitsPerSample(0));
    EXPECT_FALSE(packet.SetBitsPerSample(256));
    EXPECT_FALSE(packet.SetSamplingRate(1));
    EXPECT_FALSE(packet.SetSamplingRate(uint64_t{1} << 32));
    EXPECT_FALSE(packet.SetNumberOfSamples(1));
    for (uint32_t codec : {0u, 13u, 15u, 21u, 0x10000u + 1})
        EXPECT_FALSE(packet.SetCodec(codec)) << codec;
    EXPECT_FALSE(packet.SetTimeStamp(CmTimeStamp(-1))); // before 1970 has no wire form
    EXPECT_EQ(Bytes(packet), before);
    EXPECT_EQ(packet.GetPreviousSequenceNumber(), 65535);
    EXPECT_TRUE(packet.SetCodec(12));
    EXPECT_TRUE(packet.SetCodec(16));
    EXPECT_TRUE(packet.SetSamplingRate(0xFFFFFFFF));
    EXPECT_EQ(packet.GetSamplingRate(), 0xFFFFFFFFu);
    // A stored codec outside the list reads as none.
    packet.GetBuffer()[7] = 14;
    EXPECT_EQ(packet.GetCodec(), 0u);
}

TEST(StreamPackets, AudioDurationRoundsTheRestUpToTicks)
{
    CmGenericAudioStreamDataPacket packet(true);
    ASSERT_TRUE(packet.Allocate(4));
    EXPECT_TRUE(packet.GetDuration().IsZero());
    ASSERT_TRUE(packet.SetNumberOfSamples(160));
    EXPECT_TRUE(packet.GetDuration().IsZero()); // no rate yet
    ASSERT_TRUE(packet.SetSamplingRate(44100));
    EXPECT_EQ(packet.GetDuration().GetTicks(), 3 * 10000 + 6282);
    ASSERT_TRUE(packet.SetNumberOfSamples(1024));
    ASSERT_TRUE(packet.SetSamplingRate(48000));
    EXPECT_EQ(packet.GetDuration().GetTicks(), 21 * 10000 + 3334);
    ASSERT_TRUE(packet.SetSamplingRate(8000));
    ASSERT_TRUE(packet.SetNumberOfSamples(160));
    EXPECT_EQ(packet.GetDuration().GetTicks(), 20 * 10000);
}

TEST(StreamPackets, TypedAccessorsRefuseOtherPacketTypes)
{
    const std::vector<uint8_t>& golden = GoldenPacket("video");
    CmGenericAudioStreamDataPacket audio(golden.data(), golden.size());
    EXPECT_FALSE(audio.IsEmpty());
    EXPECT_EQ(audio.GetSequenceNumber(), 0);
    EXPECT_EQ(audio.GetCodec(), 0u);
    EXPECT_EQ(audio.GetTimeStamp(), CmTimeStamp());
    EXPECT_FALSE(audio.SetSequenceNumber(1));
    EXPECT_FALSE(audio.SetCodecParameter(1));
    CmGenericMetaDataStreamPacket metadata(golden.data(), golden.size());
    EXPECT_FALSE(metadata.SetMetaDataKind(1));
    EXPECT_EQ(metadata.GetTimeStamp(), CmTimeStamp());
}

TEST(StreamPackets, MetaDataPacketReadsAndWritesTheReferenceLayout)
{
    const std::vector<uint8_t>& golden = GoldenPacket("metadata");
    const CmGenericMetaDataStreamPacket read(golden.data(), golden.size());
    EXPECT_EQ(read.GetMetaDataKind(), 4u);
    EXPECT_EQ(read.GetSequenceNumber(), 0);
    EXPECT_EQ(read.GetTimeStamp(), CmTimeStamp(kT2));

    CmGenericMetaDataStreamPacket built;
    built.SetReleaseOnDestroy(true);
    ASSERT_TRUE(built.Allocate(8));
    EXPECT_FALSE(built.SetMetaDataKind(0));
    EXPECT_FALSE(built.SetMetaDataKind(5));
    EXPECT_TRUE(built.SetMetaDataKind(4));
    EXPECT_TRUE(built.SetSequenceNumber(0));
    EXPECT_TRUE(built.SetTimeStamp(CmTimeStamp(kT2)));
    EXPECT_TRUE(built.SetPayload("<event/>", 8));
    EXPECT_EQ(Bytes(built), golden);
}

TEST(StreamPackets, VideoPacketReadsAndWritesTheReferenceLayout)
{
    const std::vector<uint8_t>& golden = GoldenPacket("video");
    const CmGenericVideoStreamDataPacket read(golden.data(), golden.size());
    EXPECT_EQ(read.GetCodec(), 10u);
    EXPECT_EQ(read.GetSequenceNumber(), 7);
    EXPECT_TRUE(read.IsKeyFrame());
    bool interlaced = false;
    bool fieldOrder = false;
    uint32_t mode = 0;
    EXPECT_TRUE(read.GetInterlacing(interlaced, fieldOrder, mode));
    EXPECT_TRUE(interlaced);
    EXPECT_TRUE(fieldOrder);
    EXPECT_EQ(mode, 2u);
    uint32_t code = 99;
    EXPECT_TRUE(read.GetOrientationCode(code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(read.GetSequenceBeginTime(), CmTimeStamp(kT1));
    EXPECT_EQ(read.GetFrameTime(), CmTimeStamp(kT2));

    CmGenericVideoStreamDataPacket built(true);
    ASSERT_TRUE(built.Allocate(6));
    EXPECT_TRUE(built.SetCodec(10));
    EXPECT_TRUE(built.SetSequenceNumber(7));
    EXPECT_TRUE(built.SetKeyFrame(true));
    EXPECT_TRUE(built.SetInterlacing(true, true, 2 | 4)); // the mode keeps two bits
    EXPECT_TRUE(built.SetOrientation(true, false, true));
    EXPECT_TRUE(built.SetSequenceBeginTime(CmTimeStamp(kT1)));
    EXPECT_TRUE(built.SetFrameTime(CmTimeStamp(kT2)));
    EXPECT_TRUE(built.SetPayload(golden.data() + 32, 6));
    EXPECT_EQ(Bytes(built), golden);
}

TEST(StreamPackets, VideoFlagChangesKeepTheOtherBits)
{
    CmGenericVideoStreamDataPacket packet(true);
    ASSERT_TRUE(packet.Allocate(1));
    packet.GetBuffer()[10] = 0xF8; // bits 11 to 15, which no accessor owns
    packet.GetBuffer()[11] = 0x0E; // bits 1 to 3
    EXPECT_TRUE(packet.SetKeyFrame(true));
    EXPECT_TRUE(packet.SetInterlacing(true, false, 3));
    EXPECT_TRUE(packet.SetOrientationCode(5));
    uint32_t code = 0;
    EXPECT_TRUE(packet.GetOrientationCode(code));
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(packet.GetBuffer()[10], 0xFB);
    EXPECT_EQ(packet.GetBuffer()[11], 0xDF);
    EXPECT_FALSE(packet.SetOrientationCode(16));
    EXPECT_TRUE(packet.SetKeyFrame(false));
    EXPECT_TRUE(packet.SetInterlacing(false, false, 0));
    EXPECT_EQ(packet.GetBuffer()[10], 0xFB);
    EXPECT_EQ(packet.GetBuffer()[11], 0x0E);

    for (uint32_t codec : {0u, 16u, 127u, 129u})
        EXPECT_FALSE(packet.SetCodec(codec)) << codec;
    EXPECT_TRUE(packet.SetCodec(128));
    EXPECT_EQ(packet.GetCodec(), 128u);
    packet.GetBuffer()[7] = 200;
    EXPECT_EQ(packet.GetCodec(), 0u);
}

TEST(StreamPackets, TimeFieldsTooLargeForAStampThrowTheTimeError)
{
    std::vector<uint8_t> bytes = GoldenPacket("video");
    const CmGenericVideoStreamDataPacket packet(bytes.data(), bytes.size());
    for (uint64_t milliseconds : {uint64_t{1833029933770956}, ~uint64_t{0}, uint64_t{1} << 63})
    {
        for (int i = 0; i < 8; ++i)
            bytes[20 + i] = static_cast<uint8_t>(milliseconds >> (56 - 8 * i));
        EXPECT_THROW(packet.GetFrameTime(), NmTimeStamp::CmTimeError) << milliseconds;
    }
    for (int i = 0; i < 8; ++i)
        bytes[20 + i] = static_cast<uint8_t>(uint64_t{1833029933770955} >> (56 - 8 * i));
    EXPECT_EQ(packet.GetFrameTime().GetMilliseconds(), 1833029933770955);
}

TEST(StreamPackets, MultiPacketFindsTheFirstContainedPacketOfEachType)
{
    const std::vector<uint8_t>& golden = GoldenPacket("multi");
    const CmGenericByteDataMultiPacket multi(golden.data(), golden.size());
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    ASSERT_TRUE(multi.FindMetaDataStreamPacket(data, size));
    EXPECT_EQ(data, golden.data() + 16);
    EXPECT_EQ(size, GoldenPacket("metadata").size());
    ASSERT_TRUE(multi.FindAudioStreamPacket(data, size));
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), GoldenPacket("audio"));
    // The block before it is walked over, counted and skipped.
    ASSERT_TRUE(multi.FindVideoStreamPacket(data, size));
    EXPECT_EQ(std::vector<uint8_t>(data, data + size), GoldenPacket("video"));

    const std::vector<uint8_t>& shortMulti = GoldenPacket("multi_short");
    const CmGenericByteDataMultiPacket counted(shortMulti.data(), shortMulti.size());
    EXPECT_TRUE(counted.FindAudioStreamPacket(data, size));
    EXPECT_FALSE(counted.FindVideoStreamPacket(data, size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);

    const std::vector<uint8_t>& broken = GoldenPacket("multi_broken");
    EXPECT_FALSE(CmGenericByteDataMultiPacket(broken.data(), broken.size()).FindAudioStreamPacket(data, size));

    // Count 0, and a count that stops the walk before the audio packet.
    std::vector<uint8_t> bytes = golden;
    bytes[7] = 0;
    EXPECT_FALSE(CmGenericByteDataMultiPacket(bytes.data(), bytes.size()).FindMetaDataStreamPacket(data, size));
    bytes[7] = 1;
    EXPECT_TRUE(CmGenericByteDataMultiPacket(bytes.data(), bytes.size()).FindMetaDataStreamPacket(data, size));
    EXPECT_FALSE(CmGenericByteDataMultiPacket(bytes.data(), bytes.size()).FindAudioStreamPacket(data, size));
    // A stream packet is no multi packet.
    const std::vector<uint8_t>& audio = GoldenPacket("audio");
    EXPECT_FALSE(CmGenericByteDataMultiPacket(audio.data(), audio.size()).FindAudioStreamPacket(data, size));
}
