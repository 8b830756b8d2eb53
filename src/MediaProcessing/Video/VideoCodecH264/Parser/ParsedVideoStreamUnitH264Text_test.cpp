// The parsed units' text form, comparison and reset, over the units of
// testdata/h264/make_units.py.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace NmH264ParserTest;

namespace
{
using Sps = CmParsedVideoStreamUnitH264SequenceParameterSet;
using Pps = CmParsedVideoStreamUnitH264PictureParameterSet;
using Sei = CmParsedVideoStreamUnitH264SupplementalEnhancementInformation;

// The units of a crafted case as ParseVideoUnit hands them over at level 0.
std::vector<std::unique_ptr<ImParsedVideoStreamUnit>> KeptUnits(const std::string& name)
{
    // One parser takes all the units of the case, so the parameter sets at its start are known
    // when later units refer to them.
    auto parser = std::make_unique<CmVideoParserH264Implementation>();
    SmH264VideoParserSettings settings;
    // Asks for the parsed unit itself in the result, from where it is moved into the list below.
    settings.keepParsedUnit = true;
    parser->SetSettings(settings);
    std::vector<std::unique_ptr<ImParsedVideoStreamUnit>> units;
    for (const std::vector<uint8_t>& bytes : SplitUnits(CraftedCase(name)))
    {
        CmVideoParserDataSourceBufferSpan source;
        source.Append(bytes.data(), bytes.size());
        // A new result for every unit, so that nothing from an earlier one is carried over.
        SmH264VideoParserResult result;
        parser->ParseVideoUnit(source, result);
        // A unit that failed is kept as a null pointer, so positions in the list match those in
        // the case; callers check for null before use.
        units.push_back(std::move(result.parsedUnit));
    }
    return units;
}

// The text of the last unit of a case, which is the one under test; those before it only prepare
// the parser. The case must hold at least one unit.
std::string LastUnitText(const std::string& name)
{
    const auto units = KeptUnits(name);
    if (units.back() == nullptr)
        throw std::logic_error("the last unit of " + name + " failed");
    return DumpOf(*units.back());
}

size_t CountLines(const std::string& text, const std::string& start)
{
    std::istringstream lines(text);
    size_t count = 0;
    // rfind with position 0 matches only at the start of the line. Callers end a field label with
    // a blank, so that a longer label with the same beginning is not counted.
    for (std::string line; std::getline(lines, line);)
        count += line.rfind(start, 0) == 0 ? 1 : 0;
    return count;
}

// The text with the value of the first field line `label` replaced.
std::string WithField(const std::string& text, const std::string& label, const std::string& value)
{
    // The line break in front and the blank behind make the label match as a whole, at the start
    // of a line.
    const size_t at = text.find("\n" + label + " ");
    if (at == std::string::npos)
        throw std::logic_error("no line " + label);
    // Steps over the line break, the label and the blank. For m_level_idc, 11 characters long,
    // with the line break at 100, the value begins at 113.
    const size_t begin = at + label.size() + 2;
    // The rest starts at the line break after the old value, so the new value may be of another
    // length. The line must end with a line break, as those of Dump do.
    return text.substr(0, begin) + value + text.substr(text.find('\n', begin));
}

// Whether loading the text into a new unit of its class sets the stream's fail state.
bool LoadFails(const std::string& text)
{
    // The header section is five words: its title, a label, the unit type, a label and the
    // reference value. The type is kept because it picks the class; the stream then stands at the
    // body's title, where Load begins.
    std::istringstream in(text);
    std::string word;
    uint32_t type = 0;
    in >> word >> word >> type >> word >> word;
    // The new unit is dropped right away, as only the state of the stream matters here.
    NewUnitOfType(type)->Load(in);
    return in.fail();
}
} // namespace

