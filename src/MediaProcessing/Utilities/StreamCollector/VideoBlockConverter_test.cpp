// The video block converter: GOP blocks of streams made by ffmpeg, laid out by a Python script,
// against the frames ffprobe sees; single images; the refusals and errors; and the rules of
// cutting checked with a scripted sequence splitter.
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverter.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverterImpl.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverterTestSupport.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollectorTestSupport.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmVideoStreamCollectorTest;
using NmGenericByteData::CmGenericVideoByteDataBlock;
using NmGenericByteData::CmGenericVideoStreamDataPacket;
using NmTimeStamp::CmTimeStamp;
using PacketList = CmVideoBlockConverter::packet_list_t;

namespace
{
// The whole packet with its header, for comparing every byte; Payload below leaves the header out.
std::vector<uint8_t> Bytes(const CmGenericVideoStreamDataPacket& packet)
{
    return std::vector<uint8_t>(packet.GetBuffer(), packet.GetBuffer() + packet.GetSize());
}

std::vector<uint8_t> Payload(const CmGenericVideoStreamDataPacket& packet)
{
    return std::vector<uint8_t>(packet.GetPayload(), packet.GetPayload() + packet.GetPayloadSize());
}

// The codec name and options choose the stream that MakeStream prepares; the number is what each
// packet cut from it must carry as its codec.
struct SmStreamCase
{
    const char* name;
    const char* codec;
    const char* options;
    uint32_t codecNumber;
};

// Lets GoogleTest show a failing case by its name.
void PrintTo(const SmStreamCase& c, std::ostream* os)
{
    *os << c.name;
}

const auto kStreams = ::testing::Values(
    SmStreamCase{"H264NoBFrames", "h264", "-c:v libx264 -g 25 -bf 0", 10},
    SmStreamCase{"H264TwoBFrames", "h264", "-c:v libx264 -g 25 -bf 2", 10},
    // GOPs after the first begin with a recovery point.
    SmStreamCase{"H264OpenGOP", "h264", "-c:v libx264 -g 15 -bf 2 -x264-params open-gop=1", 10},
    // GOPs that begin at IDR pictures only and hold recovery points.
    SmStreamCase{"H264OpenGOPAtIDR", "h264", "--groups=idr -c:v libx264 -g 8 -bf 3 -x264-params open-gop=1", 10},
    // Sweeps of intra blocks that begin at P pictures after a recovery point.
    SmStreamCase{"H264IntraRefresh", "h264", "-c:v libx264 -g 10 -x264-params intra-refresh=1", 10},
    SmStreamCase{"H264IntraRefreshAtIDR", "h264", "--groups=idr -c:v libx264 -g 10 -x264-params intra-refresh=1", 10},
    SmStreamCase{"MJPEG", "mjpeg", "-c:v mjpeg", 1});

class VideoBlockConverterProbe : public ::testing::TestWithParam<SmStreamCase>
{
};

// Every GOP block gives back the frames ffprobe sees, in its order, and exactly the packets the
// script laid out from them.
TEST_P(VideoBlockConverterProbe, BlocksGiveTheFramesFfprobeSees)
{
    const SmStreamCase& param = GetParam();
    const SmProbedStream& stream = MakeStream(param.codec, param.options);
    // One converter serves all blocks of the stream, so its splitter is kept from GOP to GOP.
    // Anything it remembered wrongly from one block would spoil the next.
    CmVideoBlockConverter converter;
    // Runs on over all GOPs and is not reset, because the frames and packets of the stream are
    // each in one flat list.
    size_t frame = 0;
    for (size_t g = 0; g < stream.blocks.size(); ++g)
    {
        SCOPED_TRACE("GOP " + std::to_string(g));
        const SmExpectedGOP& gop = stream.gops[g];
        const std::vector<uint8_t>& block = stream.blocks[g];
        PacketList packets;
        // The converter counts from the number it is given, so each block is handed the number of
        // its own first frame.
        const uint16_t start = stream.frames[frame].sequenceNumber;
        ASSERT_TRUE(converter.Convert(block.data(), block.size(), CmTimeStamp(), packets, false, start));
        // Stops on a wrong count, since the loop below would otherwise compare with frames of the
        // next GOP.
        ASSERT_EQ(packets.size(), gop.frames);
        // Walks through the raw stream by the expected sizes. The frames must lie there without
        // gaps: a GOP at 1000 with frames of 300 and 50 bytes has them at 1000 and 1300.
        size_t offset = gop.offset;
        for (size_t i = 0; i < packets.size(); ++i, ++frame)
        {
            SCOPED_TRACE("frame " + std::to_string(i));
            const CmGenericVideoStreamDataPacket& packet = *packets[i];
            const SmExpectedFrame& expected = stream.frames[frame];
            EXPECT_EQ(packet.GetPayloadSize(), expected.size);
            EXPECT_EQ(packet.IsKeyFrame(), expected.key);
            // Beyond agreeing with the probe, the first packet of a GOP must be its only key
            // frame, also where the GOP begins at a recovery point.
            EXPECT_EQ(packet.IsKeyFrame(), i == 0);
            EXPECT_EQ(packet.GetCodec(), param.codecNumber);
            EXPECT_EQ(packet.GetFrameTime(), CmTimeStamp(expected.time));
            EXPECT_EQ(packet.GetSequenceBeginTime(), CmTimeStamp(gop.begin));
            EXPECT_EQ(packet.GetSequenceNumber(), expected.sequenceNumber);
            // Keeps the comparison below from reading past the end of the raw stream.
            ASSERT_LE(offset + expected.size, stream.raw.size());
            EXPECT_TRUE(std::equal(packet.GetPayload(), packet.GetPayload() + packet.GetPayloadSize(),
                                   stream.raw.begin() + static_cast<std::ptrdiff_t>(offset)));
            // Compares the header too, and so covers fields that have no check of their own above.
            EXPECT_EQ(Bytes(packet), stream.packets[frame]);
            offset += expected.size;
        }

        // The same block again on the same converter, now for the key frame only. The splitter has
        // just gone through the whole block, so this also shows that it starts over, and the
        // packet must equal the first one from before byte for byte.
        PacketList key;
        ASSERT_TRUE(converter.Convert(block.data(), block.size(), CmTimeStamp(), key, true, start));
        ASSERT_EQ(key.size(), 1u);
        EXPECT_EQ(Bytes(*key[0]), Bytes(*packets[0]));
    }
    // No packet of the stream may be left over after the last GOP.
    EXPECT_EQ(frame, stream.packets.size());
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, VideoBlockConverterProbe, kStreams,
                         [](const ::testing::TestParamInfo<SmStreamCase>& info)
                         { return std::string(info.param.name); });

TEST(VideoBlockConverter, TwentyFiveFrameBlockGivesTwentyFivePackets)
{
    const SmProbedStream& stream = MakeStream("h264", "-c:v libx264 -g 25 -bf 0");
    // Checks the encoder's part first: if it had closed the GOP earlier, a wrong count below would
    // say nothing about the converter.
    ASSERT_EQ(stream.gops.front().frames, 25);
    PacketList packets;
    CmVideoBlockConverter converter;
    ASSERT_TRUE(converter.Convert(stream.blocks.front().data(), stream.blocks.front().size(), CmTimeStamp(), packets,
                                  false, 0));
    ASSERT_EQ(packets.size(), 25u);
    EXPECT_TRUE(packets.front()->IsKeyFrame());
    // Together with the check of the first packet this means that the other 24 are no key frames.
    EXPECT_EQ(std::count_if(packets.begin(), packets.end(), [](const auto& p) { return p->IsKeyFrame(); }), 1);
}

// A block of the given type, images and interlacing around `payload`.
struct SmTestBlock
{
    // The tests fill this struct by position, so the order of its members is part of how the cases
    // read.
    uint32_t type = 10;
    uint16_t images = 1;
    // Begin and end are milliseconds after kStart. The end is the time of the last image, so two
    // images 40 ms apart are written 0 and 40.
    int64_t begin = 0;
    int64_t end = 0;
    bool interlaced = false;
    bool fieldOrder = false;
    uint32_t fieldMode = 0;
    uint32_t orientation = 0;
    // Six bytes, which two scripted frames of three bytes each fill exactly in the test of an
    // error in mid-block.
    std::vector<uint8_t> payload = {0, 0, 1, 0x65, 0x88, 0x84};
};

// Builds the block through its setters and returns a copy of the bytes, which does not depend on
// the local block.
std::vector<uint8_t> MakeBlock(const SmTestBlock& b)
{
    CmGenericVideoByteDataBlock block(true);
    EXPECT_TRUE(block.Allocate(b.payload.size()));
    EXPECT_TRUE(block.SetType(b.type));
    EXPECT_TRUE(block.SetPayload(b.payload.data(), b.payload.size()));
    EXPECT_TRUE(block.SetBeginTime(CmTimeStamp(NmStreamAnalyzerTest::kStart + b.begin)));
    // Begin and end are not compared here. The case with begin 80 and end 40 needs a block that
    // contradicts itself, so that the converter is the one to refuse it.
    EXPECT_TRUE(block.SetEndTime(CmTimeStamp(NmStreamAnalyzerTest::kStart + b.end)));
    EXPECT_TRUE(block.SetImageCount(b.images));
    EXPECT_TRUE(block.SetImageWidth(64));
    EXPECT_TRUE(block.SetImageHeight(48));
    EXPECT_TRUE(block.SetImageWord2(3));
    EXPECT_TRUE(block.SetEndTimeExclusive(false));
    EXPECT_TRUE(block.SetInterlacing(b.interlaced, b.fieldOrder, b.fieldMode));
    EXPECT_TRUE(block.SetOrientationCode(b.orientation));
    return std::vector<uint8_t>(block.GetBuffer(), block.GetBuffer() + block.GetSize());
}

// The picture is encoded on the first call and kept until the program ends, so the reference stays
// valid and later tests do not run the encoder again.
const std::vector<uint8_t>& JpegPicture()
{
    static const std::vector<uint8_t> picture = []
    {
        // Lives until the lambda returns, by which time the file has been read into memory.
        NmTestSupport::CmTempDirectory directory;
        const std::string path = directory / "picture.jpg";
        EXPECT_EQ(NmTestSupport::EncodeTestVideo(path, "96x64", 1, "-c:v mjpeg -pix_fmt yuvj420p", "mjpeg"), "");
        return NmTestSupport::ReadFileBytes(path);
    }();
    return picture;
}

// One input and the header values of its one packet. The times here are absolute, unlike the
// offsets in SmTestBlock.
struct SmSingleCase
{
    const char* name;
    // Made in the test, not while the cases are registered: the JPEG picture comes from ffmpeg.
    std::function<std::vector<uint8_t>()> input;
    // Used for images that carry no sequence number, such as blocks and raw pictures. A frame
    // packet ignores it: the delta packet is converted with 9 and keeps its 42.
    uint16_t start;
    // What the one packet carries.
    uint32_t codec;
    bool key;
    int64_t frameTime;
    // Equals the frame time for a block or a raw picture. Only the delta packet differs, with its
    // frame at 120 ms in a sequence begun at 80.
    int64_t sequenceBegin;
    uint16_t sequenceNumber;
    bool interlaced;
    bool fieldOrder;
    uint32_t fieldMode;
    uint32_t orientation;
};

void PrintTo(const SmSingleCase& c, std::ostream* os)
{
    *os << c.name;
}

// Lies 5000 before kStart, so it cannot be mistaken for a time that an input carries. Only the raw
// JPEG, which has no time of its own, may show it.
constexpr int64_t kDefaultTime = NmStreamAnalyzerTest::kStart - 5000;

// A function and not a table, so that the builders of other test files run when the cases are
// asked for and not in an uncertain order among static objects.
std::vector<SmSingleCase> SingleCases()
{
    using NmStreamAnalyzerTest::kStart;
    using NmStreamAnalyzerTest::SmVideo;
    using NmStreamAnalyzerTest::VideoPacket;
    return {
        {"SingleFrameBlock",
         [] {
             return MakeBlock(SmTestBlock{10, 1, 40, 40});
         },
         777, 10, true, kStart + 40, kStart + 40, 777, false, false, 0, 0},
        {"InterlacedBlock",
         [] {
             // The last four values are interlaced, field order, field mode and orientation. A
             // single image is not cut, so all four must arrive as they are.
             return MakeBlock(SmTestBlock{10, 1, 40, 40, true, true, 1, 10});
         },
         3, 10, true, kStart + 40, kStart + 40, 3, true, true, 1, 10},
        {"Mpeg4FamilyBlock",
         [] {
             // Type 6 is labelled 4 in the packet: the codec is converted to that of its family
             // even though a single image needs no splitter.
             return MakeBlock(SmTestBlock{6, 1, 0, 0});
         },
         1, 4, true, kStart, kStart, 1, false, false, 0, 0},
        {"RawJpeg", [] { return JpegPicture(); }, 9, 1, true, kDefaultTime, kDefaultTime, 9, false, false, 0, 0},
        // A frame packet keeps its own sequence number, key flag and sequence begin.
        {"DeltaFramePacket",
         []
         {
             // Codec 5 comes out as 4 here too, while the number, times, key flag and orientation
             // are kept.
             SmVideo delta{42, 120, 80, false, 5};
             delta.orientation = 3;
             return VideoPacket(delta);
         },
         9, 4, false, kStart + 120, kStart + 80, 42, false, false, 0, 3},
        {"MultiPacket",
         []
         {
             // The audio packet in front is passed over, and the number 7 comes from the video
             // packet, not from the start number 9.
             return NmStreamAnalyzerTest::MultiPacket(
                 {NmStreamAnalyzerTest::AudioPacket(1, 0), VideoPacket(SmVideo{7, 200, 200, true, 10})});
         },
         9, 10, true, kStart + 200, kStart + 200, 7, false, false, 0, 0},
    };
}

class VideoBlockConverterSingle : public ::testing::TestWithParam<SmSingleCase>
{
};

TEST_P(VideoBlockConverterSingle, OneImageGivesOnePacket)
{
    const SmSingleCase& c = GetParam();
    const std::vector<uint8_t> input = c.input();
    CmVideoBlockConverter converter;
    PacketList packets;
    // The default time goes to every case, so an input with its own time also proves that this
    // time wins.
    ASSERT_TRUE(converter.Convert(input.data(), input.size(), CmTimeStamp(kDefaultTime), packets, false, c.start));
    // The lines below read the first packet, so an empty list must end the test here.
    ASSERT_EQ(packets.size(), 1u);
    const CmGenericVideoStreamDataPacket& packet = *packets[0];
    EXPECT_EQ(packet.GetType(), 16u);
    EXPECT_EQ(packet.GetCodec(), c.codec);
    EXPECT_EQ(packet.IsKeyFrame(), c.key);
    EXPECT_EQ(packet.GetFrameTime(), CmTimeStamp(c.frameTime));
    EXPECT_EQ(packet.GetSequenceBeginTime(), CmTimeStamp(c.sequenceBegin));
    EXPECT_EQ(packet.GetSequenceNumber(), c.sequenceNumber);
    bool interlaced = false;
    bool fieldOrder = false;
    uint32_t mode = 0;
    uint32_t orientation = 0;
    ASSERT_TRUE(packet.GetInterlacing(interlaced, fieldOrder, mode));
    ASSERT_TRUE(packet.GetOrientationCode(orientation));
    EXPECT_EQ(interlaced, c.interlaced);
    EXPECT_EQ(fieldOrder, c.fieldOrder);
    EXPECT_EQ(mode, c.fieldMode);
    EXPECT_EQ(orientation, c.orientation);
    // The payload is a copy of the image's bytes.
    const NmGenericByteData::CmGenericByteData wrapped(input.data(), input.size());
    // Parses the input a second time, apart from the converter, to learn where the image's bytes
    // lie in it.
    const NmGenericByteData::CmRawVideoByteDataAccess parsed(wrapped, false, nullptr);
    ASSERT_NE(parsed.m_payload, nullptr);
    EXPECT_EQ(Payload(packet), std::vector<uint8_t>(parsed.m_payload, parsed.m_payload + parsed.m_payloadSize));
    // Equal bytes at another address: the packet does not point into the caller's buffer, which
    // may be released after the call.
    EXPECT_NE(packet.GetPayload(), parsed.m_payload);
}

INSTANTIATE_TEST_SUITE_P(Inputs, VideoBlockConverterSingle, ::testing::ValuesIn(SingleCases()),
                         [](const ::testing::TestParamInfo<SmSingleCase>& info)
                         { return std::string(info.param.name); });

// These inputs are refused with false and not with an exception, and nothing of them reaches the
// list.
TEST(VideoBlockConverter, DataWithoutVideoGivesFalseAndNoPackets)
{
    const std::vector<std::vector<uint8_t>> inputs = {
        NmStreamAnalyzerTest::AudioPacket(1, 0),
        NmStreamAnalyzerTest::MetadataPacket(1, 0),
        NmStreamAnalyzerTest::MultiPacket({NmStreamAnalyzerTest::AudioPacket(1, 0)}),
        {1, 2, 3, 4, 5, 6, 7, 8, 9},
        // A block whose times do not fit its two images.
        MakeBlock(SmTestBlock{10, 2, 80, 40}),
        // Two images of H.264 that are no H.264.
        MakeBlock(SmTestBlock{10, 2, 0, 40, false, false, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}}),
    };
    // Shared by all inputs, so a refusal must also leave the converter fit for the next one.
    CmVideoBlockConverter converter;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        SCOPED_TRACE(i);
        // The list starts with an old packet in it. Being empty afterwards shows that the call
        // cleared it, and not merely that nothing was added.
        PacketList packets(1, CmVideoBlockConverter::packet_ptr_t(new CmGenericVideoStreamDataPacket(true)));
        EXPECT_FALSE(converter.Convert(inputs[i].data(), inputs[i].size(), CmTimeStamp(), packets, false, 0));
        EXPECT_TRUE(packets.empty());
    }
}

