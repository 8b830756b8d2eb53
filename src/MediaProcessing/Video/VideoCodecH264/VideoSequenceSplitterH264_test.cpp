// The H.264 sequence splitter over sequences laid out bit by bit by testdata/h264/make_units.py,
// and over libx264 streams cut one sequence per buffer where ffprobe's key packets begin, whose
// frames must be FFmpeg's packets.
#include "MediaProcessing/Video/VideoCodecH264/VideoSequenceSplitterH264.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264TestSupport.h"
#include "Primitives/Common/GenericError.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

using namespace NmMediaProcessing;
using NmH264ParserTest::CraftedCase;
using NmTestSupport::ShellQuoted;

namespace
{
struct SmFrame
{
    uint64_t offset;
    uint64_t length;
    bool key;
};

// Every Split call over the buffer until the last frame or a failure: each frame as K for a key
// frame, its index, / and its picture type, + when more follow; "false" for a failed call.
std::string SplitAll(CmVideoSequenceSplitterH264& splitter, const std::vector<uint8_t>& buffer,
                     std::vector<SmFrame>* frames = nullptr)
{
    std::string out;
    SmVideoSequenceSplitResult result;
    do
    {
        if (!out.empty())
            out += " ";
        if (!splitter.Split(buffer.data(), buffer.size(), result))
            return out + "false";
        out += (result.m_keyFrame ? "K" : "") + std::to_string(result.m_frameIndex) + "/" +
               std::to_string(result.m_pictureType) + (result.m_moreFrames ? "+" : "");
        if (frames != nullptr)
            frames->push_back({result.m_offset, result.m_length, result.m_keyFrame});
    } while (result.m_moreFrames);
    return out;
}

// Where each unit of a buffer starts.
std::vector<uint64_t> UnitOffsets(const std::vector<uint8_t>& buffer)
{
    std::vector<uint64_t> offsets;
    uint64_t at = 0;
    while (at < buffer.size())
    {
        SmVideoUnitSplitResult found;
        CmVideoUnitStreamSplitterH264::FindNALUnit(buffer.data() + at, buffer.size() - at, found);
        if (found.length == 0)
            break;
        offsets.push_back(at + found.offset);
        at += found.offset + found.length;
    }
    return offsets;
}

template <class Action> std::pair<int32_t, std::string> IntegrityErrorOf(Action action)
{
    try
    {
        action();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        return {error.GetErrorCode(), error.GetMessage()};
    }
    return {0, ""};
}
} // namespace

TEST(H264SequenceSplitter, HandsOutOneAccessUnitPerCall)
{
    struct SmCase
    {
        const char* name;
        const char* frames;
    };
    const SmCase cases[] = {
        {"split_idr_p_p", "K0/1+ 1/1+ 2/1"},
        // The two slices of the IDR picture are one frame, so are those of the last picture.
        {"au_slices_of_pictures", "K0/1+ 1/1+ 2/1+ 3/1"},
        {"split_delimited", "K0/1+ 1/1+ 2/1"},
        // Both fields of a pair share an index; the second field of the IDR picture is no key.
        {"split_field_pairs", "K0/3+ 0/4+ 1/3+ 1/4"},
        {"au_top_after_frame", "K0/2+ 1/3"},
        // A sequence that does not start with a key frame, or holds a second one.
        {"split_leading_p", "false"},
        {"au_headers_after_slice", "K0/1+ false"},
        // An SEI after the last picture begins a frame without a picture.
        {"split_sei_after_last_picture", "K0/1+ 1/1+ false"},
        // Partitions B and C carry no picture of their own.
        {"split_partitions_without_a", "K0/1+ false"},
        // A unit the parser refuses ends the sequence.
        {"au_reserved_types", "false"},
        {"au_aud_after_aud", "false"},
        // Open GOPs: a non-IDR intra picture is the key frame after a recovery point, or as the
        // buffer's first frame; further on, only after a recovery point.
        {"split_recovery_i_p", "K0/1+ 1/1+ 2/1"},
        {"split_intra_i_p", "K0/1+ 1/1"},
        {"split_recovery_points", "K0/1+ 1/1+ 2/1+ false"},
        {"split_intra_after_p", "K0/1+ 1/1+ 2/1+ 3/1"},
        {"split_recovery_p", "false"},
        {"split_recovery_field_pair", "K0/3+ 0/4"},
    };
    CmVideoSequenceSplitterH264 splitter;
    for (const SmCase& c : cases)
    {
        EXPECT_EQ(c.frames, SplitAll(splitter, CraftedCase(c.name))) << c.name;
        // Each buffer starts afresh, whatever the last one left.
        EXPECT_EQ(c.frames, SplitAll(splitter, CraftedCase(c.name))) << c.name;
    }
}

