#pragma once

#include "MediaProcessing/Utilities/StreamCollector/VideoStreamCollector.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace NmVideoStreamCollectorTest
{
using CmCollector = NmMediaProcessing::CmVideoStreamCollector<NmMediaProcessing::SmVideoStreamConverterTraits>;

// One frame into the collector as the legacy input does it: on verdict 2 a view of the bytes,
// which the caller keeps, joins the GOP.
inline uint32_t Feed(CmCollector& collector, const std::vector<uint8_t>& bytes)
{
    const NmGenericByteData::CmGenericVideoStreamDataPacket packet(bytes.data(), bytes.size());
    const uint32_t verdict = collector.HandleFrame(packet);
    if (verdict == CmCollector::FrameToStore)
        collector.AppendPacket(
            CmCollector::PacketPtr(new NmGenericByteData::CmGenericVideoStreamDataPacket(bytes.data(), bytes.size())));
    return verdict;
}

inline uint16_t Word16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t Word32(const uint8_t* p)
{
    return static_cast<uint32_t>(Word16(p)) << 16 | Word16(p + 2);
}

// Packets laid end to end, each with its total length at offset 2 (stream and multi packets).
inline std::vector<std::vector<uint8_t>> SplitPackets(const std::vector<uint8_t>& bytes)
{
    std::vector<std::vector<uint8_t>> packets;
    size_t offset = 0;
    while (offset + 6 <= bytes.size())
    {
        const uint8_t* p = bytes.data() + offset;
        const size_t length = Word32(p + 2);
        if (length == 0 || offset + length > bytes.size())
            break;
        packets.emplace_back(p, p + length);
        offset += length;
    }
    EXPECT_EQ(offset, bytes.size());
    return packets;
}

// Blocks laid end to end: a 36-byte header, its extension (length at 2), the payload (length at 8).
inline std::vector<std::vector<uint8_t>> SplitBlocks(const std::vector<uint8_t>& bytes)
{
    std::vector<std::vector<uint8_t>> blocks;
    size_t offset = 0;
    while (offset + 36 <= bytes.size())
    {
        const uint8_t* p = bytes.data() + offset;
        const size_t length = 36 + static_cast<size_t>(Word16(p + 2)) + Word32(p + 8);
        if (offset + length > bytes.size())
            break;
        blocks.emplace_back(p, p + length);
        offset += length;
    }
    EXPECT_EQ(offset, bytes.size());
    return blocks;
}

// A GOP as ffprobe sees it (testdata/StreamCollector/make_gop_packets.py, expected.txt).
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

// A packet as ffprobe sees it (frames.txt).
struct SmExpectedFrame
{
    size_t size = 0;
    bool key = false;
    int64_t time = 0;
    uint16_t sequenceNumber = 0;
};

struct SmProbedStream
{
    // The elementary stream and the frame packets and GOP blocks the script cut from it.
    std::vector<uint8_t> raw;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<SmExpectedGOP> gops;
    std::vector<SmExpectedFrame> frames;
};

// A stream of `codec` ("h264", "mjpeg") that ffmpeg encodes with `options`, made once per test
// program and shared by the tests that ask for the same one.
inline const SmProbedStream& MakeStream(const std::string& codec, const std::string& options)
{
    static std::map<std::pair<std::string, std::string>, SmProbedStream> made;
    const auto key = std::make_pair(codec, options);
    const auto found = made.find(key);
    if (found != made.end())
        return found->second;

    NmTestSupport::CmTempDirectory directory;
    const std::string script =
        (NmTestSupport::SourceDirectory() / "testdata/StreamCollector/make_gop_packets.py").string();
    const std::string command = NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) + " " +
                                NmTestSupport::ShellQuoted(directory.Path().string()) + " " + codec + " " + options;
    int status = -1;
    const std::string output =
        NmTestSupport::ReferenceOutput(command, {{script}, {directory.Path().string()}}, &status);
    EXPECT_EQ(status, 0) << command << "\n" << output;
    SmProbedStream stream;
    stream.raw = NmTestSupport::ReadFileBytes(directory / "stream.raw");
    stream.packets = SplitPackets(NmTestSupport::ReadFileBytes(directory / "packets.bin"));
    stream.blocks = SplitBlocks(NmTestSupport::ReadFileBytes(directory / "blocks.bin"));
    std::ifstream expected(directory / "expected.txt");
    SmExpectedGOP gop;
    while (expected >> gop.frames >> gop.offset >> gop.length >> gop.begin >> gop.endNext >> gop.endLast >> gop.width >>
           gop.height)
        stream.gops.push_back(gop);
    std::ifstream frames(directory / "frames.txt");
    SmExpectedFrame frame;
    int keyFlag = 0;
    while (frames >> frame.size >> keyFlag >> frame.time >> frame.sequenceNumber)
    {
        frame.key = keyFlag != 0;
        stream.frames.push_back(frame);
    }
    EXPECT_FALSE(stream.gops.empty()) << command;
    EXPECT_EQ(stream.blocks.size(), stream.gops.size()) << command;
    EXPECT_EQ(stream.frames.size(), stream.packets.size()) << command;
    return made.emplace(key, std::move(stream)).first->second;
}

// The block header fields the collector writes, read at their offsets.
struct SmBlockHeader
{
    uint32_t type = 0;
    uint32_t flags = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t word2 = 0;
    uint16_t frames = 0;
};

inline SmBlockHeader ReadHeader(const NmGenericByteData::CmGenericVideoByteDataBlock& block)
{
    const uint8_t* h = block.GetBuffer();
    SmBlockHeader header;
    header.type = Word16(h);
    header.flags = static_cast<uint32_t>(Word16(h + 4)) << 16 | Word16(h + 6);
    header.width = Word16(h + 28);
    header.height = Word16(h + 30);
    header.word2 = Word16(h + 32);
    header.frames = Word16(h + 34);
    return header;
}
} // namespace NmVideoStreamCollectorTest
