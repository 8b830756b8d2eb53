/*
 * Builds AV1 streams for tests from plain option structs whose defaults already make a usable
 * stream. SequencePayload and FramePayload write payloads, Obu wraps them, Concat joins the OBUs
 * into a unit, and Parse hands that to the parser. The writers repeat the conditions under which
 * the syntax codes each field, so a change to a condition in the parser needs its match here.
 * FramePayload depends on the sequence too: give it the SmSequence that the parser last saw, or
 * the field lengths won't agree.
 */
#pragma once

#include "MediaProcessing/Video/VideoCodecAV1/VideoParserAV1.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "Primitives/Common/GenericError.h"
#include "TestSupport/BitWriter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// AV1 OBUs laid out bit by bit from the syntax tables of the AV1 bitstream standard
// (sections 5.3, 5.5 and 5.9.2), for the tests of the OBU walk, the header parsers and the
// analyzer. Only the syntax the parser reads is written; a frame's tile data is a few bytes of
// filler.
namespace NmAV1Test
{
using NmTestSupport::CmBitWriter;

// The obu_type values of the standard, which Obu writes into four bits.
constexpr uint8_t SequenceHeaderObu = 1;
constexpr uint8_t TemporalDelimiterObu = 2;
constexpr uint8_t FrameHeaderObu = 3;
constexpr uint8_t TileGroupObu = 4;
constexpr uint8_t FrameObu = 6;
constexpr uint8_t PaddingObu = 15;

// The defaults give the form the parser takes, with a size field and no extension byte. The two
// layer ids are written only when extension is set.
struct SmObuOptions
{
    bool sizeField = true;
    bool extension = false;
    uint32_t temporalId = 0;
    uint32_t spatialId = 0;
};

// An OBU: header, size field and the payload's bytes.
inline std::vector<uint8_t> Obu(uint8_t type, const std::vector<uint8_t>& payload, const SmObuOptions& o = {})
{
    CmBitWriter w;
    // A zero bit, four bits of type, the two flags and a reserved zero bit make one byte: a
    // sequence header with a size field starts with 0x0A.
    w.U(1, 0).U(4, type).Flag(o.extension).Flag(o.sizeField).U(1, 0);
    if (o.extension)
        w.U(3, o.temporalId).U(2, o.spatialId).U(3, 0);
    // The size counts the payload alone, not the header or the extension byte.
    if (o.sizeField)
        w.Leb128(payload.size());
    w.Bytes(payload);
    return w.ToBytes();
}

// Level 8 is the lowest that codes a tier bit, so the default point exercises it. A level of 7 or
// less leaves tier unwritten.
struct SmOperatingPoint
{
    // 0 means that the point covers all layers; otherwise bits 0 to 7 pick temporal and bits 8 to
    // 11 spatial layers.
    uint32_t idc = 0;
    uint32_t level = 8;
    uint32_t tier = 1;
    // Written only when the sequence has decoderModel set; displayDelay depends on
    // initialDisplayDelay in the same way.
    bool decoderModel = false;
    bool displayDelay = false;
    uint32_t displayDelayMinus1 = 0;
};

// By default a 1920x1080 stream of profile 0, 8 bits and 4:2:0, with one operating point, 7-bit
// order hints and no timing info.
struct SmSequence
{
    uint32_t profile = 0;
    bool stillPicture = false;
    bool reducedStillPictureHeader = false;
    bool timingInfo = false;
    bool equalPictureInterval = false;
    uint32_t ticksPerPictureMinus1 = 0;
    // The flag is coded inside the timing info, while the operating points and frame headers test
    // this member alone, so set timingInfo along with it.
    bool decoderModel = false;
    uint32_t bufferDelayLengthMinus1 = 9;
    uint32_t removalTimeLengthMinus1 = 9;
    uint32_t presentationTimeLengthMinus1 = 4;
    bool initialDisplayDelay = false;
    // Holds one default point. It mustn't be empty, because the count is written as size minus
    // one.
    std::vector<SmOperatingPoint> operatingPoints = {{}};
    // The size has to fit its length: 12 bits hold 1919 and 11 bits hold 1079.
    uint32_t widthBitsMinus1 = 11;
    uint32_t heightBitsMinus1 = 10;
    uint32_t maxWidthMinus1 = 1919;
    uint32_t maxHeightMinus1 = 1079;
    bool frameIds = false;
    // With the next field it makes frame ids of 5 + 2 + 3 = 10 bits.
    uint32_t deltaFrameIdLengthMinus2 = 5;
    uint32_t additionalFrameIdLengthMinus1 = 2;
    bool orderHint = true;
    uint32_t orderHintBitsMinus1 = 6;
    // 2: chosen per frame.
    uint32_t screenContentTools = 2;
    // Reaches the stream only when screenContentTools isn't 0.
    uint32_t integerMv = 2;
    bool superres = false;
    bool highBitdepth = false;
    // Takes effect with profile 2 and highBitdepth set as well.
    bool twelveBit = false;
    bool monochrome = false;
    bool colorDescription = false;
    uint32_t colorPrimaries = 2;
    uint32_t transferCharacteristics = 2;
    uint32_t matrixCoefficients = 2;
    bool colorRange = false;
    // Written only for profile 2 at twelve bits; in the other cases the profile or the color
    // description fixes the subsampling.
    bool subsamplingX = true;
    bool subsamplingY = true;
    uint32_t chromaSamplePosition = 1;
    bool filmGrain = false;
};

// The counterpart of ParseSequenceHeaderOBU: same fields, same order. Tools that have no member in
// SmSequence are written with fixed values.
inline std::vector<uint8_t> SequencePayload(const SmSequence& s)
{
    CmBitWriter w;
    w.U(3, s.profile).Flag(s.stillPicture).Flag(s.reducedStillPictureHeader);
    if (s.reducedStillPictureHeader)
    {
        w.U(5, s.operatingPoints.at(0).level);
    }
    else
    {
        w.Flag(s.timingInfo);
        if (s.timingInfo)
        {
            // 1001 units per tick at a time scale of 30000, which is about 29.97 ticks a second.
            w.U(32, 1001).U(32, 30000).Flag(s.equalPictureInterval);
            if (s.equalPictureInterval)
            {
                // uvlc().
                const uint64_t code = uint64_t{s.ticksPerPictureMinus1} + 1;
                // Counts the bits after the leading one. A value of 4 gives code 5, binary 101, so
                // two zeros are followed by the three bits 101.
                uint32_t zeros = 0;
                while ((code >> (zeros + 1)) != 0)
                    ++zeros;
                w.U(zeros, 0).U(zeros + 1, code);
            }
            w.Flag(s.decoderModel);
            if (s.decoderModel)
                w.U(5, s.bufferDelayLengthMinus1)
                    .U(32, 90)
                    .U(5, s.removalTimeLengthMinus1)
                    .U(5, s.presentationTimeLengthMinus1);
        }
        w.Flag(s.initialDisplayDelay).U(5, s.operatingPoints.size() - 1);
        for (const SmOperatingPoint& op : s.operatingPoints)
        {
            w.U(12, op.idc).U(5, op.level);
            if (op.level > 7)
                w.U(1, op.tier);
            if (s.decoderModel)
            {
                w.Flag(op.decoderModel);
                // The parser reads past the delays without keeping them, so 5 and 7 are arbitrary;
                // 7 needs a length of at least three bits.
                if (op.decoderModel)
                    w.U(s.bufferDelayLengthMinus1 + 1, 5).U(s.bufferDelayLengthMinus1 + 1, 7).Flag(false);
            }
            if (s.initialDisplayDelay)
            {
                w.Flag(op.displayDelay);
                if (op.displayDelay)
                    w.U(4, op.displayDelayMinus1);
            }
        }
    }
    w.U(4, s.widthBitsMinus1).U(4, s.heightBitsMinus1).U(s.widthBitsMinus1 + 1, s.maxWidthMinus1);
    w.U(s.heightBitsMinus1 + 1, s.maxHeightMinus1);
    if (!s.reducedStillPictureHeader)
    {
        w.Flag(s.frameIds);
        if (s.frameIds)
            w.U(4, s.deltaFrameIdLengthMinus2).U(3, s.additionalFrameIdLengthMinus1);
    }
    // use_128x128_superblock, enable_filter_intra, enable_intra_edge_filter.
    w.Flag(false).Flag(true).Flag(true);
    if (!s.reducedStillPictureHeader)
    {
        // enable_interintra_compound, enable_masked_compound, enable_warped_motion, enable_dual_filter.
        w.Flag(false).Flag(true).Flag(true).Flag(false).Flag(s.orderHint);
        if (s.orderHint)
            w.Flag(false).Flag(true);
        // The choose bit comes first, and a fixed value of 0 or 1 follows only when that bit is 0.
        w.Flag(s.screenContentTools == 2);
        if (s.screenContentTools != 2)
            w.U(1, s.screenContentTools);
        if (s.screenContentTools > 0)
        {
            w.Flag(s.integerMv == 2);
            if (s.integerMv != 2)
                w.U(1, s.integerMv);
        }
        if (s.orderHint)
            w.U(3, s.orderHintBitsMinus1);
    }
    // enable_superres, enable_cdef, enable_restoration.
    w.Flag(s.superres).Flag(true).Flag(false);
    w.Flag(s.highBitdepth);
    if (s.profile == 2 && s.highBitdepth)
        w.Flag(s.twelveBit);
    if (s.profile != 1)
        w.Flag(s.monochrome);
    w.Flag(s.colorDescription);
    if (s.colorDescription)
        w.U(8, s.colorPrimaries).U(8, s.transferCharacteristics).U(8, s.matrixCoefficients);
    // Needs colorDescription, because without it the parser sees the defaults of 2 whatever the
    // three members say.
    const bool srgb =
        s.colorDescription && s.colorPrimaries == 1 && s.transferCharacteristics == 13 && s.matrixCoefficients == 0;
    if (s.monochrome)
    {
        w.Flag(s.colorRange);
    }
    else if (!srgb)
    {
        w.Flag(s.colorRange);
        if (s.profile == 2 && s.twelveBit)
        {
            w.Flag(s.subsamplingX);
            if (s.subsamplingX)
                w.Flag(s.subsamplingY);
        }
        // True for 4:2:0, the one layout that codes a sample position. Profile 1 is 4:4:4, and
        // profile 2 below twelve bits is 4:2:2.
        const bool both =
            s.profile == 0 || (s.profile == 2 && (s.twelveBit ? s.subsamplingX && s.subsamplingY : false));
        if (both)
            w.U(2, s.chromaSamplePosition);
    }
    // separate_uv_delta_q, which a monochrome stream doesn't carry.
    if (!s.monochrome)
        w.Flag(false);
    w.Flag(s.filmGrain);
    return w.Trailing().ToBytes();
}

// By default a shown key frame at the sequence's full size. Many members reach the stream only for
// certain frame types or sequence settings, and FramePayload leaves the others out without notice.
struct SmFrame
{
    bool showExisting = false;
    uint32_t frameToShow = 0;
    uint32_t displayFrameId = 0;
    // 0 is a key frame, 1 an inter frame, 2 an intra-only frame and 3 a switch frame.
    uint32_t frameType = 0;
    bool show = true;
    // Written only when show is false.
    bool showable = false;
    bool errorResilient = false;
    uint32_t screenContentTools = 0;
    uint32_t forceIntegerMv = 0;
    uint32_t currentFrameId = 0;
    bool sizeOverride = false;
    uint32_t orderHint = 0;
    // 7 is the standard's value for no primary reference frame.
    uint32_t primaryRefFrame = 7;
    uint32_t presentationTime = 0;
    bool bufferRemovalTimes = false;
    // One entry for each operating point that has a decoder model and contains the frame's layers,
    // not for each point of the sequence. With too few entries, at() throws.
    std::vector<uint32_t> removalTimes;
    // Not written for shown key frames and switch frames, which refresh all eight slots.
    uint32_t refreshFrameFlags = 0;
    // One hint for each of the eight reference slots, written only for error resilient frames.
    std::vector<uint32_t> refOrderHints = std::vector<uint32_t>(8, 0);
    bool shortSignaling = false;
    std::vector<uint32_t> refFrameIdx = {0, 1, 2, 3, 4, 5, 6};
    std::vector<uint32_t> deltaFrameIdMinus1 = std::vector<uint32_t>(7, 0);
    // Index of the first reference whose size the frame takes, -1 for none.
    int foundRef = -1;
    uint32_t widthMinus1 = 0;
    uint32_t heightMinus1 = 0;
    bool useSuperres = false;
    uint32_t codedDenom = 0;
    bool renderDifferent = false;
    uint32_t renderWidthMinus1 = 0;
    uint32_t renderHeightMinus1 = 0;
    bool allowIntrabc = false;
};

// The uncompressed header of a frame under sequence `s`, then a few bytes that stand for the rest;
// `headerBits` receives the length of the header.
inline std::vector<uint8_t> FramePayload(const SmSequence& s, const SmFrame& f, uint32_t temporalId = 0,
                                         uint32_t spatialId = 0, uint64_t* headerBits = nullptr)
{
    CmBitWriter w;
    const auto finish = [&](std::initializer_list<uint8_t> filler)
    {
        // Taken before the alignment, so a header of 13 bits reports 13 although the filler starts
        // at bit 16.
        if (headerBits != nullptr)
            *headerBits = w.BitCount();
        return w.Align().Bytes(filler).ToBytes();
    };
    const bool orderHint = s.orderHint && !s.reducedStillPictureHeader;
    // Same sum as in the standard: the defaults 2 and 5 give 10 bits.
    const uint32_t idLen = s.additionalFrameIdLengthMinus1 + s.deltaFrameIdLengthMinus2 + 3;
    // Frame headers carry a presentation time only with a decoder model and without equal picture
    // intervals.
    const bool timePoints = s.decoderModel && !s.equalPictureInterval;
    const bool intra = f.frameType == 0 || f.frameType == 2;
    // A reduced header implies a shown key frame and codes none of this. The code further down
    // still reads frameType and show, so leave them at their defaults in that case.
    if (!s.reducedStillPictureHeader)
    {
        w.Flag(f.showExisting);
        // A header that shows an earlier frame ends after these fields; the rest of SmFrame is
        // ignored.
        if (f.showExisting)
        {
            w.U(3, f.frameToShow);
            if (timePoints)
                w.U(s.presentationTimeLengthMinus1 + 1, f.presentationTime);
            if (s.frameIds)
                w.U(idLen, f.displayFrameId);
            return finish({0xA5, 0x5A});
        }
        w.U(2, f.frameType).Flag(f.show);
        if (f.show && timePoints)
            w.U(s.presentationTimeLengthMinus1 + 1, f.presentationTime);
        if (!f.show)
            w.Flag(f.showable);
        // Switch frames and shown key frames are error resilient by rule, so the bit is left out
        // for them and the value is worked out below.
        if (!(f.frameType == 3 || (f.frameType == 0 && f.show)))
            w.Flag(f.errorResilient);
    }
    const bool errorResilient = f.errorResilient || f.frameType == 3 || (f.frameType == 0 && f.show);
    // disable_cdf_update.
    w.Flag(false);
    if (s.screenContentTools == 2)
        w.U(1, f.screenContentTools);
    // The value in force: the frame's own when the sequence leaves the choice open, otherwise the
    // sequence's.
    const uint32_t tools = s.screenContentTools == 2 ? f.screenContentTools : s.screenContentTools;
    if (tools != 0 && s.integerMv == 2)
        w.U(1, f.forceIntegerMv);
    if (s.frameIds)
        w.U(idLen, f.currentFrameId);
    // A switch frame has no such bit because its size is always explicit.
    if (f.frameType != 3 && !s.reducedStillPictureHeader)
        w.Flag(f.sizeOverride);
    const bool sizeOverride = f.sizeOverride || f.frameType == 3;
    if (orderHint)
        w.U(s.orderHintBitsMinus1 + 1, f.orderHint);
    // Intra and error resilient frames have no primary reference by rule, so nothing is coded.
    if (!intra && !errorResilient)
        w.U(3, f.primaryRefFrame);
    if (s.decoderModel)
    {
        w.Flag(f.bufferRemovalTimes);
        if (f.bufferRemovalTimes)
        {
            size_t next = 0;
            for (const SmOperatingPoint& op : s.operatingPoints)
            {
                // With idc 0x103 the point holds temporal layers 0 and 1 and spatial layer 0:
                // temporalId 1 is in, temporalId 2 is out.
                const bool inTemporal = ((op.idc >> temporalId) & 1) != 0;
                const bool inSpatial = ((op.idc >> (spatialId + 8)) & 1) != 0;
                if (op.decoderModel && (op.idc == 0 || (inTemporal && inSpatial)))
                    w.U(s.removalTimeLengthMinus1 + 1, f.removalTimes.at(next++));
            }
        }
    }
    const bool allFrames = f.frameType == 3 || (f.frameType == 0 && f.show);
    if (!allFrames)
        w.U(8, f.refreshFrameFlags);
    const uint32_t refresh = allFrames ? 0xFF : f.refreshFrameFlags;
    // Error resilient frames repeat the order hints of all slots, unless an intra frame replaces
    // every slot anyway.
    if ((!intra || refresh != 0xFF) && errorResilient && orderHint)
    {
        for (const uint32_t hint : f.refOrderHints)
            w.U(s.orderHintBitsMinus1 + 1, hint);
    }
    // Without an override nothing is written, and the frame has the sequence's maximum size.
    const auto frameSize = [&]
    {
        if (sizeOverride)
            w.U(s.widthBitsMinus1 + 1, f.widthMinus1).U(s.heightBitsMinus1 + 1, f.heightMinus1);
    };
    const auto superres = [&]
    {
        if (s.superres)
        {
            w.Flag(f.useSuperres);
            if (f.useSuperres)
                w.U(3, f.codedDenom);
        }
    };
    const auto renderSize = [&]
    {
        w.Flag(f.renderDifferent);
        if (f.renderDifferent)
            w.U(16, f.renderWidthMinus1).U(16, f.renderHeightMinus1);
    };
    if (intra)
    {
        frameSize();
        superres();
        renderSize();
        if (f.allowIntrabc)
            w.Flag(true);
    }
    else
    {
        // The bit exists only with order hints, so shortSignaling needs orderHint in the sequence.
        if (orderHint)
            w.Flag(f.shortSignaling);
        // Short signaling codes just the last and golden slots, here 0 and 3. refFrameIdx is then
        // not written, and the parser has to derive the other references.
        if (f.shortSignaling)
            w.U(3, 0).U(3, 3);
        for (size_t i = 0; i < 7; ++i)
        {
            if (!f.shortSignaling)
                w.U(3, f.refFrameIdx[i]);
            if (s.frameIds)
                w.U(s.deltaFrameIdLengthMinus2 + 2, f.deltaFrameIdMinus1[i]);
        }
        if (sizeOverride && !errorResilient)
        {
            // Writes a 0 for each reference passed over and stops after the 1: foundRef 2 gives 0
            // 0 1, and -1 gives seven zeros. The test for i == 0 keeps -1 from ending the loop
            // before the first bit.
            for (int i = 0; i < 7 && (i == 0 || f.foundRef != i - 1); ++i)
                w.Flag(i == f.foundRef);
        }
        // The frame and render sizes come from the reference found, so only the superres fields
        // are coded.
        if (sizeOverride && !errorResilient && f.foundRef >= 0)
        {
            superres();
        }
        else
        {
            frameSize();
            superres();
            renderSize();
        }
    }
    // These bytes stand in for the remaining header and the tile data.
    return finish({0xA5, 0x5A, 0xC3});
}

// Joins the parts in the order given; an empty part adds nothing.
inline std::vector<uint8_t> Concat(const std::vector<std::vector<uint8_t>>& parts)
{
    std::vector<uint8_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Built on first use and shared by later calls. Its bytes are 0x12 and a size of 0.
inline const std::vector<uint8_t>& TemporalDelimiter()
{
    static const std::vector<uint8_t> delimiter = Obu(TemporalDelimiterObu, {});
    return delimiter;
}

// The parser keeps its sequence header and reference slots between calls, so units for one parser
// have to come in stream order.
inline std::shared_ptr<NmMediaProcessing::ImAV1VideoParserResult> Parse(NmMediaProcessing::CmVideoParserAV1& parser,
                                                                        const std::vector<uint8_t>& unit)
{
    NmMediaProcessing::CmVideoParserDataSourceBufferSpan source;
    source.Append(unit.data(), unit.size());
    return parser.ParseVideoUnit(source);
}

// Needs a non-null result. The reference is valid only while the caller's shared pointer keeps the
// object alive, and another result type throws std::bad_cast.
inline const NmMediaProcessing::CmAV1VideoParserResult& Concrete(
    const std::shared_ptr<NmMediaProcessing::ImAV1VideoParserResult>& result)
{
    return dynamic_cast<const NmMediaProcessing::CmAV1VideoParserResult&>(*result);
}

// The message of the integrity error `call` throws, with its code; code -1 when it throws none.
inline std::pair<int32_t, std::string> IntegrityErrorOf(const std::function<void()>& call)
{
    // Exceptions of other types pass through to the test.
    try
    {
        call();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        return {error.GetErrorCode(), error.GetMessage()};
    }
    return {-1, ""};
}
} // namespace NmAV1Test
