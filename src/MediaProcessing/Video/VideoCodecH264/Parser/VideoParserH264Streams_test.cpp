// Streams made by FFmpeg's libx264 encoder, read against the values FFmpeg's own bitstream
// reader prints for them (trace_headers, turned into expected values by
// testdata/h264/trace_expected.py) and against ffprobe's picture size; every unit's text form
// says the same values and reads back into an equal unit.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264TestSupport.h"

#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

using namespace NmH264ParserTest;

namespace
{
// One encoding to test. The members are filled by position in the table below, so their order
// matters there.
struct SmStream
{
    // Also becomes the last part of the test's name, where GoogleTest allows letters, digits and
    // underscores and wants each name to be unique.
    const char* name;
    // What follows the test source in the encoding command.
    std::string encode;
    // A bitstream filter the encoded stream passes through, if any.
    std::string filter;
    // Neither side is a multiple of 16, so the encoder has to code 208x128 and crop it. The
    // picture size is then right only if the cropping is taken into account.
    std::string size = "200x120";
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside the type. Without it
// a failing case would be printed as raw bytes.
void PrintTo(const SmStream& stream, std::ostream* out)
{
    *out << stream.name;
}

// Custom matrices, so that the scaling lists carry values and not only the default flag.
std::string Matrix(int count, int first, int step)
{
    // The remainder keeps the entries between first and first + 39, however long the list.
    // Matrix(64, 16, 7) starts 16, 23, 30, 37, 44, 51, 18: the seventh entry adds 42 % 40 = 2.
    std::string text;
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + std::to_string(first + (i * step) % 40);
    return text;
}

// Each entry brings out syntax the others may lack, such as several slices per picture, scaling
// lists, other chroma formats and bit depths, or timing and aspect ratio data. The last one
// changes the cropping after encoding, through the filter.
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

class H264Streams : public ::testing::TestWithParam<SmStream>
{
};
} // namespace

// Encodes one stream, has FFmpeg's tools read it, then feeds the same bytes to the parser unit by
// unit and compares. Expected and parsed units are paired by their position in the stream.
TEST_P(H264Streams, EveryKeptElementEqualsFfmpegsReading)
{
    const SmStream& stream = GetParam();
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "stream.264";
    // The helper returns an empty string on success; any other text ends the test and is shown.
    // With one encoder thread the stream does not depend on the number of cores of the machine.
    ASSERT_EQ("", EncodeH264TestStream(path, stream.size, 12, "-threads 1 " + stream.encode, stream.filter));
    // Starts as a failure, so the check below cannot pass on a status that was not written.
    int status = -1;
    const std::vector<NmTestSupport::SmTracedUnit> expected =
        NmTestSupport::ReadTracedUnits(NmTestSupport::TraceExpected("h264", path, &status));
    ASSERT_EQ(0, status);
    const NmTestSupport::SmProbedSize probed = NmTestSupport::ProbeSize(path);
    ASSERT_NE(0u, probed.width) << "ffprobe read no picture size";

    const std::vector<std::vector<uint8_t>> units = SplitUnits(NmTestSupport::ReadFileBytes(path));
    // Must be fatal: the loop indexes both lists with one counter, and a unit missing from either
    // would shift every later comparison.
    ASSERT_EQ(expected.size(), units.size());
    // A single parser reads the whole stream, because slices can be read only with the parameter
    // sets that came before them.
    auto parser = std::make_unique<CmVideoParserH264Implementation>();
    SmH264VideoParserSettings settings;
    settings.validationLevel = 1;
    parser->SetSettings(settings);
    // Caps the output when something basic is wrong. The limit is tested between units, so the
    // unit that reaches ten is still reported in full.
    int mismatches = 0;
    for (size_t u = 0; u < units.size() && mismatches < 10; ++u)
    {
        SCOPED_TRACE(::testing::Message() << "unit " << u << ", type " << expected[u].type);
        SmParsedUnit parsed = ParseUnit(*parser, units[u]);
        // Fatal, because everything below uses the parsed unit.
        ASSERT_TRUE(parsed.parsed);
        EXPECT_EQ(expected[u].type, parsed.unit->GetNalUnitType());
        EXPECT_EQ(expected[u].header, parsed.unit->GetNalRefIdc());
        // What the unit keeps, and what its text form says.
        const std::string text = DumpOf(*parsed.unit);
        // Runs the same comparison twice, on the fields of the unit itself and on those read from
        // its text, so an element lost in just one of them is found.
        for (const FieldList& ours : {FieldsOf(*parsed.unit), FieldsOfText(text)})
        {
            // Goes through FFmpeg's elements, so every one of them must be present, while
            // additional fields on our side are not reported.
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
        // The round trip is checked both ways: the unit built from the text equals the parsed one,
        // and writing it again gives the identical text.
        const auto loaded = LoadedFromText(text);
        EXPECT_TRUE(loaded->IsEqual(*parsed.unit));
        EXPECT_EQ(text, DumpOf(*loaded));
        // The cast gives null for other kinds of unit, so the size is checked at each sequence
        // parameter set in the stream.
        if (const auto* sps = dynamic_cast<const CmParsedVideoStreamUnitH264SequenceParameterSet*>(parsed.unit.get()))
        {
            EXPECT_EQ(probed.width, sps->GetWidth());
            EXPECT_EQ(probed.height, sps->GetHeight());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Libx264, H264Streams, ::testing::ValuesIn(Streams),
                         [](const ::testing::TestParamInfo<SmStream>& info) { return info.param.name; });
