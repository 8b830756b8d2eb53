/*
 * Checks the codec strategies by the bytes they put out: a table pairs a first frame with the
 * CodecPrivate it must give, and further frames with the block contents expected for them. A
 * helper runs the strategy against an emitter in memory and cuts the frame out of the SimpleBlock,
 * so the table holds only codec data. Names and CodecIDs have a test of their own. The H.265
 * record is compared with a picture encoded during the test, which needs an encoder with libx265
 * and ffprobe on the machine.
 */
#include "Toolkits/Storage/Matroska/AV1Strategy.h"
#include "Toolkits/Storage/Matroska/H264Strategy.h"
#include "Toolkits/Storage/Matroska/H265Strategy.h"
#include "Toolkits/Storage/Matroska/JPEGStrategy.h"
#include "Toolkits/Storage/Matroska/MPEG4Strategy.h"
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"
#include "Toolkits/Storage/Matroska/MatroskaWriterTestSupport.h"

#include "MediaProcessing/Video/VideoCodecH265/H265NalUnitSearch.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <sstream>

namespace
{
using Bytes = std::vector<uint8_t>;
using NmToolkitTest::CmTestFrame;
using Factory = std::function<std::unique_ptr<NmToolkit::ImVideoStrategy>(const NmToolkit::ImMediaData*)>;

// The parts are copied, since an initializer list gives only const access to its elements.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The frame bytes of the one SimpleBlock the strategy writes; none when it writes nothing.
std::optional<Bytes> Block(NmToolkit::ImVideoStrategy& strategy, const Bytes& frame, uint64_t track, bool key)
{
    std::stringstream stream;
    NmToolkit::CmMatroskaEmitter emitter(&stream);
    const CmTestFrame item(frame);
    strategy.WriteFrame(emitter, &item, track, 7, key);
    const std::string written = stream.str();
    // Writing nothing is a result of its own, distinct from a block without frame bytes, which
    // comes back as an empty vector.
    if (written.empty())
        return std::nullopt;
    // One byte of element ID, eight of size, the track number, then two of time offset and one of
    // flags: 13 bytes on track 1. Track numbers from 128 on are expected in eight bytes. The
    // checks below count back from this end: the flags come last, with 0x80 for a key frame, and
    // before them the low byte of the offset 7.
    const size_t header = 1 + 8 + (track < 128 ? 1 : 8) + 3;
    EXPECT_EQ(written.size(), emitter.GetPosition());
    EXPECT_EQ(key ? 0x80 : 0x00, static_cast<uint8_t>(written[header - 1]));
    EXPECT_EQ(7, static_cast<uint8_t>(written[header - 2]));
    // Runs to the end of the stream, so anything written after the block would show up as extra
    // frame bytes.
    return Bytes(written.begin() + static_cast<ptrdiff_t>(header), written.end());
}

// One frame given to a strategy and what must come of it. An unset `block` means that nothing is
// written, an empty one that a block without frame bytes is.
struct SmWrittenFrame
{
    Bytes frame;
    uint64_t track;
    bool key;
    std::optional<Bytes> block;
};

// One strategy, the first frame it is built from and the record that must follow. The frames go
// through the same strategy object in their order.
struct SmStrategyCase
{
    const char* name;
    Factory factory;
    Bytes first;
    Bytes codecPrivate;
    std::vector<SmWrittenFrame> frames;
};

// Serves the strategies whose constructor takes the first item; the JPEG strategy takes none and
// has a lambda of its own in the table.
template <class Strategy> Factory Make()
{
    return [](const NmToolkit::ImMediaData* first) { return std::make_unique<Strategy>(first); };
}

// Two parameter sets and a slice behind four-byte start codes. The H.264 strategy counts the
// leading zero of the second and third start code with the unit before it, so the expected lengths
// are seven bytes for the unit at 0x67 and five for the one at 0x68.
const Bytes H264First = {0x00, 0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x00, 0x00,
                         0x00, 0x01, 0x68, 0xEE, 0x3C, 0x80, 0x00, 0x00, 0x00, 0x01, 0x65, 0x88};
// The bytes 00 00 01 67 inside look like a start code with a parameter set, so a conversion
// applied to track 2 would visibly change the picture.
const Bytes Jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x00, 0x01, 0x67, 0xFF, 0xD9};
const Bytes Vol = {0x00, 0x00, 0x01, 0xB0, 0x01, 0x00, 0x00, 0x01, 0xB5, 0x09};
const Bytes Vop = {0x00, 0x00, 0x01, 0xB6, 0xAA, 0xBB};
// Twelve bytes against the ten of `Vol`: the cut must go by where the VOP begins, not by the
// length of the stored headers.
const Bytes OtherHeaders = {0x00, 0x00, 0x01, 0xB0, 0x03, 0x00, 0x00, 0x01, 0xB2, 0x51, 0x52, 0x53};
// Has no 00 00 01 start code. A strategy built from it has no CodecPrivate, and later key frames
// keep their headers, which would otherwise be lost.
const Bytes ShortHeader = {0x00, 0x00, 0x80, 0x02, 0x0A, 0x1B, 0x2C, 0x3D};
// The set has 2 + 70000 = 70002 bytes, 0x00011172, which fits the four-byte length in the frame
// but not the two-byte one in the record.
const Bytes LongSps = Concat({{0x00, 0x00, 0x01, 0x67, 0x42}, Bytes(70000, 0x11), {0x00, 0x00, 0x01, 0x68, 0xCE}});

