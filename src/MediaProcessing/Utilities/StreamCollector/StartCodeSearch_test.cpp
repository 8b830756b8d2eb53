// The start-code search over crafted bytes and over streams made by FFmpeg's H.264 and H.265
// encoders, whose start codes a Python scan of the same files lists.
#include "MediaProcessing/Utilities/StreamCollector/StartCodeSearch.h"

#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

using namespace NmMediaProcessing;

namespace
{
// Every start code of the buffer, the search run again from the byte after each code's 00 00.
std::vector<uint64_t> AllStartCodes(const std::vector<uint8_t>& bytes)
{
    std::vector<uint64_t> offsets;
    uint64_t from = 0;
    const uint8_t* found = nullptr;
    while (from <= bytes.size() && FindStartCode(bytes.data() + from, bytes.size() - from, found))
    {
        offsets.push_back(static_cast<uint64_t>(found - bytes.data()));
        from = offsets.back() + 3;
    }
    return offsets;
}

std::vector<uint64_t> ScannedStartCodes(const std::string& path)
{
    const std::string script =
        (NmTestSupport::SourceDirectory() / "testdata" / "StreamCollector" / "start_codes.py").string();
    int status = -1;
    std::istringstream lines(NmTestSupport::CommandOutput(NmTestSupport::PythonCommand() + " " +
                                                              NmTestSupport::ShellQuoted(script) + " " +
                                                              NmTestSupport::ShellQuoted(path),
                                                          &status));
    EXPECT_EQ(0, status);
    std::vector<uint64_t> offsets;
    for (uint64_t offset = 0; lines >> offset;)
        offsets.push_back(offset);
    return offsets;
}

struct SmStream
{
    const char* name;
    const char* encode;
    const char* format;
};

void PrintTo(const SmStream& stream, std::ostream* out)
{
    *out << stream.name;
}

const SmStream Streams[] = {
    {"H264", "-c:v libx264 -g 5 -bf 0", "h264"},
    {"H264BFramesAndDelimiters", "-c:v libx264 -g 5 -bf 2 -x264-params aud=1", "h264"},
    {"H265", "-c:v libx265 -x265-params log-level=error:keyint=5", "hevc"},
    {"H265RepeatedHeaders", "-c:v libx265 -x265-params log-level=error:keyint=4:repeat-headers=1:aud=1", "hevc"},
};

class StartCodeSearchStreams : public ::testing::TestWithParam<SmStream>
{
};
} // namespace

TEST(StartCodeSearch, FindsTheFirstStartCode)
{
    struct SmCase
    {
        std::vector<uint8_t> bytes;
        // Offset of the code's first zero, or -1 for none.
        int64_t position;
    };
    const SmCase cases[] = {
        {{}, -1},
        {{0x41, 0x42, 0x43, 0x01}, -1},
        {{0x41, 0x00, 0x00, 0x01}, 1},
        {{0x41, 0x00, 0x00}, -1},
        {{0x41, 0x00, 0x00, 0x00, 0x01, 0x65}, 1},
        {{0x00, 0x01, 0x00, 0x00, 0x01}, 2},
        {{0x00, 0x00, 0x00, 0x00, 0x01}, 1},
        {{0x00, 0x00, 0x02, 0x00, 0x01, 0x00}, -1},
    };
    for (const SmCase& c : cases)
    {
        const uint8_t* position = c.bytes.data() + 1;
        EXPECT_EQ(c.position >= 0, FindStartCode(c.bytes.data(), c.bytes.size(), position)) << c.bytes.size();
        EXPECT_EQ(c.position < 0 ? nullptr : c.bytes.data() + c.position, position) << c.bytes.size();
    }
    // The search stays within the size it is given.
    const std::vector<uint8_t> code = {0x00, 0x00, 0x01};
    const uint8_t* position = nullptr;
    EXPECT_FALSE(FindStartCode(code.data(), 2, position));
    EXPECT_EQ(nullptr, position);
}

TEST_P(StartCodeSearchStreams, FindsTheStartCodesAScanOfTheFileLists)
{
    const SmStream& stream = GetParam();
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / (std::string("stream.") + stream.format);
    ASSERT_EQ("", NmTestSupport::EncodeTestVideo(path, "320x240", 12, std::string("-threads 1 ") + stream.encode,
                                                 stream.format));
    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(path);
    const std::vector<uint64_t> found = AllStartCodes(bytes);
    const std::vector<uint64_t> scanned = ScannedStartCodes(path);
    ASSERT_GT(scanned.size(), 12u);
    EXPECT_EQ(scanned, found);

    // Each packet ffprobe cuts from the file opens with one of them: at its first zero, or (where
    // the demuxer counts a four-byte code's leading zero to the packet before) one byte later.
    const std::vector<NmTestSupport::SmProbedPacket> packets = NmTestSupport::ProbePackets(path);
    ASSERT_EQ(12u, packets.size());
    for (const NmTestSupport::SmProbedPacket& packet : packets)
    {
        const bool opens = std::count(found.begin(), found.end(), packet.pos) == 1 ||
                           (packet.pos > 0 && std::count(found.begin(), found.end(), packet.pos - 1) == 1 &&
                            bytes[packet.pos + 2] == 0x01);
        EXPECT_TRUE(opens) << packet.pos;
    }
}

INSTANTIATE_TEST_SUITE_P(FfmpegStreams, StartCodeSearchStreams, ::testing::ValuesIn(Streams),
                         [](const auto& info) { return std::string(info.param.name); });
