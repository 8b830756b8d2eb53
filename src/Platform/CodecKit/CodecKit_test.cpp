/*
 * Encodes short test videos, decodes them packet by packet and checks which pictures reach the
 * post-processing stage. Each packet carries its index as frame tag, so the tags recorded by the
 * stage can be compared with the presentation order found by probing the file. The fixture owns
 * the stage and every decoder set up through it points there, so tests that decode several streams
 * clear the record in between. Further tests check the data containers alone, the statuses given
 * without a picture, and initialisation from a first input.
 */
#include "Platform/CodecKit/VideoDecoder.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
using namespace UMC;
using NmTestSupport::CmTempDirectory;

TEST(CodecKitVideoData, AlignmentIsAPowerOfTwoBelow65536)
{
    for (const auto& [alignment, status] : std::vector<std::pair<uint32_t, Status>>{{1, StsOk},
                                                                                    {64, StsOk},
                                                                                    {32768, StsOk},
                                                                                    {0, StsInvalidParams},
                                                                                    {3, StsInvalidParams},
                                                                                    {96, StsInvalidParams},
                                                                                    {65536, StsInvalidParams},
                                                                                    {131072, StsInvalidParams}})
    {
        // Each case starts from an alignment of 16, so a refused value can be seen to leave the
        // earlier one in place. 96 is a multiple of 32 but no power of two, and 65536 is a power
        // of two but too large.
        VideoData data;
        ASSERT_EQ(StsOk, data.SetAlignment(16));
        EXPECT_EQ(status, data.SetAlignment(alignment)) << alignment;
        EXPECT_EQ(status == StsOk ? alignment : 16u, data.GetAlignment()) << alignment;
    }
}

TEST(CodecKitVideoData, AllocatedPlanesHaveAlignedRowsAndHalvedChroma)
{
    VideoData data;
    // Without a successful Init there is no picture size to allocate for, and nothing is mapped.
    // The two refused calls to Init below fail on the bit depth and on the colour format.
    EXPECT_EQ(StsInvalidParams, data.Alloc());
    EXPECT_EQ(0u, data.GetMappingSize());
    EXPECT_EQ(StsInvalidParams, data.Init(33, 17, YUV420, 10));
    EXPECT_EQ(StsInvalidParams, data.Init(33, 17, static_cast<ColorFormat>(5), 8));
    // The alignment is set before Alloc, which lays out the rows by it.
    ASSERT_EQ(StsOk, data.SetAlignment(32));
    ASSERT_EQ(StsOk, data.Init(33, 17, YUV420, 8));
    ASSERT_EQ(StsOk, data.Alloc());
    ASSERT_EQ(3, data.GetNumPlanes());
    // Odd sizes are halved upwards, so the last column and row keep their chroma: 33 gives 17 and
    // 17 gives 9.
    EXPECT_EQ(17u, data.GetPlaneWidth(1));
    EXPECT_EQ(9u, data.GetPlaneHeight(2));
    // With rows aligned to 32 bytes, 33 luma bytes take 64 and 17 chroma bytes take 32. That makes
    // 64 * 17 + 2 * 32 * 9 = 1664 bytes.
    EXPECT_EQ(64u * 17 + 32 * 9 * 2, data.GetMappingSize());
    EXPECT_EQ(data.GetMappingSize(), data.GetDataSize());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(data.GetPlanePointer(i)) % 32) << i;
        EXPECT_EQ(0u, data.GetPlanePitch(i) % 32) << i;
    }
    // Three planes are numbered 0 to 2, so 3 is the first index out of range.
    EXPECT_EQ(StsInvalidParams, data.SetPlanePointer(3, nullptr));
    EXPECT_EQ(StsInvalidParams, data.SetAspectRatio(0, 1));
}

