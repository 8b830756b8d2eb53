// The H.263 sequence splitter on pictures laid out by hand and on streams of FFmpeg's H.263 and
// H.263+ encoders, cut as ffprobe cuts them.
#include "MediaProcessing/Video/VideoCodecH263/VideoSequenceSplitterH263.h"

#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitterTestSupport.h"
#include "TestSupport/BitWriter.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;
using namespace NmSplitterTest;
using NmTestSupport::CmBitWriter;

namespace
{
// Picture data after a header: no two zero bytes in a row.
void Filler(CmBitWriter& w, size_t bytes)
{
    // Padding to a byte boundary first makes the filler bytes land whole in the buffer, so a scan
    // over bytes sees exactly these values.
    w.Align();
    // The values cycle through 0x5A to 0x60, so no zero byte occurs and the filler can't imitate
    // the zero run that opens a start code.
    for (size_t i = 0; i < bytes; ++i)
        w.U(8, 0x5A + (i % 7));
}

// A picture start code, temporal reference and PTYPE bits 1 to 5.
CmBitWriter PictureStart(uint32_t temporalReference)
{
    CmBitWriter w;
    // The 22 bits of 0x20 are sixteen zeros, a one and five zeros: the 17-bit start code prefix
    // and group number 0, which marks a picture. The marker bits 10 follow the temporal reference
    // and so fill bits 30 and 31, the two lowest of byte 3. The header stands at 35 bits here, and
    // callers go on with the source format.
    w.U(22, 0x20).U(8, temporalReference).U(2, 0b10).U(3, 0);
    return w;
}

// A picture of source format 1 to 5 (or a forbidden one).
std::vector<uint8_t> Picture(bool intra, uint32_t sourceFormat = 2, size_t filler = 20)
{
    CmBitWriter w = PictureStart(7);
    // The picture type bit is 0 for intra and 1 for inter, hence the negation. These fields bring
    // the header to 50 bits, which padding turns into 7 bytes, so a picture is 7 plus `filler`
    // bytes long.
    w.U(3, sourceFormat).Flag(!intra).U(4, 0).U(5, 8).Flag(false).Flag(false);
    Filler(w, filler);
    return w.ToBytes();
}

// Fields of the extended picture type. The defaults describe an intra picture that the splitter
// accepts, so a test case overrides just the value it is about. The cases initialise by position,
// so the order of the members matters.
struct SmPlus
{
    uint32_t ufep = 1;
    uint32_t extendedSourceFormat = 2;
    uint32_t marker = 0b1000;
    uint32_t codingType = 0;
    uint32_t check = 0b001;
};

// A picture with PLUSPTYPE (source format 7).
std::vector<uint8_t> PlusPicture(const SmPlus& p, size_t filler = 20)
{
    CmBitWriter w = PictureStart(3);
    w.U(3, 7).U(3, p.ufep);
    // The optional part is written for ufep 1 alone; with other values extendedSourceFormat and
    // marker have no effect on the bytes.
    if (p.ufep == 1)
        w.U(3, p.extendedSourceFormat).U(11, 0).U(4, p.marker);
    // The mandatory part: coding type, three mode bits and a closing group that must read 001.
    w.U(3, p.codingType).U(3, 0).U(3, p.check);
    // CPM, and PQUANT.
    w.Flag(false).U(5, 8);
    Filler(w, filler);
    return w.ToBytes();
}

std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts)
{
    // Parts are joined without gaps, so a picture's expected offset is the sum of the sizes before
    // it.
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}
} // namespace

TEST(H263Splitter, PicturesOfASequenceTileTheBuffer)
{
    // With 7 header bytes the sizes are 27, 107 and 12, so the pictures start at 0, 27 and 134 and
    // end at 146, the buffer's size.
    const std::vector<uint8_t> i = Picture(true);
    const std::vector<uint8_t> p1 = Picture(false, 2, 100);
    const std::vector<uint8_t> p2 = Picture(false, 2, 5);
    const std::vector<uint8_t> buffer = Concat({i, p1, p2});
    CmVideoSequenceSplitterH263 splitter;
    // The second round runs the same splitter over the same buffer: after the last picture it must
    // begin again at index 0 without a call to Reset.
    for (int round = 0; round < 2; ++round)
    {
        const SmSplit split = SplitAll(splitter, buffer);
        EXPECT_TRUE(split.complete);
        // The leading flags are key picture and more pictures to come; offset, length and index
        // follow, and the closing 1 is the picture type the splitter reports. Only the last
        // picture has the second flag clear.
        const std::vector<SmPicture> expected = {
            {true, true, 0, i.size(), 0, 1},
            {false, true, i.size(), p1.size(), 1, 1},
            {false, false, i.size() + p1.size(), p2.size(), 2, 1},
        };
        EXPECT_EQ(expected, split.pictures) << "round " << round;
    }
}