TEST(H264UnitText, EveryCraftedUnitReadsBackFromItsText)
{
    // Collects the unit types that made the full round trip, for the check at the end.
    std::set<uint32_t> types;
    for (const auto& [name, bytes] : CraftedCases())
    {
        // A new parser for each case, so that parameter sets of one case cannot help the next.
        auto parser = std::make_unique<CmVideoParserH264Implementation>();
        for (const std::vector<uint8_t>& unit : SplitUnits(bytes))
        {
            SmParsedUnit parsed;
            try
            {
                parsed = ParseUnit(*parser, unit);
            }
            catch (const CmVideoParserError&)
            {
                // A case ends at its first unit that does not parse; the units before it have been
                // checked by then.
                break;
            }
            if (!parsed.parsed || parsed.unit == nullptr)
                break;
            SCOPED_TRACE(name + ", unit type " + std::to_string(parsed.unit->GetNalUnitType()));
            const std::string text = DumpOf(*parsed.unit);
            const auto loaded = LoadedFromText(text);
            // Compared in both directions, because IsEqual is a virtual call on the left unit and
            // must give the same answer from either side.
            EXPECT_TRUE(parsed.unit->IsEqual(*loaded));
            EXPECT_TRUE(loaded->IsEqual(*parsed.unit));
            // Comparing the texts as well would show a field that is written but takes no part in
            // IsEqual.
            EXPECT_EQ(text, DumpOf(*loaded));
            types.insert(parsed.unit->GetNalUnitType());
        }
    }
    // Every class of unit was among them.
    for (uint32_t type = 0; type <= 14; ++type)
        EXPECT_EQ(1u, types.count(type)) << type;
}

TEST(H264UnitText, EndOfSequenceIsItsHeaderAndTitle)
{
    // The complete text, byte for byte, of a unit without fields: the header section and the title
    // alone.
    EXPECT_EQ("========NAL=Unit=Header=Content==============\n"
              "m_nal_unit_type 10\n"
              "m_nal_ref_idc 0\n"
              "========End=Of=Sequence=Content=============\n",
              LastUnitText("au_end_of_sequence_after_slice"));
}

TEST(H264UnitText, SectionsFollowWhatTheSetHolds)
{
    struct SmCase
    {
        const char* name;
        // The number of scaling list flags written, present or not; the next two columns count the
        // lists that really follow.
        size_t flags;
        size_t lists4x4;
        size_t lists8x8;
        size_t vui;
        size_t hrd;
    };
    // A sequence parameter set has 6 flags for 4x4 lists and 2 for 8x8 lists, or 6 and 6 with
    // 4:4:4 chroma, which gives 8 or 12. A picture parameter set has the 8x8 flags only with the
    // 8x8 transform, hence the row with 6.
    const SmCase cases[] = {
        {"sps_baseline", 8, 0, 0, 0, 0},
        {"sps_high_list0", 8, 6, 2, 0, 0},
        {"sps_444_lists", 12, 6, 6, 0, 0},
        {"sps_hrd_three", 8, 0, 0, 1, 2},
        {"sps_vui_without_restriction", 8, 0, 0, 1, 0},
        {"pps_444_lists", 12, 1, 1, 0, 0},
        {"pps_420_lists", 8, 0, 1, 0, 0},
        {"pps_lists_without_8x8", 6, 1, 0, 0, 0},
        {"pps_without_tail", 0, 0, 0, 0, 0},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string text = LastUnitText(c.name);
        // The two kinds of parameter set use different labels, so one of the counts is 0 and the
        // sum serves both.
        EXPECT_EQ(c.flags, CountLines(text, "m_seq_scaling_list_present_flag ") +
                               CountLines(text, "m_pic_scaling_list_present_flag "));
        EXPECT_EQ(c.lists4x4, CountLines(text, "========Scaling=List=4x4=Content============="));
        EXPECT_EQ(c.lists8x8, CountLines(text, "========Scaling=List=8x8=Content============="));
        EXPECT_EQ(c.vui, CountLines(text, "========VUI=Content=========================="));
        // Two sections where the NAL and the VCL parameters are both present.
        EXPECT_EQ(c.hrd, CountLines(text, "========HRD=Parameters=Content================"));
        // One line per coefficient: sps_high_list0 has 16 * 6 + 64 * 2 = 224 lines.
        EXPECT_EQ(16 * c.lists4x4 + 64 * c.lists8x8, CountLines(text, "m_scalingList "));
    }
    // Slice-group lists hold entries for their own map type only.
    const std::string runs = LastUnitText("pps_groups_runs");
    // Interleaved groups have one run length each, so three lines mean three slice groups.
    EXPECT_EQ(3u, CountLines(runs, "m_run_length_minus1 "));
    EXPECT_EQ(0u, CountLines(runs, "m_top_left ") + CountLines(runs, "m_slice_group_id "));
    const std::string rectangles = LastUnitText("pps_groups_rectangles");
    // The last slice group takes what the rectangles leave over and has no corners of its own, so
    // two rectangles belong to three groups.
    EXPECT_EQ(2u, CountLines(rectangles, "m_top_left "));
    EXPECT_EQ(2u, CountLines(rectangles, "m_bottom_right "));
    // An explicit map has one entry per map unit rather than one per group.
    EXPECT_EQ(4u, CountLines(LastUnitText("pps_groups_explicit"), "m_slice_group_id "));
}

