/*
 * Helpers for H.264 parser tests, in two chains. The first turns bytes into units: CraftedCases
 * runs a Python script for the raw streams, SplitUnits cuts them, ParseCase feeds the pieces in
 * order to one parser through ParseUnit, and LastUnit hands out the final unit as its class. The
 * second turns a unit into a flat map from name to number, from its getters in FieldsOf or from
 * its dumped text in FieldsOfText, under matching keys. The units of a stream share the parser's
 * state holder, so parameter sets must be parsed before the units that refer to them.
 */
#pragma once

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264SimpleUnits.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264Implementation.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoUnitStreamSplitterH264.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Drives the syntax reader over whole NAL units the way the parser does, and lists what a parsed
// unit holds, and what its text form says, under the names testdata/h264/trace_expected.py prints.
namespace NmH264ParserTest
{
using namespace NmMediaProcessing;

// A new unit object of the class that stands for `nalUnitType`, as the parser makes them.
inline std::unique_ptr<CmParsedVideoStreamUnitH264> NewUnitOfType(uint32_t nalUnitType)
{
    // Types 1, 5 and 19 share the slice class, and numbers without a case, 14 to 18 and from 20
    // up, give a Reserved unit. The number is not passed to the new object, so callers set it with
    // SetNalUnitType. ParseUnit names the classes again for the types whose body it reads; the two
    // switches must agree, or a unit loaded from text would differ in class from the one parsed
    // from bytes.
    switch (nalUnitType)
    {
    case 0: return std::make_unique<CmParsedVideoStreamUnitH264Unspecified>();
    case 1:
    case 5:
    case 19: return std::make_unique<CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning>();
    case 2: return std::make_unique<CmParsedVideoStreamUnitH264SliceDataPartitionA>();
    case 3: return std::make_unique<CmParsedVideoStreamUnitH264SliceDataPartitionB>();
    case 4: return std::make_unique<CmParsedVideoStreamUnitH264SliceDataPartitionC>();
    case 6: return std::make_unique<CmParsedVideoStreamUnitH264SupplementalEnhancementInformation>();
    case 7: return std::make_unique<CmParsedVideoStreamUnitH264SequenceParameterSet>();
    case 8: return std::make_unique<CmParsedVideoStreamUnitH264PictureParameterSet>();
    case 9: return std::make_unique<CmParsedVideoStreamUnitH264AccessUnitDelimiter>();
    case 10: return std::make_unique<CmParsedVideoStreamUnitH264EndOfSequence>();
    case 11: return std::make_unique<CmParsedVideoStreamUnitH264EndOfStream>();
    case 12: return std::make_unique<CmParsedVideoStreamUnitH264FillerData>();
    case 13: return std::make_unique<CmParsedVideoStreamUnitH264SequenceParameterSetExtension>();
    default: return std::make_unique<CmParsedVideoStreamUnitH264Reserved>();
    }
}

// Collects what Dump writes in a string, the form that both LoadedFromText and FieldsOfText take.
inline std::string DumpOf(const ImParsedVideoStreamUnit& unit)
{
    std::ostringstream out;
    unit.Dump(out);
    return out.str();
}

// The unit read back from its text: the header section read here to know the class, the rest by
// the new unit's Load, which must take the whole text without failing.
inline std::unique_ptr<CmParsedVideoStreamUnitH264> LoadedFromText(const std::string& text)
{
    // The first five whitespace-separated words are the section title, a label, the type, a label
    // and the reference idc, so the title has to be a single word. Type and idc are the third and
    // fifth words.
    std::istringstream in(text);
    std::string title;
    std::string label;
    uint32_t type = 0;
    uint32_t refIdc = 0;
    in >> title >> label >> type >> label >> refIdc;
    auto loaded = NewUnitOfType(type);
    // The words that held these two values are already consumed, so they are set by hand. Load
    // then goes on in the same stream right after the fifth word.
    loaded->SetNalUnitType(type);
    loaded->SetNalRefIdc(refIdc);
    loaded->Load(in);
    EXPECT_FALSE(in.fail()) << text;
    std::string rest;
    // Extraction skips white space first, so a trailing newline is accepted, while one more word
    // means that Load stopped before the end of the text.
    EXPECT_FALSE(in >> rest) << "left unread: " << rest;
    return loaded;
}

// What ParseUnit gives back. The unit pointer stays empty when ParseNALAnnexBData returns false;
// after a quiet failure in the body it is set and holds whatever had been filled in by then. The
// pointer makes the struct move-only.
struct SmParsedUnit
{
    // False when the unit failed quietly; errors pass through.
    bool parsed = false;
    std::unique_ptr<CmParsedVideoStreamUnitH264> unit;
    SmH264VideoParserResult result;
};

// Creates the unit as its concrete class, so that the parse callback gets that type, and then
// stores it under the base class. The unit is stored even when the callback returns false, which
// lets a test look at a partly read unit. If the callback throws, the slot is left as it was and
// the error goes on to the caller.
template <class Unit, class Parse> bool ParseBody(std::unique_ptr<CmParsedVideoStreamUnitH264>& slot, Parse parse)
{
    auto unit = std::make_unique<Unit>();
    const bool parsed = parse(*unit);
    slot = std::move(unit);
    return parsed;
}

// Start code, header and body of one unit; parameter sets go into the store as the parser keeps
// them. The result starts out valid, so that a quiet failure shows as a cleared flag.
inline SmParsedUnit ParseUnit(CmVideoParserH264Implementation& parser, const uint8_t* data, size_t size)
{
    CmVideoParserDataSourceBufferSpan source;
    source.Append(data, size);
    SmParsedUnit out;
    out.result.isValid = true;
    // The order is fixed: the unit is attached, its start code read, then its header.
    // GetNalUnitType and GetNalRefIdc are only used after ParseNALUnitHeader has run for this
    // unit, since the switch below depends on them.
    parser.AttachUnit(source);
    if (!parser.ParseNALAnnexBData())
        return out;
    parser.ParseNALUnitHeader();
    SmH264VideoParserResult& result = out.result;
    std::unique_ptr<CmParsedVideoStreamUnitH264>& slot = out.unit;
    // Stays true for the types in the default branch, which have no body parse here that could
    // fail.
    bool parsed = true;
    switch (parser.GetNalUnitType())
    {
    case 1:
    case 5:
    case 19:
        // Only the slice header is read; the macroblock data behind it is left alone.
        parsed = ParseBody<CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning>(
            slot, [&](auto& u) { return parser.ParseSliceHeader(u.GetSliceHeader(), result); });
        break;
    case 2:
        parsed = ParseBody<CmParsedVideoStreamUnitH264SliceDataPartitionA>(
            slot, [&](auto& u) { return parser.ParseSliceDataPartitionA(u, result); });
        break;
    case 3:
        parsed = ParseBody<CmParsedVideoStreamUnitH264SliceDataPartitionB>(
            slot, [&](auto& u) { return parser.ParseSliceDataPartitionB(u); });
        break;
    case 4:
        parsed = ParseBody<CmParsedVideoStreamUnitH264SliceDataPartitionC>(
            slot, [&](auto& u) { return parser.ParseSliceDataPartitionC(u); });
        break;
    case 6:
        parsed = ParseBody<CmParsedVideoStreamUnitH264SupplementalEnhancementInformation>(
            slot, [&](auto& u) { return parser.ParseSupplementalEnhancementInformationRBSP(u, result); });
        break;
    case 7:
        parsed = ParseBody<CmParsedVideoStreamUnitH264SequenceParameterSet>(
            slot,
            [&](auto& u) {
                // The && keeps a set whose parse failed out of the store. The comma operator drops
                // whatever StoreSPS yields and makes the whole expression true, so the outcome
                // depends on the parse alone. Picture parameter sets below follow the same
                // pattern.
                return parser.ParseSequenceParametersSetRBSP(u, result) && (parser.GetStateHolder().StoreSPS(u), true);
            });
        break;
    case 8:
        parsed = ParseBody<CmParsedVideoStreamUnitH264PictureParameterSet>(
            slot, [&](auto& u)
            { return parser.ParsePictureParametersSetRBSP(u, result) && (parser.GetStateHolder().StorePPS(u), true); });
        break;
    case 13:
        parsed = ParseBody<CmParsedVideoStreamUnitH264SequenceParameterSetExtension>(
            slot, [&](auto& u) { return parser.ParseSequenceParametersSetExtensionRBSP(u); });
        break;
    // Types 0, 9 to 12, 14 to 18 and from 20 up end here: they get an object of the right class,
    // and no body is read.
    default: slot = NewUnitOfType(parser.GetNalUnitType()); break;
    }
    // Each branch above has filled the slot by now, also when its parse returned false, so it can
    // be used without a null check. Type and reference idc come from the parser because the new
    // unit was made without them.
    slot->SetNalUnitType(parser.GetNalUnitType());
    slot->SetNalRefIdc(parser.GetNalRefIdc());
    out.parsed = parsed;
    return out;
}

// Parser state carries over from call to call, so units that rely on earlier parameter sets must
// go through the same parser object.
inline SmParsedUnit ParseUnit(CmVideoParserH264Implementation& parser, const std::vector<uint8_t>& bytes)
{
    return ParseUnit(parser, bytes.data(), bytes.size());
}

// The units of an Annex B buffer, as FindNALUnit cuts them.
inline std::vector<std::vector<uint8_t>> SplitUnits(const std::vector<uint8_t>& stream)
{
    // Each unit is copied into a vector of its own, so the result does not depend on the lifetime
    // of the stream.
    std::vector<std::vector<uint8_t>> units;
    uint64_t at = 0;
    while (at < stream.size())
    {
        SmVideoUnitSplitResult found;
        CmVideoUnitStreamSplitterH264::FindNALUnit(stream.data() + at, stream.size() - at, found);
        // A length of zero ends the search. Without this exit the position might not advance and
        // the loop could run forever.
        if (found.length == 0)
            break;
        const uint8_t* begin = stream.data() + at + found.offset;
        units.emplace_back(begin, begin + found.length);
        // The offset counts from the current position, not from the start of the stream. With the
        // position at 12, an offset of 1 and a length of 20, the unit covers bytes 13 to 32 and
        // the next search starts at 33.
        at += found.offset + found.length;
    }
    return units;
}

// Encodes `frames` frames of the test pattern at `size` with the arguments `encode` into the raw
// H.264 stream `path`, passed through the bitstream filter `filter` unless it is empty. Returns
// empty on success, else what ffmpeg said of its failure.
inline std::string EncodeH264TestStream(const std::string& path, const std::string& size, int frames,
                                        const std::string& encode, const std::string& filter)
{
    if (filter.empty())
        return NmTestSupport::EncodeTestVideo(path, size, frames, encode, "h264");
    // With a filter the work takes two steps: a path of a.h264 is first encoded to
    // a.h264.unfiltered, then filtered into a.h264. If encoding fails, the filter is not run and
    // the encoder's message is returned. The intermediate file is left in place, so the directory
    // should be a temporary one.
    const std::string encoded = path + ".unfiltered";
    const std::string failure = NmTestSupport::EncodeTestVideo(encoded, size, frames, encode, "h264");
    return failure.empty() ? NmTestSupport::FilterTestVideo(encoded, filter, path, "h264") : failure;
}

// The units testdata/h264/make_units.py writes bit by bit, by case name; made once per test
// executable.
inline const std::map<std::string, std::vector<uint8_t>>& CraftedCases()
{
    // The initializer of a function-local static runs once, on the first call, even when threads
    // race for it. The files are read into memory before the temporary directory object goes out
    // of scope at the end of the lambda.
    static const std::map<std::string, std::vector<uint8_t>> cases = []
    {
        NmTestSupport::CmTempDirectory directory;
        const std::string script = (NmTestSupport::SourceDirectory() / "testdata/h264/make_units.py").string();
        // Starts at -1 so that a run that never sets the status cannot pass for success. The
        // expectation below is not fatal: after a failed run the map holds whatever files were
        // found, and CraftedCase throws for a name that is absent.
        int status = -1;
        NmTestSupport::ReferenceOutput(NmTestSupport::PythonCommand() + " " + NmTestSupport::ShellQuoted(script) + " " +
                                           NmTestSupport::ShellQuoted(directory.Path().string()),
                                       {{script}, {directory.Path().string()}}, &status);
        EXPECT_EQ(0, status);
        std::map<std::string, std::vector<uint8_t>> read;
        for (const auto& entry : std::filesystem::directory_iterator(directory.Path()))
        {
            std::ifstream in(entry.path(), std::ios::binary);
            // The case name is the file name without its last extension, so units.bin becomes
            // units, and two files that differ only in extension would share one entry. Binary
            // mode keeps bytes such as 0x0D 0x0A unchanged on platforms that translate line ends.
            read[entry.path().stem().string()] = std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
        }
        return read;
    }();
    return cases;
}

// The reference points into the static map and stays valid for the rest of the run. An unknown
// name throws instead of giving an empty stream, so a misspelt case cannot pass as one without
// units.
inline const std::vector<uint8_t>& CraftedCase(const std::string& name)
{
    const auto found = CraftedCases().find(name);
    if (found == CraftedCases().end())
        throw std::invalid_argument("no crafted case " + name);
    return found->second;
}

// A parser at `level` that has read every unit of a crafted case; the last unit's parse is kept.
struct SmCraftedParse
{
    // Held by pointer so that the struct can be moved, as when it is passed to the second
    // LastUnit, without moving the parser itself.
    std::unique_ptr<CmVideoParserH264Implementation> parser = std::make_unique<CmVideoParserH264Implementation>();
    SmParsedUnit last;
};

// The settings are applied before the first unit, so they hold for the whole case. One parser
// reads the units in stream order, which lets a slice find the parameter sets stored by earlier
// units. Each parse replaces the one before it; an error thrown by any unit leaves the function at
// once and no result is returned.
inline SmCraftedParse ParseCase(const std::string& name, uint32_t level = 1, bool extractUserData = false)
{
    SmCraftedParse out;
    SmH264VideoParserSettings settings;
    settings.validationLevel = level;
    settings.extractUserData = extractUserData;
    out.parser->SetSettings(settings);
    for (const std::vector<uint8_t>& unit : SplitUnits(CraftedCase(name)))
        out.last = ParseUnit(*out.parser, unit);
    return out;
}

// The code and message of the parser error a crafted case ends in; code 0 when it parses.
inline std::pair<int32_t, std::string> ErrorOfCase(const std::string& name, uint32_t level = 1)
{
    try
    {
        // The result is dropped, since only a thrown error matters here: code 0 means that nothing
        // was thrown. A unit that fails quietly is seen through the parsed flag that ParseCase
        // returns. Other exceptions, such as the one for an unknown case name, pass through to the
        // test.
        ParseCase(name, level);
    }
    catch (const CmVideoParserError& error)
    {
        return {error.GetErrorCode(), error.GetMessage()};
    }
    return {0, ""};
}

// The pair that ErrorOfCase returns for an error with code 1 and this message; a comparison has to
// match both parts exactly.
inline std::pair<int32_t, std::string> OutOfRange(const std::string& message)
{
    return {1, message};
}

inline const std::pair<int32_t, std::string> TooShort{3, "Illegal NAL-unit content - NAL-unit too short"};

// The last unit of a crafted case, as its class: a reference into a parse the caller keeps, or
// the unit itself, taken out of a temporary parse.
template <class Unit> const Unit& LastUnit(const SmCraftedParse& parse)
{
    // The cast gives null for a unit of another class and also for an empty pointer, so a case
    // without units, or one whose last start code was not read, ends in the same exception.
    const auto* unit = dynamic_cast<const Unit*>(parse.last.unit.get());
    if (unit == nullptr)
        throw std::logic_error("the last unit is of another class");
    return *unit;
}

// Chosen for temporaries, as in LastUnit<Unit>(ParseCase(name)). It returns by value because a
// reference would dangle once the temporary is destroyed at the end of the full expression. A
// named parse passed with std::move keeps its unit object, but in a moved-from state.
template <class Unit> Unit LastUnit(SmCraftedParse&& parse)
{
    auto* unit = dynamic_cast<Unit*>(parse.last.unit.get());
    if (unit == nullptr)
        throw std::logic_error("the last unit is of another class");
    return std::move(*unit);
}

using FieldList = std::map<std::string, int64_t>;

// The prefix tells the two HRD blocks of a VUI apart, since they have the same field names. Values
// go into the map as int64_t, which holds signed and unsigned 32-bit numbers alike without
// changing them.
inline void AddHRD(FieldList& f, const std::string& prefix, const SmH264HRDParameters& hrd)
{
    f[prefix + "cpb_cnt_minus1"] = hrd.cpb_cnt_minus1;
    f[prefix + "bit_rate_scale"] = hrd.bit_rate_scale;
    f[prefix + "cpb_size_scale"] = hrd.cpb_size_scale;
    for (size_t i = 0; i < hrd.bit_rate_value_minus1.size(); ++i)
    {
        const std::string index = "[" + std::to_string(i) + "]";
        f[prefix + "bit_rate_value_minus1" + index] = hrd.bit_rate_value_minus1[i];
        // The loop runs over the bit rate list, and at() throws if one of the other two lists is
        // shorter, so the three must have the same length.
        f[prefix + "cpb_size_value_minus1" + index] = hrd.cpb_size_value_minus1.at(i);
        f[prefix + "cbr_flag" + index] = hrd.cbr_flag.at(i);
    }
    f[prefix + "initial_cpb_removal_delay_length_minus1"] = hrd.initial_cpb_removal_delay_length_minus1;
    f[prefix + "cpb_removal_delay_length_minus1"] = hrd.cpb_removal_delay_length_minus1;
    f[prefix + "dpb_output_delay_length_minus1"] = hrd.dpb_output_delay_length_minus1;
    f[prefix + "time_offset_length"] = hrd.time_offset_length;
}

// The keys carry no prefix and land beside those of the sequence parameter set. Only the HRD
// blocks get one, as otherwise the second would overwrite the first: nal_hrd.cpb_cnt_minus1 and
// vcl_hrd.cpb_cnt_minus1 are separate entries. Fields are added whether or not their present flag
// is set, so an absent part shows the values the struct holds.
inline void AddVUI(FieldList& f, const SmH264VUIParameters& v)
{
    f["aspect_ratio_info_present_flag"] = v.aspect_ratio_info_present_flag;
    f["aspect_ratio_idc"] = v.aspect_ratio_idc;
    f["sar_width"] = v.sar_width;
    f["sar_height"] = v.sar_height;
    f["overscan_info_present_flag"] = v.overscan_info_present_flag;
    f["overscan_appropriate_flag"] = v.overscan_appropriate_flag;
    f["video_signal_type_present_flag"] = v.video_signal_type_present_flag;
    f["video_format"] = v.video_format;
    f["video_full_range_flag"] = v.video_full_range_flag;
    f["colour_description_present_flag"] = v.colour_description_present_flag;
    f["colour_primaries"] = v.colour_primaries;
    f["transfer_characteristics"] = v.transfer_characteristics;
    f["matrix_coefficients"] = v.matrix_coefficients;
    f["chroma_loc_info_present_flag"] = v.chroma_loc_info_present_flag;
    f["chroma_sample_loc_type_top_field"] = v.chroma_sample_loc_type_top_field;
    f["chroma_sample_loc_type_bottom_field"] = v.chroma_sample_loc_type_bottom_field;
    f["timing_info_present_flag"] = v.timing_info_present_flag;
    f["num_units_in_tick"] = v.num_units_in_tick;
    f["time_scale"] = v.time_scale;
    f["fixed_frame_rate_flag"] = v.fixed_frame_rate_flag;
    f["nal_hrd_parameters_present_flag"] = v.nal_hrd_parameters_present_flag;
    AddHRD(f, "nal_hrd.", v.nal_hrd);
    f["vcl_hrd_parameters_present_flag"] = v.vcl_hrd_parameters_present_flag;
    AddHRD(f, "vcl_hrd.", v.vcl_hrd);
    f["low_delay_hrd_flag"] = v.low_delay_hrd_flag;
    f["pic_struct_present_flag"] = v.pic_struct_present_flag;
    f["bitstream_restriction_flag"] = v.bitstream_restriction_flag;
    f["motion_vectors_over_pic_boundaries_flag"] = v.motion_vectors_over_pic_boundaries_flag;
    f["max_bytes_per_pic_denom"] = v.max_bytes_per_pic_denom;
    f["max_bits_per_mb_denom"] = v.max_bits_per_mb_denom;
    f["log2_max_mv_length_horizontal"] = v.log2_max_mv_length_horizontal;
    f["log2_max_mv_length_vertical"] = v.log2_max_mv_length_vertical;
    f["num_reorder_frames"] = v.num_reorder_frames;
    f["max_dec_frame_buffering"] = v.max_dec_frame_buffering;
}

// Slots count within one size, so the 8x8 lists start again at 0. Entry 15 of the third 4x4 list
// has the key scaling4x4[2][15], and the default flag of that list is useDefault4x4[2].
// FieldsOfText builds the same keys from the section headings.
template <class List> void AddScalingLists(FieldList& f, const std::string& kind, const std::vector<List>& lists)
{
    for (size_t i = 0; i < lists.size(); ++i)
    {
        const std::string slot = "[" + std::to_string(i) + "]";
        f["useDefault" + kind + slot] = lists[i].GetUseDefaultScalingMatrixFlag();
        for (size_t j = 0; j < lists[i].GetSize(); ++j)
            f["scaling" + kind + slot + "[" + std::to_string(j) + "]"] = lists[i].GetValue(j);
    }
}

inline void AddSPS(FieldList& f, const CmParsedVideoStreamUnitH264SequenceParameterSet& s)
{
    f["profile_idc"] = s.GetProfileIdc();
    f["constraint_set0_flag"] = s.GetConstraintSet0Flag();
    f["constraint_set1_flag"] = s.GetConstraintSet1Flag();
    f["constraint_set2_flag"] = s.GetConstraintSet2Flag();
    f["constraint_set3_flag"] = s.GetConstraintSet3Flag();
    f["reserved_zero_4bits"] = s.GetReservedZero4bits();
    f["level_idc"] = s.GetLevelIdc();
    f["seq_parameter_set_id"] = s.GetSeqParameterSetId();
    f["chroma_format_idc"] = s.GetChromaFormatIdc();
    f["separate_colour_plane_flag"] = s.GetSeparateColourPlaneFlag();
    f["bit_depth_luma_minus8"] = s.GetBitDepthLumaMinus8();
    f["bit_depth_chroma_minus8"] = s.GetBitDepthChromaMinus8();
    f["qpprime_y_zero_transform_bypass_flag"] = s.GetQpprimeYZeroTransformBypassFlag();
    f["seq_scaling_matrix_present_flag"] = s.GetSeqScalingMatrixPresentFlag();
    // List fields give one key per entry and no key for the length, so an empty list adds nothing.
    // FieldsOfText skips the size lines of the text for the same reason.
    for (size_t i = 0; i < s.GetSeqScalingListPresentFlag().size(); ++i)
        f["seq_scaling_list_present_flag[" + std::to_string(i) + "]"] = s.GetSeqScalingListPresentFlag()[i];
    AddScalingLists(f, "4x4", s.GetScalingLists4x4());
    AddScalingLists(f, "8x8", s.GetScalingLists8x8());
    f["log2_max_frame_num_minus4"] = s.GetLog2MaxFrameNumMinus4();
    f["pic_order_cnt_type"] = s.GetPicOrderCntType();
    f["log2_max_pic_order_cnt_lsb_minus4"] = s.GetLog2MaxPicOrderCntLsbMinus4();
    f["delta_pic_order_always_zero_flag"] = s.GetDeltaPicOrderAlwaysZeroFlag();
    f["offset_for_non_ref_pic"] = s.GetOffsetForNonRefPic();
    f["offset_for_top_to_bottom_field"] = s.GetOffsetForTopToBottomField();
    f["num_ref_frames_in_pic_order_cnt_cycle"] = s.GetNumRefFramesInPicOrderCntCycle();
    for (size_t i = 0; i < s.GetOffsetForRefFrame().size(); ++i)
        f["offset_for_ref_frame[" + std::to_string(i) + "]"] = s.GetOffsetForRefFrame()[i];
    f["num_ref_frames"] = s.GetNumRefFrames();
    f["gaps_in_frame_num_value_allowed_flag"] = s.GetGapsInFrameNumValueAllowedFlag();
    f["pic_width_in_mbs_minus1"] = s.GetPicWidthInMbsMinus1();
    f["pic_height_in_map_units_minus1"] = s.GetPicHeightInMapUnitsMinus1();
    f["frame_mbs_only_flag"] = s.GetFrameMbsOnlyFlag();
    f["mb_adaptive_frame_field_flag"] = s.GetMbAdaptiveFrameFieldFlag();
    f["direct_8x8_inference_flag"] = s.GetDirect8x8InferenceFlag();
    f["frame_cropping_flag"] = s.GetFrameCroppingFlag();
    f["frame_crop_left_offset"] = s.GetFrameCropLeftOffset();
    f["frame_crop_right_offset"] = s.GetFrameCropRightOffset();
    f["frame_crop_top_offset"] = s.GetFrameCropTopOffset();
    f["frame_crop_bottom_offset"] = s.GetFrameCropBottomOffset();
    f["vui_parameters_present_flag"] = s.GetVuiParametersPresentFlag();
    AddVUI(f, s.GetVUI());
}

inline void AddPPS(FieldList& f, const CmParsedVideoStreamUnitH264PictureParameterSet& p)
{
    // Gives each entry the key name[i], the form that FieldsOfText makes of a line with an index
    // and a value.
    const auto addList = [&f](const std::string& name, const auto& list)
    {
        for (size_t i = 0; i < list.size(); ++i)
            f[name + "[" + std::to_string(i) + "]"] = list[i];
    };
    f["pic_parameter_set_id"] = p.GetPicParameterSetId();
    f["seq_parameter_set_id"] = p.GetSeqParameterSetId();
    f["entropy_coding_mode_flag"] = p.GetEntropyCodingModeFlag();
    f["pic_order_present_flag"] = p.GetPicOrderPresentFlag();
    f["num_slice_groups_minus1"] = p.GetNumSliceGroupsMinus1();
    f["slice_group_map_type"] = p.GetSliceGroupMapType();
    addList("run_length_minus1", p.GetRunLengthMinus1());
    addList("top_left", p.GetTopLeft());
    addList("bottom_right", p.GetBottomRight());
    f["slice_group_change_direction_flag"] = p.GetSliceGroupChangeDirectionFlag();
    f["slice_group_change_rate_minus1"] = p.GetSliceGroupChangeRateMinus1();
    f["pic_size_in_map_units_minus1"] = p.GetPicSizeInMapUnitsMinus1();
    addList("slice_group_id", p.GetSliceGroupId());
    f["num_ref_idx_l0_active_minus1"] = p.GetNumRefIdxL0ActiveMinus1();
    f["num_ref_idx_l1_active_minus1"] = p.GetNumRefIdxL1ActiveMinus1();
    f["weighted_pred_flag"] = p.GetWeightedPredFlag();
    f["weighted_bipred_idc"] = p.GetWeightedBipredIdc();
    f["pic_init_qp_minus26"] = p.GetPicInitQpMinus26();
    f["pic_init_qs_minus26"] = p.GetPicInitQsMinus26();
    f["chroma_qp_index_offset"] = p.GetChromaQpIndexOffset();
    f["deblocking_filter_control_present_flag"] = p.GetDeblockingFilterControlPresentFlag();
    f["constrained_intra_pred_flag"] = p.GetConstrainedIntraPredFlag();
    f["redundant_pic_cnt_present_flag"] = p.GetRedundantPicCntPresentFlag();
    f["transform_8x8_mode_flag"] = p.GetTransform8x8ModeFlag();
    f["pic_scaling_matrix_present_flag"] = p.GetPicScalingMatrixPresentFlag();
    addList("pic_scaling_list_present_flag", p.GetPicScalingListPresentFlag());
    AddScalingLists(f, "4x4", p.GetScalingLists4x4());
    AddScalingLists(f, "8x8", p.GetScalingLists8x8());
    f["second_chroma_qp_index_offset"] = p.GetSecondChromaQpIndexOffset();
}

// The two delta_pic_order_cnt entries are spelled with their index, because a text line with index
// 0 and value 5 becomes delta_pic_order_cnt[0] = 5 in FieldsOfText.
inline void AddSliceHeader(FieldList& f, const SmH264SliceHeader& h)
{
    f["first_mb_in_slice"] = h.first_mb_in_slice;
    f["slice_type"] = h.slice_type;
    f["pic_parameter_set_id"] = h.pic_parameter_set_id;
    f["frame_num"] = h.frame_num;
    f["field_pic_flag"] = h.field_pic_flag;
    f["bottom_field_flag"] = h.bottom_field_flag;
    f["idr_pic_id"] = h.idr_pic_id;
    f["pic_order_cnt_lsb"] = h.pic_order_cnt_lsb;
    f["delta_pic_order_cnt_bottom"] = h.delta_pic_order_cnt_bottom;
    f["delta_pic_order_cnt[0]"] = h.delta_pic_order_cnt[0];
    f["delta_pic_order_cnt[1]"] = h.delta_pic_order_cnt[1];
    f["redundant_pic_cnt"] = h.redundant_pic_cnt;
    f["direct_spatial_mv_pred_flag"] = h.direct_spatial_mv_pred_flag;
    f["num_ref_idx_active_override_flag"] = h.num_ref_idx_active_override_flag;
    f["num_ref_idx_l0_active_minus1"] = h.num_ref_idx_l0_active_minus1;
    f["num_ref_idx_l1_active_minus1"] = h.num_ref_idx_l1_active_minus1;
    f["ref_pic_list_reordering_flag_l0"] = h.ref_pic_list_reordering_flag_l0;
    f["ref_pic_list_reordering_flag_l1"] = h.ref_pic_list_reordering_flag_l1;
    f["cabac_init_idc"] = h.cabac_init_idc;
    f["slice_qp_delta"] = h.slice_qp_delta;
    f["sp_for_switch_flag"] = h.sp_for_switch_flag;
    f["slice_qs_delta"] = h.slice_qs_delta;
    f["disable_deblocking_filter_idc"] = h.disable_deblocking_filter_idc;
    f["slice_alpha_c0_offset_div2"] = h.slice_alpha_c0_offset_div2;
    f["slice_beta_offset_div2"] = h.slice_beta_offset_div2;
    f["slice_group_change_cycle"] = h.slice_group_change_cycle;
}

// The prefix, such as sei[0]., keeps several messages of one unit apart. Type and size are listed
// for any message; the casts below add the content of the four classes they know, and another
// class adds no more.
inline void AddMessage(FieldList& f, const std::string& prefix,
                       const CmH264SupplementalEnhancementInformationMessage& m)
{
    const auto addList = [&f, &prefix](const std::string& name, const auto& list)
    {
        for (size_t i = 0; i < list.size(); ++i)
            f[prefix + name + "[" + std::to_string(i) + "]"] = list[i];
    };
    f[prefix + "payloadType"] = m.GetPayloadType();
    f[prefix + "payloadSize"] = static_cast<int64_t>(m.GetPayloadSize());
    if (const auto* bp = dynamic_cast<const CmH264SEIMessageBufferingPeriod*>(&m))
    {
        f[prefix + "seq_parameter_set_id"] = bp->GetSeqParameterSetId();
        addList("initial_cpb_removal_delay", bp->GetInitialCpbRemovalDelay());
        addList("initial_cpb_removal_delay_offset", bp->GetInitialCpbRemovalDelayOffset());
    }
    else if (const auto* pt = dynamic_cast<const CmH264SEIMessagePicTiming*>(&m))
    {
        f[prefix + "cpb_removal_delay"] = pt->GetCpbRemovalDelay();
        f[prefix + "dpb_output_delay"] = pt->GetDpbOutputDelay();
        f[prefix + "pic_struct"] = pt->GetPicStruct();
        addList("clock_timestamp_flag", pt->GetClockTimestampFlag());
        for (size_t i = 0; i < pt->GetClockTimestamps().size(); ++i)
        {
            const SmH264ClockTimestamp& t = pt->GetClockTimestamps()[i];
            // Gives keys such as sei[0].clock[1].n_frames. The names below must stay in step with
            // the clockFields set in FieldsOfText, which decides by name which lines belong to a
            // clock.
            const std::string clock = prefix + "clock[" + std::to_string(i) + "].";
            f[clock + "ct_type"] = t.ct_type;
            f[clock + "nuit_field_based_flag"] = t.nuit_field_based_flag;
            f[clock + "counting_type"] = t.counting_type;
            f[clock + "full_timestamp_flag"] = t.full_timestamp_flag;
            f[clock + "discontinuity_flag"] = t.discontinuity_flag;
            f[clock + "cnt_dropped_flag"] = t.cnt_dropped_flag;
            f[clock + "n_frames"] = t.n_frames;
            f[clock + "seconds_value"] = t.seconds_value;
            f[clock + "minutes_value"] = t.minutes_value;
            f[clock + "hours_value"] = t.hours_value;
            f[clock + "seconds_flag"] = t.seconds_flag;
            f[clock + "minutes_flag"] = t.minutes_flag;
            f[clock + "hours_flag"] = t.hours_flag;
            f[clock + "time_offset"] = t.time_offset;
        }
    }
    else if (const auto* ud = dynamic_cast<const CmH264SEIMessageUserDataUnregistered*>(&m))
    {
        addList("uuid_iso_iec_11578", ud->GetUuidIsoIec11578());
        addList("user_data_payload_byte", ud->GetUserDataPayloadByte());
    }
    else if (const auto* rp = dynamic_cast<const CmH264SEIMessageRecoveryPoint*>(&m))
    {
        f[prefix + "recovery_frame_cnt"] = rp->GetRecoveryFrameCnt();
        f[prefix + "exact_match_flag"] = rp->GetExactMatchFlag();
        f[prefix + "broken_link_flag"] = rp->GetBrokenLinkFlag();
        f[prefix + "changing_slice_group_idc"] = rp->GetChangingSliceGroupIdc();
    }
}

// Every element the unit keeps, by name.
inline FieldList FieldsOf(const CmParsedVideoStreamUnitH264& unit)
{
    FieldList f;
    // Each unit class has its own set of keys, and the map holds one unit, so a name used by two
    // classes, such as seq_parameter_set_id, does not clash. Units of other classes, the slice
    // data partitions among them, give an empty map.
    if (const auto* sps = dynamic_cast<const CmParsedVideoStreamUnitH264SequenceParameterSet*>(&unit))
        AddSPS(f, *sps);
    else if (const auto* pps = dynamic_cast<const CmParsedVideoStreamUnitH264PictureParameterSet*>(&unit))
        AddPPS(f, *pps);
    else if (const auto* slice = dynamic_cast<const CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning*>(&unit))
        AddSliceHeader(f, slice->GetSliceHeader());
    else if (const auto* sei =
                 dynamic_cast<const CmParsedVideoStreamUnitH264SupplementalEnhancementInformation*>(&unit))
    {
        for (size_t i = 0; i < sei->GetMessages().size(); ++i)
            AddMessage(f, "sei[" + std::to_string(i) + "].", *sei->GetMessages()[i]);
    }
    return f;
}

// What a unit's text form says, under the names FieldsOf gives: each field and list entry of the
// text, the HRD sections as nal_hrd. or vcl_hrd., the scaling-list sections by the list they
// stand for, the SEI messages numbered.
inline FieldList FieldsOfText(const std::string& text)
{
    FieldList f;
    std::istringstream lines(text);
    std::string line;
    // Set by HRD and SEI headings and kept until the next of these, so fields under any other
    // heading that follows still get it.
    std::string prefix;
    std::string listKind;
    size_t listSlot = 0;
    // Set from nal_hrd_parameters_present_flag, which has to come before the HRD headings. The
    // first HRD section is the NAL one only if this flag was set. With the flag at 0, the first
    // section is already named vcl_hrd.; with it at 1, the first is nal_hrd. and the next vcl_hrd.
    bool nalHrd = false;
    int hrdSections = 0;
    int message = -1;
    size_t sections4x4 = 0;
    size_t sections8x8 = 0;
    // A picture parameter set writes the sections of its present lists only.
    bool pictureParameterSet = false;
    std::vector<size_t> presentLists;
    const std::set<std::string> clockFields = {"ct_type",
                                               "nuit_field_based_flag",
                                               "counting_type",
                                               "full_timestamp_flag",
                                               "discontinuity_flag",
                                               "cnt_dropped_flag",
                                               "n_frames",
                                               "seconds_value",
                                               "minutes_value",
                                               "hours_value",
                                               "seconds_flag",
                                               "minutes_flag",
                                               "hours_flag",
                                               "time_offset"};
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string label;
        words >> label;
        std::vector<std::string> values;
        for (std::string word; words >> word;)
            values.push_back(word);
        // A first word that begins with an equals sign marks a heading. Headings are told apart by
        // that word alone, in which equals signs stand between the words of the title.
        if (label.rfind("=", 0) == 0)
        {
            // Any heading ends a scaling-list section, so later entries are no longer taken for
            // list values.
            listKind.clear();
            if (label.find("Picture=Parameter") != std::string::npos)
                pictureParameterSet = true;
            else if (label.find("HRD=Parameters") != std::string::npos)
                prefix = hrdSections++ == 0 && nalHrd ? "nal_hrd." : "vcl_hrd.";
            else if (label.find("SEI=Msg=Content") != std::string::npos)
                prefix = "sei[" + std::to_string(++message) + "].";
            else if (label.find("Scaling=List") != std::string::npos)
            {
                listKind = label.find("4x4") != std::string::npos ? "4x4" : "8x8";
                size_t& seen = listKind == "4x4" ? sections4x4 : sections8x8;
                // Outside a picture parameter set the sections are numbered as they come, with one
                // counter per size.
                if (!pictureParameterSet)
                    listSlot = seen++;
                else
                {
                    // The next present list of this size.
                    std::vector<size_t> ofKind;
                    for (size_t index : presentLists)
                    {
                        // Indexes 0 to 5 are 4x4 lists and those from 6 up are 8x8 lists, whose
                        // slots restart at 0. With the flags 1, 4 and 6 set, the two 4x4 sections
                        // get slots 1 and 4, and the first 8x8 section gets slot 0.
                        if ((index < 6) == (listKind == "4x4"))
                            ofKind.push_back(index < 6 ? index : index - 6);
                    }
                    // Throws when the text has more sections of this size than flags set, so a
                    // mismatch does not end up under a wrong slot.
                    listSlot = ofKind.at(seen++);
                }
            }
            continue;
        }
        // Drops the two characters in front of the name. Each line that is not a heading must
        // therefore have a label of at least two characters, and a value after it unless it is a
        // size line.
        const std::string name = label.substr(2);
        if (name.find(".size()") != std::string::npos)
            continue;
        // The value is the last word in both line forms: a label and a value for a plain field, or
        // a label, an index and a value for a list entry.
        const int64_t value = std::stoll(values.back());
        if (values.size() == 1)
        {
            if (name == "nal_hrd_parameters_present_flag")
                nalHrd = value != 0;
            // Within a list section the flag is filed under its size and slot, since the bare name
            // would be the same for each list.
            if (!listKind.empty() && name == "useDefaultScalingMatrixFlag")
                f["useDefault" + listKind + "[" + std::to_string(listSlot) + "]"] = value;
            else
                f[prefix + name] = value;
            continue;
        }
        const std::string index = values.front();
        // The section decides before the name does: within a scaling list, an indexed line is a
        // list value whatever its label.
        if (!listKind.empty())
            f["scaling" + listKind + "[" + std::to_string(listSlot) + "][" + index + "]"] = value;
        else if (clockFields.count(name) != 0)
            f[prefix + "clock[" + index + "]." + name] = value;
        else
        {
            // Remembers which lists are present, in index order, for numbering the sections that
            // follow. The flags must therefore precede the sections in the text.
            if (name == "pic_scaling_list_present_flag" && value != 0)
                presentLists.push_back(std::stoul(index));
            f[prefix + name + "[" + index + "]"] = value;
        }
    }
    return f;
}
} // namespace NmH264ParserTest
