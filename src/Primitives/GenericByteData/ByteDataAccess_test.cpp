/*
 * Checks what the raw audio and raw video records take from a packet: payload position, codec,
 * time and stream details. Source packets come by name from the golden set, or from a tiny JPEG
 * array, and are wrapped in SmPacket, which owns the bytes and a view over them. A test builds a
 * record over that view and compares its fields with known values, in some cases after patching
 * header bytes. The records point into the packet's bytes, so an SmPacket has to outlive the
 * record made from it.
 */
#include "Primitives/Common/GenericError.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/GoldenPacketsTestSupport.h"
#include "Primitives/GenericByteData/RawAudioByteDataAccess.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

#include <gtest/gtest.h>

using namespace NmGenericByteData;
using NmGenericByteDataTest::GoldenPacket;
using NmGenericByteDataTest::kT1;
using NmGenericByteDataTest::kT2;
using NmTimeStamp::CmTimeStamp;

namespace
{
// The first two bytes, 0xFF 0xD8, stand where a packet has its type and mark a bare JPEG, so there
// is no container header and all ten bytes are payload.
const std::vector<uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};

// A view of reference bytes as a reader gets them from the network.
struct SmPacket
{
    explicit SmPacket(std::vector<uint8_t> data)
        : bytes(std::move(data))
        , packet(bytes.data(), bytes.size())
    {
    }
    // Declared before packet because members are initialised in declaration order: packet is built
    // from bytes.data(), which must already point at the moved-in data.
    std::vector<uint8_t> bytes;
    CmGenericByteData packet;
};

// Patches a video frame's codec and flag words in place, high byte first: codec 10 becomes 0x00 at
// byte 6 and 0x0A at byte 7. The vector must hold at least 12 bytes.
void SetVideoFlags(std::vector<uint8_t>& bytes, uint16_t flags, uint16_t codec)
{
    bytes[6] = static_cast<uint8_t>(codec >> 8);
    bytes[7] = static_cast<uint8_t>(codec);
    bytes[10] = static_cast<uint8_t>(flags >> 8);
    bytes[11] = static_cast<uint8_t>(flags);
}
} // namespace

TEST(RawAudioByteDataAccess, TakesTheAudioOfAPacketOrMultiPacket)
{
    for (const char* name : {"audio", "multi"})
    {
        const SmPacket source(GoldenPacket(name));
        const CmRawAudioByteDataAccess access(source.packet);
        // ASSERT rather than EXPECT: a null payload must end the test here, since the next line
        // builds a string from it.
        ASSERT_NE(access.m_payload, nullptr) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(access.m_payload), access.m_payloadSize), "AUDIOPAY");
        EXPECT_EQ(access.m_buffer, source.bytes.data());
        EXPECT_EQ(access.m_bufferSize, source.bytes.size());
        EXPECT_EQ(access.m_codec, 18u);
        EXPECT_EQ(access.m_channelCount, 2u);
        EXPECT_EQ(access.m_samplingRate, 48000u);
        EXPECT_EQ(access.m_bitsPerSample, 16u);
        EXPECT_EQ(access.GetTimeStamp(), CmTimeStamp(kT1));
    }
    for (const char* name : {"video", "block", "metadata", "multi_short"})
    {
        const SmPacket source(GoldenPacket(name));
        const bool found = CmRawAudioByteDataAccess(source.packet).m_payload != nullptr;
        // Of these four, only multi_short holds audio the record can find; the video test below
        // finds no video in that same packet.
        EXPECT_EQ(found, std::string(name) == "multi_short") << name;
    }
    EXPECT_EQ(CmRawAudioByteDataAccess(CmGenericByteData()).m_payload, nullptr);
}

