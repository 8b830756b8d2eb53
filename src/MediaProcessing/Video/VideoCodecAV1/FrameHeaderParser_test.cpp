// The frame header parser and the reference slots on frame headers laid out bit by bit.
#include "MediaProcessing/Video/VideoCodecAV1/FrameHeaderParser.h"

#include "MediaProcessing/Video/VideoCodecAV1/AV1SequenceHeaderParser.h"
#include "MediaProcessing/Video/VideoCodecAV1/AV1TestSupport.h"
#include "Primitives/BitStream/BitReader.h"
#include "Primitives/BitStream/ReadBuffer.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;
using namespace NmAV1Test;

namespace
{
CmAV1SequenceHeader SequenceOf(const SmSequence& s)
{
    const std::vector<uint8_t> payload = SequencePayload(s);
    NmBitStream::CmReadBuffer buffer(payload.data(), payload.size());
    NmBitStream::CmBitReader reader;
    reader.SetInputStream(&buffer);
    return NmAV1VideoParser::ParseSequenceHeaderOBU(reader, payload.size());
}

CmAV1FrameHeader ParseFrame(SmAV1ReferenceState& state, const SmSequence& s, const SmFrame& f,
                            const NmAV1VideoParser::SmAV1ObuHeader& obu = {})
{
    uint64_t headerBits = 0;
    const std::vector<uint8_t> payload = FramePayload(s, f, obu.temporal_id, obu.spatial_id, &headerBits);
    NmBitStream::CmReadBuffer buffer(payload.data(), payload.size());
    NmBitStream::CmBitReader reader;
    reader.SetInputStream(&buffer);
    CmAV1FrameHeader header;
    CmFrameHeaderParser::ParseFrameHeaderOBU(state, header, reader, obu, SequenceOf(s));
    // Every element of the header was read, and nothing after it.
    EXPECT_EQ(headerBits, reader.GetBitPosition());
    return header;
}

SmFrame Inter(uint32_t refresh, uint32_t orderHint = 1)
{
    SmFrame f;
    f.frameType = CmAV1FrameHeader::INTER_FRAME;
    f.refreshFrameFlags = refresh;
    f.orderHint = orderHint;
    f.primaryRefFrame = 0;
    return f;
}
} // namespace

TEST(AV1FrameHeaderParser, ShownKeyFrameRefreshesEverySlot)
{
    SmAV1ReferenceState state;
    state.RefOrderHint.fill(9);
    const CmAV1FrameHeader h = ParseFrame(state, {}, {});
    EXPECT_EQ(CmAV1FrameHeader::KEY_FRAME, h.GetFrameType());
    EXPECT_TRUE(h.GetShowFrame());
    EXPECT_EQ(255, h.refresh_frame_flags);
    EXPECT_EQ(1u, h.error_resilient_mode);
    EXPECT_EQ(1u, h.force_integer_mv);
    EXPECT_EQ(7, h.primary_ref_frame);
    EXPECT_EQ(1920u, h.RenderWidth);
    EXPECT_EQ(1080u, h.RenderHeight);
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(1920u, state.RefUpscaledWidth[i]);
        EXPECT_EQ(1080u, state.RefFrameHeight[i]);
        EXPECT_EQ(1920u, state.RefRenderWidth[i]);
        EXPECT_EQ(1080u, state.RefRenderHeight[i]);
        EXPECT_EQ(0, state.RefOrderHint[i]);
    }
}

