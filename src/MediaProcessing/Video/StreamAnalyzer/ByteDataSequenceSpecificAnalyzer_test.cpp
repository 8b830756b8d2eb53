#include "MediaProcessing/Video/StreamAnalyzer/ByteDataSequenceSpecificAnalyzer.h"

#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/GenericByteData/GenericByteData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using namespace NmStreamAnalyzerTest;

struct SmStep
{
    std::vector<uint8_t> packet;
    uint32_t kind;
    bool key = true;
    bool recognised = true;
};

// Feeds the packets in order to one analyzer and checks each answer.
void Expect(const std::vector<SmStep>& steps)
{
    CmByteDataSequenceSpecificAnalyzer analyzer;
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const NmGenericByteData::CmGenericByteData packet(steps[i].packet.data(), steps[i].packet.size());
        SmSequenceAnalysisResult result;
        result.m_kind = 99;
        result.m_keyFrame = !steps[i].key;
        EXPECT_EQ(steps[i].recognised, analyzer.Analyze(packet, result)) << "packet " << i;
        EXPECT_EQ(steps[i].kind, result.m_kind) << "packet " << i;
        EXPECT_EQ(steps[i].key, result.m_keyFrame) << "packet " << i;
    }
}

SmStep Video(uint16_t number, int64_t time, int64_t begin, bool key, uint32_t kind)
{
    return {VideoPacket({number, time, begin, key}), kind, key};
}

const std::vector<uint8_t> RawJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1};

TEST(ByteDataSequenceSpecificAnalyzer, VideoPacketsContinueLoseOrRepeat)
{
    Expect({
        Video(100, 0, 0, true, SequenceContinues),
        Video(101, 40, 0, false, SequenceContinues),
        // Sequence number 102 went missing.
        Video(103, 80, 0, false, SequencePacketsLost),
        // The time of the one before.
        Video(104, 80, 0, false, SequenceTimeDiscontinuity),
        Video(105, 120, 0, false, SequenceContinues),
        // A bare JPEG image stands on its own and leaves the stream as it was.
        {RawJpeg, SequenceIndependentImage},
        Video(106, 160, 0, false, SequenceContinues),
        // A frame time before its own sequence's begin.
        Video(107, 200, 240, false, SequenceTimeDiscontinuity),
    });
    // Sequence numbers wrap at 16 bits.
    Expect({Video(65535, 0, 0, true, SequenceContinues), Video(0, 40, 0, false, SequenceContinues)});
}

TEST(ByteDataSequenceSpecificAnalyzer, KeyFramesOpenLaterSequencesAtTheirOwnTime)
{
    Expect({
        Video(1, 0, 0, true, SequenceContinues),
        Video(2, 40, 0, false, SequenceContinues),
        // The key frame at 80 was lost; its sequence's next frame cannot be decoded.
        Video(4, 120, 80, false, SequenceKeyFrameMissing),
        // The next key frame opens a sequence at its own time and follows by number.
        Video(5, 160, 160, true, SequenceContinues),
        Video(6, 200, 160, false, SequenceContinues),
        // A frame of an earlier sequence.
        Video(7, 240, 0, false, SequenceTimeDiscontinuity),
        // A key frame that does not begin a sequence at its own time.
        Video(8, 280, 260, true, SequenceTimeDiscontinuity),
        // A key frame after lost packets.
        Video(20, 400, 400, true, SequencePacketsLost),
        // A key frame of the sequence already open.
        Video(21, 440, 400, true, SequenceTimeDiscontinuity),
        // A key frame at or before the last time.
        Video(22, 440, 440, true, SequenceTimeDiscontinuity),
    });
}

TEST(ByteDataSequenceSpecificAnalyzer, BlocksMayShareABoundaryOnlyWhenTheFirstAllows)
{
    Expect({
        {BlockPacket({0, 960, 25}), SequenceContinues},
        // Begins at the end of a block with distinct begin and end: the boundary is shared.
        {BlockPacket({960, 1920, 25, 0}), SequenceContinues},
        // Word 2 set to 2 keeps the next block from beginning at this one's end...
        {BlockPacket({1920, 2880, 25, 2}), SequenceContinues},
        {BlockPacket({2880, 3840, 25}), SequenceTimeDiscontinuity},
        // ...and so does a single image, whose begin is its end.
        {BlockPacket({5000, 5000, 1}), SequenceContinues},
        {BlockPacket({5000, 5000, 1}), SequenceTimeDiscontinuity},
        {BlockPacket({5040, 5040, 1}), SequenceContinues},
        // Times that do not fit the image count: several images need a later end.
        {BlockPacket({6000, 6000, 25}), SequenceTimeDiscontinuity},
        // Blocks and video stream packets may follow each other.
        Video(1, 7000, 7000, true, SequenceContinues),
        {BlockPacket({8000, 8960, 25}), SequenceContinues},
        // Beginning before the last block's end.
        {BlockPacket({8900, 9960, 25}), SequenceTimeDiscontinuity},
    });
}