std::vector<SmStrategyCase> StrategyCases()
{
    // The H.265 slices also have a four-byte start code between them, but here its leading zero is
    // dropped: the first unit counts four bytes, not five. In the MPEG-4 cases headers are cut
    // only from a key frame on track 1 that has a VOP, and only if the first frame gave headers
    // ending at a start code. A frame without start codes becomes an empty H.264 block, while
    // MPEG-4 keeps its bytes.
    return {
        {"H264FrameAndRecord",
         Make<NmToolkit::CmH264Strategy>(),
         H264First,
         {0x01, 0x64, 0x00, 0x28, 0xFF, 0xE1, 0x00, 0x07, 0x67, 0x64, 0x00, 0x28,
          0xAC, 0xD9, 0x00, 0x01, 0x00, 0x05, 0x68, 0xEE, 0x3C, 0x80, 0x00},
         {{H264First, 1, true, Bytes{0x00, 0x00, 0x00, 0x07, 0x67, 0x64, 0x00, 0x28, 0xAC, 0xD9, 0x00, 0x00, 0x00,
                                     0x00, 0x05, 0x68, 0xEE, 0x3C, 0x80, 0x00, 0x00, 0x00, 0x00, 0x02, 0x65, 0x88}},
          {Jpeg, 2, true, Jpeg},
          {{0x00, 0x01}, 1, false, Bytes{}}}},
        {"H264SpsWithoutPps",
         Make<NmToolkit::CmH264Strategy>(),
         {0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x28, 0xAC, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84},
         {},
         {{{0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x28, 0xAC, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84},
           1,
           true,
           Bytes{0x00, 0x00, 0x00, 0x05, 0x67, 0x64, 0x00, 0x28, 0xAC, 0x00, 0x00, 0x00, 0x03, 0x65, 0x88, 0x84}}}},
        // Too long for the record's 16-bit length: no record, but the set stays in the frame.
        {"H264SpsOver65535Bytes",
         Make<NmToolkit::CmH264Strategy>(),
         LongSps,
         {},
         {{LongSps, 1, true,
           Concat({{0x00, 0x01, 0x11, 0x72, 0x67, 0x42}, Bytes(70000, 0x11), {0x00, 0x00, 0x00, 0x02, 0x68, 0xCE}})}}},
        {"H265SlicesOnly",
         Make<NmToolkit::CmH265Strategy>(),
         {0x00, 0x00, 0x01, 0x26, 0x01, 0xAF, 0x09, 0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0xD0, 0x11},
         {0x01},
         {{{0x00, 0x00, 0x01, 0x26, 0x01, 0xAF, 0x09, 0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0xD0, 0x11},
           1,
           true,
           Bytes{0x00, 0x00, 0x00, 0x04, 0x26, 0x01, 0xAF, 0x09, 0x00, 0x00, 0x00, 0x04, 0x02, 0x01, 0xD0, 0x11}},
          {Jpeg, 2, true, Jpeg}}},
        // Key frames lose the headers in front of their own VOP, whatever the first frame had.
        {"MPEG4Headers",
         Make<NmToolkit::CmMPEG4Strategy>(),
         Concat({Vol, Vop}),
         Vol,
         {{Concat({Vol, Vop}), 1, true, Vop},
          {Vop, 1, false, Vop},
          {Vop, 1, true, Vop},
          {Concat({OtherHeaders, Vop}), 1, true, Vop},
          {Concat({Vol, Vop}), 1, false, Concat({Vol, Vop})},
          {Concat({Vol, Vop}), 2, true, Concat({Vol, Vop})},
          {{0x00, 0x00}, 1, true, Bytes{0x00, 0x00}}}},
        {"MPEG4ShortHeader",
         Make<NmToolkit::CmMPEG4Strategy>(),
         ShortHeader,
         {},
         {{ShortHeader, 1, true, ShortHeader}, {Concat({Vol, Vop}), 1, true, Concat({Vol, Vop})}}},
        {"MPEG4WithoutStartCodes",
         Make<NmToolkit::CmMPEG4Strategy>(),
         {1, 2, 3, 4, 5, 6, 7},
         {1, 2, 3},
         {{Concat({Vol, Vop}), 1, true, Concat({Vol, Vop})}}},
        {"JPEG",
         [](const NmToolkit::ImMediaData*) { return std::make_unique<NmToolkit::CmJPEGStrategy>(); },
         {},
         {},
         {{Jpeg, 1, true, Jpeg}, {Jpeg, 2, false, Jpeg}}},
        // Not AV1 (the forbidden bit is set): skipped on the AV1 track, kept on the JPEG track.
        {"AV1Invalid",
         Make<NmToolkit::CmAV1Strategy>(),
         {0x80, 0x01, 0x02},
         {},
         {{{0x80, 0x01, 0x02}, 1, true, std::nullopt}, {{0x80, 0x01, 0x02}, 2, true, Bytes{0x80, 0x01, 0x02}}}},
    };
}