TEST(AV1FrameHeaderParser, FrameSizes)
{
    SmAV1ReferenceState start;
    for (uint32_t i = 0; i < 8; ++i)
    {
        start.RefUpscaledWidth[i] = 100 + i;
        start.RefFrameHeight[i] = 200 + i;
        start.RefRenderWidth[i] = 300 + i;
        start.RefRenderHeight[i] = 400 + i;
    }
    struct SmCase
    {
        const char* name;
        SmFrame frame;
        uint32_t upscaledWidth;
        uint32_t frameHeight;
        uint32_t renderWidth;
        uint32_t renderHeight;
    };
    SmFrame fromSequence = Inter(0x02);
    SmFrame overridden = Inter(0x02);
    overridden.sizeOverride = true;
    overridden.widthMinus1 = 639;
    overridden.heightMinus1 = 479;
    SmFrame fromReference = overridden;
    fromReference.refFrameIdx = {0, 1, 5, 3, 4, 2, 6};
    fromReference.foundRef = 2;
    SmFrame rendered = Inter(0x02);
    rendered.renderDifferent = true;
    rendered.renderWidthMinus1 = 1279;
    rendered.renderHeightMinus1 = 719;
    SmFrame intraOnly = overridden;
    intraOnly.frameType = CmAV1FrameHeader::INTRA_ONLY_FRAME;
    const SmCase cases[] = {
        {"FromTheSequence", fromSequence, 1920, 1080, 1920, 1080},
        {"Overridden", overridden, 640, 480, 640, 480},
        // The third reference names slot 5.
        {"FromReference", fromReference, 105, 205, 305, 405},
        {"RenderSize", rendered, 1920, 1080, 1280, 720},
        {"IntraOnly", intraOnly, 640, 480, 640, 480},
    };
    for (const SmCase& c : cases)
    {
        SmAV1ReferenceState state = start;
        const CmAV1FrameHeader h = ParseFrame(state, {}, c.frame);
        EXPECT_EQ(c.upscaledWidth, h.UpscaledWidth) << c.name;
        EXPECT_EQ(c.frameHeight, h.FrameHeight) << c.name;
        EXPECT_EQ(c.renderWidth, h.RenderWidth) << c.name;
        EXPECT_EQ(c.renderHeight, h.RenderHeight) << c.name;
        // Only slot 1 is refreshed.
        EXPECT_EQ(c.upscaledWidth, state.RefUpscaledWidth[1]) << c.name;
        EXPECT_EQ(c.renderHeight, state.RefRenderHeight[1]) << c.name;
        EXPECT_EQ(c.frame.orderHint, state.RefOrderHint[1]) << c.name;
        EXPECT_EQ(c.frame.frameType, state.RefFrameType[1]) << c.name;
        for (const size_t other : {0u, 2u, 7u})
            EXPECT_EQ(start.RefUpscaledWidth[other], state.RefUpscaledWidth[other]) << c.name;
    }
}

TEST(AV1FrameHeaderParser, RefreshedSlotsFollowTheFlags)
{
    SmAV1ReferenceState state;
    ParseFrame(state, {}, {});
    SmFrame f = Inter(0x25, 17);
    f.sizeOverride = true;
    f.widthMinus1 = 99;
    f.heightMinus1 = 49;
    ParseFrame(state, {}, f);
    for (uint32_t i = 0; i < 8; ++i)
    {
        const bool refreshed = ((0x25 >> i) & 1) != 0;
        EXPECT_EQ(refreshed ? 100u : 1920u, state.RefUpscaledWidth[i]) << i;
        EXPECT_EQ(refreshed ? 17 : 0, state.RefOrderHint[i]) << i;
        EXPECT_EQ(refreshed ? 1 : 0, state.RefFrameType[i]) << i;
    }
}

TEST(AV1FrameHeaderParser, ShowExistingFrame)
{
    SmAV1ReferenceState state;
    ParseFrame(state, {}, {});
    SmFrame hidden = Inter(0x08, 5);
    hidden.show = false;
    hidden.showable = true;
    hidden.renderDifferent = true;
    hidden.renderWidthMinus1 = 639;
    hidden.renderHeightMinus1 = 359;
    ParseFrame(state, {}, hidden);
    const SmAV1ReferenceState before = state;

    SmFrame again;
    again.showExisting = true;
    again.frameToShow = 0;
    const CmAV1FrameHeader key = ParseFrame(state, {}, again);
    EXPECT_EQ(CmAV1FrameHeader::KEY_FRAME, key.GetFrameType());
    EXPECT_EQ(255, key.refresh_frame_flags);
    EXPECT_EQ(1920u, key.RenderWidth);
    again.frameToShow = 3;
    const CmAV1FrameHeader inter = ParseFrame(state, {}, again);
    EXPECT_EQ(CmAV1FrameHeader::INTER_FRAME, inter.GetFrameType());
    EXPECT_EQ(0, inter.refresh_frame_flags);
    EXPECT_EQ(5, inter.order_hint);
    EXPECT_EQ(640u, inter.RenderWidth);
    EXPECT_EQ(360u, inter.RenderHeight);
    EXPECT_EQ(before.RefOrderHint, state.RefOrderHint);
    EXPECT_EQ(before.RefFrameType, state.RefFrameType);
    EXPECT_EQ(before.RefRenderWidth, state.RefRenderWidth);
}

