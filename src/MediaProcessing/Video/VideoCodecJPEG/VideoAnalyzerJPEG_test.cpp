/*
 * Checks the analyzer against a real cjpeg file, filler bytes and bad arguments. One analyzer
 * takes good and bad input in turn, which also shows that a failed call doesn't spoil the next.
 */
#include "MediaProcessing/Video/VideoCodecJPEG/VideoAnalyzerJPEG.h"

#include "Primitives/Common/GenericError.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/JpegFiles.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

namespace NmMediaProcessing
{
namespace
{
TEST(VideoAnalyzerJPEG, SizeOfABaselinePictureAndFalseForOtherBytes)
{
    NmTestSupport::CmTempDirectory directory;
    ASSERT_EQ("", NmTestSupport::MakeTestPpm(directory / "in.ppm", 1920, 1080));
    ASSERT_EQ("", NmTestSupport::Cjpeg("-baseline", directory / "in.ppm", directory / "in.jpg"));
    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(directory / "in.jpg");
    CmVideoAnalyzerJPEG analyzer;
    SmResolution resolution;
    ASSERT_TRUE(analyzer.Analyze(bytes.data(), bytes.size(), resolution));
    EXPECT_EQ((SmResolution{1920, 1080}), resolution);

    // No byte is 0xFF, so there is no JPEG marker to find. The resolution still holds 1920 x 1080
    // here, so the check below proves that it gets cleared.
    const std::vector<uint8_t> noise(1000, 0x17);
    EXPECT_FALSE(analyzer.Analyze(noise.data(), noise.size(), resolution));
    EXPECT_EQ(SmResolution(), resolution);
    // A header alone is enough.
    ASSERT_TRUE(analyzer.Analyze(bytes.data(), 700, resolution));
    EXPECT_EQ((SmResolution{1920, 1080}), resolution);
}

TEST(VideoAnalyzerJPEG, NullOrEmptyInputIsAnIntegrityError)
{
    CmVideoAnalyzerJPEG analyzer;
    SmResolution resolution;
    const uint8_t byte = 0xFF;
    // A zero length, a null pointer, and 2^31, one more than the limit. The single byte is enough
    // because the arguments are refused before the data is read.
    for (const auto& [data, size] : {std::pair<const uint8_t*, uint64_t>{&byte, 0}, {nullptr, 10}, {&byte, 1ull << 31}})
    {
        try
        {
            analyzer.Analyze(data, size, resolution);
            // Without this the test would pass when nothing is thrown.
            ADD_FAILURE() << "no error for size " << size;
        }
        catch (const NmError::CmIntegrityError& error)
        {
            EXPECT_EQ(3, error.GetErrorCode());
            EXPECT_NE(std::string::npos, std::string(error.what()).find("Invalid input parameters given"));
        }
    }
}
} // namespace
} // namespace NmMediaProcessing
