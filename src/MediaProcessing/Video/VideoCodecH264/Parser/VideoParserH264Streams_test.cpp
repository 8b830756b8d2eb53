// Streams made by FFmpeg's libx264 encoder, read against the values FFmpeg's own bitstream
// reader prints for them (trace_headers, turned into expected values by
// testdata/h264/trace_expected.py) and against ffprobe's picture size; every unit's text form
// says the same values and reads back into an equal unit.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264TestSupport.h"

#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

using namespace NmH264ParserTest;
using NmTestSupport::CommandOutput;
using NmTestSupport::ShellQuoted;

namespace
{
struct SmStream
{
    const char* name;
    // What follows the test source in the encoding command.
    std::string encode;
    // A bitstream filter the encoded stream passes through, if any.
    std::string filter;
    std::string size = "200x120";
};

void PrintTo(const SmStream& stream, std::ostream* out)
{
    *out << stream.name;
}

// Custom matrices, so that the scaling lists carry values and not only the default flag.
std::string Matrix(int count, int first, int step)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + std::to_string(first + (i * step) % 40);
    return text;
}

const SmStream Streams[] = {
    {"Baseline", "-pix_fmt yuv420p -c:v libx264 -profile:v baseline", ""},
    {"Main", "-pix_fmt yuv420p -c:v libx264 -profile:v main -bf 2", ""},
    {"HighPyramidWeighted",
     "-pix_fmt yuv420p -c:v libx264 -profile:v high -x264-params bframes=3:b-pyramid=normal:weightb=1:weightp=2", ""},
    {"Cavlc", "-pix_fmt yuv420p -c:v libx264 -coder 0", ""},
    {"FourSlices", "-pix_fmt yuv420p -c:v libx264 -slices 4", ""},
    {"InterlacedPicStruct", "-pix_fmt yuv420p -c:v libx264 -x264-params tff=1:pic-struct=1", "", "320x240"},
    {"JvtMatrices", "-pix_fmt yuv420p -c:v libx264 -x264-params cqm=jvt", ""},
    {"High422", "-pix_fmt yuv422p -c:v libx264 -profile:v high422", ""},
    {"High444Matrices",
     "-pix_fmt yuv444p -c:v libx264 -profile:v high444 -x264-params cqm4=" + Matrix(16, 6, 1) +
         ":cqm8=" + Matrix(64, 16, 7),
     ""},
    {"High10", "-pix_fmt yuv420p10le -c:v libx264 -profile:v high10", ""},
    {"VuiHrd",
     "-vf setsar=40/33 -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range pc "
     "-c:v libx264 -x264-params nal-hrd=vbr:vbv-maxrate=400:vbv-bufsize=800:bitrate=300",
     ""},
    {"ExtendedSarChromaLocation", "-vf setsar=7/5 -pix_fmt yuv420p -c:v libx264 -x264-params chromaloc=2:overscan=show",
     ""},
    {"PicStructWithoutHrd", "-pix_fmt yuv420p -c:v libx264 -x264-params pic-struct=1", ""},
    {"IntraRefresh", "-pix_fmt yuv420p -c:v libx264 -x264-params intra-refresh=1:keyint=6", ""},
    {"LeftAndTopCrop", "-pix_fmt yuv420p -c:v libx264", "h264_metadata=crop_left=16:crop_top=8"},
};

struct SmExpectedUnit
{
    int64_t type = -1;
    int64_t refIdc = -1;
    std::vector<std::pair<std::string, int64_t>> fields;
};

std::vector<SmExpectedUnit> ReadExpected(const std::string& text)
{
    std::vector<SmExpectedUnit> units;
    std::istringstream lines(text);
    std::string name;
    while (lines >> name)
    {
        if (name == "unit")
        {
            units.emplace_back();
            lines >> units.back().type >> units.back().refIdc;
            continue;
        }
        int64_t value = 0;
        lines >> value;
        units.back().fields.emplace_back(name, value);
    }
    return units;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class H264Streams : public ::testing::TestWithParam<SmStream>
{
};
} // namespace

