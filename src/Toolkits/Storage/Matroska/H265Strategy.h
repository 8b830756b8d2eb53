#pragma once

#include "MediaProcessing/Video/VideoCodecH265/VideoParserH265.h"
#include "Toolkits/Storage/Matroska/VideoStrategy.h"

#include <memory>

namespace NmToolkit
{
// H.265 recordings: "V_MPEGH/ISO/HEVC" with an HEVCDecoderConfigurationRecord from the first
// item's parameter sets and SEI; frames on track 1 go from Annex B to 4-byte lengths.
class CmH265Strategy final : public CmVideoStrategyBase
{
public:
    explicit CmH265Strategy(const ImMediaData* firstItem);

    void WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber, int64_t timeOffset,
                    bool keyFrame) override;

private:
    void BuildCodecPrivate(const ImMediaData* firstItem);

    std::unique_ptr<NmMediaProcessing::CmVideoParserH265> m_parser;
};
} // namespace NmToolkit