TEST(CodecKitMediaData, DataSizeNeedsABufferAndSkipsStayInside)
{
    MediaData data;
    EXPECT_EQ(StsNullPointer, data.SetDataSize(4));
    uint8_t bytes[8] = {};
    ASSERT_EQ(StsOk, data.SetBufferPointer(bytes, sizeof bytes));
    // One byte more than the buffer holds.
    EXPECT_EQ(StsInvalidParams, data.SetDataSize(9));
    ASSERT_EQ(StsOk, data.SetDataSize(8));
    ASSERT_EQ(StsOk, data.MoveDataPointer(3));
    EXPECT_EQ(bytes + 3, data.GetDataPointer());
    EXPECT_EQ(5u, data.GetDataSize());
    // After skipping 3 of 8 bytes 5 are left, so neither a skip of 6 nor a size of 6 fits. The
    // limit counts from the moved data pointer, not from the start of the buffer.
    EXPECT_EQ(StsInvalidParams, data.MoveDataPointer(6));
    EXPECT_EQ(StsInvalidParams, data.SetDataSize(6));
}

// Records what the decoder hands its post-processing stage.
class CmRecordingStage : public VideoProcessing
{
public:
    struct SmPicture
    {
        uint32_t m_tag = 0;
        double m_start = 0;
        FrameType m_type = NonePicture;
        uint32_t m_width = 0;
        uint32_t m_height = 0;
        ColorFormat m_format = NoColorFormat;
    };
    // Copies the values it needs and keeps no pointer to the picture, so the record does not
    // depend on what the decoder does with it afterwards.
    Status GetFrame(MediaData* in, MediaData*) override
    {
        auto* picture = dynamic_cast<VideoData*>(in);
        // Covers both a null input and one that is no video picture, as the cast gives null for
        // either.
        if (picture == nullptr)
            return StsNullPointer;
        m_pictures.push_back({picture->GetFrameTag(), picture->GetStartTime(), picture->GetFrameType(),
                              picture->GetWidth(), picture->GetHeight(), picture->GetColorFormat()});
        return StsOk;
    }
    std::vector<SmPicture> m_pictures;
};

struct SmStream
{
    std::vector<uint8_t> m_bytes;
    std::vector<NmTestSupport::SmProbedPacket> m_packets;
    // Packet index of every picture in presentation order.
    std::vector<uint32_t> m_displayOrder;
};

// Gives the file's bytes, its packets in coded order and the order in which they are shown.
// Packets coded as I P B B, with indices 0 1 2 3, would be shown as 0 2 3 1.
SmStream Encode(const std::string& encode, const std::string& format, int frames)
{
    CmTempDirectory directory;
    const std::string path = directory / ("stream." + format);
    EXPECT_EQ("", NmTestSupport::EncodeTestVideo(path, "176x144", frames, encode, format));
    SmStream stream{NmTestSupport::ReadFileBytes(path), NmTestSupport::ProbePackets(path), {}};
    // Packets and frames are probed separately and have only the byte position in the file in
    // common, so the position links a shown frame to its packet.
    std::map<uint64_t, uint32_t> byPosition;
    for (uint32_t i = 0; i < stream.m_packets.size(); ++i)
        byPosition[stream.m_packets[i].pos] = i;
    for (uint64_t position : NmTestSupport::ProbeFramePositions(path))
        stream.m_displayOrder.push_back(byPosition.at(position));
    return stream;
}

class CodecKitDecoder : public ::testing::Test
{
protected:
    // The H.264 parameters serve the other decoders of these tests as well. The stage is a member
    // of the fixture and so outlives the decoders, which are local to the test bodies.
    Status Init(VideoDecoder& decoder, uint32_t flags = FlagReorder, uint32_t threads = 1)
    {
        H264VideoDecoderParams params;
        params.m_threads = threads;
        params.m_flags = flags;
        params.m_postProcessing = &m_stage;
        return decoder.Init(&params);
    }
    // Every packet once, with its index as tag, then the drain.
    void DecodeAll(VideoDecoder& decoder, const SmStream& stream)
    {
        VideoData out;
        for (uint32_t i = 0; i < stream.m_packets.size(); ++i)
        {
            MediaData in;
            const auto& packet = stream.m_packets[i];
            ASSERT_EQ(StsOk,
                      in.SetBufferPointer(const_cast<uint8_t*>(stream.m_bytes.data()) + packet.pos, packet.size));
            ASSERT_EQ(StsOk, in.SetDataSize(packet.size));
            in.SetFrameTag(i);
            // The start time is derived from the tag, 0.04 s for each packet, so a test can check
            // that both stay with the same picture.
            in.SetTime(i * 0.04, 0);
            // A call may take only part of the packet, so it is repeated until nothing is left.
            // The bound of 4 calls keeps a decoder that takes nothing from looping for ever; the
            // check after the loop then fails.
            for (int calls = 0; in.GetDataSize() > 0 && calls < 4; ++calls)
            {
                const Status status = decoder.GetFrame(&in, &out);
                // Not enough data is a normal answer here: with reordering, a picture may be held
                // back until later packets arrive.
                ASSERT_TRUE(status == StsOk || status == StsNotEnoughData) << status;
            }
            ASSERT_EQ(0u, in.GetDataSize());
        }
        // A null input asks for the pictures still held back, one for each call, until the status
        // is no longer StsOk.
        while (decoder.GetFrame(nullptr, &out) == StsOk)
        {
        }
    }
    std::vector<uint32_t> Tags() const
    {
        std::vector<uint32_t> tags;
        for (const auto& picture : m_stage.m_pictures)
            tags.push_back(picture.m_tag);
        return tags;
    }