TEST(RawAudioByteDataAccess, ABareJpegIsAllPayloadWithTheDefaultTime)
{
    const SmPacket source(kJpeg);
    const CmTimeStamp given(kT2);
    const CmRawAudioByteDataAccess access(source.packet, &given);
    EXPECT_EQ(access.m_payload, source.bytes.data());
    EXPECT_EQ(access.m_payloadSize, kJpeg.size());
    EXPECT_EQ(access.m_codec, 0u);
    EXPECT_EQ(access.GetTimeStamp(), given);

    CmTimeStamp before;
    before.SetCurrentTime();
    const CmRawAudioByteDataAccess now(source.packet);
    // With no time passed in, the record takes the current time; the span subtracted from before
    // gives the lower bound some slack.
    EXPECT_GE(now.GetTimeStamp(), before - NmTimeStamp::CmTimeSpan(0, 0, 0, 1));
}

TEST(RawVideoByteDataAccess, DescribesEveryKindOfVideoPacket)
{
    const CmTimeStamp given(kT2);
    const SmPacket jpeg(kJpeg);
    const CmRawVideoByteDataAccess fromJpeg(jpeg.packet, false, &given);
    EXPECT_EQ(fromJpeg.m_payload, jpeg.bytes.data());
    EXPECT_EQ(fromJpeg.m_payloadSize, kJpeg.size());
    EXPECT_EQ(fromJpeg.m_codec, 1u);
    EXPECT_EQ(fromJpeg.m_imageCount, 1u);
    EXPECT_TRUE(fromJpeg.IsKeyFrame());
    EXPECT_EQ(fromJpeg.m_timeStamp, given);
    // -1 stands for no sequence number; of the packets in this test only the single video frame
    // yields one, 7.
    EXPECT_EQ(fromJpeg.m_sequenceNumber, -1);

    const SmPacket block(GoldenPacket("block_extension"));
    const CmRawVideoByteDataAccess fromBlock(block.packet, false);
    ASSERT_NE(fromBlock.m_payload, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(fromBlock.m_payload), fromBlock.m_payloadSize), "H264GOPBYTES");
    EXPECT_EQ(fromBlock.m_codec, 10u);
    EXPECT_EQ(fromBlock.m_imageCount, 3u);
    EXPECT_TRUE(fromBlock.IsKeyFrame());
    EXPECT_TRUE(fromBlock.IsInterlaced());
    EXPECT_FALSE(fromBlock.GetFieldOrderFlag());
    EXPECT_EQ(fromBlock.m_interlacingMode, 1u);
    EXPECT_EQ(fromBlock.m_orientationCode, 2u);
    EXPECT_EQ(fromBlock.m_sequenceNumber, -1);
    CmTimeStamp time;
    // With three images, index 0 gives the block's begin time and index 2 its end time; index 3 is
    // the first one out of range.
    EXPECT_TRUE(fromBlock.GetTimeStampForImage(0, time));
    EXPECT_EQ(time, CmTimeStamp(kT1));
    EXPECT_TRUE(fromBlock.GetTimeStampForImage(2, time));
    EXPECT_EQ(time, CmTimeStamp(kT2));
    EXPECT_THROW(fromBlock.GetTimeStampForImage(3, time), NmError::CmIntegrityError);

    const SmPacket frame(GoldenPacket("video"));
    const CmRawVideoByteDataAccess fromFrame(frame.packet, false);
    ASSERT_NE(fromFrame.m_payload, nullptr);
    EXPECT_EQ(fromFrame.m_payload, frame.bytes.data() + 32);
    EXPECT_EQ(fromFrame.m_payloadSize, 6u);
    EXPECT_EQ(fromFrame.m_codec, 10u);
    EXPECT_EQ(fromFrame.m_sequenceNumber, 7);
    EXPECT_EQ(fromFrame.m_orientationCode, 7u);
    EXPECT_EQ(fromFrame.m_interlacingMode, 2u);
    EXPECT_EQ(fromFrame.m_timeStamp, CmTimeStamp(kT2));
    EXPECT_EQ(fromFrame.m_imageCount, 1u);

    const SmPacket multi(GoldenPacket("multi"));
    const CmRawVideoByteDataAccess fromMulti(multi.packet, false);
    ASSERT_NE(fromMulti.m_payload, nullptr);
    EXPECT_EQ(fromMulti.m_codec, 10u);
    EXPECT_EQ(fromMulti.m_sequenceNumber, -1);
    EXPECT_EQ(fromMulti.m_timeStamp, CmTimeStamp(kT2));

    for (const char* name : {"audio", "metadata", "multi_short"})
    {
        const SmPacket other(GoldenPacket(name));
        // Leniency relaxes checks on video packets but does not turn other packets into video, so
        // even a lenient record has no payload here.
        EXPECT_EQ(CmRawVideoByteDataAccess(other.packet, true).m_payload, nullptr) << name;
    }
}