TEST(AV1FrameHeaderParser, FrameIdsMustMatchTheirSlots)
{
    SmSequence s;
    s.frameIds = true;
    // idLen 10, diffLen 9.
    s.deltaFrameIdLengthMinus2 = 7;
    s.additionalFrameIdLengthMinus1 = 0;
    SmAV1ReferenceState state;
    SmFrame key;
    key.currentFrameId = 1000;
    ParseFrame(state, s, key);
    EXPECT_EQ(1000u, state.RefFrameId[4]);

    // The ids wrap at 2^10: 300 comes 324 after 1000.
    SmFrame inter = Inter(0x01);
    inter.currentFrameId = 300;
    inter.deltaFrameIdMinus1 = std::vector<uint32_t>(7, 323);
    EXPECT_EQ(300u, ParseFrame(state, s, inter).current_frame_id);
    EXPECT_EQ(300u, state.RefFrameId[0]);

    inter.currentFrameId = 305;
    inter.errorResilient = true;
    inter.deltaFrameIdMinus1 = {4, 328, 328, 328, 328, 328, 328};
    EXPECT_EQ(-1, IntegrityErrorOf([&] { ParseFrame(state, s, inter); }).first);
    EXPECT_EQ(305u, state.RefFrameId[0]);
    inter.currentFrameId = 310;
    inter.deltaFrameIdMinus1 = {4, 3, 333, 333, 333, 333, 333};
    EXPECT_EQ(std::make_pair(1, std::string("state->RefFrameId[fh.ref_frame_idx[i]] != expectedFrameId (1000 vs 306)")),
              IntegrityErrorOf([&] { ParseFrame(state, s, inter); }));
}

TEST(AV1FrameHeaderParser, SuperresAndIntraBlockCopy)
{
    SmSequence s;
    s.superres = true;
    s.screenContentTools = 1;
    SmAV1ReferenceState state;
    SmFrame scaled;
    scaled.useSuperres = true;
    scaled.codedDenom = 7;
    const CmAV1FrameHeader h = ParseFrame(state, s, scaled);
    EXPECT_EQ(1920u, h.UpscaledWidth);
    EXPECT_EQ(960u, h.FrameWidth);
    EXPECT_EQ(0u, h.allow_intrabc);
    EXPECT_EQ(1920u, h.RenderWidth);

    SmFrame full;
    full.allowIntrabc = true;
    const CmAV1FrameHeader g = ParseFrame(state, s, full);
    EXPECT_EQ(1920u, g.FrameWidth);
    EXPECT_EQ(1u, g.allow_intrabc);
}

TEST(AV1FrameHeaderParser, DecoderModelAndErrorResilientFields)
{
    SmSequence s;
    s.timingInfo = true;
    s.decoderModel = true;
    s.removalTimeLengthMinus1 = 11;
    s.presentationTimeLengthMinus1 = 7;
    // Operating point 1 holds temporal layer 1 of spatial layer 0, point 2 other layers.
    s.operatingPoints = {{0, 8, 0, true}, {0x102, 8, 0, true}, {0x401, 8, 0, true}, {0x102, 8, 0, false}};
    SmAV1ReferenceState state;
    ParseFrame(state, s, {});
    SmFrame f = Inter(0x10, 3);
    f.presentationTime = 77;
    f.bufferRemovalTimes = true;
    f.removalTimes = {1000, 2000};
    f.errorResilient = true;
    f.refOrderHints = {1, 2, 3, 4, 5, 6, 7, 8};
    NmAV1VideoParser::SmAV1ObuHeader obu;
    obu.obu_extension_flag = true;
    obu.temporal_id = 1;
    const CmAV1FrameHeader h = ParseFrame(state, s, f, obu);
    EXPECT_EQ(77u, h.frame_presentation_time);
    EXPECT_EQ(1000u, h.buffer_removal_time[0]);
    EXPECT_EQ(2000u, h.buffer_removal_time[1]);
    EXPECT_EQ(0u, h.buffer_removal_time[2]);
    EXPECT_EQ(7, h.primary_ref_frame);
    EXPECT_EQ(8, h.ref_order_hint[7]);
    EXPECT_EQ(16, h.refresh_frame_flags);
}

TEST(AV1FrameHeaderParser, ReducedStillPictureHeader)
{
    SmSequence s;
    s.stillPicture = true;
    s.reducedStillPictureHeader = true;
    SmAV1ReferenceState state;
    const CmAV1FrameHeader h = ParseFrame(state, s, {});
    EXPECT_EQ(CmAV1FrameHeader::KEY_FRAME, h.GetFrameType());
    EXPECT_TRUE(h.GetShowFrame());
    EXPECT_EQ(255, h.refresh_frame_flags);
    EXPECT_EQ(1080u, h.RenderHeight);
}

TEST(AV1FrameHeader, FrameTypeUnset)
{
    EXPECT_EQ(std::make_pair(1, std::string("Frame type not set in AV1 frame header. This could indicate that the "
                                            "data that is being parsed is not valid AV1 data.")),
              IntegrityErrorOf([] { CmAV1FrameHeader().GetFrameType(); }));
}