struct SmErrorCase
{
    const char* name;
    std::vector<uint8_t> input;
    // Passes a null pointer but keeps the length of the input, here 3, so the pointer alone is the
    // reason for the refusal.
    bool nullData;
    int32_t code;
    const char* message;
};

void PrintTo(const SmErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class VideoBlockConverterError : public ::testing::TestWithParam<SmErrorCase>
{
};

// The facade empties the caller's list before the error leaves.
TEST_P(VideoBlockConverterError, ThrowsWithTheOutputReleased)
{
    const SmErrorCase& c = GetParam();
    CmVideoBlockConverter converter;
    auto kept = CmVideoBlockConverter::packet_ptr_t(new CmGenericVideoStreamDataPacket(true));
    PacketList packets(2, kept);
    // One reference is held by this variable and two by the list entries, which makes 3.
    ASSERT_EQ(kept.GetReferenceCount(), 3u);
    try
    {
        converter.Convert(c.nullData ? nullptr : c.input.data(), c.input.size(), CmTimeStamp(), packets, false, 0);
        // Reached only when no exception came. It records a failure and returns, so it cannot end
        // up in the handler below.
        FAIL() << "no error";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(error.GetErrorCode(), c.code);
        EXPECT_EQ(error.GetMessage(), c.message);
    }
    EXPECT_TRUE(packets.empty());
    // Only the test's own reference is left, so both entries were really released and not just
    // lost from view.
    EXPECT_EQ(kept.GetReferenceCount(), 1u);
}

// The codec cases use two images because a single image is made into its packet without a splitter
// and would not meet these errors. The codes tell the refusals apart: 2 when no splitter can be
// made for the codec, 1 when there is no factory for it at all.
INSTANTIATE_TEST_SUITE_P(
    Inputs, VideoBlockConverterError,
    ::testing::Values(SmErrorCase{"NullData", {1, 2, 3}, true, 2, "Invalid video data pointer and/or length"},
                      SmErrorCase{"ZeroLength", {}, false, 2, "Invalid video data pointer and/or length"},
                      SmErrorCase{"H265Block", MakeBlock(SmTestBlock{13, 2, 0, 40}), false, 2,
                                  "Sequence splitter can't be created for codec"},
                      SmErrorCase{"AV1Block", MakeBlock(SmTestBlock{14, 2, 0, 40}), false, 2,
                                  "Sequence splitter can't be created for codec"},
                      // Codec 2 has no factory; its refusal passes through.
                      SmErrorCase{"CodecWithoutFactory", MakeBlock(SmTestBlock{2, 2, 0, 40}), false, 1,
                                  "Codec type not supported"}),
    [](const ::testing::TestParamInfo<SmErrorCase>& info) { return std::string(info.param.name); });

// An error in the middle of a block: the packets cut before it do not stay with the caller.
TEST(VideoBlockConverter, ErrorAfterSomeFramesReleasesThem)
{
    using namespace NmVideoBlockConverterTest;
    // Two frames at bytes 0 to 2 and 3 to 5 fill the six bytes of the default payload, and the
    // third call throws. Three images match the end time of 80 ms.
    const CmScriptedSplitterScope scripted({R(true, true, 0, 3, 0, 1), R(false, true, 3, 3, 1, 1), Throws});
    const std::vector<uint8_t> block = MakeBlock(SmTestBlock{10, 3, 0, 80});
    {
        // The implementation leaves what it made; the facade is the one that releases it.
        CmVideoBlockConverterImpl impl;
        PacketList packets;
        EXPECT_THROW(impl.ConvertVideoData(block.data(), block.size(), CmTimeStamp(), packets, false, 0),
                     NmError::CmIntegrityError);
        // Both frames cut before the error are still in the list, so whoever calls the
        // implementation directly has to clear it.
        EXPECT_EQ(packets.size(), 2u);
    }
    // A new converter makes a new splitter, which plays the script from its beginning. The first
    // one has already used all its answers.
    CmVideoBlockConverter converter;
    PacketList packets;
    EXPECT_THROW(converter.Convert(block.data(), block.size(), CmTimeStamp(), packets, false, 0),
                 NmError::CmIntegrityError);
    EXPECT_TRUE(packets.empty());
}

TEST(VideoBlockConverter, ConvertedCodecs)
{
    // Pairs of a codec and what it becomes. 5, 6 and 11 join 4, and 9 joins 7. A number outside
    // these families comes back unchanged, even 200, so this function does not check whether a
    // codec is supported.
    const std::vector<std::pair<uint32_t, uint32_t>> table = {{1, 1},   {4, 4},     {5, 4}, {6, 4},    {11, 4},
                                                              {7, 7},   {9, 7},     {8, 8}, {10, 10},  {14, 14},
                                                              {15, 15}, {128, 128}, {2, 2}, {200, 200}};
    for (const auto& [codec, converted] : table)
        EXPECT_EQ(CmVideoBlockConverterImpl::GetConvertedCodec(codec), converted) << codec;
    try
    {
        // Zero is the one value in this test that is refused, with an exception instead of a
        // number.
        CmVideoBlockConverterImpl::GetConvertedCodec(0);
        FAIL() << "no error";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(error.GetErrorCode(), 1);
        EXPECT_EQ(error.GetMessage(), "Invalid video codec type for conversion");
    }
}

TEST(VideoBlockConverter, PacketsThatCannotBeMadeThrowTheMediaProcessingError)
{
    const uint8_t byte = 0;
    for (const uint32_t codec : {0u, 16u, 127u})
    {
        // A new packet for each codec, so nothing that an earlier refused call wrote into the
        // header can affect the next.
        auto packet = CmVideoBlockConverterImpl::CreateByteData(&byte, 1);
        EXPECT_THROW(CmVideoBlockConverterImpl::UpdateByteDataHeader(codec, CmTimeStamp(), CmTimeStamp(), true, 0, 0,
                                                                     false, false, 0, *packet),
                     CmMediaProcessingError)
            << codec;
    }
    auto packet = CmVideoBlockConverterImpl::CreateByteData(&byte, 1);
    try
    {
        // Codec 10 is accepted elsewhere, so the orientation of 16 is what makes this call fail.
        CmVideoBlockConverterImpl::UpdateByteDataHeader(10, CmTimeStamp(), CmTimeStamp(), true, 0, 16, false, false, 0,
                                                        *packet);
        FAIL() << "no error";
    }
    catch (const CmMediaProcessingError& error)
    {
        EXPECT_EQ(error.GetMessage(), "Unable to fill header of video stream data packet!");
    }
    // More than a frame packet's length field holds; nothing is read.
    try
    {
        // The length is refused before any copying; reading that many bytes from the single byte
        // here would run far past it. The 64-bit type is needed because shifting a 32-bit int by
        // 33 is undefined.
        CmVideoBlockConverterImpl::CreateByteData(&byte, uint64_t{1} << 33);
        FAIL() << "no error";
    }
    catch (const CmMediaProcessingError& error)
    {
        EXPECT_EQ(error.GetMessage(), "Unable to create video stream data packet!");
    }
}

// The splitter is made for a codec when first needed and kept while the codec stays; a single
// image of another codec drops it.
TEST(VideoBlockConverter, SplitterFollowsTheCodec)
{
    // The test converts the first two GOPs of this stream, with single images in between.
    const SmProbedStream& stream = MakeStream("h264", "-c:v libx264 -g 25 -bf 0");
    CmVideoBlockConverterImpl converter;
    PacketList packets;
    EXPECT_EQ(converter.GetCurrentCodec(), 0u);
    ASSERT_TRUE(
        converter.ConvertVideoData(stream.blocks[0].data(), stream.blocks[0].size(), CmTimeStamp(), packets, false, 0));
    EXPECT_EQ(converter.GetCurrentCodec(), 10u);
    EXPECT_TRUE(converter.HasSplitter());
    // One image of the same codec needs no cutting, but it must leave the splitter in place for
    // the blocks that may follow.
    const std::vector<uint8_t> same = MakeBlock(SmTestBlock{10, 1, 0, 0});
    ASSERT_TRUE(converter.ConvertVideoData(same.data(), same.size(), CmTimeStamp(), packets, false, 0));
    EXPECT_EQ(converter.GetCurrentCodec(), 10u);
    EXPECT_TRUE(converter.HasSplitter());
    const std::vector<uint8_t>& jpeg = JpegPicture();
    ASSERT_TRUE(converter.ConvertVideoData(jpeg.data(), jpeg.size(), CmTimeStamp(), packets, false, 0));
    // The codec goes back to 0 and not to the 1 of the JPEG, because it names the codec of the
    // splitter and there is none now.
    EXPECT_EQ(converter.GetCurrentCodec(), 0u);
    EXPECT_FALSE(converter.HasSplitter());
    ASSERT_TRUE(
        converter.ConvertVideoData(stream.blocks[1].data(), stream.blocks[1].size(), CmTimeStamp(), packets, false, 0));
    // The splitter was made again for H.264. The list holds only the frames of this block, since
    // each call replaces what the one before had put there.
    EXPECT_EQ(packets.size(), stream.gops[1].frames);
}
} // namespace
