#include "MediaProcessing/Video/StreamAnalyzer/VideoStreamAttributesAnalyzer.h"

#include "MediaProcessing/Video/StreamAnalyzer/PacketCodec.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/GenericByteData/GenericByteData.h"

#include <gtest/gtest.h>

#include <vector>

namespace NmMediaProcessing
{
namespace
{
using namespace NmStreamAnalyzerTest;

struct SmStep
{
    SmVideo video;
    bool recognised;
    uint32_t kind = AttributesUnchanged;
};

// The packets in order through AnalyzeInSequence of one analyzer.
void ExpectInSequence(const std::vector<SmStep>& steps)
{
    CmVideoStreamAttributesAnalyzer analyzer;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const std::vector<uint8_t> bytes = VideoPacket(steps[i].video);
        SmVideoStreamAttributesResult result;
        EXPECT_EQ(steps[i].recognised, analyzer.AnalyzeInSequence({bytes.data(), bytes.size()}, result))
            << "packet " << i;
        if (!steps[i].recognised)
            continue;
        EXPECT_EQ(steps[i].kind, result.m_kind) << "packet " << i;
        EXPECT_EQ(steps[i].video.codec, result.m_codec) << "packet " << i;
        EXPECT_EQ(steps[i].video.interlaced, result.m_interlaced) << "packet " << i;
        EXPECT_EQ(steps[i].video.fieldOrder, result.m_fieldOrder) << "packet " << i;
        EXPECT_EQ(steps[i].video.interlaceKind, result.m_interlaceKind) << "packet " << i;
        EXPECT_EQ(steps[i].video.orientation, result.m_orientationCode) << "packet " << i;
    }
}

TEST(VideoStreamAttributesAnalyzer, ChangesWithinASequenceAreReported)
{
    ExpectInSequence({
        {{1, 0, 0, true}, true},
        {{2, 40, 0, false}, true},
        // Turned upside down.
        {{3, 80, 0, false, 10, false, false, 0, 3}, true, AttributesChanged},
        {{4, 120, 0, false, 10, false, false, 0, 3}, true},
        // Interlaced from here, then another interlace kind, then the other field first.
        {{5, 160, 0, false, 10, true, false, 1, 3}, true, AttributesChanged},
        {{6, 200, 0, false, 10, true, false, 2, 3}, true, AttributesChanged},
        {{7, 240, 0, false, 10, true, true, 2, 3}, true, AttributesChanged},
        // Another codec.
        {{8, 280, 0, false, 14, true, true, 2, 3}, true, AttributesChanged},
        // A key frame may change everything.
        {{9, 320, 320, true, 10}, true},
        // Packets were lost in between: still compared.
        {{11, 360, 320, false, 10, false, false, 0, 1}, true, AttributesChanged},
    });
}

TEST(VideoStreamAttributesAnalyzer, InconsistentInterlacingAndBrokenSequencesAreNotCompared)
{
    ExpectInSequence({
        {{1, 0, 0, true}, true},
        // Field order or interlace kind on a progressive picture.
        {{2, 40, 0, false, 10, false, true, 0}, true, AttributesInconsistent},
        {{3, 80, 0, false, 10, false, false, 2}, true, AttributesInconsistent},
        {{4, 120, 0, false}, true},
        // A frame of a sequence whose key frame was lost is taken as it is.
        {{6, 200, 160, false, 10, false, false, 0, 7}, true},
        // The time goes back: the stream is forgotten...
        {{7, 200, 160, false}, false},
        // ...and starts again at the next packet, a frame without its key frame.
        {{8, 240, 160, false, 10, false, false, 0, 2}, true},
        {{9, 280, 160, false, 10, false, false, 0, 2}, true},
    });
}

TEST(VideoStreamAttributesAnalyzer, PacketsWithoutUsableVideoReset)
{
    CmVideoStreamAttributesAnalyzer analyzer;
    SmVideoStreamAttributesResult result;
    const std::vector<uint8_t> key = VideoPacket({1, 0, 0, true, 10, false, false, 0, 4});
    ASSERT_TRUE(analyzer.AnalyzeInSequence({key.data(), key.size()}, result));

    // A non-key frame of an intra-only codec has no strict access record.
    const std::vector<uint8_t> jpeg = VideoPacket({2, 40, 0, false, 1});
    EXPECT_FALSE(analyzer.AnalyzeInSequence({jpeg.data(), jpeg.size()}, result));
    EXPECT_FALSE(analyzer.Analyze({jpeg.data(), jpeg.size()}, result));
    // After the reset the next packet opens a new stream and is compared with nothing.
    const std::vector<uint8_t> next = VideoPacket({3, 80, 0, false, 10, false, false, 0, 0});
    ASSERT_TRUE(analyzer.AnalyzeInSequence({next.data(), next.size()}, result));
    EXPECT_EQ(AttributesUnchanged, result.m_kind);

    // Audio carries no video: the sequence analysis takes it, the attributes do not.
    CmVideoStreamAttributesAnalyzer audioFirst;
    const std::vector<uint8_t> audio = AudioPacket(1, 0);
    EXPECT_FALSE(audioFirst.AnalyzeInSequence({audio.data(), audio.size()}, result));
    EXPECT_FALSE(audioFirst.Analyze({audio.data(), audio.size()}, result));
    // Audio after video within one sequence analysis is a caller error.
    EXPECT_THROW(analyzer.AnalyzeInSequence({audio.data(), audio.size()}, result), NmError::CmIntegrityError);
}

TEST(VideoStreamAttributesAnalyzer, AnalyzeStandsAloneAndForgetsTheSequence)
{
    CmVideoStreamAttributesAnalyzer analyzer;
    SmVideoStreamAttributesResult result;
    const std::vector<uint8_t> key = VideoPacket({1, 0, 0, true});
    const std::vector<uint8_t> turned = VideoPacket({2, 0, 0, false, 10, false, false, 0, 7});
    ASSERT_TRUE(analyzer.AnalyzeInSequence({key.data(), key.size()}, result));
    // On its own a changed non-key frame is no change, and its repeated time is no break.
    ASSERT_TRUE(analyzer.Analyze({turned.data(), turned.size()}, result));
    EXPECT_EQ(AttributesUnchanged, result.m_kind);
    EXPECT_EQ(7u, result.m_orientationCode);
    ASSERT_TRUE(analyzer.AnalyzeInSequence({turned.data(), turned.size()}, result));
    EXPECT_EQ(AttributesUnchanged, result.m_kind);
    const std::vector<uint8_t> inconsistent = VideoPacket({3, 40, 0, false, 10, false, true, 1});
    ASSERT_TRUE(analyzer.Analyze({inconsistent.data(), inconsistent.size()}, result));
    EXPECT_EQ(AttributesInconsistent, result.m_kind);

    // Blocks and bare JPEG images are key frames with the attributes of their headers.
    const std::vector<uint8_t> block = BlockPacket({1000, 1960, 25, 0, 10, true, 10});
    ASSERT_TRUE(analyzer.AnalyzeInSequence({block.data(), block.size()}, result));
    EXPECT_EQ(AttributesUnchanged, result.m_kind);
    EXPECT_TRUE(result.m_interlaced);
    EXPECT_EQ(10u, result.m_orientationCode);
}

TEST(PacketCodec, VideoPacketsNameTheirCodec)
{
    struct SmCase
    {
        std::vector<uint8_t> packet;
        bool known;
        uint32_t codec;
    };
    const std::vector<uint8_t> hevc = VideoPacket({1, 0, 0, false, 14});
    const std::vector<SmCase> cases = {
        {hevc, true, 14},
        // Read leniently: a non-key frame of JPEG still names its codec.
        {VideoPacket({1, 0, 0, false, 1}), true, 1},
        {BlockPacket({0, 960, 25}), true, 10},
        {{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1}, true, 1},
        {MultiPacket({AudioPacket(1, 0), hevc}), true, 14},
        {AudioPacket(1, 0), false, 0},
        {MetadataPacket(1, 0), false, 0},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        uint32_t codec = 77;
        EXPECT_EQ(cases[i].known, GetPacketCodec({cases[i].packet.data(), cases[i].packet.size()}, codec)) << i;
        EXPECT_EQ(cases[i].known ? cases[i].codec : 77u, codec) << i;
    }
}
} // namespace
} // namespace NmMediaProcessing
