/*
 * Checks how the state holder stores, activates and returns parameter sets, without parsing a
 * stream. Small sets carrying just an id and a recognisable width are stored in a fresh holder, so
 * the width read back tells which set is active. Many cases run at several validation levels,
 * because level 0 answers false where the others throw. Errors are compared by their full message,
 * which tells apart checks that share one error code.
 */
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264StateHolder.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace NmMediaProcessing;

namespace
{
using Sps = CmParsedVideoStreamUnitH264SequenceParameterSet;
using Pps = CmParsedVideoStreamUnitH264PictureParameterSet;

// Returns an empty string when nothing was thrown, so a missing exception shows up as a mismatch
// with the expected message. Exceptions of other types are not caught and fail the test.
std::string ErrorOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const CmVideoParserError& error)
    {
        // Holds for every error provoked in these tests, all of which are thrown as IllegalValue.
        EXPECT_EQ(1, error.GetErrorCode());
        return error.GetMessage();
    }
    return "";
}

// The width has no meaning of its own here; it is the mark by which a test recognises the set.
Sps MakeSps(uint32_t id, uint32_t width)
{
    Sps sps;
    sps.SetSeqParameterSetId(id);
    sps.SetWidth(width);
    return sps;
}

// The sequence id is not checked, which lets a test build a set that names a sequence beyond the
// store.
Pps MakePps(uint32_t id, uint32_t spsId)
{
    Pps pps;
    pps.SetPicParameterSetId(id);
    pps.SetSeqParameterSetId(spsId);
    return pps;
}

std::unique_ptr<CmVideoParserH264StateHolder> Holder(uint32_t level)
{
    // Kept on the heap because the holder contains its stores directly, 32 sequence and 256
    // picture parameter sets.
    auto holder = std::make_unique<CmVideoParserH264StateHolder>();
    SmH264VideoParserSettings settings;
    settings.validationLevel = level;
    holder->SetSettings(settings);
    return holder;
}

const char* const SPSOutOfRange = "Attempt to get SPS with ID out of legal range";
const char* const SPSUnknown = "Attempt to get SPS with ID that is not known by the parser";
const char* const SetSPSOutOfRange = "Attempt to set SPS with ID out of legal range";
const char* const PPSOutOfRange = "Attempt to get PPS with ID out of legal range";
const char* const PPSLost =
    "Attempt to set a PPS active that doesnt exists. Either the read value is bad or a PPS has been lost";
} // namespace

TEST(H264StateHolder, ReadingMissingActiveSetsThrowsAtEveryLevel)
{
    for (uint32_t level : {0u, 1u, 2u})
    {
        auto holder = Holder(level);
        // Right after construction both active ids are 9999, so the range check fires and not the
        // check for an unknown set.
        EXPECT_EQ(SPSOutOfRange, ErrorOf([&] { holder->GetActiveSPS(); }));
        EXPECT_EQ(PPSOutOfRange, ErrorOf([&] { holder->GetActivePPS(); }));
        // A sequence may be activated before it arrives, but not read.
        EXPECT_TRUE(holder->SetActiveSPS(3, 6));
        // Id 3 is in range now, so the message changes to the one for an empty slot.
        EXPECT_EQ(SPSUnknown, ErrorOf([&] { holder->GetActiveSPS(); }));
        holder->StoreSPS(MakeSps(3, 640));
        EXPECT_EQ(640u, holder->GetActiveSPS().GetWidth());
    }
}

TEST(H264StateHolder, OnlyIdrSlicesAndSeiSwitchTheSequence)
{
    for (uint32_t level : {0u, 1u})
    {
        auto holder = Holder(level);
        // A non-IDR slice is refused here even though no sequence is active yet. The exception for
        // a first sequence exists just in SetActivePPS.
        EXPECT_FALSE(holder->SetActiveSPS(3, 1));
        EXPECT_EQ(CmVideoParserH264StateHolder::NoneActive, holder->GetActiveSPSId());
        EXPECT_TRUE(holder->SetActiveSPS(3, 5));
        EXPECT_EQ(3u, holder->GetActiveSPSId());
        // 32 is the first id beyond the store. Whether the call fails or throws, sequence 3 must
        // stay active.
        if (level == 0)
            EXPECT_FALSE(holder->SetActiveSPS(32, 5));
        else
            EXPECT_EQ(SetSPSOutOfRange, ErrorOf([&] { holder->SetActiveSPS(32, 5); }));
        EXPECT_EQ(3u, holder->GetActiveSPSId());
    }
}

