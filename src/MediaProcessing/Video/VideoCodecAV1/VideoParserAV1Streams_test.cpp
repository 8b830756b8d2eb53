// Streams made by FFmpeg's libaom, SVT-AV1 and rav1e encoders, read temporal unit by temporal
// unit against the values FFmpeg's own bitstream reader prints for them (trace_headers, turned
// into expected values by testdata/av1/trace_expected.py) and against ffprobe's picture size.
#include "MediaProcessing/Video/VideoCodecAV1/AV1TestSupport.h"
#include "MediaProcessing/Video/VideoCodecAV1/VideoAnalyzerAV1.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

using namespace NmMediaProcessing;

namespace
{
// One encoder setup: `encode` holds the FFmpeg options and `size` the picture size to encode,
// 320x240 unless the row gives its own.
struct SmStream
{
    const char* name;
    std::string encode;
    std::string size = "320x240";
};

// GoogleTest finds this overload through the namespace of its argument and prints the name in
// failure messages instead of the raw bytes of the struct.
void PrintTo(const SmStream& stream, std::ostream* out)
{
    *out << stream.name;
}

// The names become parts of test names, so they have to be unique and made of letters, digits and
// underscores.
const SmStream Streams[] = {
    {"Aom", "-pix_fmt yuv420p -c:v libaom-av1 -cpu-used 8"},
    {"AomErrorResilientWithFrameIds", "-pix_fmt yuv420p -c:v libaom-av1 -cpu-used 8 -error-resilience default"},
    {"AomOddSize", "-pix_fmt yuv420p -c:v libaom-av1 -cpu-used 8", "318x238"},
    {"Aom444TenBit", "-pix_fmt yuv444p10le -c:v libaom-av1 -cpu-used 8"},
    {"Aom422TwelveBit", "-pix_fmt yuv422p12le -c:v libaom-av1 -cpu-used 8"},
    {"AomMonochrome", "-pix_fmt gray -c:v libaom-av1 -cpu-used 8"},
    {"AomColourDescription",
     "-pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range pc -c:v libaom-av1 "
     "-cpu-used 8"},
    {"Svt", "-pix_fmt yuv420p -c:v libsvtav1"},
    {"SvtSuperres", "-pix_fmt yuv420p -c:v libsvtav1 -svtav1-params superres-mode=1:superres-denom=16"},
    {"Rav1e", "-pix_fmt yuv420p -c:v librav1e -speed 10"},
    {"Rav1eTenBit", "-pix_fmt yuv420p10le -c:v librav1e -speed 10"},
};

// Sequence header elements FFmpeg prints that the parser does not keep.
const std::set<std::string> NotKept = {"decoder_buffer_delay", "encoder_buffer_delay", "low_delay_mode_flag",
                                       "trailing_one_bit", "trailing_zero_bit"};

using Fields = std::vector<std::pair<std::string, int64_t>>;

// What the trace says about one temporal unit. Sequence headers stay lists in printed order,
// because the test walks through them; frames are maps, because the test looks their values up by
// name.
struct SmExpectedUnit
{
    std::vector<Fields> sequences;
    std::vector<std::map<std::string, int64_t>> frames;
};

// Parses the line format of the trace: "unit", "sequence" and "frame" open a record, and other
// lines are a name and a number that go to the open record. The lines "unit", "sequence",
// "seq_profile 0" give one unit with one sequence that holds the pair seq_profile and 0. A "unit"
// line has to come before the first "sequence" or "frame", since both append to units.back().
std::vector<SmExpectedUnit> ReadExpected(const std::string& text)
{
    std::vector<SmExpectedUnit> units;
    std::istringstream lines(text);
    // At most one of the two pointers is set, and it names the record that takes the next values.
    // They point into vectors that may move their elements when they grow, so each append to a
    // vector also sets or clears them.
    Fields* sequence = nullptr;
    std::map<std::string, int64_t>* frame = nullptr;
    for (std::string line; std::getline(lines, line);)
    {
        if (line == "unit")
        {
            units.emplace_back();
            // Values between "unit" and the next "sequence" or "frame" belong to no record and are
            // dropped.
            sequence = nullptr;
            frame = nullptr;
        }
        else if (line == "sequence")
        {
            sequence = &units.back().sequences.emplace_back();
            frame = nullptr;
        }
        else if (line == "frame")
        {
            frame = &units.back().frames.emplace_back();
            sequence = nullptr;
        }
        else
        {
            std::istringstream words(line);
            std::string name;
            int64_t value = 0;
            // A line without a number after the name leaves the value at 0.
            words >> name >> value;
            // A name repeated within a sequence stays as a second pair, whereas in a frame the
            // later value replaces the earlier one.
            if (sequence != nullptr)
                sequence->emplace_back(name, value);
            else if (frame != nullptr)
                (*frame)[name] = value;
        }
    }
    return units;
}

// Spreads a list over indexed names as the trace prints them: the values 8 and 5 under
// seq_level_idx become seq_level_idx[0] = 8 and seq_level_idx[1] = 5.
template <class Vector> void AddList(std::map<std::string, int64_t>& f, const std::string& name, const Vector& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        f[name + "[" + std::to_string(i) + "]"] = values[i];
}

// Every element of the sequence header under FFmpeg's name for it.
std::map<std::string, int64_t> FieldsOf(const CmAV1SequenceHeader& h)
{
    std::map<std::string, int64_t> f = {
        {"seq_profile", h.seq_profile},
        {"still_picture", h.still_picture},
        {"reduced_still_picture_header", h.reduced_still_picture_header},
        {"timing_info_present_flag", h.timing_info_present_flag},
        {"num_units_in_display_tick", h.num_units_in_display_tick},
        {"time_scale", h.time_scale},
        {"equal_picture_interval", h.equal_picture_interval},
        {"num_ticks_per_picture_minus_1", h.num_ticks_per_picture_minus_1},
        {"decoder_model_info_present_flag", h.decoder_model_info_present_flag},
        {"buffer_delay_length_minus_1", h.buffer_delay_length_minus_1},
        {"num_units_in_decoding_tick", h.num_units_in_decoding_tick},
        {"buffer_removal_time_length_minus_1", h.buffer_removal_time_length_minus_1},
        {"frame_presentation_time_length_minus_1", h.frame_presentation_time_length_minus_1},
        {"initial_display_delay_present_flag", h.initial_display_delay_present_flag},
        {"operating_points_cnt_minus_1", h.operating_points_cnt_minus_1},
        {"frame_width_bits_minus_1", h.frame_width_bits_minus_1},
        {"frame_height_bits_minus_1", h.frame_height_bits_minus_1},
        {"max_frame_width_minus_1", h.max_frame_width_minus_1},
        {"max_frame_height_minus_1", h.max_frame_height_minus_1},
        {"frame_id_numbers_present_flag", h.frame_id_numbers_present_flag},
        {"delta_frame_id_length_minus_2", h.delta_frame_id_length_minus_2},
        {"additional_frame_id_length_minus_1", h.additional_frame_id_length_minus_1},
        {"use_128x128_superblock", h.use_128x128_superblock},
        {"enable_filter_intra", h.enable_filter_intra},
        {"enable_intra_edge_filter", h.enable_intra_edge_filter},
        {"enable_interintra_compound", h.enable_interintra_compound},
        {"enable_masked_compound", h.enable_masked_compound},
        {"enable_warped_motion", h.enable_warped_motion},
        {"enable_dual_filter", h.enable_dual_filter},
        {"enable_order_hint", h.enable_order_hint},
        {"enable_jnt_comp", h.enable_jnt_comp},
        {"enable_ref_frame_mvs", h.enable_ref_frame_mvs},
        {"seq_choose_screen_content_tools", h.seq_choose_screen_content_tools},
        {"seq_force_screen_content_tools", h.seq_force_screen_content_tools},
        {"seq_choose_integer_mv", h.seq_choose_integer_mv},
        {"seq_force_integer_mv", h.seq_force_integer_mv},
        {"order_hint_bits_minus_1", h.order_hint_bits_minus_1},
        {"enable_superres", h.enable_superres},
        {"enable_cdef", h.enable_cdef},
        {"enable_restoration", h.enable_restoration},
        {"high_bitdepth", h.high_bitdepth},
        {"twelve_bit", h.twelve_bit},
        {"mono_chrome", h.mono_chrome},
        {"color_description_present_flag", h.color_description_present_flag},
        {"color_primaries", h.color_primaries},
        {"transfer_characteristics", h.transfer_characteristics},
        {"matrix_coefficients", h.matrix_coefficients},
        {"color_range", h.color_range},
        {"subsampling_x", h.subsampling_x},
        {"subsampling_y", h.subsampling_y},
        {"chroma_sample_position", h.chroma_sample_position},
        {"separate_uv_delta_q", h.separate_uv_delta_q},
        {"film_grain_params_present", h.film_grain_params_present},
    };
    // The per-operating-point elements need an index in their names, so they cannot stand in the
    // table above.
    AddList(f, "operating_point_idc", h.operating_point_idc);
    AddList(f, "seq_level_idx", h.seq_level_idx);
    AddList(f, "seq_tier", h.seq_tier);
    AddList(f, "decoder_model_present_for_this_op", h.decoder_model_present_for_this_op);
    AddList(f, "initial_display_delay_present_for_this_op", h.initial_display_delay_present_for_this_op);
    AddList(f, "initial_display_delay_minus_1", h.initial_display_delay_minus_1);
    return f;
}

// The frame values to compare, under the trace's names. A header that shows an existing frame
// counts as shown, whatever its own show_frame holds. A name added here must also be in the
// trace's frame records, because the test looks it up there with at().
std::map<std::string, int64_t> FieldsOf(const CmAV1FrameHeader& h)
{
    return {{"show_existing_frame", h.show_existing_frame},
            {"frame_type", h.GetFrameType()},
            {"show_frame", h.show_existing_frame != 0 ? 1 : h.show_frame},
            {"refresh_frame_flags", h.refresh_frame_flags},
            {"order_hint", h.order_hint},
            {"UpscaledWidth", h.UpscaledWidth},
            {"FrameHeight", h.FrameHeight},
            {"RenderWidth", h.RenderWidth},
            {"RenderHeight", h.RenderHeight}};
}

// The frame header a unit's result holds: that of the unit's first frame header OBU that shows a
// new frame, else that of its last frame header or frame OBU.
const std::map<std::string, int64_t>* ReportedFrame(const SmExpectedUnit& unit)
{
    // Mirrors the parser, where the first such header becomes current and later frame OBUs report
    // it. For a header that shows an existing frame, then one for a new frame, then a frame OBU,
    // the second is returned.
    for (const auto& frame : unit.frames)
    {
        if (frame.at("obu_type") == NmAV1Test::FrameHeaderObu && frame.at("show_existing_frame") == 0)
            return &frame;
    }
    // Null stands for a unit without frames, for which the parser's result must hold no frame
    // header either.
    return unit.frames.empty() ? nullptr : &unit.frames.back();
}

// Adds nothing to the GoogleTest base but the parameter type and the suite name.
class AV1Streams : public ::testing::TestWithParam<SmStream>
{
};
} // namespace

