// The H.265 analyzer and factory on buffers of crafted units: the size of an SPS that comes with
// a random-access picture, remembered for later buffers, and malformed buffers answered from
// memory.
#include "MediaProcessing/Video/VideoCodecH265/VideoAnalyzerH265.h"

#include "MediaProcessing/Video/VideoCodecH265/H265TestSupport.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoFactoryH265.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;
using namespace NmH265Test;

namespace
{
// Parameter sets and a picture of `type` (19: IDR).
std::vector<uint8_t> KeyFrame(uint32_t width, uint32_t height, uint32_t type = 19)
{
    SmSps sps;
    sps.width = width;
    sps.height = height;
    return Concat({Nal(32, VpsPayload({})), Nal(33, SpsPayload(sps)), Nal(34, PpsPayload(0)),
                   Nal(type, SlicePayload(type, true, 0), 3)});
}

const std::vector<uint8_t> TrailingSlice = Nal(1, SlicePayload(1, true, 0));

bool Analyze(ImVideoAnalyzer& analyzer, const std::vector<uint8_t>& buffer, SmResolution& resolution)
{
    return analyzer.Analyze(buffer.data(), buffer.size(), resolution);
}
} // namespace

TEST(H265Analyzer, SizeOfTheKeyFrameIsRememberedForLaterFrames)
{
    CmVideoFactoryH265 factory;
    std::unique_ptr<ImVideoAnalyzer> analyzer = factory.CreateAnalyzer();
    SmResolution resolution;
    EXPECT_FALSE(Analyze(*analyzer, TrailingSlice, resolution));
    EXPECT_EQ(SmResolution(), resolution);

    ASSERT_TRUE(Analyze(*analyzer, KeyFrame(1280, 720), resolution));
    EXPECT_EQ((SmResolution{1280, 720}), resolution);
    resolution = {};
    ASSERT_TRUE(Analyze(*analyzer, TrailingSlice, resolution));
    EXPECT_EQ((SmResolution{1280, 720}), resolution);
    // A new sequence with another size.
    ASSERT_TRUE(Analyze(*analyzer, KeyFrame(640, 360), resolution));
    EXPECT_EQ((SmResolution{640, 360}), resolution);
}

// Decoding may begin at a BLA, IDR or CRA picture: open GOPs begin each group after the first at
// a CRA picture. With its parameter sets, such a buffer gives its size to a fresh analyzer and
// replaces the size remembered; any other picture does neither.
TEST(H265Analyzer, RandomAccessPicturesGiveTheSize)
{
    const struct
    {
        uint32_t type;
        bool key;
    } cases[] = {{16, true},
                 {17, true},
                 {18, true},
                 {19, true},
                 {20, true},
                 {21, true},
                 // Trailing, leading (RADL, RASL) and reserved pictures.
                 {0, false},
                 {1, false},
                 {7, false},
                 {8, false},
                 {9, false},
                 {22, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        CmVideoAnalyzerH265 fresh;
        SmResolution resolution;
        EXPECT_EQ(c.key, Analyze(fresh, KeyFrame(640, 360, c.type), resolution));

        CmVideoAnalyzerH265 analyzer;
        ASSERT_TRUE(Analyze(analyzer, KeyFrame(1280, 720), resolution));
        ASSERT_TRUE(Analyze(analyzer, KeyFrame(640, 360, c.type), resolution));
        resolution = {};
        ASSERT_TRUE(Analyze(analyzer, TrailingSlice, resolution));
        EXPECT_EQ((c.key ? SmResolution{640, 360} : SmResolution{1280, 720}), resolution);
    }
}

TEST(H265Analyzer, BuffersThatSayNothingOfTheSizeGiveTheKnownOne)
{
    const std::vector<uint8_t> keyFrame = KeyFrame(1920, 1080);
    std::vector<uint8_t> truncatedSps = Nal(33, SpsPayload({}));
    truncatedSps.resize(12);
    const std::vector<std::vector<uint8_t>> buffers = {
        // An IDR picture without its SPS.
        Nal(20, SlicePayload(20, true, 0)),
        // An SPS too short for its syntax next to an IDR picture.
        Concat({truncatedSps, Nal(19, SlicePayload(19, true, 0))}),
        // A slice too short for its header.
        {0x00, 0x00, 0x01, 0x26, 0x01, 0x00, 0x00},
        {0x12, 0x34, 0x56, 0x78},
    };
    for (const auto& buffer : buffers)
    {
        CmVideoAnalyzerH265 fresh;
        SmResolution resolution{7, 9};
        EXPECT_FALSE(Analyze(fresh, buffer, resolution)) << buffer.size();

        CmVideoAnalyzerH265 analyzer;
        ASSERT_TRUE(Analyze(analyzer, keyFrame, resolution));
        resolution = {};
        EXPECT_TRUE(Analyze(analyzer, buffer, resolution)) << buffer.size();
        EXPECT_EQ((SmResolution{1920, 1080}), resolution) << buffer.size();
    }
}

TEST(H265Factory, NoSplitterAndToolsThatOutliveTheFactory)
{
    auto factory = std::make_unique<CmVideoFactoryH265>();
    EXPECT_EQ(nullptr, factory->CreateSequenceSplitter());
    std::unique_ptr<ImVideoAnalyzer> analyzer = factory->CreateAnalyzer();
    std::unique_ptr<CmVideoParserH265> parser = factory->CreateParser();
    factory.reset();
    SmResolution resolution;
    EXPECT_TRUE(Analyze(*analyzer, KeyFrame(352, 288), resolution));
    CmVideoParserDataSourceBufferSpan source;
    const std::vector<uint8_t> pps = Nal(34, PpsPayload(9));
    source.Append(pps.data(), pps.size());
    EXPECT_EQ(9u, parser->ParseVideoUnit(source)->GetParameterSetId());
}