    CmRecordingStage m_stage;
};

TEST_F(CodecKitDecoder, TagsFollowTheirPicturesThroughReordering)
{
    struct SmCase
    {
        const char* m_encode;
        const char* m_format;
        bool m_h264;
        bool m_mpeg4;
    };
    // The first two streams contain B pictures, so coded and shown order can differ. H.263 sets
    // neither flag and is what the choice of decoder below falls back to.
    for (const SmCase& c : {SmCase{"-c:v libx264 -profile:v main -bf 2 -b_strategy 2", "h264", true, false},
                            SmCase{"-c:v mpeg4 -bf 2", "m4v", false, true}, SmCase{"-c:v h263", "h263", false, false}})
    {
        SCOPED_TRACE(c.m_encode);
        const SmStream stream = Encode(c.m_encode, c.m_format, 12);
        H264VideoDecoder h264;
        MPEG4VideoDecoder mpeg4;
        H263VideoDecoder h263;
        // The casts give all branches the common base type, which the conditional operator needs
        // to yield a reference.
        VideoDecoder& decoder = c.m_h264    ? static_cast<VideoDecoder&>(h264)
                                : c.m_mpeg4 ? static_cast<VideoDecoder&>(mpeg4)
                                            : static_cast<VideoDecoder&>(h263);
        // The stage is shared by all cases, so pictures of the previous codec must go before the
        // next one runs.
        m_stage.m_pictures.clear();
        ASSERT_EQ(StsOk, Init(decoder));
        DecodeAll(decoder, stream);
        EXPECT_EQ(stream.m_displayOrder, Tags());
        ASSERT_FALSE(m_stage.m_pictures.empty());
        EXPECT_EQ(IPicture, m_stage.m_pictures.front().m_type);
        EXPECT_EQ(176u, m_stage.m_pictures.front().m_width);
        EXPECT_EQ(YUV420, m_stage.m_pictures.front().m_format);
        for (const auto& picture : m_stage.m_pictures)
            EXPECT_DOUBLE_EQ(picture.m_tag * 0.04, picture.m_start);
    }
}

// The parser keeps the parameter sets across packets, and the codec library's own words go to
// the debugger output only: a decode writes nothing to the standard error stream.
TEST_F(CodecKitDecoder, DecodingIsQuietOnStandardError)
{
    const SmStream stream = Encode("-c:v libx264 -profile:v main -bf 2 -g 50", "h264", 12);
    H264VideoDecoder decoder;
    ASSERT_EQ(StsOk, Init(decoder));
    testing::internal::CaptureStderr();
    DecodeAll(decoder, stream);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(stream.m_displayOrder, Tags());

    // A picture whose parameter sets never came: the library's complaint is debugger output.
    const NmPlatform::CmDebugOutputCapture capture;
    H264VideoDecoder fresh;
    ASSERT_EQ(StsOk, Init(fresh));
    testing::internal::CaptureStderr();
    // The sixth picture shown, taken from the middle of the stream. The new decoder has seen none
    // of the packets before it.
    const auto& packet = stream.m_packets.at(stream.m_displayOrder.at(5));
    MediaData in;
    ASSERT_EQ(StsOk, in.SetBufferPointer(const_cast<uint8_t*>(stream.m_bytes.data()) + packet.pos, packet.size));
    ASSERT_EQ(StsOk, in.SetDataSize(packet.size));
    VideoData out;
    // The status is left aside, as only the place where the message appears matters here.
    fresh.GetFrame(&in, &out);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // The PPS is the picture parameter set that a coded H.264 picture refers to; the message has
    // to name it.
    EXPECT_NE(std::string::npos, capture.GetText().find("PPS")) << capture.GetText();
}