TEST(H263Splitter, SequencesThatAreNotOneIntraPictureAndTheRest)
{
    const std::vector<uint8_t> i = Picture(true);
    const std::vector<uint8_t> p = Picture(false);
    struct SmCase
    {
        const char* name;
        std::vector<uint8_t> buffer;
        size_t picturesBeforeFailure;
    };
    // The inter picture fails at once, so nothing is delivered. In the second case the intra and
    // inter pictures come out before the third picture breaks the rule.
    const SmCase cases[] = {
        {"StartsWithInter", Concat({p, i}), 0},
        {"SecondIntra", Concat({i, p, i}), 2},
    };
    for (const SmCase& c : cases)
    {
        CmVideoSequenceSplitterH263 splitter;
        const SmSplit split = SplitAll(splitter, c.buffer);
        EXPECT_FALSE(split.complete) << c.name;
        EXPECT_EQ(c.picturesBeforeFailure, split.pictures.size()) << c.name;
        // The splitter starts over with the next buffer.
        EXPECT_TRUE(SplitAll(splitter, i).complete) << c.name;
    }
}

TEST(H263Splitter, PictureHeaderChecks)
{
    std::vector<uint8_t> wrongPtype = Picture(true);
    // Byte 3 ends in the marker bits 10; flipping both gives 01 and leaves the start code and
    // temporal reference as they were (0x1E becomes 0x1D).
    wrongPtype[3] ^= 0x03;
    std::vector<uint8_t> cut = Picture(true);
    // PTYPE runs from bit 30 to bit 42, so 5 bytes, or 40 bits, end inside it.
    cut.resize(5);
    std::vector<uint8_t> cutPlus = PlusPicture({});
    // With the optional part present, the mandatory part covers bits 59 to 67. Cutting at 64 bits
    // leaves the coding type readable but not the closing marker.
    cutPlus.resize(8);
    struct SmCase
    {
        const char* name;
        std::vector<uint8_t> picture;
        bool accepted;
    };
    // The Plus cases list ufep, format, marker, coding type and check in that order. For example
    // {0, 2, 8, 4} is coding type 4 without an optional part, so its 2 and 8 never reach the
    // stream.
    const SmCase cases[] = {
        {"Qcif", Picture(true, 2), true},
        {"SixteenCif", Picture(true, 5), true},
        {"ForbiddenFormat", Picture(true, 0), false},
        {"ReservedFormat", Picture(true, 6), false},
        {"PtypeMarkerBits", wrongPtype, false},
        {"TooShort", cut, false},
        {"PlusWithFormat", PlusPicture({}), true},
        {"PlusTooShort", cutPlus, false},
        {"PlusIntraWithoutFormat", PlusPicture({0, 2, 8, 0}), false},
        {"PlusEnhancementIntraWithoutFormat", PlusPicture({0, 2, 8, 4}), false},
        {"PlusExtendedFormatForbidden", PlusPicture({1, 0}), false},
        {"PlusExtendedFormatReserved", PlusPicture({1, 7}), false},
        {"PlusCustomFormat", PlusPicture({1, 6}), true},
        {"PlusOptionalPartMarker", PlusPicture({1, 2, 0b1001}), false},
        {"PlusUpdateReserved", PlusPicture({2}), false},
        {"PlusCodingTypeReserved", PlusPicture({1, 2, 8, 6}), false},
        {"PlusMandatoryPartMarker", PlusPicture({1, 2, 8, 0, 0b011}), false},
    };
    for (const SmCase& c : cases)
    {
        CmVideoSequenceSplitterH263 splitter;
        SmVideoSequenceSplitResult result;
        // Each buffer holds a single picture, and those to be accepted are intra, so the key flag
        // must agree with the return value; on failure it has to stay clear.
        EXPECT_EQ(c.accepted, splitter.Split(c.picture.data(), c.picture.size(), result)) << c.name;
        EXPECT_EQ(c.accepted, result.m_keyFrame) << c.name;
    }
    // Inter pictures after an intra one: PLUSPTYPE P and B pictures need no format.
    for (const uint32_t codingType : {1u, 3u, 5u})
    {
        CmVideoSequenceSplitterH263 splitter;
        // The intra picture in front carries the format; the second has ufep 0, so its zero format
        // and marker are not written.
        const SmSplit split = SplitAll(splitter, Concat({PlusPicture({}), PlusPicture({0, 0, 0, codingType})}));
        EXPECT_TRUE(split.complete) << codingType;
        ASSERT_EQ(2u, split.pictures.size()) << codingType;
        EXPECT_FALSE(split.pictures[1].key);
    }
}