TEST(VideoStrategies, RecordsAndBlocksOfEachCodec)
{
    for (const SmStrategyCase& c : StrategyCases())
    {
        SCOPED_TRACE(c.name);
        const CmTestFrame first(c.first);
        const auto strategy = c.factory(&first);
        // Compared before a frame is written, because the track entry takes the record from a
        // strategy that has only seen its first item.
        EXPECT_EQ(c.codecPrivate, strategy->GetCodecPrivate());
        for (size_t i = 0; i < c.frames.size(); ++i)
        {
            const SmWrittenFrame& f = c.frames[i];
            EXPECT_EQ(f.block, Block(*strategy, f.frame, f.track, f.key)) << "frame " << i;
        }
    }
}

TEST(VideoStrategies, NamesAndCodecIds)
{
    const CmTestFrame first(H264First);
    // Filled by a lambda because the unique pointers cannot be copied out of an initializer list.
    const std::vector<std::tuple<std::unique_ptr<NmToolkit::ImVideoStrategy>, std::string, std::string>> cases = [&]
    {
        std::vector<std::tuple<std::unique_ptr<NmToolkit::ImVideoStrategy>, std::string, std::string>> all;
        all.emplace_back(std::make_unique<NmToolkit::CmH264Strategy>(&first), "V_MPEG4/ISO/AVC", "h264");
        all.emplace_back(std::make_unique<NmToolkit::CmH265Strategy>(&first), "V_MPEGH/ISO/HEVC", "h265");
        all.emplace_back(std::make_unique<NmToolkit::CmMPEG4Strategy>(&first), "V_MPEG4/ISO/ASP", "mpeg4");
        all.emplace_back(std::make_unique<NmToolkit::CmJPEGStrategy>(), "V_MJPEG", "jpeg");
        all.emplace_back(std::make_unique<NmToolkit::CmAV1Strategy>(nullptr), "V_AV1", "av1");
        return all;
    }();
    for (const auto& [strategy, id, name] : cases)
    {
        EXPECT_EQ(id, strategy->GetCodecId());
        EXPECT_EQ(name, strategy->GetCodecName());
    }
    // The AV1 strategy alone takes no first item, and a missing frame writes nothing.
    NmToolkit::CmAV1Strategy av1(nullptr);
    EXPECT_TRUE(av1.GetCodecPrivate().empty());
    std::stringstream stream;
    NmToolkit::CmMatroskaEmitter emitter(&stream);
    av1.WriteFrame(emitter, nullptr, 1, 0, true);
    EXPECT_EQ(0u, emitter.GetPosition());
}

