/*
 * Builds the codec configuration record from the first item during construction, then hands each
 * accepted frame on through WriteUnchanged. Both steps parse with the same stateful parser, so the
 * sequence header met in the first item still serves later temporal units that carry none. Data
 * that fails to parse costs the record or that one frame on track 1, not the whole export.
 */
#include "Toolkits/Storage/Matroska/AV1Strategy.h"

#include "MediaProcessing/Video/VideoCodecAV1/VideoFactoryAV1.h"
#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSourceBufferSpan.h"
#include "Primitives/Common/GenericError.h"
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"

namespace NmToolkit
{
CmAV1Strategy::CmAV1Strategy(const ImMediaData* firstItem)
    : CmVideoStrategyBase("V_AV1", "av1")
    , m_parser(NmMediaProcessing::CmVideoFactoryAV1().CreateParser())
{
    if (!firstItem)
        return;
    const auto result = ParseTemporalUnit(firstItem->GetMediaBodyPointer(), firstItem->GetMediaBodySize());
    const NmMediaProcessing::ImAV1SequenceHeader* header = result ? result->GetSequenceHeader() : nullptr;
    if (!header)
        return;
    const uint32_t level = header->GetSeqLevelIdx();
    // The parser marks a tier the stream does not carry (levels below 8) with all ones.
    const bool tier = level >= 8 && header->GetSeqTier() == 1;
    // The record gives this field two bits, so a larger value would spill into the subsampling
    // flags above it; 0 stands for an unknown position.
    const uint32_t chromaPosition = header->GetChromaSamplePosition() > 3 ? 0 : header->GetChromaSamplePosition();
    // The first byte is the marker bit with version 1. The second packs the profile into 3 bits
    // above 5 bits of level, so profile 1 at level 8 gives 0x28. The last byte declares no initial
    // presentation delay.
    m_codecPrivate = {0x81, static_cast<uint8_t>((header->GetSeqProfile() & 7) << 5 | (level & 0x1F)),
                      static_cast<uint8_t>((tier ? 0x80 : 0) | (header->GetHighBitdepth() ? 0x40 : 0) |
                                           (header->GetTwelveBit() ? 0x20 : 0) | (header->GetMonoChrome() ? 0x10 : 0) |
                                           (header->GetSubsamplingX() ? 0x08 : 0) |
                                           (header->GetSubsamplingY() ? 0x04 : 0) | chromaPosition),
                      0x00};
}

std::shared_ptr<NmMediaProcessing::ImAV1VideoParserResult> CmAV1Strategy::ParseTemporalUnit(const uint8_t* data,
                                                                                            uint64_t size)
{
    NmMediaProcessing::CmVideoParserDataSourceBufferSpan source;
    source.Append(data, size);
    try
    {
        return m_parser->ParseVideoUnit(source);
    }
    catch (const NmError::CmIntegrityError&)
    {
        return nullptr;
    }
}

void CmAV1Strategy::WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber,
                               int64_t timeOffset, bool keyFrame)
{
    if (!frame)
        return;
    if (trackNumber == 1)
    {
        // Other tracks skip this parse, so their data never reaches the parser's state.
        const auto result = ParseTemporalUnit(frame->GetMediaBodyPointer(), frame->GetMediaBodySize());
        if (!result || !result->GetFrameHeader())
            return;
    }
    WriteUnchanged(emitter, *frame, trackNumber, timeOffset, keyFrame);
}
} // namespace NmToolkit