TEST(ByteDataSequenceSpecificAnalyzer, AudioAndMetadataFollowTimesAndNumbers)
{
    Expect({
        {AudioPacket(1, 0), SequenceContinues},
        {AudioPacket(2, 20), SequenceContinues},
        {AudioPacket(4, 40), SequencePacketsLost},
        {AudioPacket(5, 40), SequenceTimeDiscontinuity},
        {AudioPacket(6, 60), SequenceContinues},
    });
    Expect({
        {MetadataPacket(9, 0), SequenceContinues},
        {MetadataPacket(10, 500), SequenceContinues},
        {MetadataPacket(12, 1000), SequencePacketsLost},
        {MetadataPacket(13, 900), SequenceTimeDiscontinuity},
        // Video may follow metadata.
        Video(1, 2000, 2000, true, SequenceContinues),
    });
}

TEST(ByteDataSequenceSpecificAnalyzer, MultiPacketsAreReadByTheirFirstAudioThenVideoThenMetadata)
{
    const std::vector<uint8_t> audio = AudioPacket(1, 0);
    const std::vector<uint8_t> video = VideoPacket({7, 40, 40, true});
    const std::vector<uint8_t> metadata = MetadataPacket(3, 40);
    std::vector<uint8_t> unknown = VideoPacket({8, 80, 40, false});
    unknown[1] = 0x40; // a single packet of type 64

    // Audio wins: a following audio packet continues it.
    Expect({{MultiPacket({video, audio, metadata}), SequenceContinues}, {AudioPacket(2, 20), SequenceContinues}});
    // Then video.
    Expect({{MultiPacket({metadata, video}), SequenceContinues}, Video(8, 80, 40, false, SequenceContinues)});
    // Then metadata.
    Expect({{MultiPacket({unknown, metadata}), SequenceContinues}, {MetadataPacket(4, 80), SequenceContinues}});
    // Nothing of the three, a single packet of an unknown type and a truncated block.
    std::vector<uint8_t> truncated = BlockPacket({0, 960, 25});
    truncated.resize(truncated.size() - 2);
    Expect({{MultiPacket({unknown}), SequenceContinues, false, false},
            {unknown, SequenceContinues, false, false},
            {truncated, SequenceContinues, false, false}});
}

// The integrity error that analysing the packets in order throws at the last one.
void ExpectMixRefused(const std::vector<std::vector<uint8_t>>& packets, const std::string& message,
                      const std::string& operation)
{
    CmByteDataSequenceSpecificAnalyzer analyzer;
    SmSequenceAnalysisResult result;
    for (size_t i = 0; i + 1 < packets.size(); ++i)
    {
        const NmGenericByteData::CmGenericByteData packet(packets[i].data(), packets[i].size());
        ASSERT_TRUE(analyzer.Analyze(packet, result));
    }
    try
    {
        analyzer.Analyze(NmGenericByteData::CmGenericByteData(packets.back().data(), packets.back().size()), result);
        ADD_FAILURE() << "no error: " << message;
    }
    catch (const NmError::CmIntegrityError& e)
    {
        EXPECT_EQ(message, e.GetMessage());
        EXPECT_EQ(0, e.GetErrorCode());
        EXPECT_NE(std::string::npos, e.GetDescription().find("CmByteDataSequenceSpecificAnalyzer::" + operation))
            << e.GetDescription();
    }
}

TEST(ByteDataSequenceSpecificAnalyzer, AudioMixesWithNoOtherTypeAndMetadataFollowsOnlyMetadata)
{
    const std::vector<uint8_t> audio = AudioPacket(1, 0);
    const std::vector<uint8_t> video = VideoPacket({1, 40, 40, true});
    const std::vector<uint8_t> block = BlockPacket({40, 80, 2});
    const std::vector<uint8_t> metadata = MetadataPacket(1, 40);
    ExpectMixRefused({audio, video}, "Cannot analyze video packets after audio packets!", "AnalyzeVideo");
    ExpectMixRefused({audio, block}, "Cannot analyze video blocks after audio packets!", "AnalyzeBlock");
    for (const auto& other : {video, block, metadata})
        ExpectMixRefused({other, audio}, "Cannot analyze audio packets after other types of Generic Byte Data",
                         "AnalyzeAudio");
    for (const auto& other : {video, block, audio})
        ExpectMixRefused({other, metadata}, "Cannot analyze metadata packets after other types of Generic Byte Data",
                         "AnalyzeMetadata");
}
} // namespace
} // namespace NmMediaProcessing