// Walks the record unit by unit and compares it with the units found in the encoded frame itself,
// so no encoder output is fixed in the test.
TEST(VideoStrategies, H265RecordHoldsTheFirstFramesParameterSetsAndSei)
{
    const NmTestSupport::CmTempDirectory temp;
    const std::string path = temp / "one.hevc";
    ASSERT_EQ("",
              NmTestSupport::EncodeTestVideo(path, "320x240", 1, "-c:v libx265 -x265-params log-level=none", "hevc"));
    const Bytes frame = NmTestSupport::ReadFileBytes(path);
    const CmTestFrame first(frame);
    const NmToolkit::CmH265Strategy strategy(&first);
    const Bytes& record = strategy.GetCodecPrivate();
    // The fixed part takes bytes 0 to 22, so this covers the indexed reads below and leaves room
    // for at least one byte of arrays.
    ASSERT_GT(record.size(), 23u);

    int status = -1;
    // The level is taken from ffprobe, as the encoder chooses it. It prints the coded number, 30
    // times the level, so level 2 reads 60, the form byte 12 has too.
    const std::string level = NmTestSupport::CommandOutput(
        "ffprobe -v error -show_entries stream=level -of csv=p=0 " + NmTestSupport::ShellQuoted(path), &status);
    ASSERT_EQ(0, status);
    EXPECT_EQ(0x01, record[0]);
    EXPECT_EQ(0x01, record[1]) << "Main profile";
    EXPECT_EQ(std::stoi(level), record[12]);
    // Six reserved bits, all set, and the chroma format in the low two: 0xFC | 1 = 0xFD.
    EXPECT_EQ(0xFD, record[16]) << "4:2:0";

    // The arrays: VPS, SPS, PPS and the prefix SEI, each unit as it stands in the frame.
    std::vector<std::pair<uint8_t, Bytes>> expected;
    // Slices have types below 32 and stay out of the record. `expected` keeps the frame's order,
    // which the final comparison also demands of the record.
    for (const auto& unit : NmMediaProcessing::FindNalUnitPayloadsH265(frame.data(), frame.size()))
        if (unit.nalUnitType >= 32 && unit.nalUnitType <= 40)
            expected.emplace_back(unit.nalUnitType,
                                  Bytes(frame.begin() + static_cast<ptrdiff_t>(unit.offset),
                                        frame.begin() + static_cast<ptrdiff_t>(unit.offset + unit.length)));
    // Byte 22 is the number of arrays; the walk below relies on it.
    ASSERT_EQ(4u, record[22]);
    std::vector<std::pair<uint8_t, Bytes>> found;
    size_t at = 23;
    for (int array = 0; array < record[22]; ++array)
    {
        // Bounds are asserted before each read, so a wrong count or length ends the test instead
        // of reading past the record.
        ASSERT_LE(at + 3, record.size());
        // The whole byte is taken as the type. Its top bit, which marks an array as complete, must
        // therefore be clear for 0x20 to equal type 32.
        const uint8_t type = record[at];
        const size_t count = record[at + 1] << 8 | record[at + 2];
        at += 3;
        for (size_t i = 0; i < count; ++i)
        {
            ASSERT_LE(at + 2, record.size());
            // Big-endian, as the count above: 0x01 and 0x02 give 258.
            const size_t length = record[at] << 8 | record[at + 1];
            ASSERT_LE(at + 2 + length, record.size());
            found.emplace_back(type, Bytes(record.begin() + static_cast<ptrdiff_t>(at + 2),
                                           record.begin() + static_cast<ptrdiff_t>(at + 2 + length)));
            at += 2 + length;
        }
    }
    // The arrays must end exactly where the record ends, with no bytes left over.
    EXPECT_EQ(record.size(), at);
    ASSERT_EQ(4u, found.size());
    EXPECT_EQ(0x20, found[0].first);
    EXPECT_EQ(0x21, found[1].first);
    EXPECT_EQ(0x22, found[2].first);
    EXPECT_EQ(0x27, found[3].first);
    EXPECT_EQ(expected, found);

    // A prefix SEI too long for a 16-bit length leaves the record as it was.
    const Bytes longer = Concat({frame, {0x00, 0x00, 0x01, 0x4E, 0x01}, Bytes(70000, 0x22)});
    const CmTestFrame longerFirst(longer);
    EXPECT_EQ(record, NmToolkit::CmH265Strategy(&longerFirst).GetCodecPrivate());
}
} // namespace
