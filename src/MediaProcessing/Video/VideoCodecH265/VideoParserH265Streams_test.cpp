// Streams made by FFmpeg's libx265 encoder, read against the values FFmpeg's own bitstream reader
// prints for them (trace_headers, turned into expected values by testdata/h265/trace_expected.py)
// and against ffprobe's packets and picture size.
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "MediaProcessing/Video/VideoCodecH265/H265NalUnitSearch.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoAnalyzerH265.h"
#include "MediaProcessing/Video/VideoCodecH265/VideoParserH265.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <map>

using namespace NmMediaProcessing;

namespace
{
// One encoder setup. The name ends up in the generated test's name, so it has to be unique in the
// table and made of letters, digits and underscores only, as GoogleTest demands.
struct SmStream
{
    const char* name;
    std::string encode;
    // The encoder's own parameters, if any.
    std::string params;
    // Rows that give no size keep this one. Both numbers are multiples of 8, the smallest coding
    // block of H.265, so such a picture needs no cropping to reach its size.
    std::string size = "320x240";

    // Options for x265 are joined by colons. The log level always leads, so the list is never
    // empty and the colon is added only when more follows: the Interlaced row ends in
    // "log-level=error:interlace=tff", the Main row in "log-level=error".
    std::string Arguments() const
    {
        return "-threads 1 " + encode + " -c:v libx265 -x265-params log-level=error" + (params.empty() ? "" : ":") +
               params;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SmStream. Without it a failure would show the struct as raw bytes.
void PrintTo(const SmStream& stream, std::ostream* out)
{
    *out << stream.name;
}

// Each row brings in syntax the plain first one lacks. 1918x1078 is no multiple of 8, so the coded
// picture has to be larger and the SPS has to crop it. The delimiters of the last row supply units
// too short to be read without their start code.
const SmStream Streams[] = {
    {"Main", "-pix_fmt yuv420p", ""},
    {"Main10", "-pix_fmt yuv420p10le -profile:v main10", ""},
    {"Chroma422", "-pix_fmt yuv422p", ""},
    {"Chroma444HighTier", "-pix_fmt yuv444p", "level-idc=5.1:high-tier=1"},
    {"ConformanceWindow", "-pix_fmt yuv420p", "", "1918x1078"},
    {"SubLayers", "-pix_fmt yuv420p", "temporal-layers=1:bframes=4:b-pyramid=1"},
    {"Interlaced", "-pix_fmt yuv420p", "interlace=tff"},
    {"RepeatedHeadersAndDelimiters", "-pix_fmt yuv420p", "repeat-headers=1:aud=1:keyint=4"},
};

// What the result holds, under the names the script prints.
std::map<std::string, int64_t> FieldsOf(const ImH265VideoParserResult& r)
{
    // The names must match the script's letter for letter, because the test looks them up with
    // at(), which throws on a name missing here. A name the script doesn't print for a unit is
    // simply not compared.
    return {
        {"parameter_set_id", r.GetParameterSetId()},
        {"referenced_pps_id", r.GetReferencedPPSId()},
        {"slice_position", r.GetSlicePosition()},
        {"max_sub_layers_minus1", r.GetMaxSubLayersMinus1()},
        {"temporal_id_nesting_flag", r.GetTemporalIdNestingFlag()},
        {"profile_space", r.GetProfileSpace()},
        {"tier_flag", r.GetTierFlag()},
        {"profile_idc", r.GetProfileIdc()},
        {"profile_compatibility_flags", r.GetProfileCompatibilityFlags()},
        {"progressive_source_flag", r.GetProgressiveSourceFlag()},
        {"interlaced_source_flag", r.GetInterlacedSourceFlag()},
        {"non_packed_constraint_flag", r.GetNonPackedConstraintFlag()},
        {"frame_only_constraint_flag", r.GetFrameOnlyConstraintFlag()},
        {"constraint_flags", static_cast<int64_t>(r.GetConstraintFlags())},
        {"inbld_flag", r.GetInbldFlag()},
        {"level_idc", r.GetLevelIdc()},
        {"chroma_format_idc", r.GetChromaFormatIdc()},
        {"bit_depth_luma_minus8", r.GetBitDepthLumaMinus8()},
        {"bit_depth_chroma_minus8", r.GetBitDepthChromaMinus8()},
        {"width", r.GetWidth()},
        {"height", r.GetHeight()},
        {"max_dec_pic_buffering", r.GetMaxDecPicBuffering()},
    };
}

std::shared_ptr<ImH265VideoParserResult> ParseAt(const std::vector<uint8_t>& stream, const SmH265NalUnitInfo& unit)
{
    // Whether the parser sees a start code depends on the list the unit came from: offsets of both
    // lists count from the start of the stream. Parser and source are new for each call, so no
    // unit can lean on an earlier one.
    CmVideoParserDataSourceBufferSpan source;
    source.Append(stream.data() + unit.offset, unit.length);
    return CmVideoParserH265().ParseVideoUnit(source);
}

class H265Streams : public ::testing::TestWithParam<SmStream>
{
};
} // namespace

// Four views of one file are held against each other: the script's trace, the unit records with
// start code, those without, and ffprobe's size. The lists are matched by index alone, hence the
// checks on their lengths before the loop.
TEST_P(H265Streams, EveryUnitReadsAsFfmpegReadsIt)
{
    const SmStream& stream = GetParam();
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "stream.265";
    ASSERT_EQ("", NmTestSupport::EncodeTestVideo(path, stream.size, 12, stream.Arguments(), "hevc"));
    // Starts as a failure, so the check below passes only if the helper reports success itself.
    int status = -1;
    const std::vector<NmTestSupport::SmTracedUnit> expected =
        NmTestSupport::ReadTracedUnits(NmTestSupport::TraceExpected("h265", path, &status));
    ASSERT_EQ(0, status);
    const NmTestSupport::SmProbedSize probed = NmTestSupport::ProbeSize(path);
    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(path);

    const std::vector<SmH265NalUnitInfo> units = FindNalUnitsH265(bytes.data(), bytes.size());
    const std::vector<SmH265NalUnitInfo> payloads = FindNalUnitPayloadsH265(bytes.data(), bytes.size());
    ASSERT_EQ(expected.size(), units.size());
    ASSERT_EQ(units.size(), payloads.size());
    // Where the next unit has to begin. A first unit of 28 bytes at offset 0 makes the second one
    // due at 28; a gap or an overlap fails at the unit where it occurs, and the check after the
    // loop catches bytes left over at the end.
    uint64_t next = 0;
    bool sawVps = false;
    for (size_t u = 0; u < units.size(); ++u)
    {
        SCOPED_TRACE(::testing::Message() << "unit " << u << ", type " << expected[u].type);
        // The records tile the stream.
        EXPECT_EQ(next, units[u].offset);
        next = units[u].offset + units[u].length;
        EXPECT_EQ(expected[u].type, units[u].nalUnitType);
        EXPECT_EQ(units[u].offset + units[u].length, payloads[u].offset + payloads[u].length);

        // The unit with its start code, and without it; below 5 bytes (an access unit delimiter
        // without its start code) a unit is too short to be read.
        const auto withStartCode = ParseAt(bytes, units[u]);
        const auto bare = ParseAt(bytes, payloads[u]);
        if (payloads[u].length < 5)
        {
            EXPECT_FALSE(bare->IsParsed());
            // Unit types have six bits, 0 to 63, so 255 can't be mistaken for a real one.
            EXPECT_EQ(255, bare->GetNalUnitType());
        }
        // A bare unit that is too short is replaced by its twin with start code, so the loop
        // demands a parsed result only where there must be one.
        for (const auto& result : {withStartCode, payloads[u].length < 5 ? withStartCode : bare})
        {
            ASSERT_TRUE(result->IsParsed());
            EXPECT_EQ(expected[u].type, result->GetNalUnitType());
            EXPECT_EQ(expected[u].header, result->GetLayerId());
            const auto ours = FieldsOf(*result);
            for (const auto& [name, value] : expected[u].fields)
                EXPECT_EQ(value, ours.at(name)) << name;
        }
        EXPECT_TRUE(withStartCode->GetStartCodePrefix().empty());
        if (bare->IsParsed())
        {
            // A unit that came bare names the start code it needs in front: four bytes for
            // parameter sets, three for the rest.
            const std::vector<uint8_t> prefix =
                bare->IsParameterSet() ? std::vector<uint8_t>{0, 0, 0, 1} : std::vector<uint8_t>{0, 0, 1};
            EXPECT_EQ(prefix, bare->GetStartCodePrefix());
        }
        // Type 33 is the SPS, the unit that carries the picture size. Comparing with ffprobe shows
        // that the cropping has been taken off.
        if (units[u].nalUnitType == 33)
        {
            EXPECT_EQ(probed.width, withStartCode->GetWidth());
            EXPECT_EQ(probed.height, withStartCode->GetHeight());
        }
        // Type 32 is the VPS. Remembering it keeps the test from passing on a stream that never
        // exercised that branch.
        sawVps = sawVps || units[u].nalUnitType == 32;
    }
    EXPECT_EQ(bytes.size(), next);
    EXPECT_TRUE(sawVps);
}

// Packet by packet as the raw demuxer cuts them: the size of the first, remembered for the rest.
TEST_P(H265Streams, AnalyzerGivesFfprobesSize)
{
    const SmStream& stream = GetParam();
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "stream.265";
    ASSERT_EQ("", NmTestSupport::EncodeTestVideo(path, stream.size, 6, stream.Arguments(), "hevc"));
    const NmTestSupport::SmProbedSize probed = NmTestSupport::ProbeSize(path);
    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(path);
    const std::vector<NmTestSupport::SmProbedPacket> packets = NmTestSupport::ProbePackets(path);
    ASSERT_FALSE(packets.empty());
    // Lives across the loop on purpose: a packet without an SPS can only be answered from what an
    // earlier one left behind.
    CmVideoAnalyzerH265 analyzer;
    for (const NmTestSupport::SmProbedPacket& packet : packets)
    {
        // Checked before the pointer is formed, so a wrong packet table fails here and doesn't
        // read past the buffer.
        ASSERT_LE(packet.pos + packet.size, bytes.size());
        SmResolution resolution;
        ASSERT_TRUE(analyzer.Analyze(bytes.data() + packet.pos, packet.size, resolution)) << packet.pos;
        EXPECT_EQ((SmResolution{probed.width, probed.height}), resolution) << packet.pos;
    }
}

// Names the tests after their streams, as in Libx265/H265Streams.AnalyzerGivesFfprobesSize/Main10,
// so one stream can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Libx265, H265Streams, ::testing::ValuesIn(Streams),
                         [](const ::testing::TestParamInfo<SmStream>& info) { return info.param.name; });