TEST_P(H264Streams, EveryKeptElementEqualsFfmpegsReading)
{
    const SmStream& stream = GetParam();
    NmTestSupport::CmTempDirectory directory;
    const std::string encoded = directory / "encoded.264";
    const std::string path = directory / "stream.264";
    int status = -1;
    const std::string encode =
        "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=" + stream.size +
        ":rate=25 -frames:v 12 -threads 1 " + stream.encode + " -f h264 " +
        ShellQuoted(stream.filter.empty() ? path : encoded) + " 2>&1";
    ASSERT_EQ("", CommandOutput(encode, &status));
    ASSERT_EQ(0, status) << encode;
    if (!stream.filter.empty())
    {
        const std::string filter = "ffmpeg -hide_banner -loglevel error -nostdin -y -i " + ShellQuoted(encoded) +
                                   " -c copy -bsf:v " + stream.filter + " -f h264 " + ShellQuoted(path) + " 2>&1";
        ASSERT_EQ("", CommandOutput(filter, &status));
        ASSERT_EQ(0, status) << filter;
    }
    const std::string script = (NmTestSupport::SourceDirectory() / "testdata/h264/trace_expected.py").string();
    const std::vector<SmExpectedUnit> expected =
        ReadExpected(CommandOutput("python3 " + ShellQuoted(script) + " " + ShellQuoted(path), &status));
    ASSERT_EQ(0, status);
    std::istringstream probed(CommandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x " + ShellQuoted(path),
        &status));
    uint32_t probedWidth = 0;
    uint32_t probedHeight = 0;
    char separator = 0;
    probed >> probedWidth >> separator >> probedHeight;
    ASSERT_EQ(0, status);

    const std::vector<std::vector<uint8_t>> units = SplitUnits(ReadFile(path));
    ASSERT_EQ(expected.size(), units.size());
    auto parser = std::make_unique<CmVideoParserH264Implementation>();
    SmH264VideoParserSettings settings;
    settings.validationLevel = 1;
    parser->SetSettings(settings);
    int mismatches = 0;
    for (size_t u = 0; u < units.size() && mismatches < 10; ++u)
    {
        SCOPED_TRACE(::testing::Message() << "unit " << u << ", type " << expected[u].type);
        SmParsedUnit parsed = ParseUnit(*parser, units[u]);
        ASSERT_TRUE(parsed.parsed);
        EXPECT_EQ(expected[u].type, parsed.unit->GetNalUnitType());
        EXPECT_EQ(expected[u].refIdc, parsed.unit->GetNalRefIdc());
        // What the unit keeps, and what its text form says.
        const std::string text = DumpOf(*parsed.unit);
        for (const FieldList& ours : {FieldsOf(*parsed.unit), FieldsOfText(text)})
        {
            for (const auto& [name, value] : expected[u].fields)
            {
                const auto found = ours.find(name);
                if (found == ours.end())
                {
                    ADD_FAILURE() << name << " is not kept";
                    ++mismatches;
                }
                else if (found->second != value)
                {
                    ADD_FAILURE() << name << ": " << found->second << " instead of " << value;
                    ++mismatches;
                }
            }
        }
        const auto loaded = LoadedFromText(text);
        EXPECT_TRUE(loaded->IsEqual(*parsed.unit));
        EXPECT_EQ(text, DumpOf(*loaded));
        if (const auto* sps = dynamic_cast<const CmParsedVideoStreamUnitH264SequenceParameterSet*>(parsed.unit.get()))
        {
            EXPECT_EQ(probedWidth, sps->GetWidth());
            EXPECT_EQ(probedHeight, sps->GetHeight());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Libx264, H264Streams, ::testing::ValuesIn(Streams),
                         [](const ::testing::TestParamInfo<SmStream>& info) { return info.param.name; });