TEST_F(CodecKitDecoder, ModesLeaveOutBOrNonIntraPictures)
{
    // An intra picture at least every 5 frames gives several of them in 12 frames, so the
    // intra-only mode has more than the first picture to find.
    const SmStream stream = Encode("-c:v libx264 -profile:v main -bf 2 -g 5", "h264", 12);
    for (const uint32_t flags : {FlagNoBPictures, FlagIntraOnly})
    {
        m_stage.m_pictures.clear();
        H264VideoDecoder decoder;
        // Reordering stays on, so the pictures that remain are still expected in presentation
        // order.
        ASSERT_EQ(StsOk, Init(decoder, flags | FlagReorder));
        DecodeAll(decoder, stream);
        std::vector<uint32_t> expected;
        for (uint32_t index : stream.m_displayOrder)
        {
            const char type = stream.m_packets[index].pictureType;
            // The expected list comes from the picture types found by probing. Filtering the
            // presentation order keeps the remaining tags in the order the stage should see.
            if (flags == FlagIntraOnly ? type == 'I' : type != 'B')
                expected.push_back(index);
        }
        EXPECT_EQ(expected, Tags()) << flags;
        // Makes sure the mode had something to leave out; otherwise the comparison above would
        // also hold for a decoder that ignores the flag.
        EXPECT_LT(expected.size(), stream.m_packets.size());
    }
}

TEST_F(CodecKitDecoder, ABufferOfThreeFramesGivesOneFramePerCall)
{
    // The baseline profile has no B pictures, so with the low latency flag each call can give its
    // frame at once.
    const SmStream stream = Encode("-c:v libx264 -profile:v baseline -tune zerolatency", "h264", 3);
    H264VideoDecoder decoder;
    ASSERT_EQ(StsOk, Init(decoder, FlagReorder | FlagLowLatency));
    std::vector<uint8_t> bytes = stream.m_bytes;
    MediaData in;
    VideoData out;
    ASSERT_EQ(StsOk, in.SetBufferPointer(bytes.data(), bytes.size()));
    ASSERT_EQ(StsOk, in.SetDataSize(bytes.size()));
    in.SetFrameTag(7);
    std::vector<size_t> remaining;
    for (int call = 0; call < 3; ++call)
    {
        EXPECT_EQ(StsOk, decoder.GetFrame(&in, &out)) << call;
        remaining.push_back(in.GetDataSize());
    }
    const auto& p = stream.m_packets;
    // The decoder moves the input on by one packet for each call: first the sizes of the last two
    // are left, then that of the last, then nothing.
    EXPECT_EQ((std::vector<size_t>{p[1].size + p[2].size, p[2].size, 0}), remaining);
    EXPECT_EQ(3u, m_stage.m_pictures.size());
    // Three calls gave three pictures, so the drain finds none held back.
    EXPECT_EQ(StsNotEnoughData, decoder.GetFrame(nullptr, &out));
}

TEST_F(CodecKitDecoder, StatusesWithoutAPicture)
{
    H264VideoDecoder decoder;
    VideoData out;
    MediaData in;
    uint8_t noise[64];
    for (size_t i = 0; i < sizeof noise; ++i)
        noise[i] = static_cast<uint8_t>(0x5A ^ (i * 37));
    ASSERT_EQ(StsOk, in.SetBufferPointer(noise, sizeof noise));
    ASSERT_EQ(StsOk, in.SetDataSize(sizeof noise));
    EXPECT_EQ(StsNotInitialized, decoder.GetFrame(&in, &out));
    EXPECT_EQ(StsNotInitialized, decoder.Reset());
    H264VideoDecoderParams params;
    EXPECT_EQ(StsNullPointer, decoder.Init(nullptr));
    // Parameters without a stage are accepted here; the lack of one is reported only when a frame
    // is asked for.
    ASSERT_EQ(StsOk, decoder.Init(&params));
    EXPECT_EQ(StsNullPointer, decoder.GetFrame(&in, &out)) << "no post-processing stage";
    // Initialises the same decoder again without closing it first, this time with a stage.
    ASSERT_EQ(StsOk, Init(decoder));
    EXPECT_EQ(StsSyncNotFound, decoder.GetFrame(&in, &out));
    EXPECT_EQ(0u, in.GetDataSize()) << "an input without start code is taken whole";
    EXPECT_EQ(StsNotEnoughData, decoder.GetFrame(nullptr, &out));
    EXPECT_EQ(StsOk, decoder.Reset());
    EXPECT_EQ(StsOk, decoder.Close());
    // Close takes the decoder back to where it was before Init, so even a drain is refused.
    EXPECT_EQ(StsNotInitialized, decoder.GetFrame(nullptr, &out));
}

