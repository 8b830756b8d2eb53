/*
 * Runs the splitter over small generated streams and checks the offsets, lengths and indexes of
 * good frames, the refusal of misplaced key frames and the codes of the integrity errors. Each
 * test has one splitter that goes through several buffers in turn, so its return to the starting
 * state after a finished, refused or misused buffer is checked along the way.
 */
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoSequenceSplitterMxPEG.h"

#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitterTestSupport.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/MxPEGTestSupport.h"

#include <gtest/gtest.h>

namespace NmMediaProcessing
{
namespace
{
using NmSplitterTest::SmPicture;

class VideoSequenceSplitterMxPEG : public ::testing::Test
{
protected:
    NmMxPEGTest::CmStreams m_streams;
    CmVideoSequenceSplitterMxPEG m_splitter;
};

TEST_F(VideoSequenceSplitterMxPEG, KeyFrameAndDeltaFramesOnePerCall)
{
    const auto p = [&](int i) { return m_streams.Picture(160, 128, i); };
    std::vector<uint8_t> stream = m_streams.Stream({"key:" + p(0), "delta:" + p(1) + ":2:0", "delta:" + p(2) + ":3:1"});
    const auto& f = m_streams.m_frames;
    // The values stand for key frame, more frames, offset, length, frame index and picture type.
    const std::vector<SmPicture> expected = {
        {true, true, 0, f[0].length, 0, 1},
        {false, true, f[1].offset, f[1].length, 1, 1},
        {false, false, f[2].offset, f[2].length, 2, 1},
    };
    NmSplitterTest::SmSplit split = NmSplitterTest::SplitAll(m_splitter, stream);
    EXPECT_TRUE(split.complete);
    EXPECT_EQ(expected, split.pictures);

    // Ten bytes after the last frame start none.
    stream.insert(stream.end(), 10, 0xFF);
    // The insert may have moved the bytes to another address; that is accepted because the first
    // pass left no frame pending.
    split = NmSplitterTest::SplitAll(m_splitter, stream);
    EXPECT_TRUE(split.complete);
    EXPECT_EQ(expected, split.pictures);
}

TEST_F(VideoSequenceSplitterMxPEG, MisplacedKeyFramesAndMisuse)
{
    const auto p = [&](int i) { return m_streams.Picture(160, 128, i); };
    const std::vector<uint8_t> startsWithDelta = m_streams.Stream({"delta:" + p(0) + ":2:0", "key:" + p(1)});
    SmVideoSequenceSplitResult result;
    EXPECT_FALSE(m_splitter.Split(startsWithDelta.data(), startsWithDelta.size(), result));
    EXPECT_EQ(0u, result.m_length);
    const std::vector<uint8_t> twoKeys = m_streams.Stream({"key:" + p(0), "key:" + p(1)});
    ASSERT_TRUE(m_splitter.Split(twoKeys.data(), twoKeys.size(), result));
    EXPECT_TRUE(result.m_moreFrames);
    EXPECT_FALSE(m_splitter.Split(twoKeys.data(), twoKeys.size(), result));

    // The refusal above reset the splitter, so the same buffer starts again at frame 0 and leaves
    // its second frame pending for the misuse that follows.
    ASSERT_TRUE(m_splitter.Split(twoKeys.data(), twoKeys.size(), result));
    // Equal bytes in other memory: equal content does not make it the same buffer.
    const std::vector<uint8_t> other = twoKeys;
    const auto error = NmSplitterTest::IntegrityErrorOf([&] { m_splitter.Split(other.data(), other.size(), result); });
    EXPECT_EQ(3, error.first);
    EXPECT_NE(std::string::npos, error.second.find("Invalid source data parameters for re-use by sequence splitter"));
    const auto empty = NmSplitterTest::IntegrityErrorOf([&] { m_splitter.Split(nullptr, 10, result); });
    EXPECT_EQ(2, empty.first);
    EXPECT_NE(std::string::npos, empty.second.find("Invalid source data for splitting (NULL and/or zero-length)"));
    // After the errors the splitter starts afresh.
    ASSERT_TRUE(m_splitter.Split(twoKeys.data(), twoKeys.size(), result));
    EXPECT_EQ(0u, result.m_frameIndex);
}
} // namespace
} // namespace NmMediaProcessing