TEST(RawVideoByteDataAccess, OnlyALenientRecordTakesPacketsThatFailACheck)
{
    std::vector<uint8_t> bytes = GoldenPacket("video");
    SetVideoFlags(bytes, 0, 1); // a JPEG frame that is not a key frame
    const SmPacket frame(bytes);
    EXPECT_EQ(CmRawVideoByteDataAccess(frame.packet, false).m_payload, nullptr);
    const CmRawVideoByteDataAccess lenient(frame.packet, true);
    ASSERT_NE(lenient.m_payload, nullptr);
    EXPECT_FALSE(lenient.IsKeyFrame());
    EXPECT_EQ(lenient.m_codec, 1u);
    EXPECT_TRUE(lenient.m_lenient);

    // The packet named frame holds its own copy of the bytes, so patching the vector again does
    // not disturb the lenient record above.
    SetVideoFlags(bytes, 0, 10); // H.264 frames need not be key frames
    const SmPacket interFrame(bytes);
    EXPECT_NE(CmRawVideoByteDataAccess(interFrame.packet, false).m_payload, nullptr);

    std::vector<uint8_t> blockBytes = GoldenPacket("block");
    blockBytes[14] = 0x02; // begin time after the end time
    const SmPacket block(blockBytes);
    EXPECT_EQ(CmRawVideoByteDataAccess(block.packet, false).m_payload, nullptr);
    const CmRawVideoByteDataAccess lenientBlock(block.packet, true);
    ASSERT_NE(lenientBlock.m_payload, nullptr);
    EXPECT_EQ(lenientBlock.m_imageCount, 3u);
    // The contradictory times are dropped: the lenient record keeps payload and image count but
    // reports the empty stamp.
    EXPECT_EQ(lenientBlock.m_timeStamp, CmTimeStamp());

    std::vector<uint8_t> noImages = GoldenPacket("block");
    // Clearing byte 35 leaves the block with no images, so even index 0 is out of range.
    noImages[35] = 0;
    const SmPacket empty(noImages);
    EXPECT_EQ(CmRawVideoByteDataAccess(empty.packet, false).m_payload, nullptr);
    const CmRawVideoByteDataAccess lenientEmpty(empty.packet, true);
    EXPECT_NE(lenientEmpty.m_payload, nullptr);
    CmTimeStamp time;
    EXPECT_THROW(lenientEmpty.GetTimeStampForImage(0, time), NmError::CmIntegrityError);
}

TEST(RawVideoByteDataAccess, AnIndexPastTheImagesIsAnIntegrityError)
{
    const SmPacket frame(GoldenPacket("video"));
    const CmRawVideoByteDataAccess access(frame.packet, false);
    CmTimeStamp time;
    // EXPECT_THROW would check the type alone; the catch block also looks at the error's code,
    // text and location. One frame holds one image, so index 1 is already past the end.
    try
    {
        access.GetTimeStampForImage(1, time);
        FAIL() << "no error";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(error.GetErrorCode(), 2);
        EXPECT_STREQ(error.what(), "Invalid image index");
        EXPECT_NE(error.GetLocation().find("NmGenericByteData::CmRawVideoByteDataAccess::GetTimeStampForImage"),
                  std::string::npos);
    }
}