TEST_F(CodecKitDecoder, InfoGivesTheCodedSizeSeen)
{
    const SmStream stream = Encode("-c:v mpeg4", "m4v", 2);
    MPEG4VideoDecoder decoder;
    ASSERT_EQ(StsOk, Init(decoder, FlagReorder, 1));
    DecodeAll(decoder, stream);
    VideoDecoderParams info;
    ASSERT_EQ(StsOk, decoder.GetInfo(&info));
    // Init was given no picture size, so these numbers must come from the decoded stream.
    EXPECT_EQ(176u, info.m_info.m_width);
    EXPECT_EQ(144u, info.m_info.m_height);
    EXPECT_EQ(&m_stage, info.m_postProcessing);
    EXPECT_EQ(StsNullPointer, decoder.GetInfo(nullptr));
}
} // namespace

namespace
{
TEST_F(CodecKitDecoder, InitWithInputReadsTheStreamHeaders)
{
    const SmStream stream = Encode("-c:v mpeg4 -bf 2", "m4v", 6);
    MediaData input;
    // Only the first packet is offered, as it holds the sequence headers along with the first
    // picture.
    ASSERT_EQ(StsOk, input.SetBufferPointer(const_cast<uint8_t*>(stream.m_bytes.data()), stream.m_packets[0].size));
    ASSERT_EQ(StsOk, input.SetDataSize(stream.m_packets[0].size));
    MPEG4VideoDecoder decoder;
    VideoDecoderParams params;
    params.m_postProcessing = &m_stage;
    params.m_pData = &input;
    ASSERT_EQ(StsOk, decoder.Init(&params));
    VideoDecoderParams info;
    ASSERT_EQ(StsOk, decoder.GetInfo(&info));
    EXPECT_EQ(176u, info.m_info.m_width);
    EXPECT_EQ(144u, info.m_info.m_height);
    // The input belongs to the call of Init and is not handed back with the decoder's information.
    EXPECT_EQ(nullptr, info.m_pData);
    // The input is left as it was and decodes from its start; the header pass gave no picture.
    EXPECT_EQ(stream.m_packets[0].size, input.GetDataSize());
    EXPECT_TRUE(m_stage.m_pictures.empty());
    // Starts again with the same first packet. Had the header pass kept its picture, its tag would
    // turn up twice.
    DecodeAll(decoder, stream);
    EXPECT_EQ(stream.m_displayOrder, Tags());

    // A frame without the sequence headers before it cannot be read; the decoder is then not
    // initialised.
    MediaData later;
    const auto& packet = stream.m_packets[1];
    ASSERT_EQ(StsOk, later.SetBufferPointer(const_cast<uint8_t*>(stream.m_bytes.data()) + packet.pos, packet.size));
    ASSERT_EQ(StsOk, later.SetDataSize(packet.size));
    params.m_pData = &later;
    // The decoder was working until now, and the failed Init leaves it uninitialised instead of
    // keeping its earlier state, as the next check shows.
    EXPECT_EQ(StsInvalidStream, decoder.Init(&params));
    EXPECT_EQ(StsNotInitialized, decoder.GetInfo(&info));
    // Bytes without a start code.
    uint8_t noise[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The parameters still point to this input object, so giving it another buffer is enough. The
    // bytes contain no zero and thus no start code, which is reported apart from a stream whose
    // headers are absent.
    ASSERT_EQ(StsOk, later.SetBufferPointer(noise, sizeof noise));
    ASSERT_EQ(StsOk, later.SetDataSize(sizeof noise));
    EXPECT_EQ(StsSyncNotFound, decoder.Init(&params));
}
} // namespace
