// Whole units through ParseVideoUnit: where each begins or continues an access unit, at every
// validation level, on sequences laid out bit by bit by testdata/h264/make_units.py.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

using namespace NmH264ParserTest;

namespace
{
// What ParseVideoUnit made of one unit: the start state, K for an IDR slice, ! for a tolerated
// irregularity; "false" for a quiet failure, E and the code for a parser error.
std::string Outcome(CmVideoParserH264Implementation& parser, const std::vector<uint8_t>& unit)
{
    CmVideoParserDataSourceBufferSpan source;
    source.Append(unit.data(), unit.size());
    SmH264VideoParserResult result;
    try
    {
        if (!parser.ParseVideoUnit(source, result))
        {
            EXPECT_FALSE(result.isValid);
            EXPECT_EQ(nullptr, result.parsedUnit);
            return "false";
        }
    }
    catch (const CmVideoParserError& error)
    {
        return "E" + std::to_string(error.GetErrorCode());
    }
    EXPECT_TRUE(result.isValid);
    return std::to_string(result.accessUnitStartState) + (result.isIdr ? "K" : "") + (result.isIrregular ? "!" : "");
}

// The outcomes of every unit of a crafted case, separated by spaces; a parser error ends them.
std::string Outcomes(const std::string& name, uint32_t level)
{
    auto parser = std::make_unique<CmVideoParserH264Implementation>();
    SmH264VideoParserSettings settings;
    settings.validationLevel = level;
    parser->SetSettings(settings);
    std::string out;
    for (const std::vector<uint8_t>& unit : SplitUnits(CraftedCase(name)))
    {
        const std::string outcome = Outcome(*parser, unit);
        out += (out.empty() ? "" : " ") + outcome;
        if (outcome[0] == 'E')
            break;
    }
    return out;
}

struct SmSequence
{
    const char* name;
    // The outcomes at validation levels 0, 1 and 2.
    const char* level0;
    const char* level1;
    const char* level2;
};

void PrintTo(const SmSequence& sequence, std::ostream* out)
{
    *out << sequence.name;
}

const SmSequence Sequences[] = {
    // Each unit by itself: the parameter sets begin the first access unit, the IDR slice continues
    // it, the next picture begins a new one.
    {"au_sps_pps_idr_p", "0 1 1K 0", "0 1 1K 0", "0 1 1K 0"},
    {"au_sei_before_idr", "0 1 1 1K", "0 1 1 1K", "0 1 1 1K"},
    // Parameter sets after the last slice may begin the next access unit, which the IDR slice
    // confirms; it is exempt from the start code rule, since the access unit began earlier.
    {"au_headers_after_slice", "0 1 1K 2 2 0K", "0 1 1K 2 2 0K", "0 1 1K 2 2 0K"},
    // A second slice of the IDR picture; frame_num 1 begins a picture; nal_ref_idc 0 after 2 with
    // the same fields begins one; 3 after 0 begins one (frame_num 2); 2 after 3 continues it.
    {"au_slices_of_pictures", "0 1 1K 1K 0 0 0 1", "0 1 1K 1K 0 0 0 1", "0 1 1K 1K 0 0 0 1"},
    {"au_three_byte_sps", "0!", "false", "false"},
    {"au_three_byte_second_slice", "0 1 1K 1K", "0 1 1K 1K", "0 1 1K 1K"},
    {"au_three_byte_first_slice", "0 1 1K 0!", "0 1 1K false", "0 1 1K false"},
    {"au_aud_after_aud", "0 false", "0 false", "0 false"},
    {"au_aud_after_sei", "0 1 1K 0 false", "0 1 1K 0 E5", "0 1 1K 0 E5"},
    {"au_end_of_sequence_after_sei", "0 1 1K 0 E5", "0 1 1K 0 E5", "0 1 1K 0 E5"},
    {"au_end_of_sequence_after_slice", "0 1 1K 1", "0 1 1K 1", "0 1 1K 1"},
    {"au_end_of_stream_after_aud", "0 1 1K 0 E5", "0 1 1K 0 E5", "0 1 1K 0 E5"},
    // A non-IDR slice cannot move to the picture parameter set of another sequence; an IDR slice
    // can.
    {"au_pps_of_other_sps", "0 1 1 1 1K false 0K", "0 1 1 1 1K false 0K", "0 1 1 1 1K false 0K"},
    // A slice naming a picture parameter set never received; a partition without any.
    {"slice_unknown_pps", "0 1 false", "0 1 E1", "0 1 E1"},
    {"au_partition_without_pps", "E1", "E1", "E1"},
    // Two top fields in a row are refused at level 1 only.
    {"au_top_after_top", "0 1 1K 0", "0 1 1K E7", "0 1 1K 0"},
    {"au_top_after_frame", "0 1 1K 0", "0 1 1K 0", "0 1 1K 0"},
    // Types 24 to 31 are refused unparsed; reserved, filler data and unspecified units continue
    // the access unit.
    {"au_reserved_types", "0 1 1K false 1 1 1", "0 1 1K false 1 1 1", "0 1 1K false 1 1 1"},
};

class H264AccessUnits : public ::testing::TestWithParam<SmSequence>
{
};
} // namespace

TEST_P(H264AccessUnits, EachUnitIsPlacedByTheRulesOfItsLevel)
{
    const SmSequence& sequence = GetParam();
    EXPECT_EQ(sequence.level0, Outcomes(sequence.name, 0));
    EXPECT_EQ(sequence.level1, Outcomes(sequence.name, 1));
    EXPECT_EQ(sequence.level2, Outcomes(sequence.name, 2));
}

INSTANTIATE_TEST_SUITE_P(Crafted, H264AccessUnits, ::testing::ValuesIn(Sequences),
                         [](const ::testing::TestParamInfo<SmSequence>& info) { return info.param.name; });

