// The H.264 sequence splitter over sequences laid out bit by bit by testdata/h264/make_units.py,
// and over libx264 streams cut one sequence per buffer where ffprobe's key packets begin, whose
// frames must be FFmpeg's packets.
#include "MediaProcessing/Video/VideoCodecH264/VideoSequenceSplitterH264.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264TestSupport.h"
#include "Primitives/Common/GenericError.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        // Open GOPs and intra refresh: the buffer's first frame is its key frame when it is an
        // intra picture or follows a recovery point; further on, intra pictures and recovery
        // points are ordinary frames of the sequence.
        {"split_recovery_i_p", "K0/1+ 1/1+ 2/1"},
        {"split_intra_i_p", "K0/1+ 1/1"},
        {"split_recovery_p", "K0/1+ 1/1"},
        {"split_recovery_points", "K0/1+ 1/1+ 2/1+ 3/1"},
        {"split_intra_after_p", "K0/1+ 1/1+ 2/1+ 3/1"},
        {"split_idr_recovery_i", "K0/1+ 1/1+ 2/1+ 3/1"},
        {"split_idr_recovery_p", "K0/1+ 1/1+ 2/1"},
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
    int keyint = 12;
    int frames = 40;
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
    {"OpenGOPKeyint8", "-bf 3 -x264-params open-gop=1", 8},
    {"OpenGOPKeyint250", "-bf 3 -x264-params open-gop=1", 250, 300},
    // No intra picture after the first: a column of intra blocks sweeps the picture, and each
    // sweep begins at a P picture after a recovery point.
    {"IntraRefresh", "-x264-params intra-refresh=1"},
    {"IntraRefreshKeyint8", "-bf 0 -x264-params intra-refresh=1", 8},
    {"IntraRefreshKeyint250", "-bf 2 -x264-params intra-refresh=1", 250, 300},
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

// The packets FFmpeg's raw H.264 demuxer cuts from the file; its key packets are the IDR pictures
// and the pictures after a recovery point.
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

// Splits each buffer of the stream, one from each cut packet to the next, and gives every frame
// found; a failed split as a frame of size 0.
std::vector<SmPacket> SplitAtCuts(CmVideoSequenceSplitterH264& splitter, const std::vector<uint8_t>& stream,
                                  const std::vector<SmPacket>& packets, const std::vector<bool>& cuts)
{
    std::vector<SmPacket> frames;
    for (size_t first = 0; first < packets.size();)
    {
        size_t last = first + 1;
        while (last < packets.size() && !cuts[last])
            ++last;
        const uint64_t begin = packets[first].pos;
        const uint64_t end = last < packets.size() ? packets[last].pos : stream.size();
        const std::vector<uint8_t> buffer(stream.begin() + static_cast<ptrdiff_t>(begin),
                                          stream.begin() + static_cast<ptrdiff_t>(end));
        SmVideoSequenceSplitResult result;
        uint64_t index = 0;
        do
        {
            if (!splitter.Split(buffer.data(), buffer.size(), result))
            {
                frames.push_back({begin, 0, false});
                break;
            }
            EXPECT_EQ(index++, result.m_frameIndex) << "sequence at " << begin;
            frames.push_back({begin + result.m_offset, result.m_length, result.m_keyFrame});
        } while (result.m_moreFrames);
        first = last;
    }
    return frames;
}

class H264SplitterStreams : public ::testing::TestWithParam<SmStream>
{
};
} // namespace

// Buffers cut where ffprobe's key packets begin, and buffers cut at IDR pictures only that hold
// the recovery points: each splits into ffprobe's packets, its first the key frame.
TEST_P(H264SplitterStreams, CutsEachSequenceWhereFfmpegDoes)
{
    const SmStream& param = GetParam();
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "stream.264";
    int status = -1;
    const std::string encode =
        "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=320x240:rate=25 "
        "-frames:v " +
        std::to_string(param.frames) + " -threads 1 -pix_fmt yuv420p -c:v libx264 -g " + std::to_string(param.keyint) +
        " " + param.encode + " -f h264 " + ShellQuoted(path) + " 2>&1";
    ASSERT_EQ("", NmTestSupport::ReferenceOutput(encode, {{}, {path}}, &status));
    ASSERT_EQ(0, status) << encode;
    const std::vector<uint8_t> stream = ReadFile(path);
    const std::vector<SmPacket> probed = ProbedPackets(path);
    ASSERT_LT(3u, probed.size());
    ASSERT_TRUE(probed.front().key);

    std::vector<bool> keys;
    std::vector<bool> idrs;
    for (const SmPacket& packet : probed)
    {
        keys.push_back(packet.key);
        idrs.push_back(
            NmTestSupport::HoldsIdrPicture(stream.data() + packet.pos, packet.size, NmTestSupport::EmAnnexB::H264));
    }
    ASSERT_TRUE(idrs.front());
    CmVideoSequenceSplitterH264 splitter;
    for (const auto& [cutting, cuts] : {std::pair{"at key packets", keys}, std::pair{"at IDR pictures", idrs}})
    {
        SCOPED_TRACE(cutting);
        std::vector<SmPacket> expected = probed;
        for (size_t i = 0; i < expected.size(); ++i)
            expected[i].key = cuts[i];
        EXPECT_EQ(expected, SplitAtCuts(splitter, stream, probed, cuts));
    }

    // The whole stream splits up to its second IDR picture, which is refused.
    std::vector<SmFrame> frames;
    const std::string whole = SplitAll(splitter, stream, &frames);
    const size_t secondIdr = std::find(idrs.begin() + 1, idrs.end(), true) - idrs.begin();
    ASSERT_EQ(secondIdr, frames.size()) << whole;
    EXPECT_EQ(secondIdr < probed.size(), whole.ends_with("false")) << whole;
    // A buffer that starts with a packet that is not key.
    const auto notKey = std::find(keys.begin(), keys.end(), false) - keys.begin();
    const std::vector<uint8_t> fromNotKey(stream.begin() + static_cast<ptrdiff_t>(probed[notKey].pos), stream.end());
    EXPECT_EQ("false", SplitAll(splitter, fromNotKey));
}

INSTANTIATE_TEST_SUITE_P(Libx264, H264SplitterStreams, ::testing::ValuesIn(Streams),
                         [](const ::testing::TestParamInfo<SmStream>& info) { return info.param.name; });
