// The MPEG-4 part 2 sequence splitter on start codes laid out by hand and on streams of FFmpeg's
// MPEG-4 and H.263 encoders (the latter read in short-header form), cut as ffprobe cuts them.
#include "MediaProcessing/Video/VideoCodecMPEG4/VideoSequenceSplitterMPEG4.h"

#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitterTestSupport.h"
#include "TestSupport/BitWriter.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;
using namespace NmSplitterTest;
using NmTestSupport::CmBitWriter;

namespace
{
// A start code, its code byte and `bytes` bytes that hold no zero pair.
std::vector<uint8_t> Unit(uint8_t code, size_t bytes = 12, uint8_t first = 0x5A)
{
    // The byte `first` counts as one of `bytes`, so the default unit is 16 bytes long: four for
    // the code and twelve behind it. The fill values run from 0x41 to 0x49 and therefore cannot
    // form a start code by accident.
    std::vector<uint8_t> unit = {0x00, 0x00, 0x01, code, first};
    for (size_t i = 1; i < bytes; ++i)
        unit.push_back(static_cast<uint8_t>(0x41 + i % 9));
    return unit;
}

constexpr uint8_t VisualObjectSequence = 0xB0;
constexpr uint8_t VisualObject = 0xB5;
constexpr uint8_t VideoObject = 0x00;
constexpr uint8_t VideoObjectLayer = 0x20;
constexpr uint8_t UserData = 0xB2;
constexpr uint8_t GroupOfVop = 0xB3;
constexpr uint8_t Vop = 0xB6;

// vop_coding_type in the top two bits of the byte after the code: 0 I, 1 P, 2 B, 3 S.
std::vector<uint8_t> VopOf(uint32_t codingType, size_t bytes = 12)
{
    return Unit(Vop, bytes, static_cast<uint8_t>((codingType << 6) | 0x15));
}

std::vector<uint8_t> Headers()
{
    std::vector<uint8_t> out;
    // Five units of 16 bytes, 80 in total, none of which is a VOP, so the splitter has to run
    // through all of them to reach the first picture.
    for (const uint8_t code : {VisualObjectSequence, VisualObject, VideoObject, VideoObjectLayer, UserData})
    {
        const std::vector<uint8_t> unit = Unit(code);
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Field values of a short header, by default an intra picture that the splitter accepts. The tests
// fill it by position, so the order of the fields matters: in {true, 2, 2, false, false, false,
// true} the last value is pbFrames.
struct SmShortHeader
{
    bool intra = true;
    uint32_t sourceFormat = 2;
    uint32_t ptypeMarker = 0b10;
    bool unrestrictedMotionVectors = false;
    bool arithmeticCoding = false;
    bool advancedPrediction = false;
    bool pbFrames = false;
    bool continuousPresence = false;
};

// An H.263 baseline picture as MPEG-4's short header carries it.
std::vector<uint8_t> ShortHeaderPicture(const SmShortHeader& h, size_t filler = 20)
{
    CmBitWriter w;
    // The first 32 bits end with the marker, which puts it in the low two bits of byte 3. Source
    // format, coding type and the unrestricted vector flag follow in byte 4; the defaults make
    // that byte 0x08.
    w.U(22, 0x20).U(8, 1).U(2, h.ptypeMarker).U(3, 0).U(3, h.sourceFormat).Flag(!h.intra);
    w.Flag(h.unrestrictedMotionVectors).Flag(h.arithmeticCoding).Flag(h.advancedPrediction).Flag(h.pbFrames);
    // Value 8 fills the five bits left in byte 5. The two flags open byte 6, and aligning
    // completes it, so the header takes exactly the seven bytes the splitter asks for.
    w.U(5, 8).Flag(h.continuousPresence).Flag(false).Align();
    for (size_t i = 0; i < filler; ++i)
        w.U(8, 0x5A + i % 5);
    return w.ToBytes();
}
} // namespace

TEST(MPEG4Splitter, HeadersComeWithTheFirstPicture)
{
    const std::vector<uint8_t> headers = Headers();
    const std::vector<uint8_t> i = VopOf(0, 60);
    const std::vector<uint8_t> p = VopOf(1);
    // A start code inside a picture that opens no new part of the stream stays in the picture.
    const std::vector<uint8_t> inside = Unit(0x45);
    const std::vector<uint8_t> gov = Unit(GroupOfVop);
    const std::vector<uint8_t> b = VopOf(2);
    const std::vector<uint8_t> buffer = Concat({headers, i, inside, p, gov, b});
    CmVideoSequenceSplitterMPEG4 splitter;
    const SmSplit split = SplitAll(splitter, buffer);
    EXPECT_TRUE(split.complete);
    // The sizes are 80 + 64 + 16, so the second picture starts at 160. The group header at 176
    // ends it and is counted with the B picture, giving that one 32 bytes.
    const uint64_t second = headers.size() + i.size() + inside.size();
    // The values are key frame, more frames, offset, length, index and picture type.
    const std::vector<SmPicture> expected = {
        {true, true, 0, second, 0, 0},
        {false, true, second, p.size(), 1, 0},
        {false, false, second + p.size(), gov.size() + b.size(), 2, 0},
    };
    EXPECT_EQ(expected, split.pictures);
}

TEST(MPEG4Splitter, SequencesThatCannotBeSplit)
{
    struct SmCase
    {
        const char* name;
        std::vector<uint8_t> buffer;
        size_t picturesBeforeFailure;
    };
    const SmCase cases[] = {
        {"StartsWithInter", Concat({Headers(), VopOf(1), VopOf(0)}), 0},
        {"SecondIntra", Concat({Headers(), VopOf(0), VopOf(1), VopOf(0)}), 2},
        {"HeadersWithoutPicture", Headers(), 0},
        {"VopTooShort", Concat({Headers(), {0x00, 0x00, 0x01, Vop}}), 0},
        {"NothingButHeadersAfterThePicture", Concat({VopOf(0), Unit(GroupOfVop)}), 1},
        {"ShortHeaderStartsWithInter", ShortHeaderPicture({false}), 0},
        {"ShortHeaderSecondIntra", Concat({ShortHeaderPicture({}), ShortHeaderPicture({})}), 1},
    };
    for (const SmCase& c : cases)
    {
        CmVideoSequenceSplitterMPEG4 splitter;
        const SmSplit split = SplitAll(splitter, c.buffer);
        EXPECT_FALSE(split.complete) << c.name;
        EXPECT_EQ(c.picturesBeforeFailure, split.pictures.size()) << c.name;
    }
    // A start code cut off at the end of the buffer ends the last picture, and is itself no
    // picture.
    CmVideoSequenceSplitterMPEG4 splitter;
    const std::vector<uint8_t> picture = Concat({Headers(), VopOf(0)});
    const SmSplit split = SplitAll(splitter, Concat({picture, {0x00, 0x00, 0x01}}));
    EXPECT_TRUE(split.complete);
    // The first picture reports more frames because three bytes follow it. The second call finds
    // only the cut code and returns true with a cleared result, which is the empty entry here.
    const std::vector<SmPicture> expected = {{true, true, 0, picture.size(), 0, 0}, {}};
    EXPECT_EQ(expected, split.pictures);
}

TEST(MPEG4Splitter, ShortHeaderPictures)
{
    const std::vector<uint8_t> i = ShortHeaderPicture({});
    // Inter, source format 3. With seven header bytes and its filler this picture has 87 bytes and
    // the one before it 27, so it is expected at offset 27.
    const std::vector<uint8_t> p = ShortHeaderPicture({false, 3}, 80);
    CmVideoSequenceSplitterMPEG4 splitter;
    const SmSplit split = SplitAll(splitter, Concat({i, p}));
    EXPECT_TRUE(split.complete);
    const std::vector<SmPicture> expected = {{true, true, 0, i.size(), 0, 1}, {false, false, i.size(), p.size(), 1, 1}};
    EXPECT_EQ(expected, split.pictures);

    std::vector<uint8_t> cut = i;
    // One byte less than the smallest header; the start code is still found, so this reaches the
    // length check.
    cut.resize(6);
    struct SmCase
    {
        const char* name;
        std::vector<uint8_t> picture;
    };
    // Each picture is intra and stands alone, so a refusal comes from its header and not from the
    // rule about the order of intra pictures.
    const SmCase refused[] = {
        {"PbFrames", ShortHeaderPicture({true, 2, 2, false, false, false, true})},
        {"UnrestrictedMotionVectors", ShortHeaderPicture({true, 2, 2, true})},
        {"ArithmeticCoding", ShortHeaderPicture({true, 2, 2, false, true})},
        {"AdvancedPrediction", ShortHeaderPicture({true, 2, 2, false, false, true})},
        {"ContinuousPresence", ShortHeaderPicture({true, 2, 2, false, false, false, false, true})},
        {"ForbiddenFormat", ShortHeaderPicture({true, 0})},
        {"ReservedFormat", ShortHeaderPicture({true, 6})},
        {"ExtendedType", ShortHeaderPicture({true, 7})},
        {"PtypeMarkerBits", ShortHeaderPicture({true, 2, 0b01})},
        {"TooShort", cut},
    };
    for (const SmCase& c : refused)
    {
        CmVideoSequenceSplitterMPEG4 fresh;
        SmVideoSequenceSplitResult result;
        EXPECT_FALSE(fresh.Split(c.picture.data(), c.picture.size(), result)) << c.name;
    }
}

TEST(MPEG4Splitter, BuffersWithoutStartCodes)
{
    // The two zeros and the plain bytes hold no start code, and Split returns before looking for a
    // picture. The three-byte buffer is a bare prefix, which takes the path through emptyAtEnd
    // instead.
    for (const std::vector<uint8_t>& buffer :
         {std::vector<uint8_t>{0x00, 0x00}, std::vector<uint8_t>{0x00, 0x00, 0x01}, std::vector<uint8_t>(100, 0x11)})
    {
        CmVideoSequenceSplitterMPEG4 splitter;
        SmVideoSequenceSplitResult result;
        // A stale value that Split has to clear for the comparison below to hold.
        result.m_length = 9;
        EXPECT_TRUE(splitter.Split(buffer.data(), buffer.size(), result)) << buffer.size();
        EXPECT_EQ(SmPicture(), PictureOf(result)) << buffer.size();
    }
}

// The form is decided per sequence: a short-header sequence after an MPEG-4 one.
TEST(MPEG4Splitter, FormIsDecidedPerSequenceAndMisuseResets)
{
    const std::vector<uint8_t> mpeg4 = Concat({Headers(), VopOf(0), VopOf(1)});
    const std::vector<uint8_t> shortHeader = Concat({ShortHeaderPicture({}), ShortHeaderPicture({false})});
    CmVideoSequenceSplitterMPEG4 splitter;
    // One splitter takes both sequences without an explicit Reset: the last picture of the first
    // sequence clears the state, so the next call looks at the start code again.
    EXPECT_EQ(0u, SplitAll(splitter, mpeg4).pictures.at(1).type);
    EXPECT_EQ(1u, SplitAll(splitter, shortHeader).pictures.at(1).type);

    SmVideoSequenceSplitResult result;
    EXPECT_EQ(std::make_pair(2, std::string("Invalid source data for splitting (NULL and/or zero-length)")),
              IntegrityErrorOf([&] { splitter.Split(nullptr, 0, result); }));
    // Leaves the P picture pending, which makes the next call a continuation bound to this address
    // and size.
    ASSERT_TRUE(splitter.Split(mpeg4.data(), mpeg4.size(), result));
    EXPECT_EQ(std::make_pair(3, std::string("Invalid source data parameters for re-use by sequence splitter")),
              IntegrityErrorOf([&] { splitter.Split(mpeg4.data(), mpeg4.size() - 1, result); }));
    // Works only because the mismatch above reset the splitter before throwing; otherwise this
    // other buffer would be refused too.
    EXPECT_TRUE(SplitAll(splitter, shortHeader).complete);
}

namespace
{
struct SmStream
{
    const char* name;
    std::string encode;
    std::string format;
    uint32_t pictureType;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages instead
// of the bytes of the struct.
void PrintTo(const SmStream& stream, std::ostream* out)
{
    *out << stream.name;
}

// The names become test names, so they may hold only letters, digits and underscores. The last
// column is the picture type expected from the splitter, 1 for the short-header form.
const SmStream Streams[] = {
    {"BFrames", "-c:v mpeg4 -bf 2", "m4v", 0},
    {"ClosedGops", "-c:v mpeg4 -bf 1 -flags +cgop -sc_threshold 1000000000", "m4v", 0},
    {"QuarterPelFourMotionVectors", "-c:v mpeg4 -bf 2 -flags +qpel+mv4", "m4v", 0},
    // Without B-frames: after them Xvid writes not-coded VOPs typed intra, which end a sequence.
    {"Xvid", "-c:v libxvid -bf 0", "m4v", 0},
    {"ShortHeaderFromH263", "-c:v h263", "h263", 1},
};

class MPEG4SplitterStreams : public ::testing::TestWithParam<SmStream>
{
};
} // namespace

TEST_P(MPEG4SplitterStreams, CutsEachSequenceWhereFfmpegDoes)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / ("stream." + GetParam().format);
    // The option -g 8 limits the distance between intra pictures, each of which has to open a new
    // sequence for the splitter. The size 352x288 is one that baseline H.263 can code.
    ASSERT_EQ("", NmTestSupport::EncodeTestVideo(path, "352x288", 24, "-threads 1 -g 8 " + GetParam().encode,
                                                 GetParam().format));
    CmVideoSequenceSplitterMPEG4 splitter;
    ExpectSequencesCutLikeFfprobe(splitter, path, GetParam().pictureType);
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, MPEG4SplitterStreams, ::testing::ValuesIn(Streams),
                         [](const ::testing::TestParamInfo<SmStream>& info) { return info.param.name; });