TEST(H263Splitter, BuffersWithoutPictures)
{
    // Three ways to hold no picture: too few bytes for a start code, a start code with group
    // number 1 (0x84 is 1, 00001, 00), and bytes without zeros.
    for (const std::vector<uint8_t>& buffer :
         {std::vector<uint8_t>{0x00, 0x00}, std::vector<uint8_t>{0x00, 0x00, 0x84}, std::vector<uint8_t>(100, 0x11)})
    {
        CmVideoSequenceSplitterH263 splitter;
        SmVideoSequenceSplitResult result;
        // A stale value that Split must clear; otherwise the comparison with an empty picture
        // below fails.
        result.m_length = 9;
        EXPECT_TRUE(splitter.Split(buffer.data(), buffer.size(), result)) << buffer.size();
        EXPECT_EQ(SmPicture(), PictureOf(result)) << buffer.size();
    }
}

TEST(H263Splitter, Misuse)
{
    const std::vector<uint8_t> buffer = Concat({Picture(true), Picture(false)});
    // Equal bytes at another address: the splitter has to tell buffers apart by pointer, not by
    // content.
    const std::vector<uint8_t> other = buffer;
    CmVideoSequenceSplitterH263 splitter;
    SmVideoSequenceSplitResult result;
    EXPECT_EQ(std::make_pair(2, std::string("Invalid source data for splitting (NULL and/or zero-length)")),
              IntegrityErrorOf([&] { splitter.Split(nullptr, 10, result); }));
    EXPECT_EQ(2, IntegrityErrorOf([&] { splitter.Split(buffer.data(), 0, result); }).first);
    ASSERT_TRUE(splitter.Split(buffer.data(), buffer.size(), result));
    // The next check depends on this: another buffer is an error only while pictures remain in the
    // current one.
    ASSERT_TRUE(result.m_moreFrames);
    EXPECT_EQ(std::make_pair(3, std::string("Invalid source data parameters for re-use by sequence splitter")),
              IntegrityErrorOf([&] { splitter.Split(other.data(), other.size(), result); }));
    // Reset by the error: the same buffer starts again at its first picture.
    ASSERT_TRUE(splitter.Split(buffer.data(), buffer.size(), result));
    EXPECT_EQ(0u, result.m_frameIndex);
    EXPECT_TRUE(result.m_keyFrame);
}

namespace
{
struct SmStream
{
    const char* name;
    std::string encode;
    std::string size;
};

// GoogleTest finds this overload through the argument's namespace and prints the stream's name for
// a failing parameter instead of its raw bytes.
void PrintTo(const SmStream& stream, std::ostream* out)
{
    *out << stream.name;
}

// The plain h263 encoder takes only the standard picture sizes, such as CIF and QCIF. The h263p
// rows use sizes outside that set, which need the extended picture type with a custom format.
const SmStream Streams[] = {
    {"Cif", "-c:v h263", "352x288"},
    {"Qcif", "-c:v h263 -b:v 64k", "176x144"},
    {"PlusType", "-c:v h263p", "320x240"},
    {"PlusTypeOptions", "-c:v h263p -umv 1 -aiv 1 -obmc 1", "400x224"},
};

class H263SplitterStreams : public ::testing::TestWithParam<SmStream>
{
};
} // namespace

TEST_P(H263SplitterStreams, CutsEachSequenceWhereFfmpegDoes)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "stream.h263";
    // A group size of 8 makes intra pictures recur, so the stream contains several sequences,
    // while one Split buffer may hold just one intra picture.
    ASSERT_EQ(
        "", NmTestSupport::EncodeTestVideo(path, GetParam().size, 24, "-threads 1 -g 8 " + GetParam().encode, "h263"));
    CmVideoSequenceSplitterH263 splitter;
    ExpectSequencesCutLikeFfprobe(splitter, path, 1);
}

// The name becomes part of the test's name, so entries in Streams need unique names made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ffmpeg, H263SplitterStreams, ::testing::ValuesIn(Streams),
                         [](const ::testing::TestParamInfo<SmStream>& info) { return info.param.name; });
