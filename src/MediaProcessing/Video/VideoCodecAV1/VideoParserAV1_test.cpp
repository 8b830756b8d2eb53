// The AV1 OBU walk and sequence header on temporal units laid out bit by bit.
#include "MediaProcessing/Video/VideoCodecAV1/VideoParserAV1.h"

#include "MediaProcessing/Video/VideoCodecAV1/AV1TestSupport.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;
using namespace NmAV1Test;

namespace
{
// Sizes are coded minus one: 1279 and 719 stand for 1280x720.
SmSequence Sequence720p()
{
    SmSequence s;
    s.maxWidthMinus1 = 1279;
    s.maxHeightMinus1 = 719;
    return s;
}

// A frame that predicts from earlier ones, so a key frame has to go through the same parser first.
// The refresh mask 0x01 has bit 0 set and so replaces a single reference slot.
SmFrame InterFrame()
{
    SmFrame f;
    f.frameType = CmAV1FrameHeader::INTER_FRAME;
    f.orderHint = 1;
    f.primaryRefFrame = 0;
    f.refreshFrameFlags = 0x01;
    return f;
}

// The code and text that ParseVideoUnit puts in place of a bit reader error, in the form
// IntegrityErrorOf returns.
const std::pair<int32_t, std::string> DataEndsEarly{1, "AV1 bitstream parsing failed due to a data integrity error."};
} // namespace

// The second unit has no sequence header, so its frame can be read only with the one the parser
// kept from the first.
TEST(AV1Parser, KeyFrameThenInterFrame)
{
    const SmSequence s = Sequence720p();
    // Kept apart from the unit so that the raw bytes can be compared with it below.
    const std::vector<uint8_t> sequenceObu = Obu(SequenceHeaderObu, SequencePayload(s));
    CmVideoParserAV1 parser;
    const auto key = Parse(parser, Concat({TemporalDelimiter(), sequenceObu, Obu(FrameObu, FramePayload(s, {}))}));
    ASSERT_NE(nullptr, key->GetSequenceHeader());
    ASSERT_NE(nullptr, key->GetFrameHeader());
    EXPECT_TRUE(key->IsKeyFrame());
    EXPECT_EQ(1280u, key->GetRenderWidth());
    EXPECT_EQ(720u, key->GetRenderHeight());
    // The raw bytes are the whole OBU with its header and size field, not just the payload.
    EXPECT_EQ(sequenceObu, key->GetSequenceHeader()->GetRawBytes());
    EXPECT_EQ(1279u, key->GetSequenceHeader()->GetMaxFrameWidthMinus1());
    // Frame type 0 is a key frame; the inter frame below has type 1.
    EXPECT_EQ(0, key->GetFrameHeader()->GetFrameType());
    EXPECT_TRUE(key->GetFrameHeader()->GetShowFrame());

    const auto inter = Parse(parser, Concat({TemporalDelimiter(), Obu(FrameObu, FramePayload(s, InterFrame()))}));
    // The result tells what this unit contained, while GetLastSequenceHeader further down still
    // returns the one from the first unit.
    EXPECT_EQ(nullptr, inter->GetSequenceHeader());
    ASSERT_NE(nullptr, inter->GetFrameHeader());
    EXPECT_FALSE(inter->IsKeyFrame());
    EXPECT_EQ(1, inter->GetFrameHeader()->GetFrameType());
    // The size comes from the remembered sequence header.
    EXPECT_EQ(1280u, inter->GetRenderWidth());
    ASSERT_TRUE(parser.GetLastSequenceHeader().has_value());
    EXPECT_EQ(sequenceObu, parser.GetLastSequenceHeader()->raw_bytes);
}

