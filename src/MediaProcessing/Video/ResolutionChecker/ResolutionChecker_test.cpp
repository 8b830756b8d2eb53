// The checker over key frames that ffmpeg encodes at 1920 x 1080, 1920 x 1080 and 1280 x 720.
#include "MediaProcessing/Video/ResolutionChecker/ResolutionChecker.h"

#include "Primitives/Common/GenericError.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using NmTestSupport::CmTempDirectory;

// One row of the parameter table: `encode` holds the ffmpeg options, and `format` serves both as
// the file extension and as the output format handed to the encoder.
struct SmCodec
{
    const char* name;
    uint8_t kind;
    std::string encode;
    std::string format;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of SmCodec;
// without it a failing case would show the parameter as raw bytes.
void PrintTo(const SmCodec& codec, std::ostream* out)
{
    *out << codec.name;
}

// The formats are bare video streams without a container, so the bytes of a file can go to the
// checker as they are.
const SmCodec Codecs[] = {
    {"H264", CmResolutionChecker::KindH264, "-c:v libx264 -preset ultrafast", "h264"},
    {"H265", CmResolutionChecker::KindH265, "-c:v libx265 -preset ultrafast -x265-params log-level=none", "hevc"},
    {"JPEG", CmResolutionChecker::KindJpeg, "-c:v mjpeg -pix_fmt yuvj420p", "mjpeg"},
    {"AV1", CmResolutionChecker::KindAv1, "-c:v libaom-av1 -cpu-used 8 -pix_fmt yuv420p", "obu"},
};

class ResolutionCheckerStreams : public ::testing::TestWithParam<SmCodec>
{
protected:
    // One key frame of `size`, as ffmpeg writes it.
    std::vector<uint8_t> KeyFrame(const std::string& size)
    {
        const std::string path = m_directory / (size + "." + GetParam().format);
        // EXPECT instead of ASSERT, because the fatal macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_EQ("", NmTestSupport::EncodeTestVideo(path, size, 1, GetParam().encode, GetParam().format));
        // ffprobe-style confirmation of the shown size, apart from the checker. It matters for
        // 1080 rows: H.264 codes whole 16-row macroblocks, 68 x 16 = 1088, and crops the rest, so
        // the checker must give the cropped height.
        const NmTestSupport::SmProbedSize probed = NmTestSupport::ProbeSize(path);
        EXPECT_EQ(size, std::to_string(probed.width) + "x" + std::to_string(probed.height));
        return NmTestSupport::ReadFileBytes(path);
    }

    bool Changed(const std::vector<uint8_t>& frame)
    {
        return m_checker.HasResolutionChanged(GetParam().kind, frame.data(), frame.size());
    }

    CmTempDirectory m_directory;
    // googletest builds a new fixture for each codec, so the test starts with no known size;
    // within it the calls to Changed share this state and their order matters.
    CmResolutionChecker m_checker;
};

TEST_P(ResolutionCheckerStreams, ASizeChangeIsReportedOnce)
{
    const std::vector<uint8_t> large = KeyFrame("1920x1080");
    const std::vector<uint8_t> small = KeyFrame("1280x720");
    // Bytes from which no size can be read: a run of zeros and a lone start code.
    const std::vector<uint8_t> unreadable = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};

    // With no size known yet, neither the unreadable frame nor the first readable one counts as a
    // change.
    EXPECT_FALSE(Changed(unreadable));
    EXPECT_FALSE(Changed(large));
    EXPECT_FALSE(Changed(large));
    // The unreadable frame must not wipe the remembered 1920 x 1080: if it did, the small frame
    // that follows would count as a first size and give false.
    EXPECT_FALSE(Changed(unreadable));
    EXPECT_TRUE(Changed(small));
    EXPECT_FALSE(Changed(small));
    EXPECT_TRUE(Changed(large));

