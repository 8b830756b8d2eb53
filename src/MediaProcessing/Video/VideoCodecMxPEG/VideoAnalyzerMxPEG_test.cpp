/*
 * Checks that the analyzer reports a size for a complete key or delta frame, and that cut, foreign
 * or empty input gives false or an error.
 */
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoAnalyzerMxPEG.h"

#include "MediaProcessing/Video/VideoCodecMxPEG/MxPEGTestSupport.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

namespace NmMediaProcessing
{
namespace
{
TEST(VideoAnalyzerMxPEG, SizeOfACompleteFrameOnly)
{
    NmMxPEGTest::CmStreams streams;
    const std::vector<uint8_t> stream =
        streams.Stream({"key:" + streams.Picture(640, 480, 0), "delta:" + streams.Picture(640, 480, 1) + ":2:0"});
    CmVideoAnalyzerMxPEG analyzer;
    SmResolution resolution;
    ASSERT_TRUE(analyzer.Analyze(stream.data(), stream.size(), resolution));
    EXPECT_EQ((SmResolution{640, 480}), resolution);
    // The delta frame is passed alone and after another buffer, so its size must come from its own
    // bytes.
    const std::vector<uint8_t> delta = streams.Frame(stream, 1);
    ASSERT_TRUE(analyzer.Analyze(delta.data(), delta.size(), resolution));
    EXPECT_EQ((SmResolution{640, 480}), resolution);

    // The odd start value 1 x 2 shows that a failed call does not write the resolution.
    SmResolution untouched{1, 2};
    // Dropping the last 100 bytes of the key frame keeps it from completing.
    EXPECT_FALSE(analyzer.Analyze(stream.data(), streams.m_frames[0].length - 100, untouched));
    EXPECT_EQ((SmResolution{1, 2}), untouched);
    const std::vector<uint8_t> noise(300, 0x42);
    EXPECT_FALSE(analyzer.Analyze(noise.data(), noise.size(), untouched));
    try
    {
        analyzer.Analyze(noise.data(), 0, untouched);
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmIntegrityError& error)
    {
        EXPECT_EQ(2, error.GetErrorCode());
        EXPECT_NE(std::string::npos, std::string(error.what()).find("Invalid length and/or pointer"));
    }
}
} // namespace
} // namespace NmMediaProcessing
