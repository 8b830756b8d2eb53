// SEI units from units laid out bit by bit by testdata/h264/make_units.py.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264TestSupport.h"

#include <gtest/gtest.h>

using namespace NmH264ParserTest;

namespace
{
using Sei = CmParsedVideoStreamUnitH264SupplementalEnhancementInformation;

// Picks a message by position and checks its class. A wrong class or an index past the end throws,
// so the test fails there and no null is dereferenced. The reference points to an object held by
// the parse, so keep the parse in a local while using it.
template <class Message> const Message& MessageAt(const SmCraftedParse& parse, size_t index)
{
    const auto& messages = LastUnit<Sei>(parse).GetMessages();
    const auto* message = dynamic_cast<const Message*>(messages.at(index).get());
    if (message == nullptr)
        throw std::logic_error("the message is of another class");
    return *message;
}
} // namespace

// Neither message can be read alone: the number of delays and the widths of the fields come from
// the HRD parameters of the sequence, so its parameter set has to come first.
TEST(H264SEI, ReadsBufferingPeriodAndPictureTimingInOrder)
{
    const SmCraftedParse parse = ParseCase("sei_buffering_period_and_timing");
    ASSERT_EQ(2u, LastUnit<Sei>(parse).GetMessages().size());
    const auto& period = MessageAt<CmH264SEIMessageBufferingPeriod>(parse, 0);
    EXPECT_EQ(0u, period.GetPayloadType());
    // The id 0 takes one bit and 600 needs ten, so four delay fields make at least 41 bits, which
    // rounds up to these six bytes.
    EXPECT_EQ(6u, period.GetPayloadSize());
    EXPECT_EQ(0u, period.GetSeqParameterSetId());
    EXPECT_EQ((std::vector<uint32_t>{500, 600}), period.GetInitialCpbRemovalDelay());
    EXPECT_EQ((std::vector<uint32_t>{20, 30}), period.GetInitialCpbRemovalDelayOffset());
    const auto& timing = MessageAt<CmH264SEIMessagePicTiming>(parse, 1);
    EXPECT_EQ(1u, timing.GetPayloadType());
    EXPECT_TRUE(timing.GetCpbDpbDelaysPresentFlag());
    EXPECT_EQ(1234u, timing.GetCpbRemovalDelay());
    EXPECT_EQ(77u, timing.GetDpbOutputDelay());
    EXPECT_EQ(3u, timing.GetPicStruct());
    // Two clock timestamps for pic_struct 3, both absent: two flag bits.
    EXPECT_EQ((std::vector<bool>{false, false}), timing.GetClockTimestampFlag());
    // The active sequence is now the one named by the buffering period. A picture timing message
    // by itself leaves none active, as PictureTimingNeedsASequenceThatCarriesIt shows.
    EXPECT_EQ(0u, parse.parser->GetStateHolder().GetActiveSPSId());
}