TEST(H264StateHolder, ActivatingAPictureParameterSetActivatesItsSequence)
{
    for (uint32_t level : {0u, 1u, 2u})
    {
        auto holder = Holder(level);
        // 256 throws at level 0 too, while id 4, in range but not stored yet, is the case where
        // the levels differ.
        EXPECT_EQ(PPSOutOfRange, ErrorOf([&] { holder->SetActivePPS(256, 5); }));
        if (level == 0)
            EXPECT_FALSE(holder->SetActivePPS(4, 5));
        else
            EXPECT_EQ(PPSLost, ErrorOf([&] { holder->SetActivePPS(4, 5); }));

        holder->StoreSPS(MakeSps(0, 176));
        holder->StoreSPS(MakeSps(1, 352));
        holder->StorePPS(MakePps(4, 0));
        holder->StorePPS(MakePps(5, 1));
        EXPECT_TRUE(holder->SetActivePPS(4, 5));
        // No call to SetActiveSPS was made: sequence 0 became active through picture parameter set
        // 4.
        EXPECT_EQ(176u, holder->GetActiveSPS().GetWidth());
        // A non-IDR slice cannot move to another sequence; an IDR slice can.
        EXPECT_FALSE(holder->SetActivePPS(5, 1));
        EXPECT_EQ(4u, holder->GetActivePPSId());
        EXPECT_TRUE(holder->SetActivePPS(5, 5));
        EXPECT_EQ(352u, holder->GetActiveSPS().GetWidth());
        EXPECT_EQ(5u, holder->GetActivePPSId());
        // The same slice type that was refused above passes now, because set 5 is already the
        // active one.
        EXPECT_TRUE(holder->SetActivePPS(5, 1));

        // With no sequence active yet, as after a reset, a non-IDR slice activates its own; it
        // still cannot move to another one then.
        holder->Reset();
        // The stores survive the reset, so set 5 and sequence 1 are found without being stored
        // again.
        EXPECT_TRUE(holder->SetActivePPS(5, 1));
        EXPECT_EQ(352u, holder->GetActiveSPS().GetWidth());
        EXPECT_FALSE(holder->SetActivePPS(4, 1));
        EXPECT_EQ(5u, holder->GetActivePPSId());

        // A set naming a sequence beyond the store.
        holder->StorePPS(MakePps(6, 40));
        // Type 5 is used so that the slice may switch sequences, which leaves the id 40 as the
        // sole ground for refusal.
        if (level == 0)
            EXPECT_FALSE(holder->SetActivePPS(6, 5));
        else
            EXPECT_EQ(SetSPSOutOfRange, ErrorOf([&] { holder->SetActivePPS(6, 5); }));
    }
}

TEST(H264StateHolder, ANewSetReplacesTheStoredOneAtOnce)
{
    auto holder = Holder(0);
    holder->StoreSPS(MakeSps(3, 640));
    holder->StorePPS(MakePps(0, 3));
    EXPECT_TRUE(holder->SetActivePPS(0, 5));
    // Replaces the set while it is active. The width changes with no new activation, since the
    // holder keeps the active id and not a copy of the set.
    holder->StoreSPS(MakeSps(3, 1280));
    EXPECT_EQ(1280u, holder->GetActiveSPS().GetWidth());
    EXPECT_EQ(3u, holder->GetActiveSPSId());
    // Ids beyond the stores, read only without range checks, are refused by the store.
    EXPECT_EQ("SPS-ID out of legal range", ErrorOf([&] { holder->StoreSPS(MakeSps(32, 1)); }));
    EXPECT_EQ("PicParameterSetId out of legal range", ErrorOf([&] { holder->StorePPS(MakePps(256, 0)); }));
}

TEST(H264StateHolder, MessagesBeforeTheFirstSliceReferToTheOnlySequence)
{
    auto holder = Holder(1);
    // With an empty store there is no candidate, so the error is that of GetActiveSPS.
    EXPECT_EQ(SPSOutOfRange, ErrorOf([&] { holder->GetSPSForMessage(); }));
    holder->StoreSPS(MakeSps(2, 320));
    EXPECT_EQ(320u, holder->GetSPSForMessage().GetWidth());
    // Finding the only sequence for a message must not activate it.
    EXPECT_EQ(CmVideoParserH264StateHolder::NoneActive, holder->GetActiveSPSId());
    holder->StoreSPS(MakeSps(7, 640));
    // A second stored sequence makes the choice ambiguous, so the call that worked a moment ago
    // throws until a sequence is activated.
    EXPECT_EQ(SPSOutOfRange, ErrorOf([&] { holder->GetSPSForMessage(); }));
    holder->SetActiveSPS(7, 5);
    EXPECT_EQ(640u, holder->GetSPSForMessage().GetWidth());
}