    uint64_t width = 0;
    uint64_t height = 0;
    // The last size compared is 1920 x 1080, yet 1280 x 720 is expected here: the answer comes
    // from the frame passed in, not from the remembered size.
    m_checker.GetResolution(GetParam().kind, small.data(), small.size(), width, height);
    EXPECT_EQ(1280u, width);
    EXPECT_EQ(720u, height);
    EXPECT_EQ((SmResolution{1920, 1080}), m_checker.AnalyseFrame(GetParam().kind, large.data(), large.size()));
}

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Codecs, ResolutionCheckerStreams, ::testing::ValuesIn(Codecs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResolutionChecker, AChangeOfKindReplacesTheAnalyzer)
{
    CmTempDirectory directory;
    const std::string h264 = directory / "frame.h264";
    const std::string h265 = directory / "frame.hevc";
    // Fatal checks here, since the rest of the test has nothing to read without both files.
    ASSERT_EQ("", NmTestSupport::EncodeTestVideo(h264, "320x240", 1, "-c:v libx264 -preset ultrafast", "h264"));
    ASSERT_EQ("", NmTestSupport::EncodeTestVideo(h265, "352x288", 1,
                                                 "-c:v libx265 -preset ultrafast -x265-params log-level=none", "hevc"));
    const std::vector<uint8_t> first = NmTestSupport::ReadFileBytes(h264);
    const std::vector<uint8_t> second = NmTestSupport::ReadFileBytes(h265);
    CmResolutionChecker checker;
    EXPECT_EQ((SmResolution{320, 240}),
              checker.AnalyseFrame(CmResolutionChecker::KindH264, first.data(), first.size()));
    EXPECT_EQ((SmResolution{352, 288}),
              checker.AnalyseFrame(CmResolutionChecker::KindH265, second.data(), second.size()));
    // The sizes of both kinds go into the one comparison; the output size is apart from it.
    EXPECT_FALSE(checker.HasResolutionChanged(CmResolutionChecker::KindH264, first.data(), first.size()));
    // Given the size of the coming H.265 frame on purpose. If it reached the comparison, the next
    // call would find 352 x 288 already known and give false. In the same way, the false just
    // above shows that AnalyseFrame had not stored its 352 x 288 as the last size.
    checker.ComputeOutputSize(SmVideoDecoderSettings(), 352, 288);
    EXPECT_TRUE(checker.HasResolutionChanged(CmResolutionChecker::KindH265, second.data(), second.size()));
}

TEST(ResolutionChecker, KindsAboveThreeAreRefused)
{
    CmResolutionChecker checker;
    const uint8_t bytes[] = {0, 0, 0, 1, 0x67};
    // 4 is the first kind past the valid range and 255 the largest that fits the type.
    for (const uint8_t kind : {uint8_t{4}, uint8_t{10}, uint8_t{255}})
    {
        try
        {
            checker.AnalyseFrame(kind, bytes, sizeof bytes);
            // Reached only when the call returns. The cast to int prints the kind as a number; a
            // uint8_t would be streamed as a character.
            ADD_FAILURE() << "no error for kind " << int{kind};
        }
        catch (const NmError::CmIntegrityError& e)
        {
            EXPECT_EQ("Unsupported codec type for resolution analysis", e.GetMessage());
            EXPECT_EQ(3, e.GetErrorCode());
            EXPECT_NE(std::string::npos, e.GetDescription().find("CmResolutionChecker::AnalyseFrame"));
        }
    }
    // A refused kind leaves the working analyzer in place.
    EXPECT_EQ(SmResolution{}, checker.AnalyseFrame(CmResolutionChecker::KindH264, bytes, sizeof bytes));
    // The same error has to pass through the comparing call too.
    EXPECT_THROW(checker.HasResolutionChanged(4, bytes, sizeof bytes), NmError::CmIntegrityError);
}

TEST(ResolutionChecker, OutputSizeFollowsTheSettings)
{
    struct SmCase
    {
        // -1 stands for no limit in these rows, and a box of 0 x 0 goes with an output of the full
        // coded size.
        int32_t maxWidth;
        int32_t maxHeight;
        uint32_t divisor;
        uint32_t box[2];
        uint32_t output[2];
    };
    CmResolutionChecker fresh;
    EXPECT_EQ(0u, fresh.GetOutputWidth());
    EXPECT_EQ(0u, fresh.GetCodedHeight());
    // For 640 x 480 the width needs a factor of 1920 / 640 = 3 and the height only 1080 / 480 =
    // 2.25; the larger one keeps the aspect ratio, so the output is 640 x 360. Divisor 2 gives 960
    // x 540 as box and output alike. Divisor 0 must behave like 1.
    for (const SmCase& c : {SmCase{-1, -1, 1, {0, 0}, {1920, 1080}}, SmCase{640, 480, 1, {640, 480}, {640, 360}},
                            SmCase{-1, -1, 2, {960, 540}, {960, 540}}, SmCase{-1, -1, 0, {0, 0}, {1920, 1080}}})
    {
        CmResolutionChecker checker;
        SmVideoDecoderSettings settings;
        settings.m_maxWidth = c.maxWidth;
        settings.m_maxHeight = c.maxHeight;
        settings.m_scaleDivisor = c.divisor;
        checker.ComputeOutputSize(settings, 1920, 1080);
        EXPECT_EQ(1920u, checker.GetCodedWidth());
        EXPECT_EQ(1080u, checker.GetCodedHeight());
        // The width limit and divisor are streamed to tell which row failed.
        EXPECT_EQ(c.box[0], checker.GetBoxWidth()) << c.maxWidth << " " << c.divisor;
        EXPECT_EQ(c.box[1], checker.GetBoxHeight()) << c.maxWidth << " " << c.divisor;
        EXPECT_EQ(c.output[0], checker.GetOutputWidth()) << c.maxWidth << " " << c.divisor;
        EXPECT_EQ(c.output[1], checker.GetOutputHeight()) << c.maxWidth << " " << c.divisor;
    }
}
} // namespace
} // namespace NmMediaProcessing