// Checks both the code and the text of the error, since several faults share code 1 and differ in
// the text alone.
TEST(AV1Parser, MalformedUnits)
{
    const SmSequence s = Sequence720p();
    const std::vector<uint8_t> sequenceObu = Obu(SequenceHeaderObu, SequencePayload(s));
    const std::vector<uint8_t> frameObu = Obu(FrameObu, FramePayload(s, {}));
    std::vector<uint8_t> truncatedFrame = Concat({sequenceObu, frameObu});
    // The frame OBU's size field still counts the missing byte, so the payload is one byte longer
    // than the data left and the size check fails before the payload is read.
    truncatedFrame.pop_back();
    // A size field of 2^32 + 3 bytes: it must not pass for 3.
    const std::vector<uint8_t> hugeObu = Concat({CmBitWriter().U(1, 0).U(4, PaddingObu).U(3, 2).ToBytes(),
                                                 CmBitWriter().Leb128((uint64_t{1} << 32) + 3).ToBytes(),
                                                 {0x01, 0x02, 0x03, 0x04}});
    std::vector<uint8_t> shortSequence = SequencePayload(s);
    // Cut within the header's syntax. The OBU is written without a size field, so no size check
    // can catch the cut and the reader runs into the end of the data.
    shortSequence.resize(3);
    // A sequence header OBU whose size leaves out its last bytes.
    std::vector<uint8_t> overread = Obu(SequenceHeaderObu, SequencePayload(s));
    // Byte 0 is the OBU header and byte 1 its size field, which now claims 4 bytes or 32 bits.
    overread[1] = 4;
    // Leaves 12 bytes from the payload's start. The 88 bits of syntax take 11, so the reader does
    // not reach the end of the data and the check against the OBU size is what fails.
    overread.resize(2 + 4 + 8);

    // A unit and the code and text of the error its parse must raise.
    struct SmCase
    {
        const char* name;
        std::vector<uint8_t> unit;
        std::pair<int32_t, std::string> error;
    };
    // The forbidden bit case needs its second byte: with one byte the walk's condition 0 + 8 < 8
    // is false, and the unit would end without an error.
    const SmCase cases[] = {
        {"FrameBeforeSequenceHeader",
         Concat({TemporalDelimiter(), frameObu}),
         {1, "Frame header OBU encountered before sequence header OBU. This could indicate that the data that is "
             "being parsed is not valid AV1 data."}},
        {"FrameHeaderBeforeSequenceHeader",
         Obu(FrameHeaderObu, FramePayload(s, {})),
         {1, "Frame header OBU encountered before sequence header OBU. This could indicate that the data that is "
             "being parsed is not valid AV1 data."}},
        {"LastObuLongerThanTheData", truncatedFrame, {1, "Invalid OBU size encountered"}},
        {"SizeBeyond32Bits", hugeObu, {1, "Invalid OBU size encountered"}},
        {"NoSizeFieldAndDataEndsEarly", Obu(SequenceHeaderObu, shortSequence, {false}), DataEndsEarly},
        {"ReadBeyondTheObu",
         overread,
         // The 88 bits of the sequence header's syntax.
         {1, "Read more bits (88) than OBU size allows (32). This could indicate that the data that is being parsed "
             "is not valid AV1 data."}},
        {"ForbiddenBit",
         {0x80, 0x00},
         {1, "Forbidden bit in OBU header is not 0. This could indicate that the data "
             "that is being parsed is not valid AV1 data."}},
    };
    for (const SmCase& c : cases)
    {
        // A new parser for each case: a sequence header kept from an earlier one would let the
        // frames of the first two cases be read.
        CmVideoParserAV1 parser;
        EXPECT_EQ(c.error, IntegrityErrorOf([&] { Parse(parser, c.unit); })) << c.name;
    }
    // The empty source is refused before any OBU is walked, with a text of its own.
    CmVideoParserAV1 parser;
    EXPECT_EQ(std::make_pair(1, std::string("AV1 video parser received an empty data source.")),
              IntegrityErrorOf([&] { Parse(parser, {}); }));
}