TEST(H264UnitText, MessagesWriteTheirCountsAndEntries)
{
    const std::string text = LastUnitText("sei_buffering_period_and_timing");
    // The line breaks on both sides make this match a whole line, so a count of 20 would not pass
    // for 2.
    EXPECT_NE(std::string::npos, text.find("\nm_SEI_messages.size() 2\n"));
    // One count line serves both lists. The text puts all delays before all offsets, each with its
    // index, whereas the stream alternates between the two.
    EXPECT_NE(std::string::npos, text.find("\nm_initial_cpb_removal_delay.size() 2\n"
                                           "m_initial_cpb_removal_delay 0 500\n"
                                           "m_initial_cpb_removal_delay 1 600\n"
                                           "m_initial_cpb_removal_delay_offset 0 20\n"
                                           "m_initial_cpb_removal_delay_offset 1 30\n"));

    // A recovery point after a message of a type the parser does not know: the text after the
    // header section reads into a new SEI unit equal to the first.
    const auto units = KeptUnits("sei_unsupported_515");
    // The cast to a reference throws if the last unit is of another class.
    const auto& sei = dynamic_cast<const Sei&>(*units.back());
    ASSERT_EQ(2u, sei.GetMessages().size());
    // SEI types above 254 are coded as a run of 255 bytes and a last byte: 515 is 255 + 255 + 5.
    EXPECT_EQ(515u, sei.GetMessages()[0]->GetPayloadType());
    EXPECT_NE(nullptr, dynamic_cast<const CmH264SEIMessageRecoveryPoint*>(sei.GetMessages()[1].get()));
    const std::string dumped = DumpOf(sei);
    // Cuts off the header section, because Load starts at the unit's own title.
    std::istringstream in(dumped.substr(dumped.find("========Sup.")));
    Sei loaded;
    // Load does not set the header, but IsEqual compares it, so both values are copied by hand.
    loaded.SetNalUnitType(sei.GetNalUnitType());
    loaded.SetNalRefIdc(sei.GetNalRefIdc());
    loaded.Load(in);
    EXPECT_FALSE(in.fail());
    EXPECT_TRUE(loaded.IsEqual(sei));
    // typeid asks for exactly the base class, which stands for unknown types; a dynamic_cast would
    // accept the derived classes too.
    EXPECT_EQ(typeid(CmH264SupplementalEnhancementInformationMessage), typeid(*loaded.GetMessages()[0]));
}

