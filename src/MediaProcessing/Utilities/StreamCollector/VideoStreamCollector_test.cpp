// The video stream collector: streams made by ffmpeg and cut into packets by a Python script
// against what ffprobe says of their GOPs, and scripted sequences for the refusals.
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollectorTestSupport.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace NmMediaProcessing;
using namespace NmVideoStreamCollectorTest;
using NmGenericByteData::CmGenericVideoByteDataBlock;
using NmTimeStamp::CmTimeStamp;

namespace
{
constexpr uint32_t kEndIsLastImageBit = 0x2;

std::vector<std::vector<uint8_t>> SplitPackets(const std::vector<uint8_t>& bytes)
{
    std::vector<std::vector<uint8_t>> packets;
    size_t offset = 0;
    while (offset + 6 <= bytes.size())
    {
        const uint8_t* p = bytes.data() + offset;
        const size_t length = static_cast<size_t>(p[2]) << 24 | static_cast<size_t>(p[3]) << 16 |
                              static_cast<size_t>(p[4]) << 8 | p[5];
        if (length == 0 || offset + length > bytes.size())
            break;
        packets.emplace_back(p, p + length);
        offset += length;
    }
    EXPECT_EQ(offset, bytes.size());
    return packets;
}

struct SmExpectedGOP
{
    uint16_t frames = 0;
    size_t offset = 0;
    size_t length = 0;
    int64_t begin = 0;
    int64_t endNext = 0;
    int64_t endLast = 0;
    uint16_t width = 0;
    uint16_t height = 0;
};

struct SmProbedStream
{
    std::vector<uint8_t> raw;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<SmExpectedGOP> gops;
};

SmProbedStream MakeStream(const std::string& codec, const std::string& options)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string script =
        (NmTestSupport::SourceDirectory() / "testdata/StreamCollector/make_gop_packets.py").string();
    const std::string command = "python3 " + NmTestSupport::ShellQuoted(script) + " " +
                                NmTestSupport::ShellQuoted(directory.Path().string()) + " " + codec + " " + options;
    int status = -1;
    const std::string output = NmTestSupport::CommandOutput(command, &status);
    EXPECT_EQ(status, 0) << command << "\n" << output;
    SmProbedStream stream;
    stream.raw = NmTestSupport::ReadFileBytes(directory / "stream.raw");
    stream.packets = SplitPackets(NmTestSupport::ReadFileBytes(directory / "packets.bin"));
    std::ifstream expected(directory / "expected.txt");
    SmExpectedGOP gop;
    while (expected >> gop.frames >> gop.offset >> gop.length >> gop.begin >> gop.endNext >> gop.endLast >> gop.width >>
           gop.height)
        stream.gops.push_back(gop);
    EXPECT_FALSE(stream.gops.empty()) << command;
    return stream;
}

struct SmProbeCase
{
    const char* name;
    const char* codec;
    const char* options;
    uint32_t blockType;
};

void PrintTo(const SmProbeCase& c, std::ostream* os) { *os << c.name; }

class VideoStreamCollectorProbe : public ::testing::TestWithParam<SmProbeCase>
{
};

TEST_P(VideoStreamCollectorProbe, BlocksAreTheGOPsFfprobeSees)
{
    const SmProbeCase& param = GetParam();
    const SmProbedStream stream = MakeStream(param.codec, param.options);
    for (const bool endAtLastFrame : {false, true})
    {
        SCOPED_TRACE(endAtLastFrame ? "end at last frame" : "end at next GOP");
        CmCollector collector;
        collector.SetEndAtLastFrame(endAtLastFrame);
        for (const auto& packet : stream.packets)
        {
            ASSERT_EQ(Feed(collector, packet), CmCollector::FrameToStore)
                << (collector.HasLastError() ? collector.GetLastError()->GetMessage() : "");
        }
        collector.CloseGOP();
        ASSERT_EQ(collector.GetBlockCount(), stream.gops.size());
        for (const SmExpectedGOP& gop : stream.gops)
        {
            SCOPED_TRACE(gop.begin);
            const auto block = collector.RetrieveBlock();
            const SmBlockHeader header = ReadHeader(*block);
            EXPECT_EQ(header.type, param.blockType);
            EXPECT_EQ(header.frames, gop.frames);
            EXPECT_EQ(header.width, gop.width);
            EXPECT_EQ(header.height, gop.height);
            EXPECT_EQ(header.word2, 3);
            ASSERT_EQ(block->GetPayloadSize(), gop.length);
            EXPECT_TRUE(std::equal(block->GetPayload(), block->GetPayload() + gop.length,
                                   stream.raw.begin() + static_cast<std::ptrdiff_t>(gop.offset)));
            EXPECT_EQ(block->GetBeginTime(), CmTimeStamp(gop.begin));
            const bool single = gop.frames == 1;
            const int64_t end = single ? gop.begin : endAtLastFrame ? gop.endLast : gop.endNext;
            EXPECT_EQ(block->GetEndTime(), CmTimeStamp(end));
            EXPECT_EQ((header.flags & kEndIsLastImageBit) != 0, single || endAtLastFrame);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ffmpeg, VideoStreamCollectorProbe,
    ::testing::Values(SmProbeCase{"H264NoBFrames", "h264", "-c:v libx264 -g 25 -bf 0", 10},
                      SmProbeCase{"H264TwoBFrames", "h264", "-c:v libx264 -g 25 -bf 2", 10},
                      SmProbeCase{"MJPEG", "mjpeg", "-c:v mjpeg", 1}),
    [](const ::testing::TestParamInfo<SmProbeCase>& info) { return std::string(info.param.name); });
} // namespace
