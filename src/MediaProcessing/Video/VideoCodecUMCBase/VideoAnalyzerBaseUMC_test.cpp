// The kit-based analyzers on streams made by ffmpeg, against the size ffprobe reads.
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoFactoryH263.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoFactoryMPEG4.h"
#include "Primitives/Common/GenericError.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using NmTestSupport::CmTempDirectory;

// One row drives every test of the fixture below: h263 picks the file extension, the format given
// to the encoder and the factory, while encode and size go to the encoder as they stand.
struct SmCase
{
    const char* name;
    bool h263;
    std::string encode;
    std::string size;
    // Every picture header of plain H.263 carries the picture size.
    bool sizeInEveryFrame;
};

// GoogleTest finds this by argument-dependent lookup, so a failure prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const SmCase& c, std::ostream* out)
{
    *out << c.name;
}

// With -g 5 intra pictures are at most five apart, so a stream of six or more packets has a second
// one for the later-frames test. 178x146 is no multiple of 16 in either direction (11 * 16 + 2 by
// 9 * 16 + 2), so a size rounded to whole macroblocks would show up as wrong.
const SmCase Cases[] = {
    {"Mpeg4", false, "-c:v mpeg4 -g 5", "320x240", false},
    {"Mpeg4OddSize", false, "-c:v mpeg4 -g 5", "178x146", false},
    {"Mpeg4BFrames", false, "-c:v mpeg4 -g 5 -bf 2", "352x288", false},
    {"H263Cif", true, "-c:v h263 -g 5", "352x288", true},
    {"H263Qcif", true, "-c:v h263 -g 5", "176x144", true},
    {"H263Plus", true, "-c:v h263p -g 5", "320x240", false},
};

class VideoAnalyzerBaseUMCStreams : public ::testing::TestWithParam<SmCase>
{
protected:
    void SetUp() override
    {
        const SmCase& c = GetParam();
        m_path = m_directory / (c.h263 ? "stream.h263" : "stream.m4v");
        // A fatal failure here ends SetUp and GoogleTest then skips the test body, so no test
        // reads packets of a stream that was not made.
        ASSERT_EQ("", NmTestSupport::EncodeTestVideo(m_path, c.size, 6, c.encode, c.h263 ? "h263" : "m4v"));
        m_bytes = NmTestSupport::ReadFileBytes(m_path);
        m_packets = NmTestSupport::ProbePackets(m_path);
        ASSERT_GE(m_packets.size(), 6u);
        m_probed = NmTestSupport::ProbeSize(m_path);
        std::unique_ptr<ImVideoFactory> factory;
        if (c.h263)
            factory = std::make_unique<CmVideoFactoryH263>();
        else
            factory = std::make_unique<CmVideoFactoryMPEG4>();
        // The factory is local and gone when SetUp returns, so the analyzer has to work without
        // it.
        m_analyzer = factory->CreateAnalyzer();
        ASSERT_NE(nullptr, factory->CreateSequenceSplitter());
    }

    // Takes pos as an offset into the file bytes; the pointer holds only while m_bytes is
    // unchanged, and the length comes separately from the packet.
    const uint8_t* Packet(size_t index) const { return m_bytes.data() + m_packets[index].pos; }

    CmTempDirectory m_directory;
    std::string m_path;
    std::vector<uint8_t> m_bytes;
    std::vector<NmTestSupport::SmProbedPacket> m_packets;
    NmTestSupport::SmProbedSize m_probed;
    std::unique_ptr<ImVideoAnalyzer> m_analyzer;
};

TEST_P(VideoAnalyzerBaseUMCStreams, FirstFrameGivesFfprobesSize)
{
    SmResolution resolution;
    ASSERT_TRUE(m_analyzer->Analyze(Packet(0), m_packets[0].size, resolution));
    EXPECT_EQ(m_probed.width, resolution.m_width);
    EXPECT_EQ(m_probed.height, resolution.m_height);
    // The whole stream starts with the same headers.
    SmResolution whole;
    ASSERT_TRUE(m_analyzer->Analyze(m_bytes.data(), m_bytes.size(), whole));
    EXPECT_EQ(resolution, whole);
}