// The state keeps what a failed parse changed before it failed.
TEST(AV1Parser, SequenceHeaderStaysWhenTheFrameAfterItFails)
{
    const SmSequence s = Sequence720p();
    std::vector<uint8_t> unit =
        Concat({Obu(SequenceHeaderObu, SequencePayload(s)), Obu(FrameObu, FramePayload(s, {}))});
    // The sequence header OBU stays complete and is walked first; the frame OBU after it is now a
    // byte short.
    unit.pop_back();
    CmVideoParserAV1 parser;
    // The error must not undo the sequence header, which was stored before the walk reached the
    // frame.
    EXPECT_EQ(1, IntegrityErrorOf([&] { Parse(parser, unit); }).first);
    EXPECT_TRUE(parser.GetLastSequenceHeader().has_value());
}

// One parser takes four units in a row, because what is tested is how long a frame header stays
// current. The steps depend on each other and on their order.
TEST(AV1Parser, RepeatedFrameHeadersAndLoneTrailingByte)
{
    SmSequence s = Sequence720p();
    const std::vector<uint8_t> sequenceObu = Obu(SequenceHeaderObu, SequencePayload(s));
    SmFrame key;
    // The frame carries its own size, 640x360 instead of the sequence's 1280x720, so the width
    // reported tells which header was used.
    key.sizeOverride = true;
    key.widthMinus1 = 639;
    key.heightMinus1 = 359;
    SmFrame other = key;
    // Differs from the first header in width alone: 320 instead of 640.
    other.widthMinus1 = 319;
    CmVideoParserAV1 parser;
    // The second frame header OBU of the unit repeats the first and is not read; a lone byte
    // after the last OBU (here with the forbidden bit set) is no OBU.
    const auto first = Parse(parser, Concat({TemporalDelimiter(),
                                             sequenceObu,
                                             Obu(FrameHeaderObu, FramePayload(s, key)),
                                             Obu(FrameHeaderObu, FramePayload(s, other)),
                                             {0x80}}));
    // A width of 320 would mean that the second header had been read, and an exception that the
    // lone byte had been taken for an OBU.
    EXPECT_EQ(640u, first->GetRenderWidth());
    // Without a temporal delimiter the frame header of the unit before is still current.
    const auto same = Parse(parser, Obu(FrameHeaderObu, FramePayload(s, other)));
    // The header was skipped as a repeat, so nothing was set in this unit's result.
    EXPECT_EQ(nullptr, same->GetFrameHeader());
    // A frame OBU reports the current frame header.
    const auto frame = Parse(parser, Obu(FrameObu, FramePayload(s, other)));
    // The frame OBU's own header says 320, yet the result holds the one from the first unit.
    EXPECT_EQ(640u, frame->GetRenderWidth());
    // After a temporal delimiter it is read again.
    const auto next = Parse(parser, Concat({TemporalDelimiter(), Obu(FrameHeaderObu, FramePayload(s, other))}));
    // The delimiter cleared the current header, so the 320 of this one comes through at last.
    EXPECT_EQ(320u, next->GetRenderWidth());
}

namespace
{
// Every field of a sequence header that the cases below set, by the standard's names.
std::map<std::string, int64_t> SequenceFields(const CmAV1SequenceHeader& h)
{
    // Level and tier are those of the first operating point, and operating_points is the count
    // itself, one more than the coded value. A name used in a case below has to be listed here,
    // since the test looks it up with at().
    return {{"seq_profile", h.seq_profile},
            {"seq_level_idx", h.seq_level_idx_0},
            {"seq_tier", h.seq_tier_0},
            {"operating_points", h.operating_points_cnt_minus_1 + 1},
            {"BitDepth", h.BitDepth},
            {"twelve_bit", h.twelve_bit},
            {"mono_chrome", h.mono_chrome},
            {"subsampling_x", h.subsampling_x},
            {"subsampling_y", h.subsampling_y},
            {"chroma_sample_position", h.chroma_sample_position},
            {"color_range", h.color_range},
            {"matrix_coefficients", h.matrix_coefficients},
            {"OrderHintBits", h.OrderHintBits},
            {"seq_force_screen_content_tools", h.seq_force_screen_content_tools},
            {"seq_force_integer_mv", h.seq_force_integer_mv},
            {"num_ticks_per_picture_minus_1", h.num_ticks_per_picture_minus_1},
            {"frame_presentation_time_length_minus_1", h.frame_presentation_time_length_minus_1},
            {"film_grain_params_present", h.film_grain_params_present},
            {"max_frame_height_minus_1", h.max_frame_height_minus_1}};
}
} // namespace