TEST(H264SEI, ReadsClockTimestamps)
{
    const SmCraftedParse parse = ParseCase("sei_clock_timestamps");
    const auto& full = MessageAt<CmH264SEIMessagePicTiming>(parse, 1);
    ASSERT_EQ(1u, full.GetClockTimestamps().size());
    const SmH264ClockTimestamp& f = full.GetClockTimestamps()[0];
    EXPECT_EQ(1u, f.ct_type);
    EXPECT_TRUE(f.nuit_field_based_flag);
    EXPECT_EQ(4u, f.counting_type);
    // With the full timestamp flag set, seconds, minutes and hours follow without flags of their
    // own.
    EXPECT_TRUE(f.full_timestamp_flag);
    EXPECT_FALSE(f.discontinuity_flag);
    EXPECT_TRUE(f.cnt_dropped_flag);
    EXPECT_EQ(24u, f.n_frames);
    EXPECT_EQ(59u, f.seconds_value);
    EXPECT_EQ(30u, f.minutes_value);
    EXPECT_EQ(23u, f.hours_value);
    // Fills 24 bits with the top one set, so a shorter offset length would show.
    EXPECT_EQ(0xABCDEFu, f.time_offset);

    const auto& partial = MessageAt<CmH264SEIMessagePicTiming>(parse, 2);
    // The timestamps keep the index of their flag: an absent first one still takes a slot, which
    // is why the coded one is read at 1.
    EXPECT_EQ((std::vector<bool>{false, true}), partial.GetClockTimestampFlag());
    const SmH264ClockTimestamp& p = partial.GetClockTimestamps()[1];
    EXPECT_EQ(2u, p.ct_type);
    EXPECT_EQ(1u, p.counting_type);
    EXPECT_FALSE(p.full_timestamp_flag);
    EXPECT_TRUE(p.discontinuity_flag);
    EXPECT_EQ(3u, p.n_frames);
    // Without the full flag each part is announced by its own flag, and a cleared one ends the
    // chain. Hours are absent here, so the time offset follows their flag directly.
    EXPECT_TRUE(p.seconds_flag);
    EXPECT_EQ(10u, p.seconds_value);
    EXPECT_TRUE(p.minutes_flag);
    EXPECT_EQ(20u, p.minutes_value);
    EXPECT_FALSE(p.hours_flag);
    EXPECT_EQ(99u, p.time_offset);
}

TEST(H264SEI, UnsupportedPayloadsAreSkippedOrRefusedByLevel)
{
    // Level 1 is left out of the loop because it is the one that refuses the unit, as checked
    // after it.
    for (uint32_t level : {0u, 2u})
    {
        const SmCraftedParse parse = ParseCase("sei_unsupported_515", level);
        ASSERT_TRUE(parse.last.parsed);
        EXPECT_TRUE(parse.last.result.isIrregular);
        const auto& messages = LastUnit<Sei>(parse).GetMessages();
        ASSERT_EQ(2u, messages.size());
        // A type above 254 is coded as bytes of 255 to be added up and a last byte: 255 + 255 + 5
        // = 515. The skipped message keeps its place in the list with type and size, so later
        // messages do not move up.
        EXPECT_EQ(515u, messages[0]->GetPayloadType());
        EXPECT_EQ(3u, messages[0]->GetPayloadSize());
        // Read correctly only if exactly the three declared payload bytes were skipped.
        const auto& recovery = MessageAt<CmH264SEIMessageRecoveryPoint>(parse, 1);
        EXPECT_EQ(2u, recovery.GetRecoveryFrameCnt());
        EXPECT_TRUE(recovery.GetExactMatchFlag());
        EXPECT_FALSE(recovery.GetBrokenLinkFlag());
        EXPECT_EQ(1u, recovery.GetChangingSliceGroupIdc());
    }
    EXPECT_EQ(OutOfRange("A SEI contains an unsupported payload type"), ErrorOfCase("sei_unsupported_515", 1));
}

