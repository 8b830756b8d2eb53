// The frame joiner against the stream converter it stands in for: the first GOP of streams that
// ffmpeg encodes, as frame packets, changed case by case. Every case must give the converter's
// bytes (or null where it gives null), and a joined block the size ffprobe reads.
#include "MediaProcessing/Utilities/StreamCollector/VideoFrameJoiner.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollectorTestSupport.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamConverter.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "TestSupport/EncodedVideo.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace NmMediaProcessing;
using NmGenericByteData::CmGenericVideoByteDataBlock;
using NmStreamAnalyzerTest::SmVideo;
using NmTimeStamp::CmTimeStamp;
using Frames = std::vector<SmVideo>;

namespace
{
struct SmCodec
{
    const char* name;
    uint32_t number;
    const char* encode;
    const char* format;
    // Every frame a key frame: GOPs of one frame.
    bool intraOnly;
};

constexpr SmCodec kCodecs[] = {
    {"H264", 10, "-c:v libx264 -g 6 -bf 2", "h264", false},
    {"H265", 14, "-c:v libx265 -x265-params keyint=6:min-keyint=6:bframes=0:log-level=none", "hevc", false},
    {"MPEG4", 4, "-c:v mpeg4 -g 6 -bf 1", "m4v", false},
    {"MJPEG", 1, "-c:v mjpeg -pix_fmt yuvj420p", "mjpeg", true},
};

struct SmStream
{
    // The frames of the first GOP, 40 ms apart, numbered from 100.
    Frames gop;
    NmTestSupport::SmProbedSize size;
};

const SmStream& Stream(const SmCodec& codec)
{
    static std::map<std::string, SmStream> made;
    const auto found = made.find(codec.name);
    if (found != made.end())
        return found->second;
    const auto encoded = NmTestSupport::EncodeTestStream("96x64", 8, codec.encode, codec.format);
    SmStream stream;
    stream.size = NmTestSupport::ProbeSize(encoded->m_path);
    for (size_t i = 0; i < encoded->m_packets.size() && (i == 0 || !encoded->m_packets[i].key); ++i)
    {
        SmVideo frame;
        frame.sequenceNumber = static_cast<uint16_t>(100 + i);
        frame.time = static_cast<int64_t>(40 * i);
        frame.key = i == 0;
        frame.codec = codec.number;
        frame.payload.assign(encoded->Data(i), encoded->Data(i) + encoded->Size(i));
        stream.gop.push_back(frame);
    }
    EXPECT_TRUE(encoded->m_packets.front().key) << codec.name;
    return made.emplace(codec.name, std::move(stream)).first->second;
}

// Frame packets laid out, and the joiner's views of them.
struct SmPackets
{
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<CmVideoFrameJoiner::buffer_t> buffers;
};

SmPackets Packets(const Frames& frames)
{
    SmPackets packets;
    for (const SmVideo& frame : frames)
        packets.bytes.push_back(NmStreamAnalyzerTest::VideoPacket(frame));
    for (const auto& packet : packets.bytes)
        packets.buffers.emplace_back(packet.data(), packet.size());
    return packets;
}

struct SmCase
{
    const char* name;
    // Frames the case needs in the GOP.
    size_t needs;
    bool joined;
    std::function<void(Frames&)> change;
};

const SmCase kCases[] = {
    {"WholeGOP", 1, true, [](Frames&) {}},
    {"KeyFrameOnly", 1, true, [](Frames& f) { f.resize(1); }},
    {"Interlaced", 1, true,
     [](Frames& f)
     {
         for (SmVideo& v : f)
             v.interlaced = v.fieldOrder = true, v.interlaceKind = 2;
     }},
    {"Oriented", 1, true,
     [](Frames& f)
     {
         for (SmVideo& v : f)
             v.orientation = 6;
     }},
    // A gap in the numbers inside the sequence is only a loss: the frames still join.
    {"NumberGap", 3, true, [](Frames& f) { f[2].sequenceNumber += 5; }},
    {"StartsAfterTheKeyFrame", 2, false, [](Frames& f) { f.erase(f.begin()); }},
    {"SecondKeyFrame", 3, false,
     [](Frames& f)
     {
         f[2].key = true;
         f[2].sequenceBegin = f[2].time;
     }},
    {"TimeWarp", 3, false, [](Frames& f) { f[2].time = f[1].time; }},
    {"KeyFrameOfTheSequenceMissing", 3, false, [](Frames& f) { f[2].sequenceBegin = f[1].time; }},
    {"OrientationChanges", 3, false, [](Frames& f) { f[2].orientation = 3; }},
    {"InterlacingChanges", 3, false,
     [](Frames& f)
     {
         for (size_t i = 0; i < f.size(); ++i)
             f[i].interlaced = true, f[i].interlaceKind = i < 2 ? 1 : 2;
     }},
    {"CodecChanges", 3, false, [](Frames& f) { f[2].codec = f[2].codec == 10 ? 14 : 10; }},
    {"FieldsOfAProgressivePicture", 1, false, [](Frames& f) { f[0].fieldOrder = true; }},
    {"KeyFrameWithoutPicture", 1, false,
     [](Frames& f) {
         f[0].payload = {0, 0, 0, 1};
     }},
};

struct SmParam
{
    const SmCodec* codec;
    const SmCase* c;
};

void PrintTo(const SmParam& p, std::ostream* os)
{
    *os << p.codec->name << "/" << p.c->name;
}

class VideoFrameJoinerCase : public ::testing::TestWithParam<SmParam>
{
};

std::vector<uint8_t> Bytes(const CmGenericVideoByteDataBlock* block)
{
    return block == nullptr ? std::vector<uint8_t>() : NmStreamAnalyzerTest::Bytes(*block);
}

TEST_P(VideoFrameJoinerCase, GivesTheConvertersBlock)
{
    const auto [codec, c] = GetParam();
    const SmStream& stream = Stream(*codec);
    ASSERT_GE(stream.gop.size(), c->needs);
    Frames frames = stream.gop;
    c->change(frames);
    const SmPackets packets = Packets(frames);
    const auto& buffers = packets.buffers;

    CmVideoStreamConverter converter;
    const std::unique_ptr<CmGenericVideoByteDataBlock> expected(
        converter.Convert(buffers, CmTimeStamp(), true, true, false));
    CmVideoFrameJoiner joiner;
    const std::unique_ptr<CmGenericVideoByteDataBlock> block(joiner.Join(buffers, CmTimeStamp()));
    EXPECT_EQ(expected != nullptr, c->joined);
    ASSERT_EQ(block != nullptr, c->joined);
    EXPECT_EQ(Bytes(block.get()), Bytes(expected.get()));
    if (!block)
        return;
    EXPECT_TRUE(block->IsOwner());
    const NmVideoStreamCollectorTest::SmBlockHeader header = NmVideoStreamCollectorTest::ReadHeader(*block);
    EXPECT_EQ(header.width, stream.size.width);
    EXPECT_EQ(header.height, stream.size.height);
    EXPECT_EQ(header.frames, frames.size());
    uint64_t payload = 0;
    for (const SmVideo& frame : frames)
        payload += frame.payload.size();
    EXPECT_EQ(block->GetPayloadSize(), payload);
}

std::vector<SmParam> Params()
{
    std::vector<SmParam> params;
    for (const SmCodec& codec : kCodecs)
        for (const SmCase& c : kCases)
            if (!codec.intraOnly || c.needs == 1)
                params.push_back({&codec, &c});
    return params;
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, VideoFrameJoinerCase, ::testing::ValuesIn(Params()),
                         [](const ::testing::TestParamInfo<SmParam>& info)
                         { return std::string(info.param.codec->name) + "_" + info.param.c->name; });

// What is not one GOP of frame packets takes the converter's way: a block passes as it is, a
// raw JPEG picture is dated by the explicit time, an audio packet is refused. One joiner serves
// them all, and no join leans on the one before.
TEST(VideoFrameJoiner, OtherInputIsTheConverters)
{
    const SmStream& stream = Stream(kCodecs[0]);
    const SmPackets packets = Packets(stream.gop);
    const auto& frames = packets.buffers;
    CmVideoFrameJoiner joiner;
    const std::unique_ptr<CmGenericVideoByteDataBlock> gop(joiner.Join(frames, CmTimeStamp()));
    ASSERT_NE(gop, nullptr);
    const std::vector<uint8_t> block = Bytes(gop.get());

    // A predicted picture marked as a key frame has no size of its own; the size of the GOP
    // joined before must not stand in for it.
    Frames predicted(stream.gop.begin() + 1, stream.gop.end());
    predicted.front().key = true;
    for (SmVideo& frame : predicted)
        frame.sequenceBegin = predicted.front().time;
    const SmPackets predictedPackets = Packets(predicted);

    const auto jpeg = NmTestSupport::EncodeTestStream("96x64", 1, kCodecs[3].encode, kCodecs[3].format);
    const std::vector<uint8_t> audio = NmStreamAnalyzerTest::AudioPacket(1, 0);
    const CmTimeStamp time(NmStreamAnalyzerTest::kStart + 7);
    const std::vector<std::vector<CmVideoFrameJoiner::buffer_t>> inputs = {
        {{block.data(), block.size()}},
        {{jpeg->m_bytes.data(), jpeg->m_bytes.size()}},
        {{audio.data(), audio.size()}},
        {frames.front(), {audio.data(), audio.size()}},
        {},
        predictedPackets.buffers,
    };
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        CmVideoStreamConverter converter;
        const std::unique_ptr<CmGenericVideoByteDataBlock> expected(
            converter.Convert(inputs[i], time, true, true, false));
        const std::unique_ptr<CmGenericVideoByteDataBlock> joined(joiner.Join(inputs[i], time));
        EXPECT_EQ(Bytes(joined.get()), Bytes(expected.get())) << "input " << i;
        EXPECT_EQ(joined != nullptr, i < 2) << "input " << i;
    }
}
} // namespace
