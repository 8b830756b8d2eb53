// The video stream converter: the frame packets of each GOP of streams made by ffmpeg, joined
// into the very block a Python script laid out from ffprobe's view, and cut again by the block
// converter into the same packets; raw JPEG pictures, refusals and the reset after each call.
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverter.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamConverter.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollectorTestSupport.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmVideoStreamCollectorTest;
using NmGenericByteData::CmGenericVideoByteDataBlock;
using NmTimeStamp::CmTimeStamp;
using Buffers = std::vector<CmVideoStreamConverter::buffer_t>;
using BlockResult = std::unique_ptr<CmGenericVideoByteDataBlock>;

namespace
{
// Bit of the header flags that is expected when the block's end time is the time of its last
// image.
constexpr uint32_t kEndIsLastImageBit = 0x2;

// Points into `bytes` without copying, so the vector must outlive each conversion the pair is used
// in.
CmVideoStreamConverter::buffer_t Buffer(const std::vector<uint8_t>& bytes)
{
    return {bytes.data(), bytes.size()};
}

std::vector<uint8_t> Bytes(const NmGenericByteData::CmGenericByteData& packet)
{
    return std::vector<uint8_t>(packet.GetBuffer(), packet.GetBuffer() + packet.GetSize());
}

// Always asks for an own copy, so the result stays valid after the input vectors are gone, and
// takes over the pointer Convert hands out.
BlockResult Join(CmVideoStreamConverter& converter, const Buffers& buffers, const CmTimeStamp& time = CmTimeStamp(),
                 bool endAtLastFrame = true, bool keyFramesOnly = false)
{
    return BlockResult(converter.Convert(buffers, time, true, endAtLastFrame, keyFramesOnly));
}

struct SmStreamCase
{
    const char* name;
    const char* codec;
    const char* options;
};

void PrintTo(const SmStreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoStreamConverterProbe : public ::testing::TestWithParam<SmStreamCase>
{
};

TEST_P(VideoStreamConverterProbe, JoinedAndCutAgainGiveTheSameBytes)
{
    const SmStreamCase& param = GetParam();
    const SmProbedStream& stream = MakeStream(param.codec, param.options);
    // One joiner serves all GOPs of the stream, so each round also relies on the reset after the
    // one before.
    CmVideoStreamConverter joiner;
    CmVideoBlockConverter cutter;
    // Index of the GOP's first packet in the whole stream: with GOPs of 25 frames it runs 0, 25,
    // 50.
    size_t first = 0;
    for (size_t g = 0; g < stream.gops.size(); ++g)
    {
        SCOPED_TRACE("GOP " + std::to_string(g));
        const SmExpectedGOP& gop = stream.gops[g];
        Buffers buffers;
        for (size_t i = first; i < first + gop.frames; ++i)
            buffers.push_back(Buffer(stream.packets[i]));
        const BlockResult block = Join(joiner, buffers);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(block->IsOwner());
        EXPECT_EQ(Bytes(*block), stream.blocks[g]);

        CmVideoBlockConverter::packet_list_t packets;
        // The first frame's sequence number is passed in because the cut packets are compared with
        // the originals byte for byte.
        ASSERT_TRUE(cutter.Convert(block->GetBuffer(), block->GetSize(), CmTimeStamp(), packets, false,
                                   stream.frames[first].sequenceNumber));
        ASSERT_EQ(packets.size(), gop.frames);
        for (size_t i = 0; i < packets.size(); ++i)
            EXPECT_EQ(Bytes(*packets[i]), stream.packets[first + i]) << "frame " << i;

        // Ending at the next GOP's begin is what the GOP alone cannot know: 1 ms after its last frame.
        const BlockResult open = Join(joiner, buffers, CmTimeStamp(), false);
        ASSERT_NE(open, nullptr);
        const SmBlockHeader header = ReadHeader(*open);
        EXPECT_EQ(header.frames, gop.frames);
        const bool single = gop.frames == 1;
        // With frames from 1000 to 1960 the end is 1961 and the flag is clear. A single frame at
        // 1000 ends at 1000 with the flag set.
        EXPECT_EQ(open->GetEndTime(), CmTimeStamp(single ? gop.begin : gop.endLast + 1));
        EXPECT_EQ((header.flags & kEndIsLastImageBit) != 0, single);

        // Key frames only: the key frame alone.
        const BlockResult key = Join(joiner, buffers, CmTimeStamp(), true, true);
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(ReadHeader(*key).frames, 1);
        EXPECT_EQ(key->GetPayloadSize(), stream.frames[first].size);
        first += gop.frames;
    }

    // The whole stream makes a block per GOP, and a conversion must end with exactly one.
    Buffers all;
    for (const auto& packet : stream.packets)
        all.push_back(Buffer(packet));
    EXPECT_EQ(Join(joiner, all), nullptr);
    // Blocks go through as they are.
    for (const auto& block : {stream.blocks.front(), stream.blocks.back()})
    {
        // The braced list holds copies that live until the loop ends, so the view of `block` stays
        // valid.
        const BlockResult same = Join(joiner, {Buffer(block)});
        ASSERT_NE(same, nullptr);
        EXPECT_EQ(Bytes(*same), block);
    }
}

// The streams differ in how frames depend on each other. B frames make the stored order differ
// from the display order, an open GOP lets frames refer across its border, and MJPEG pictures are
// all key frames, so each GOP there is a single frame.
INSTANTIATE_TEST_SUITE_P(Ffmpeg, VideoStreamConverterProbe,
                         ::testing::Values(SmStreamCase{"H264NoBFrames", "h264", "-c:v libx264 -g 25 -bf 0"},
                                           SmStreamCase{"H264TwoBFrames", "h264", "-c:v libx264 -g 25 -bf 2"},
                                           SmStreamCase{"H264OpenGOP", "h264",
                                                        "-c:v libx264 -g 15 -bf 2 -x264-params open-gop=1"},
                                           SmStreamCase{"MJPEG", "mjpeg", "-c:v mjpeg"}),
                         [](const ::testing::TestParamInfo<SmStreamCase>& info)
                         { return std::string(info.param.name); });

struct SmJpeg
{
    std::vector<uint8_t> bytes;
    NmTestSupport::SmProbedSize size;
};

const SmJpeg& JpegPicture()
{
    // Made once, on the first call, and shared by the tests. The bytes are read and the size is
    // probed before the lambda returns, since the temporary directory object is destroyed then.
    static const SmJpeg picture = []
    {
        NmTestSupport::CmTempDirectory directory;
        const std::string path = directory / "picture.jpg";
        EXPECT_EQ(NmTestSupport::EncodeTestVideo(path, "96x64", 1, "-c:v mjpeg -pix_fmt yuvj420p", "mjpeg"), "");
        return SmJpeg{NmTestSupport::ReadFileBytes(path), NmTestSupport::ProbeSize(path)};
    }();
    return picture;
}

const CmTimeStamp kPictureTime(NmStreamAnalyzerTest::kStart + 123);

TEST(VideoStreamConverter, RawJpegGivesAOneImageBlock)
{
    const SmJpeg& jpeg = JpegPicture();
    ASSERT_EQ(jpeg.size.width, 96u);
    ASSERT_EQ(jpeg.size.height, 64u);
    CmVideoStreamConverter converter;
    // Ending at the last frame is switched off here, yet the block must still end at the picture's
    // own time with the flag set: the picture is queued as a finished one-image block, not as a
    // frame of a GOP.
    const BlockResult block = Join(converter, {Buffer(jpeg.bytes)}, kPictureTime, false);
    ASSERT_NE(block, nullptr);
    const SmBlockHeader header = ReadHeader(*block);
    EXPECT_EQ(header.type, 1u);
    EXPECT_EQ(header.frames, 1);
    EXPECT_EQ(header.width, jpeg.size.width);
    EXPECT_EQ(header.height, jpeg.size.height);
    EXPECT_EQ(header.word2, 3);
    EXPECT_NE(header.flags & kEndIsLastImageBit, 0u);
    EXPECT_EQ(block->GetBeginTime(), kPictureTime);
    EXPECT_EQ(block->GetEndTime(), kPictureTime);
    EXPECT_EQ(std::vector<uint8_t>(block->GetPayload(), block->GetPayload() + block->GetPayloadSize()), jpeg.bytes);
}

// Inputs are made in the test, not while the cases are registered: some come from ffmpeg.
using Inputs = std::vector<std::vector<uint8_t>>;

struct SmRefusedCase
{
    const char* name;
    std::function<Inputs()> inputs;
    // Index of an input given as a null pointer, or -1.
    int nullAt = -1;
};

void PrintTo(const SmRefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoStreamConverterRefused : public ::testing::TestWithParam<SmRefusedCase>
{
};

// A refused list gives null and leaves the converter reset: a picture dated before everything
// it saw is taken afterwards, where a continuing stream would call it a time warp.
TEST_P(VideoStreamConverterRefused, GivesNullAndLeavesTheConverterReset)
{
    const SmRefusedCase& c = GetParam();
    const SmJpeg& jpeg = JpegPicture();
    CmVideoStreamConverter converter;
    // Gives the converter something to forget: a picture at kStart + 123 has gone through before
    // the refused list.
    ASSERT_NE(Join(converter, {Buffer(jpeg.bytes)}, kPictureTime), nullptr);
    const Inputs inputs = c.inputs();
    Buffers buffers;
    // The null pointer comes with a length of 16, so the pointer alone is what is wrong with it.
    for (size_t i = 0; i < inputs.size(); ++i)
        buffers.push_back(static_cast<int>(i) == c.nullAt ? CmVideoStreamConverter::buffer_t{nullptr, 16}
                                                          : Buffer(inputs[i]));
    EXPECT_EQ(Join(converter, buffers, kPictureTime), nullptr);
    // 100123 ms before the first picture, so a collector that still remembered that one would
    // refuse this.
    const CmTimeStamp earlier(NmStreamAnalyzerTest::kStart - 100'000);
    const BlockResult block = Join(converter, {Buffer(jpeg.bytes)}, earlier);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetBeginTime(), earlier);
}

// With `-g 25` packets 0 to 24 form the first GOP and packet 25 is the key frame that opens the
// second; the cases below pick their packets by that.
const SmProbedStream& H264()
{
    return MakeStream("h264", "-c:v libx264 -g 25 -bf 0");
}
const std::vector<uint8_t>& Jpeg()
{
    return JpegPicture().bytes;
}

std::vector<SmRefusedCase> RefusedCases()
{
    using namespace NmStreamAnalyzerTest;
    return {
        {"Empty", [] { return Inputs{}; }},
        {"SecondIsNull",
         [] {
             // The first picture is good, so the call fails with a block already queued.
             return Inputs{Jpeg(), Jpeg()};
         },
         1},
        {"ZeroLength",
         [] {
             return Inputs{Jpeg(), {}};
         }},
        // The second picture, dated 1970, is a time warp after the first.
        {"TwoRawJpegs",
         [] {
             return Inputs{Jpeg(), Jpeg()};
         }},
        {"AudioPacket", [] { return Inputs{AudioPacket(1, 0)}; }},
        {"MultiPacketWithoutVideo",
         [] {
             return Inputs{MultiPacket({AudioPacket(1, 0), MetadataPacket(2, 0)})};
         }},
        // A frame packet too short for its header: type 16, total length 20.
        {"ShortFramePacket", [] { return Inputs{{0, 16, 0, 0, 0, 20, 0, 10, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}; }},
        {"BrokenJpeg",
         [] {
             // Its 8 bytes pass the tests for the start bytes and the minimum length of 6, but
             // hold no frame header to read a size from.
             return Inputs{{0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0}};
         }},
        {"StartsWithoutKeyFrame",
         [] {
             // Both follow the key frame in packet 0, so there is none here to begin a GOP.
             return Inputs{H264().packets[1], H264().packets[2]};
         }},
        {"TwoGOPs",
         [] {
             // Packet 25 closes the GOP of packets 0 and 1 and opens another, which is closed at
             // the end: two blocks, hence null.
             return Inputs{H264().packets[0], H264().packets[1], H264().packets[25]};
         }},
        {"FramesAfterABlock",
         [] {
             // The block counts as one, and frames 25 and 26 would make a GOP of their own, a
             // second.
             return Inputs{H264().blocks[0], H264().packets[25], H264().packets[26]};
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Inputs, VideoStreamConverterRefused, ::testing::ValuesIn(RefusedCases()),
                         [](const ::testing::TestParamInfo<SmRefusedCase>& info)
                         { return std::string(info.param.name); });

TEST(VideoStreamConverter, FrameInAMultiPacketJoinsItsGOP)
{
    using NmStreamAnalyzerTest::AudioPacket;
    using NmStreamAnalyzerTest::MultiPacket;
    const SmProbedStream& stream = MakeStream("h264", "-c:v libx264 -g 25 -bf 0");
    // The audio packet comes first, so the frame has to be found behind it.
    const std::vector<uint8_t> key = MultiPacket({AudioPacket(1, 0), stream.packets[0]});
    CmVideoStreamConverter converter;
    const BlockResult block = Join(converter, {Buffer(key), Buffer(stream.packets[1])});
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(ReadHeader(*block).frames, 2);
    // Only the frames' own bytes count, not the audio packet or the enclosing multi packet.
    EXPECT_EQ(block->GetPayloadSize(), stream.frames[0].size + stream.frames[1].size);
    EXPECT_EQ(block->GetBeginTime(), CmTimeStamp(stream.frames[0].time));
    EXPECT_EQ(block->GetEndTime(), CmTimeStamp(stream.frames[1].time));
}
} // namespace