// The third argument of ParseCase decides whether the result gets the bytes. The UUID takes 16, so
// a payload of 16 is the smallest legal one and leaves no bytes of its own.
TEST(H264SEI, HandsTheFirstUserDataToTheCaller)
{
    const SmCraftedParse parse = ParseCase("sei_user_data_16", 1, true);
    const std::vector<uint8_t> uuid = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                       0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF};
    ASSERT_NE(nullptr, parse.last.result.userData);
    // Just the first message's payload: the bytes 1 and 2 of the second one are not appended.
    EXPECT_EQ(uuid, *parse.last.result.userData);
    EXPECT_TRUE(parse.last.result.hasUserData);
    const auto& first = MessageAt<CmH264SEIMessageUserDataUnregistered>(parse, 0);
    EXPECT_EQ(uuid, std::vector<uint8_t>(first.GetUuidIsoIec11578().begin(), first.GetUuidIsoIec11578().end()));
    EXPECT_TRUE(first.GetUserDataPayloadByte().empty());
    EXPECT_EQ((std::vector<uint8_t>{1, 2}),
              MessageAt<CmH264SEIMessageUserDataUnregistered>(parse, 1).GetUserDataPayloadByte());

    const SmCraftedParse notExtracted = ParseCase("sei_user_data_16", 1, false);
    // Without extraction the pointer stays null while hasUserData is still set, so the flag alone
    // does not mean that there are bytes to read.
    EXPECT_EQ(nullptr, notExtracted.last.result.userData);
    EXPECT_TRUE(notExtracted.last.result.hasUserData);

    // Fifteen bytes cannot hold the UUID, so this size is refused even at level 2, where the range
    // checks are off.
    for (uint32_t level : {0u, 2u})
    {
        EXPECT_EQ(OutOfRange("Payload size for User data unregistered SEI is incorrect"),
                  ErrorOfCase("sei_user_data_15", level));
        // A declared size far beyond the unit is refused before the payload is sized.
        EXPECT_EQ(TooShort, ErrorOfCase("sei_user_data_huge", level));
    }
}

TEST(H264SEI, RecoveryPoint)
{
    const SmCraftedParse parse = ParseCase("sei_recovery_point");
    const auto& recovery = MessageAt<CmH264SEIMessageRecoveryPoint>(parse, 0);
    EXPECT_EQ(0u, recovery.GetRecoveryFrameCnt());
    EXPECT_TRUE(recovery.GetExactMatchFlag());
    EXPECT_EQ(6u, recovery.GetPayloadType());
    EXPECT_TRUE(parse.last.result.hasRecoveryPoint);
    // A unit with other messages leaves the flag unset.
    EXPECT_FALSE(ParseCase("sei_user_data_16").last.result.hasRecoveryPoint);
}

// Both failures concern data without which the field widths are unknown, so no level can read past
// them.
TEST(H264SEI, PictureTimingNeedsASequenceThatCarriesIt)
{
    for (uint32_t level : {0u, 1u, 2u})
    {
        EXPECT_EQ(OutOfRange("VUI parameters are not present in the active SPS even though they must be"),
                  ErrorOfCase("sei_timing_without_vui", level));
        EXPECT_EQ(OutOfRange("Attempt to get SPS with ID that is not known by the parser"),
                  ErrorOfCase("sei_buffering_period_unknown_sps", level));
    }
    // Nothing to carry: the unit fails at levels 0 and 1, and is read on without range checks.
    EXPECT_FALSE(ParseCase("sei_timing_nothing_to_carry", 0).last.parsed);
    EXPECT_FALSE(ParseCase("sei_timing_nothing_to_carry", 1).last.parsed);
    const SmCraftedParse lenient = ParseCase("sei_timing_nothing_to_carry", 2);
    EXPECT_TRUE(lenient.last.parsed);
    // The message after the timing one is still found at index 1, so the empty timing message was
    // kept and its payload passed over.
    EXPECT_EQ(1u, MessageAt<CmH264SEIMessageRecoveryPoint>(lenient, 1).GetRecoveryFrameCnt());

    // Before the first slice, the only sequence received is the one the message refers to.
    const SmCraftedParse early = ParseCase("sei_timing_before_activation");
    EXPECT_TRUE(early.last.parsed);
    EXPECT_TRUE(MessageAt<CmH264SEIMessagePicTiming>(early, 0).GetPicStructPresentFlag());
    // The lone sequence is used for reading only; it does not become active.
    EXPECT_EQ(CmVideoParserH264StateHolder::NoneActive, early.parser->GetStateHolder().GetActiveSPSId());
    // With two sequences received and none active there is no single choice, so the lookup fails
    // instead of picking one.
    EXPECT_EQ(OutOfRange("Attempt to get SPS with ID out of legal range"), ErrorOfCase("sei_timing_two_sequences"));
}
