// The AV1 analyzer and factory on crafted temporal units.
#include "MediaProcessing/Video/VideoCodecAV1/VideoAnalyzerAV1.h"

#include "MediaProcessing/Video/VideoCodecAV1/AV1TestSupport.h"
#include "MediaProcessing/Video/VideoCodecAV1/VideoFactoryAV1.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;
using namespace NmAV1Test;

namespace
{
bool Analyze(ImVideoAnalyzer& analyzer, const std::vector<uint8_t>& unit, SmResolution& resolution)
{
    return analyzer.Analyze(unit.data(), unit.size(), resolution);
}

std::vector<uint8_t> KeyUnit(const SmSequence& s)
{
    return Concat(
        {TemporalDelimiter(), Obu(SequenceHeaderObu, SequencePayload(s)), Obu(FrameObu, FramePayload(s, {}))});
}

SmFrame RenderedInter(uint32_t width, uint32_t height)
{
    SmFrame f;
    f.frameType = CmAV1FrameHeader::INTER_FRAME;
    f.refreshFrameFlags = 0x02;
    f.primaryRefFrame = 0;
    f.renderDifferent = true;
    f.renderWidthMinus1 = width - 1;
    f.renderHeightMinus1 = height - 1;
    return f;
}
} // namespace

TEST(AV1Analyzer, KeyFrameSizeIsRemembered)
{
    SmSequence s;
    CmVideoFactoryAV1 factory;
    std::unique_ptr<ImVideoAnalyzer> analyzer = factory.CreateAnalyzer();
    SmResolution resolution;
    ASSERT_TRUE(Analyze(*analyzer, KeyUnit(s), resolution));
    EXPECT_EQ((SmResolution{1920, 1080}), resolution);
    // An inter frame rendered at another size reports the key frame's.
    resolution = {};
    ASSERT_TRUE(Analyze(
        *analyzer, Concat({TemporalDelimiter(), Obu(FrameObu, FramePayload(s, RenderedInter(640, 480)))}), resolution));
    EXPECT_EQ((SmResolution{1920, 1080}), resolution);
    // A unit the parser refuses.
    resolution = {};
    ASSERT_TRUE(Analyze(*analyzer, {0x80, 0x00, 0x00}, resolution));
    EXPECT_EQ((SmResolution{1920, 1080}), resolution);
}

TEST(AV1Analyzer, WithoutAKeyFrameTheFramesOwnSize)
{
    SmSequence s;
    CmVideoAnalyzerAV1 analyzer(std::make_unique<CmVideoParserAV1>());
    SmResolution resolution;
    // The sequence header alone gives no frame, hence no size.
    EXPECT_FALSE(
        Analyze(analyzer, Concat({TemporalDelimiter(), Obu(SequenceHeaderObu, SequencePayload(s))}), resolution));
    ASSERT_TRUE(Analyze(
        analyzer, Concat({TemporalDelimiter(), Obu(FrameObu, FramePayload(s, RenderedInter(640, 480)))}), resolution));
    EXPECT_EQ((SmResolution{640, 480}), resolution);
    // Not remembered: a later unit the parser refuses gives no size.
    resolution = {};
    EXPECT_FALSE(Analyze(analyzer, {0x80, 0x00, 0x00}, resolution));
    EXPECT_FALSE(Analyze(analyzer, {}, resolution));
    EXPECT_FALSE(analyzer.Analyze(nullptr, 10, resolution));
    EXPECT_EQ(SmResolution(), resolution);
}

TEST(AV1Factory, NoSplitterAndToolsThatOutliveTheFactory)
{
    auto factory = std::make_unique<CmVideoFactoryAV1>();
    EXPECT_EQ(std::make_pair(1, std::string("Sequence splitter for AV1 not implemented yet.")),
              IntegrityErrorOf([&] { factory->CreateSequenceSplitter(); }));
    std::unique_ptr<ImVideoAnalyzer> analyzer = factory->CreateAnalyzer();
    std::unique_ptr<CmVideoParserAV1> parser = factory->CreateParser();
    factory.reset();
    SmSequence s;
    SmResolution resolution;
    EXPECT_TRUE(Analyze(*analyzer, KeyUnit(s), resolution));
    EXPECT_TRUE(Parse(*parser, KeyUnit(s))->IsKeyFrame());
}