TEST(H264UnitText, EqualityComparesWhatTheUnitStandsFor)
{
    Sps hrd;
    SmH264VUIParameters vui;
    vui.vcl_hrd_parameters_present_flag = true;
    vui.vcl_hrd.cpb_size_scale = 4;
    hrd.SetVUI(vui);
    // Copied while the scale is 4; the next two lines give the copy 5, so the units differ in this
    // one value.
    Sps otherScale = hrd;
    vui.vcl_hrd.cpb_size_scale = 5;
    otherScale.SetVUI(vui);
    EXPECT_FALSE(hrd.IsEqual(otherScale));
    // An HRD that is not present takes no part, nor does the derived size.
    vui.vcl_hrd_parameters_present_flag = false;
    // Takes the VUI with scale 5 and the present flag off, while absentOther below gets scale 4
    // and a width. They are equal even so.
    Sps absent;
    absent.SetVUI(vui);
    vui.vcl_hrd.cpb_size_scale = 4;
    Sps absentOther;
    absentOther.SetVUI(vui);
    absentOther.SetWidth(1920);
    EXPECT_TRUE(absent.IsEqual(absentOther));

    SmH264VUIParameters rates;
    rates.nal_hrd_parameters_present_flag = true;
    rates.nal_hrd.bit_rate_value_minus1 = {1, 2};
    Sps two;
    two.SetVUI(rates);
    // The first two rates are the same, so only a comparison of the lengths as well tells the
    // lists apart.
    rates.nal_hrd.bit_rate_value_minus1 = {1, 2, 3};
    Sps three;
    three.SetVUI(rates);
    EXPECT_FALSE(two.IsEqual(three));

    CmH264SEIMessageUserDataUnregistered uuid;
    std::array<uint8_t, 16> bytes{};
    uuid.SetUuidIsoIec11578(bytes);
    CmH264SEIMessageUserDataUnregistered lastByte = uuid;
    // Only the last of the 16 bytes differs, which a comparison that stopped early would miss.
    bytes[15] = 1;
    lastByte.SetUuidIsoIec11578(bytes);
    EXPECT_FALSE(uuid.IsEqual(lastByte));
    EXPECT_TRUE(uuid.IsEqual(CmH264SEIMessageUserDataUnregistered(uuid)));
    // Messages of different classes are unequal even when both are newly made.
    EXPECT_FALSE(CmH264SupplementalEnhancementInformationMessage().IsEqual(CmH264SEIMessageRecoveryPoint()));

    // The class decides, not only the header; partition B's redundant_pic_cnt and the filler
    // byte take no part.
    CmParsedVideoStreamUnitH264EndOfSequence endOfSequence;
    CmParsedVideoStreamUnitH264EndOfStream endOfStream;
    // Neither header has been set, so the class is the only difference between the two.
    EXPECT_FALSE(endOfSequence.IsEqual(endOfStream));
    CmParsedVideoStreamUnitH264SliceDataPartitionB partition;
    CmParsedVideoStreamUnitH264SliceDataPartitionB redundant;
    redundant.SetRedundantPicCnt(2);
    EXPECT_TRUE(partition.IsEqual(redundant));
    // The id does count, which shows that the equality before came from redundant_pic_cnt alone
    // being ignored.
    redundant.SetSliceId(1);
    EXPECT_FALSE(partition.IsEqual(redundant));
    CmParsedVideoStreamUnitH264FillerData filler;
    CmParsedVideoStreamUnitH264FillerData otherFiller;
    otherFiller.SetFillerByte(0xFF);
    EXPECT_TRUE(filler.IsEqual(otherFiller));
}

TEST(H264UnitText, ResetKeepsListsAndSectionsOfParameterSets)
{
    const auto hrdUnits = KeptUnits("sps_hrd_three");
    auto units = KeptUnits("sps_high_list0");
    auto& lists = dynamic_cast<Sps&>(*units.back());
    // Puts the VUI of one set into another that has scaling lists, so that a single Reset can be
    // checked against both.
    lists.SetVUI(dynamic_cast<Sps&>(*hrdUnits.back()).GetVUI());
    lists.SetVuiParametersPresentFlag(true);
    // A copy from before the Reset, to compare the scaling lists with afterwards.
    const Sps before = lists;
    lists.Reset();
    // The id becomes 1000 and not 0, which would be a valid id; H.264 allows 0 to 31 here.
    EXPECT_EQ(1000u, lists.GetSeqParameterSetId());
    EXPECT_EQ(0u, lists.GetProfileIdc());
    EXPECT_FALSE(lists.GetSeqScalingMatrixPresentFlag());
    EXPECT_FALSE(lists.GetVuiParametersPresentFlag());
    EXPECT_EQ(0u, lists.GetWidth());
    // Parameter sets keep their unit header on Reset, unlike the slices further down.
    EXPECT_EQ(7u, lists.GetNalUnitType());
    // The lists stay although the flag that announces them is now false, so code that reads a
    // reset set must go by the flag.
    ASSERT_EQ(6u, lists.GetScalingLists4x4().size());
    EXPECT_TRUE(lists.GetScalingLists4x4()[0].IsEqual(before.GetScalingLists4x4()[0]));
    // The value 2 means three buffers and comes from the VUI put in above.
    EXPECT_EQ(2u, lists.GetVUI().nal_hrd.cpb_cnt_minus1);

    // Replacing the list destroys the units it held, so the reference `lists` must not be used
    // from here on.
    units = KeptUnits("pps_444_lists");
    auto& pps = dynamic_cast<Pps&>(*units.back());
    pps.Reset();
    EXPECT_EQ(1000u, pps.GetPicParameterSetId());
    EXPECT_EQ(9999u, pps.GetSeqParameterSetId());
    EXPECT_FALSE(pps.GetTransform8x8ModeFlag());
    // The flags of the 4:4:4 lists remain, 6 for 4x4 and 6 for 8x8, even though the 8x8 transform
    // is now off.
    EXPECT_EQ(12u, pps.GetPicScalingListPresentFlag().size());

    // Slices lose their header and keep their fields; end of sequence keeps everything.
    units = KeptUnits("slice_idr_frame");
    auto& slice = dynamic_cast<CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning&>(*units.back());
    slice.Reset();
    // Slices do not override Reset, so the base class's version runs and changes only the header.
    EXPECT_EQ(9999u, slice.GetNalUnitType());
    EXPECT_EQ(9999u, slice.GetNalRefIdc());
    EXPECT_EQ(7u, slice.GetSliceHeader().idr_pic_id);
    units = KeptUnits("au_end_of_sequence_after_slice");
    units.back()->Reset();
    EXPECT_EQ(10u, dynamic_cast<CmParsedVideoStreamUnitH264&>(*units.back()).GetNalUnitType());

    units = KeptUnits("sei_buffering_period_and_timing");
    const auto& messages = dynamic_cast<Sei&>(*units.back()).GetMessages();
    auto& period = dynamic_cast<CmH264SEIMessageBufferingPeriod&>(*messages[0]);
    period.Reset();
    // For messages, in contrast to the units, Reset gives the state of a newly made one.
    EXPECT_TRUE(period.IsEqual(CmH264SEIMessageBufferingPeriod()));
    EXPECT_EQ(9999u, period.GetSeqParameterSetId());
    auto& timing = dynamic_cast<CmH264SEIMessagePicTiming&>(*messages[1]);
    timing.Reset();
    EXPECT_TRUE(timing.IsEqual(CmH264SEIMessagePicTiming()));
}