TEST(H264SequenceSplitter, FramesRunFromTheUnitThatBeginsThemToTheNext)
{
    CmVideoSequenceSplitterH264 splitter;
    for (const char* name : {"split_idr_p_p", "split_delimited"})
    {
        const std::vector<uint8_t>& buffer = CraftedCase(name);
        std::vector<SmFrame> frames;
        SplitAll(splitter, buffer, &frames);
        const std::vector<uint64_t> units = UnitOffsets(buffer);
        ASSERT_EQ(3u, frames.size());
        // SPS, PPS and IDR slice (after a delimiter), then one slice each (after a delimiter).
        const std::vector<size_t> firsts =
            std::string(name) == "split_idr_p_p" ? std::vector<size_t>{0, 3, 4} : std::vector<size_t>{0, 4, 6};
        for (size_t i = 0; i < frames.size(); ++i)
        {
            EXPECT_EQ(units[firsts[i]], frames[i].offset) << name << " " << i;
            const uint64_t end = i + 1 < frames.size() ? units[firsts[i + 1]] : buffer.size();
            EXPECT_EQ(end - frames[i].offset, frames[i].length) << name << " " << i;
        }
    }
}

TEST(H264SequenceSplitter, MisuseThrowsAndResets)
{
    CmVideoSequenceSplitterH264 splitter;
    const std::vector<uint8_t>& buffer = CraftedCase("split_idr_p_p");
    SmVideoSequenceSplitResult result;
    EXPECT_EQ(std::make_pair(2, std::string("Invalid source data for splitting (NULL and/or zero-length)")),
              IntegrityErrorOf([&] { splitter.Split(nullptr, 10, result); }));
    EXPECT_EQ(2, IntegrityErrorOf([&] { splitter.Split(buffer.data(), 0, result); }).first);

    ASSERT_TRUE(splitter.Split(buffer.data(), buffer.size(), result));
    ASSERT_TRUE(result.m_moreFrames);
    const std::vector<uint8_t> copy = buffer;
    EXPECT_EQ(std::make_pair(3, std::string("Invalid source data parameters for re-use by sequence splitter")),
              IntegrityErrorOf([&] { splitter.Split(copy.data(), copy.size(), result); }));
    // The splitter was reset: the same buffer splits from its start again.
    EXPECT_EQ("K0/1+ 1/1+ 2/1", SplitAll(splitter, buffer));
    ASSERT_TRUE(splitter.Split(buffer.data(), buffer.size(), result));
    EXPECT_EQ(3, IntegrityErrorOf([&] { splitter.Split(buffer.data(), buffer.size() - 1, result); }).first);

    // Bytes without any unit hold no frame.
    const std::vector<uint8_t> noUnit = {0x00, 0x05, 0x00, 0x07, 0x11};
    EXPECT_FALSE(splitter.Split(noUnit.data(), noUnit.size(), result));
    EXPECT_EQ(0u, result.m_length);
}

TEST(H264SequenceSplitter, ConvertsTheParsersPictureStructures)
{
    using Splitter = CmVideoSequenceSplitterH264;
    for (uint32_t structure = 1; structure <= 5; ++structure)
        EXPECT_EQ(structure - 1, Splitter::ConvertParserPictureType(structure));
    for (uint32_t structure : {0u, 6u, 0xFFFFFFFFu})
        EXPECT_EQ(std::make_pair(1, std::string("Invalid parser picture type for conversion")),
                  IntegrityErrorOf([&] { Splitter::ConvertParserPictureType(structure); }));
}

namespace
{
struct SmStream
{
    const char* name;
    std::string encode;
};

void PrintTo(const SmStream& stream, std::ostream* out)
{
    *out << stream.name;
}

const SmStream Streams[] = {
    {"Baseline", "-profile:v baseline"},
    {"BFrames", "-bf 3 -x264-params b-pyramid=normal"},
    {"FourSlices", "-bf 2 -slices 4"},
    {"Delimiters", "-bf 2 -x264opts aud=1"},
    {"RepeatedHeaders", "-bf 2 -x264-params repeat-headers=1"},
    {"DelimitersAndRepeatedHeaders", "-x264-params aud=1:repeat-headers=1"},
    {"Interlaced", "-bf 2 -x264-params tff=1"},
    // Groups that begin with a non-IDR intra picture after a recovery point; the B pictures that
    // follow it in decode order refer to the group before.
    {"OpenGOP", "-bf 2 -x264-params open-gop=1"},
    {"OpenGOPInterlaced", "-bf 2 -x264-params open-gop=1:tff=1"},
};

struct SmPacket
{
    uint64_t pos = 0;
    uint64_t size = 0;
    bool key = false;