// Encodes a stream, gets its trace and packet positions from FFmpeg's tools, cuts the file at the
// packet bounds and compares each piece with the trace record of the same index. The units run in
// stream order through one parser, so state carried from unit to unit is tested as well.
TEST_P(AV1Streams, EveryTemporalUnitReadsAsFfmpegReadsIt)
{
    const SmStream& stream = GetParam();
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "stream.obu";
    // A non-empty return value fails the test here and is shown in the message.
    ASSERT_EQ("", NmTestSupport::EncodeTestVideo(path, stream.size, 10, "-threads 1 " + stream.encode, "obu"));
    // Starts as a failure value, so a call that leaves it untouched does not pass the check below.
    int status = -1;
    const std::vector<SmExpectedUnit> expected = ReadExpected(NmTestSupport::TraceExpected("av1", path, &status));
    ASSERT_EQ(0, status);
    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(path);
    const std::vector<NmTestSupport::SmProbedPacket> packets = NmTestSupport::ProbePackets(path);
    // The loop uses one index for both lists, so a differing count has to stop the test before it.
    ASSERT_EQ(expected.size(), packets.size());
    const NmTestSupport::SmProbedSize probed = NmTestSupport::ProbeSize(path);

    // Kept for the whole stream: later units may come without a sequence header and need the one
    // read before.
    CmVideoParserAV1 parser;
    // The analyzer gets a parser of its own. With a shared one, every unit would be parsed twice
    // and the second pass would start from state the first had already changed.
    CmVideoAnalyzerAV1 analyzer(std::make_unique<CmVideoParserAV1>());
    bool sawSequenceHeader = false;
    for (size_t u = 0; u < packets.size(); ++u)
    {
        SCOPED_TRACE(::testing::Message() << "temporal unit " << u);
        // Checked before the iterators are formed, since a range past the end of the file's bytes
        // would be undefined.
        ASSERT_LE(packets[u].pos + packets[u].size, bytes.size());
        const std::vector<uint8_t> unit(bytes.begin() + static_cast<std::ptrdiff_t>(packets[u].pos),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(packets[u].pos + packets[u].size));
        const auto result = NmAV1Test::Parse(parser, unit);
        const CmAV1VideoParserResult& concrete = NmAV1Test::Concrete(result);

        // Works in both directions: a unit without a sequence header must report none, even though
        // the parser still remembers an earlier one.
        ASSERT_EQ(!expected[u].sequences.empty(), concrete.SequenceHeader().has_value());
        if (!expected[u].sequences.empty())
        {
            sawSequenceHeader = true;
            const auto ours = FieldsOf(*concrete.SequenceHeader());
            // With several sequence headers in a unit, the last is the one the result is expected
            // to hold. The loop runs over the trace's names, so elements the trace does not print
            // for this stream are not compared.
            for (const auto& [name, value] : expected[u].sequences.back())
            {
                // Drops the index: seq_level_idx[1] becomes seq_level_idx. A name without a
                // bracket stays whole, because find then returns npos.
                const std::string base = name.substr(0, name.find('['));
                if (NotKept.count(base) != 0)
                    continue;
                const auto found = ours.find(name);
                // An element that is neither in FieldsOf nor in NotKept fails the test instead of
                // going unnoticed.
                if (found == ours.end())
                    ADD_FAILURE() << name << " is not kept";
                else
                    EXPECT_EQ(value, found->second) << name;
                // Below level 8 the stream carries no tier.
                if (base == "seq_level_idx" && value < 8)
                {
                    // The rest of the name is the index: seq_level_idx[1] leads to seq_tier[1],
                    // which must hold 255 as the mark for a tier that was not coded.
                    EXPECT_EQ(255, ours.at("seq_tier" + name.substr(base.size())));
                }
            }
            // The interface has one level and one tier, those of operating point 0.
            EXPECT_EQ(ours.at("seq_level_idx[0]"), result->GetSequenceHeader()->GetSeqLevelIdx());
            EXPECT_EQ(ours.at("seq_tier[0]"), result->GetSequenceHeader()->GetSeqTier());
        }
        const auto* frame = ReportedFrame(expected[u]);
        // Must stop the test on a mismatch, as both the pointer and the optional are dereferenced
        // below.
        ASSERT_EQ(frame != nullptr, concrete.FrameHeader().has_value());
        if (frame != nullptr)
        {
            const auto ours = FieldsOf(*concrete.FrameHeader());
            // Here the loop runs over our fields, so a name the trace lacks makes at() throw.
            for (const auto& [name, value] : ours)
                EXPECT_EQ(frame->at(name), value) << name;
            // Frame type 0 is the key frame.
            EXPECT_EQ(frame->at("frame_type") == 0, result->IsKeyFrame());
            EXPECT_EQ(static_cast<uint32_t>(frame->at("RenderWidth")), result->GetRenderWidth());
        }

        SmResolution resolution;
        ASSERT_TRUE(analyzer.Analyze(unit.data(), unit.size(), resolution));
        // Units without a sequence header of their own must give the stream's size too.
        EXPECT_EQ((SmResolution{probed.width, probed.height}), resolution);
    }
    // Without this, a stream whose trace lists no sequence header would pass with none of those
    // fields compared.
    EXPECT_TRUE(sawSequenceHeader);
}

// The stream name replaces the default number at the end of the test name, so a single encoder
// setup can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Encoders, AV1Streams, ::testing::ValuesIn(Streams),
                         [](const ::testing::TestParamInfo<SmStream>& info) { return info.param.name; });