namespace
{
// Every unit of a crafted case through one parser with `settings`; the results in order.
std::vector<SmH264VideoParserResult> ParseAll(const std::string& name, const SmH264VideoParserSettings& settings,
                                              CmVideoParserH264Implementation& parser)
{
    parser.SetSettings(settings);
    std::vector<SmH264VideoParserResult> results;
    for (const std::vector<uint8_t>& unit : SplitUnits(CraftedCase(name)))
    {
        CmVideoParserDataSourceBufferSpan source;
        source.Append(unit.data(), unit.size());
        results.emplace_back();
        parser.ParseVideoUnit(source, results.back());
    }
    return results;
}
} // namespace

TEST(H264ParseVideoUnit, ReportsIdsAndHandsOverTheUnitWhenAsked)
{
    auto parser = std::make_unique<CmVideoParserH264Implementation>();
    SmH264VideoParserSettings settings;
    std::vector<SmH264VideoParserResult> results = ParseAll("au_pps_of_other_sps", settings, *parser);
    ASSERT_EQ(7u, results.size());
    for (const SmH264VideoParserResult& result : results)
        EXPECT_EQ(nullptr, result.parsedUnit);
    // SPS 1, PPS 1 of SPS 1, the IDR slice of PPS 0.
    EXPECT_EQ(std::make_tuple(true, false, 1u, 1u, 0xFFFFFFFFu, 0u),
              std::make_tuple(results[1].isParameterSet, results[1].isVcl, results[1].parameterSetId,
                              results[1].parameterSetKind, results[1].referencedId, results[1].unitCategory));
    EXPECT_EQ(std::make_tuple(true, false, 1u, 2u, 1u, 1u),
              std::make_tuple(results[3].isParameterSet, results[3].isVcl, results[3].parameterSetId,
                              results[3].parameterSetKind, results[3].referencedId, results[3].unitCategory));
    EXPECT_EQ(std::make_tuple(false, true, 0u, 2u, 2u),
              std::make_tuple(results[4].isParameterSet, results[4].isVcl, results[4].referencedId,
                              results[4].unitCategory, results[4].pictureStructure));

    settings.keepParsedUnit = true;
    parser = std::make_unique<CmVideoParserH264Implementation>();
    results = ParseAll("au_pps_of_other_sps", settings, *parser);
    const auto* sps = dynamic_cast<const CmParsedVideoStreamUnitH264SequenceParameterSet*>(results[1].parsedUnit.get());
    ASSERT_NE(nullptr, sps);
    EXPECT_EQ(1u, sps->GetSeqParameterSetId());
    EXPECT_EQ(176u, sps->GetWidth());
    // The failed non-IDR slice hands over nothing.
    EXPECT_EQ(nullptr, results[5].parsedUnit);
    EXPECT_NE(nullptr, dynamic_cast<const CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning*>(
                           results[6].parsedUnit.get()));

    results = ParseAll("au_reserved_types", settings, *parser);
    EXPECT_FALSE(results[3].isValid);
    EXPECT_EQ(nullptr, results[3].parsedUnit);
}

TEST(H264ParseVideoUnit, RefusesAUnitWithoutStartCode)
{
    const std::vector<uint8_t> unit = {0x05, 0x00, 0x00, 0x01, 0x09, 0x50};
    for (uint32_t level : {0u, 1u, 2u})
    {
        auto parser = std::make_unique<CmVideoParserH264Implementation>();
        SmH264VideoParserSettings settings;
        settings.validationLevel = level;
        parser->SetSettings(settings);
        EXPECT_EQ(level == 0 ? "false" : "E3", Outcome(*parser, unit)) << level;
    }
}

TEST(H264ParseVideoUnit, AttachesTheActiveSequencesSizeToSlices)
{
    SmH264VideoParserSettings settings;
    settings.attachPictureSize = true;
    auto parser = std::make_unique<CmVideoParserH264Implementation>();
    std::vector<SmH264VideoParserResult> results = ParseAll("au_1080p", settings, *parser);
    ASSERT_EQ(3u, results.size());
    EXPECT_EQ(nullptr, results[0].pictureSize);
    ASSERT_NE(nullptr, results[2].pictureSize);
    EXPECT_EQ(1920u, results[2].pictureSize->width);
    EXPECT_EQ(1080u, results[2].pictureSize->height);

    // A sequence parameter set received again under its id replaces the stored one at once.
    parser = std::make_unique<CmVideoParserH264Implementation>();
    results = ParseAll("au_sps_replaced", settings, *parser);
    ASSERT_EQ(5u, results.size());
    ASSERT_NE(nullptr, results[2].pictureSize);
    EXPECT_EQ(176u, results[2].pictureSize->width);
    ASSERT_NE(nullptr, results[4].pictureSize);
    EXPECT_EQ(320u, results[4].pictureSize->width);
    EXPECT_EQ(160u, results[4].pictureSize->height);
}

TEST(H264ParseVideoUnit, ResetForgetsTheAccessUnitButKeepsTheStores)
{
    auto parser = std::make_unique<CmVideoParserH264Implementation>();
    SmH264VideoParserSettings settings;
    ParseAll("au_sps_pps_idr_p", settings, *parser);
    parser->Reset();
    EXPECT_EQ(CmVideoParserH264StateHolder::NoneActive, parser->GetStateHolder().GetActiveSPSId());
    // The IDR slice without its parameter sets: it finds them in the stores, and begins the first
    // access unit after the reset.
    const std::vector<std::vector<uint8_t>> units = SplitUnits(CraftedCase("au_sps_pps_idr_p"));
    EXPECT_EQ("0K", Outcome(*parser, units[2]));
    EXPECT_EQ("0", Outcome(*parser, units[3]));
}