    bool operator==(const SmPacket&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SmPacket& packet)
{
    return out << packet.pos << "+" << packet.size << (packet.key ? " K" : "");
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The packets FFmpeg's raw H.264 demuxer cuts from the file.
std::vector<SmPacket> ProbedPackets(const std::string& path)
{
    int status = -1;
    std::istringstream lines(NmTestSupport::ReferenceOutput(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pos,size,flags -of compact=p=0 " + ShellQuoted(path),
        {{path}, {}}, &status));
    EXPECT_EQ(0, status);
    std::vector<SmPacket> packets;
    for (std::string line; std::getline(lines, line);)
    {
        SmPacket packet;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '|');)
        {
            const std::string key = field.substr(0, field.find('='));
            const std::string value = field.substr(field.find('=') + 1);
            if (key == "pos")
                packet.pos = std::stoull(value);
            else if (key == "size")
                packet.size = std::stoull(value);
            else if (key == "flags")
                packet.key = value.find('K') != std::string::npos;
        }
        packets.push_back(packet);
    }
    return packets;
}

class H264SplitterStreams : public ::testing::TestWithParam<SmStream>
{
};
} // namespace

TEST_P(H264SplitterStreams, CutsEachSequenceWhereFfmpegDoes)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "stream.264";
    int status = -1;
    const std::string encode =
        "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=320x240:rate=25 "
        "-frames:v 40 -threads 1 -pix_fmt yuv420p -c:v libx264 -g 12 " +
        GetParam().encode + " -f h264 " + ShellQuoted(path) + " 2>&1";
    ASSERT_EQ("", NmTestSupport::ReferenceOutput(encode, {{}, {path}}, &status));
    ASSERT_EQ(0, status) << encode;
    const std::vector<uint8_t> stream = ReadFile(path);
    const std::vector<SmPacket> probed = ProbedPackets(path);
    ASSERT_LT(3u, probed.size());
    ASSERT_TRUE(probed.front().key);

    // One buffer per sequence, from one key packet to the next.
    std::vector<SmPacket> ours;
    CmVideoSequenceSplitterH264 splitter;
    size_t sequences = 0;
    for (size_t first = 0; first < probed.size();)
    {
        size_t last = first + 1;
        while (last < probed.size() && !probed[last].key)
            ++last;
        const uint64_t begin = probed[first].pos;
        const uint64_t end = last < probed.size() ? probed[last].pos : stream.size();
        const std::vector<uint8_t> buffer(stream.begin() + static_cast<ptrdiff_t>(begin),
                                          stream.begin() + static_cast<ptrdiff_t>(end));
        SmVideoSequenceSplitResult result;
        uint64_t index = 0;
        do
        {
            ASSERT_TRUE(splitter.Split(buffer.data(), buffer.size(), result)) << "sequence at " << begin;
            EXPECT_EQ(index++, result.m_frameIndex);
            ours.push_back({begin + result.m_offset, result.m_length, result.m_keyFrame});
        } while (result.m_moreFrames);
        first = last;
        ++sequences;
    }
    EXPECT_LT(1u, sequences);
    EXPECT_EQ(probed, ours);

    // The whole stream is more than one sequence: the frames of the first, then its second key
    // frame is refused.
    std::vector<SmFrame> frames;
    const std::string whole = SplitAll(splitter, stream, &frames);
    EXPECT_EQ("false", whole.substr(whole.rfind(' ') + 1)) << whole;
    EXPECT_EQ(probed[frames.size()].pos, frames.back().offset + frames.back().length);
    EXPECT_TRUE(probed[frames.size()].key);
    // A buffer that starts with a non-key packet.
    const std::vector<uint8_t> fromSecond(stream.begin() + static_cast<ptrdiff_t>(probed[1].pos), stream.end());
    EXPECT_EQ("false", SplitAll(splitter, fromSecond));
}

INSTANTIATE_TEST_SUITE_P(Libx264, H264SplitterStreams, ::testing::ValuesIn(Streams),
                         [](const ::testing::TestParamInfo<SmStream>& info) { return info.param.name; });