TEST_P(VideoAnalyzerBaseUMCStreams, BufferCutInsideAFrameGivesFalseAndLeavesTheSize)
{
    SmResolution resolution;
    ASSERT_TRUE(m_analyzer->Analyze(Packet(0), m_packets[0].size, resolution));
    // The second half of the first frame: no headers and no start code.
    const uint64_t half = m_packets[0].size / 2;
    // No case has the size 7x9, so any write to the result on a failed call is seen.
    SmResolution untouched{7, 9};
    // Subtracting half keeps the range inside the packet for odd sizes too: 101 bytes give an
    // offset of 50 and a length of 51.
    EXPECT_FALSE(m_analyzer->Analyze(Packet(0) + half, m_packets[0].size - half, untouched));
    EXPECT_EQ((SmResolution{7, 9}), untouched);
    // Nothing is remembered from the first call.
    EXPECT_FALSE(m_analyzer->Analyze(Packet(0) + half, m_packets[0].size - half, untouched));
    EXPECT_EQ((SmResolution{7, 9}), untouched);
}

TEST_P(VideoAnalyzerBaseUMCStreams, LaterFramesNeedHeadersOfTheirOwn)
{
    for (size_t i = 1; i < m_packets.size(); ++i)
    {
        SmResolution resolution{7, 9};
        const bool known = m_analyzer->Analyze(Packet(i), m_packets[i].size, resolution);
        if (GetParam().sizeInEveryFrame)
        {
            EXPECT_TRUE(known) << i;
            EXPECT_EQ((SmResolution{m_probed.width, m_probed.height}), resolution) << i;
        }
        else if (!known)
        {
            EXPECT_EQ((SmResolution{7, 9}), resolution) << i;
        }
        // MPEG-4 repeats its headers with every intra frame (-g 5).
        if (!GetParam().h263 && m_packets[i].key)
        {
            EXPECT_TRUE(known) << i;
        }
        // A later intra picture of H263Plus meets neither this check nor the one above, so both
        // answers pass for it; a false answer must still leave the size alone.
        if (!GetParam().sizeInEveryFrame && !m_packets[i].key)
        {
            EXPECT_FALSE(known) << i;
        }
    }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Streams, VideoAnalyzerBaseUMCStreams, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VideoAnalyzerBaseUMC, NullOrEmptyInputIsAnIntegrityError)
{
    for (const bool h263 : {false, true})
    {
        std::unique_ptr<ImVideoAnalyzer> analyzer =
            h263 ? CmVideoFactoryH263().CreateAnalyzer() : CmVideoFactoryMPEG4().CreateAnalyzer();
        const uint8_t byte = 0;
        SmResolution resolution;
        // Each pair breaks one condition alone: a null pointer with a length of 4, then a valid
        // pointer with a length of 0.
        for (const auto& [data, size] : {std::pair<const uint8_t*, uint64_t>{nullptr, 4}, {&byte, 0}})
        {
            try
            {
                analyzer->Analyze(data, size, resolution);
                // Reached only if Analyze returns; it records the failure without throwing, so the
                // remaining pairs still run.
                ADD_FAILURE() << "no error";
            }
            catch (const NmError::CmIntegrityError& e)
            {
                EXPECT_EQ("Null input parameters given", e.GetMessage());
                EXPECT_EQ(3, e.GetErrorCode());
            }
        }
    }
}

TEST(VideoAnalyzerBaseUMC, BytesWithoutAStreamGiveFalse)
{
    // The inputs go from a single byte, through the bytes 0 0 1 alone and with a short tail, to 64
    // bytes without any zero.
    const std::vector<std::vector<uint8_t>> inputs = {
        {0x12}, {0, 0, 1}, {0, 0, 1, 0xB6, 0xFF, 0xFF, 0xFF, 0xFF}, std::vector<uint8_t>(64, 0xAA)};
    for (const bool h263 : {false, true})
    {
        // One analyzer takes all the inputs in turn, so a leftover of one would show in the next.
        std::unique_ptr<ImVideoAnalyzer> analyzer =
            h263 ? CmVideoFactoryH263().CreateAnalyzer() : CmVideoFactoryMPEG4().CreateAnalyzer();
        for (const auto& input : inputs)
        {
            SmResolution resolution{7, 9};
            EXPECT_FALSE(analyzer->Analyze(input.data(), input.size(), resolution)) << h263 << " " << input.size();
            EXPECT_EQ((SmResolution{7, 9}), resolution);
        }
    }
}
} // namespace
} // namespace NmMediaProcessing