TEST(H264UnitText, CountsBeyondTheSyntaxStopTheLoad)
{
    struct SmCase
    {
        const char* name;
        const char* label;
        const char* value;
    };
    // Each row changes one count in a text that loads. The small values lie just above the limit:
    // 255 frames in a cycle, 31 for cpb_cnt_minus1 and so 32 delays. The value 4294967295 would
    // wrap to 0 in 32 bits once 1 is added, so it has to be refused before that sum is used.
    const SmCase cases[] = {
        {"sps_poc_type1", "m_num_ref_frames_in_pic_order_cnt_cycle", "256"},
        {"sps_hrd_three", "m_cpb_cnt_minus1", "32"},
        {"sps_hrd_three", "m_cpb_cnt_minus1", "4294967295"},
        {"sei_buffering_period_and_timing", "m_initial_cpb_removal_delay.size()", "33"},
        {"sei_buffering_period_and_timing", "m_SEI_messages.size()", "18446744073709551615"},
        {"sei_user_data_16", "m_user_data_payload_byte.size()", "536870912"},
        {"pps_groups_runs", "m_num_slice_groups_minus1", "4294967295"},
        {"pps_groups_rectangles", "m_num_slice_groups_minus1", "4294967295"},
        {"pps_groups_explicit", "m_pic_size_in_map_units_minus1", "4294967295"},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + c.label + " " + c.value);
        const std::string text = LastUnitText(c.name);
        // The unchanged text must load first, so that the failure in the next line can only come
        // from the replaced value.
        EXPECT_FALSE(LoadFails(text));
        EXPECT_TRUE(LoadFails(WithField(text, c.label, c.value)));
    }
    // A count within what a unit holds that the text does not live up to ends at the text's end.
    const std::string text =
        WithField(LastUnitText("sei_user_data_16"), "m_user_data_payload_byte.size()", "536870000");
    // The count 536870000 lies a little below the 536870912 of the table, and the load fails
    // because only 16 bytes follow.
    EXPECT_TRUE(LoadFails(text));
    // Values that do not fit their field.
    EXPECT_TRUE(LoadFails(WithField(LastUnitText("sps_baseline"), "m_frame_mbs_only_flag", "2")));
    // 4294967296 is 2 to the power of 32, one more than a 32-bit field can hold; the 2 in the line
    // before is no value for a flag.
    EXPECT_TRUE(LoadFails(WithField(LastUnitText("sps_baseline"), "m_level_idc", "4294967296")));
}