// Builds a sequence header from the 720p settings with a few changes, parses it and compares the
// fields that the case names. Values the parser has to infer because the stream does not code them
// are the main interest.
TEST(AV1Parser, SequenceHeaders)
{
    struct SmCase
    {
        const char* name;
        // Changes the default settings before the header is written.
        std::function<void(SmSequence&)> set;
        // Lists just the fields the case is about; the others are not compared.
        std::map<std::string, int64_t> expected;
    };
    // The first case leaves the settings alone and so shows the defaults, among them level 8 with
    // a coded tier. The second has level 5: a tier is coded only for levels above 7, so 255 is
    // expected.
    const SmCase cases[] = {
        {"Main420",
         [](SmSequence&) {},
         {{"seq_profile", 0},
          {"seq_level_idx", 8},
          {"seq_tier", 1},
          {"BitDepth", 8},
          {"subsampling_x", 1},
          {"subsampling_y", 1},
          {"chroma_sample_position", 1},
          {"OrderHintBits", 7}}},
        {"LevelWithoutTier",
         [](SmSequence& s) { s.operatingPoints[0].level = 5; },
         {{"seq_level_idx", 5}, {"seq_tier", 255}}},
        {"High444",
         [](SmSequence& s)
         {
             // Profile 1 means 4:4:4: neither the subsampling nor a chroma position is coded, and
             // all three are expected as 0.
             s.profile = 1;
             s.highBitdepth = true;
         },
         {{"seq_profile", 1},
          {"BitDepth", 10},
          {"mono_chrome", 0},
          {"subsampling_x", 0},
          {"subsampling_y", 0},
          {"chroma_sample_position", 0}}},
        {"Professional12Bit422",
         [](SmSequence& s)
         {
             // Profile 2 at 12 bits is the one combination that codes its subsampling in the
             // stream; 1 and 0 give 4:2:2.
             s.profile = 2;
             s.highBitdepth = true;
             s.twelveBit = true;
             s.subsamplingY = false;
         },
         {{"BitDepth", 12},
          {"twelve_bit", 1},
          {"subsampling_x", 1},
          {"subsampling_y", 0},
          {"chroma_sample_position", 0}}},
        {"Professional10Bit",
         [](SmSequence& s)
         {
             // At 10 bits profile 2 is fixed to 4:2:2, so the same subsampling is expected here
             // without being coded.
             s.profile = 2;
             s.highBitdepth = true;
         },
         {{"BitDepth", 10}, {"subsampling_x", 1}, {"subsampling_y", 0}}},
        {"Monochrome",
         [](SmSequence& s)
         {
             // Without chroma planes the subsampling is inferred as 1 and 1, and no chroma
             // position is coded. The colour range is still read, which is why it is set to a
             // value other than 0.
             s.monochrome = true;
             s.colorRange = true;
         },
         {{"mono_chrome", 1},
          {"subsampling_x", 1},
          {"subsampling_y", 1},
          {"chroma_sample_position", 0},
          {"color_range", 1}}},
        {"Srgb",
         [](SmSequence& s)
         {
             // These primaries, transfer and matrix values together are AV1's sRGB case: full
             // range and 4:4:4 are inferred and not read. The chroma position is not set on this
             // path either, and UINT32_MAX marks that.
             s.profile = 1;
             s.colorDescription = true;
             s.colorPrimaries = 1;
             s.transferCharacteristics = 13;
             s.matrixCoefficients = 0;
         },
         {{"color_range", 1},
          {"subsampling_x", 0},
          {"subsampling_y", 0},
          {"matrix_coefficients", 0},
          {"chroma_sample_position", UINT32_MAX}}},
        {"TimingAndDecoderModel",
         [](SmSequence& s)
         {
             // The fields depend on each other: the tick count is coded only with an equal picture
             // interval, and the decoder model only with timing info.
             s.timingInfo = true;
             s.equalPictureInterval = true;
             s.ticksPerPictureMinus1 = 40;
             s.decoderModel = true;
             s.presentationTimeLengthMinus1 = 6;
             s.initialDisplayDelay = true;
             // Two operating points of different levels: the expected level 9 is that of the
             // first. The height of 719 in the expected values lies after these optional parts and
             // comes out right only if they took the correct number of bits.
             s.operatingPoints = {{0x103, 9, 0, true, true, 3}, {0x101, 4, 0, false, false, 0}};
             s.filmGrain = true;
         },
         {{"seq_level_idx", 9},
          {"seq_tier", 0},
          {"operating_points", 2},
          {"num_ticks_per_picture_minus_1", 40},
          {"frame_presentation_time_length_minus_1", 6},
          {"film_grain_params_present", 1},
          {"max_frame_height_minus_1", 719}}},
        {"ScreenContentForced",
         [](SmSequence& s)
         {
             // With the tools forced on, the integer motion vector setting is coded, here as 0. In
             // the next case the tools are off, so it is not coded and 2 is expected. Without
             // order hints their bit count is 0.
             s.screenContentTools = 1;
             s.integerMv = 0;
             s.orderHint = false;
         },
         {{"seq_force_screen_content_tools", 1}, {"seq_force_integer_mv", 0}, {"OrderHintBits", 0}}},
        {"NoScreenContent",
         [](SmSequence& s) { s.screenContentTools = 0; },
         {{"seq_force_screen_content_tools", 0}, {"seq_force_integer_mv", 2}}},
        {"ReducedStillPicture",
         [](SmSequence& s)
         {
             // The reduced header is allowed only for a still picture. It codes a level but no
             // tier, so the tier is 0 even at level 12, not the 255 of a low level. The tool flags
             // are left out too: screen content tools are inferred as 2 and order hints as absent.
             s.stillPicture = true;
             s.reducedStillPictureHeader = true;
             s.operatingPoints[0].level = 12;
         },
         {{"seq_level_idx", 12},
          {"seq_tier", 0},
          {"OrderHintBits", 0},
          {"seq_force_screen_content_tools", 2},
          {"max_frame_height_minus_1", 719}}},
    };
    for (const SmCase& c : cases)
    {
        // Starts from fresh settings, so that no change leaks from one case into the next.
        SmSequence s = Sequence720p();
        c.set(s);
        CmVideoParserAV1 parser;
        const auto result = Parse(parser, Obu(SequenceHeaderObu, SequencePayload(s)));
        // Ends the test if there is no sequence header, because the optional is dereferenced next.
        ASSERT_TRUE(Concrete(result).SequenceHeader().has_value()) << c.name;
        const auto fields = SequenceFields(*Concrete(result).SequenceHeader());
        for (const auto& [name, value] : c.expected)
            EXPECT_EQ(value, fields.at(name)) << c.name << ": " << name;
        // The interface's getters must agree with the fields of the struct behind them.
        const ImAV1SequenceHeader& face = *result->GetSequenceHeader();
        EXPECT_EQ(fields.at("seq_profile"), face.GetSeqProfile()) << c.name;
        EXPECT_EQ(fields.at("seq_tier"), face.GetSeqTier()) << c.name;
        EXPECT_EQ(fields.at("chroma_sample_position"), face.GetChromaSamplePosition()) << c.name;
    }
}
