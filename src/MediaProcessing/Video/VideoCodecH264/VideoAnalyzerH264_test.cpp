// The H.264 analyzer's sizes and pixel aspect ratios against ffprobe's reading of libx264 streams,
// and on units laid out bit by bit by testdata/h264/make_units.py.
#include "MediaProcessing/Video/VideoCodecH264/VideoAnalyzerH264.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264TestSupport.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <utility>

using namespace NmMediaProcessing;
using NmH264ParserTest::CraftedCase;

namespace
{
// One encoded stream to compare with ffprobe: how to encode it, what to do to it afterwards and
// its size.
struct SmStream
{
    // Also becomes the suffix of the test's name, so it has to be unique and may hold only
    // letters, digits and underscores.
    const char* name;
    std::string encode;
    // A bitstream filter the encoded stream passes through, if any.
    std::string filter;
    std::string size = "320x240";
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the bytes of the struct.
void PrintTo(const SmStream& stream, std::ostream* out)
{
    *out << stream.name;
}

// 4:3 and 40:33 are in the table of aspect_ratio_idc, while 7:5 is not and has to be written as
// explicit parts. 1080 is no multiple of the 16-line macroblock (68 * 16 = 1088), so that stream
// depends on cropping being applied.
const SmStream Streams[] = {
    {"SquareSamples", "-pix_fmt yuv420p", ""},
    {"Sar4To3", "-vf setsar=4/3 -pix_fmt yuv420p", ""},
    {"Sar40To33", "-vf setsar=40/33 -pix_fmt yuv420p", ""},
    {"ExtendedSar", "-vf setsar=7/5 -pix_fmt yuv420p", ""},
    {"FullHd", "-pix_fmt yuv420p -preset ultrafast", "", "1920x1080"},
    {"Interlaced", "-pix_fmt yuv420p -x264-params tff=1", "", "720x576"},
    {"LeftAndTopCrop", "-pix_fmt yuv420p", "h264_metadata=crop_left=16:crop_top=8"},
    {"CropOf422", "-pix_fmt yuv422p -profile:v high422", "h264_metadata=crop_right=6:crop_bottom=10", "200x120"},
};

class H264AnalyzerStreams : public ::testing::TestWithParam<SmStream>
{
};
} // namespace

TEST_P(H264AnalyzerStreams, SizeAndAspectRatioAreFfprobes)
{
    const SmStream& stream = GetParam();
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "stream.264";
    ASSERT_EQ("", NmH264ParserTest::EncodeH264TestStream(
                      path, stream.size, 3, "-threads 1 " + stream.encode + " -c:v libx264", stream.filter));
    const NmTestSupport::SmProbedSize probed = NmTestSupport::ProbeSize(path);
    // Also keeps the division at the end of the test from having a zero divisor.
    ASSERT_NE(0u, probed.sarHeight) << "ffprobe read no sample aspect ratio";

    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(path);
    CmVideoAnalyzerH264 analyzer;
    SmResolution resolution;
    ASSERT_TRUE(analyzer.Analyze(bytes.data(), bytes.size(), resolution));
    EXPECT_EQ(probed.width, resolution.m_width);
    EXPECT_EQ(probed.height, resolution.m_height);
    // Asked of the same analyzer after Analyze, so this also shows that the second query starts
    // over from the beginning of the buffer.
    const std::optional<double> ratio = analyzer.GetPixelAspectRatio(bytes.data(), bytes.size());
    ASSERT_TRUE(ratio.has_value());
    EXPECT_DOUBLE_EQ(static_cast<double>(probed.sarWidth) / static_cast<double>(probed.sarHeight), *ratio);
}

INSTANTIATE_TEST_SUITE_P(Libx264, H264AnalyzerStreams, ::testing::ValuesIn(Streams),
                         [](const ::testing::TestParamInfo<SmStream>& info) { return info.param.name; });

TEST(H264Analyzer, RemembersTheSizeOfTheLastKeyFrame)
{
    CmVideoAnalyzerH264 analyzer;
    // The order of the steps below matters, because each one relies on the size that the steps
    // before it left in the analyzer.
    SmResolution resolution;
    // A P slice, or an intra slice without a recovery point, begins no key frame: false, with the
    // slice's size left in the resolution. A unit cut off gives no size at all.
    for (const auto& [name, width] :
         {std::pair{"split_leading_p", 176u}, std::pair{"split_intra_i_p", 176u}, std::pair{"sps_truncated", 0u}})
    {
        // Cleared for each case, so the width of 0 expected for the truncated unit shows that
        // nothing was written. These cases have to come before the first key frame: with a size
        // remembered, Analyze would return true.
        resolution = SmResolution();
        const std::vector<uint8_t>& bytes = CraftedCase(name);
        EXPECT_FALSE(analyzer.Analyze(bytes.data(), bytes.size(), resolution)) << name;
        EXPECT_EQ(width, resolution.m_width) << name;
        EXPECT_FALSE(analyzer.GetPixelAspectRatio(bytes.data(), bytes.size()).has_value());
    }
    const std::vector<uint8_t>& key = CraftedCase("au_1080p");
    ASSERT_TRUE(analyzer.Analyze(key.data(), key.size(), resolution));
    EXPECT_EQ(1920u, resolution.m_width);
    EXPECT_EQ(1080u, resolution.m_height);
    const std::vector<uint8_t>& later = CraftedCase("split_leading_p");
    // Cleared so that 1920x1080 can come only from the analyzer's memory. The slice itself has a
    // width of 176, as the loop above showed.
    resolution = SmResolution();
    ASSERT_TRUE(analyzer.Analyze(later.data(), later.size(), resolution));
    EXPECT_EQ(1920u, resolution.m_width);
    EXPECT_EQ(1080u, resolution.m_height);
    // A key frame of another size replaces the one remembered.
    const std::vector<uint8_t>& small = CraftedCase("split_idr_p_p");
    // This buffer begins a key frame, so its own 176x128 is returned and takes the place of
    // 1920x1080.
    ASSERT_TRUE(analyzer.Analyze(small.data(), small.size(), resolution));
    EXPECT_EQ(176u, resolution.m_width);
    EXPECT_EQ(128u, resolution.m_height);

    // An intra picture counts as a key frame after a recovery point only.
    ASSERT_TRUE(analyzer.Analyze(key.data(), key.size(), resolution));
    const std::vector<uint8_t>& intra = CraftedCase("split_intra_i_p");
    // The remembered size was just set back to 1920x1080. Getting 1920 shows that the picture's
    // own width of 176 was turned down.
    ASSERT_TRUE(analyzer.Analyze(intra.data(), intra.size(), resolution));
    EXPECT_EQ(1920u, resolution.m_width);
    const std::vector<uint8_t>& recovery = CraftedCase("split_recovery_i_p");
    // With a recovery point in front, the intra picture's own size is taken, so the width changes
    // from 1920 to 176.
    ASSERT_TRUE(analyzer.Analyze(recovery.data(), recovery.size(), resolution));
    EXPECT_EQ(176u, resolution.m_width);
    // Intra refresh begins its sweeps at a P picture after a recovery point.
    ASSERT_TRUE(analyzer.Analyze(key.data(), key.size(), resolution));
    const std::vector<uint8_t>& refresh = CraftedCase("split_recovery_p");
    // 1920 was remembered again before this call, so a width of 176 has to come from the P picture
    // itself.
    ASSERT_TRUE(analyzer.Analyze(refresh.data(), refresh.size(), resolution));
    EXPECT_EQ(176u, resolution.m_width);
    const std::vector<uint8_t>& cut = CraftedCase("sps_truncated");
    // The unit that gave false at the start of the test now succeeds, because a size is
    // remembered: the 176x128 of the buffer before.
    ASSERT_TRUE(analyzer.Analyze(cut.data(), cut.size(), resolution));
    EXPECT_EQ(176u, resolution.m_width);
    EXPECT_EQ(128u, resolution.m_height);
}

TEST(H264Analyzer, PixelAspectRatioOfTheVui)
{
    // Begins with idc 1, so idc is looked up at idc - 1: idc 2 is 12/11 at index 1.
    const double table[] = {1.0,       12.0 / 11, 10.0 / 11, 16.0 / 11, 40.0 / 33,  24.0 / 11, 20.0 / 11, 32.0 / 11,
                            80.0 / 33, 18.0 / 11, 15.0 / 11, 64.0 / 33, 160.0 / 99, 4.0 / 3,   3.0 / 2,   2.0};
    SmH264VUIParameters vui;
    vui.aspect_ratio_info_present_flag = true;
    for (uint32_t idc = 1; idc <= 16; ++idc)
    {
        vui.aspect_ratio_idc = idc;
        // Exact comparison works because both sides come from the same division of the same two
        // numbers.
        EXPECT_EQ(table[idc - 1], CmVideoAnalyzerH264::PixelAspectRatio(vui)) << idc;
    }
    // The edges of what gives no ratio: 0 is unspecified, 17 is the first value past the table and
    // 254 the last before the extended one.
    for (uint32_t idc : {0u, 17u, 254u})
    {
        vui.aspect_ratio_idc = idc;
        EXPECT_FALSE(CmVideoAnalyzerH264::PixelAspectRatio(vui).has_value()) << idc;
    }
    vui.aspect_ratio_idc = 255;
    // Either part being zero gives no ratio, whichever it is; 65535 is the largest value a 16-bit
    // part can hold.
    for (const auto& [sarWidth, sarHeight, expected] :
         {std::tuple<uint32_t, uint32_t, std::optional<double>>{4, 3, 4.0 / 3},
          {0, 3, std::nullopt},
          {4, 0, std::nullopt},
          {65535, 1, 65535.0}})
    {
        vui.sar_width = sarWidth;
        vui.sar_height = sarHeight;
        EXPECT_EQ(expected, CmVideoAnalyzerH264::PixelAspectRatio(vui)) << sarWidth << ":" << sarHeight;
    }
    // The idc is still 255 with parts 65535:1, which gave a ratio a moment ago, so the cleared
    // flag alone has to suppress it.
    vui.aspect_ratio_info_present_flag = false;
    EXPECT_FALSE(CmVideoAnalyzerH264::PixelAspectRatio(vui).has_value());
}
