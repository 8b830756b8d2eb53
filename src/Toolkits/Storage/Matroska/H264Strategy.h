#pragma once

#include "Toolkits/Storage/Matroska/VideoStrategy.h"

namespace NmToolkit
{
// H.264 recordings: "V_MPEG4/ISO/AVC" with an AVCDecoderConfigurationRecord from the first
// item's last SPS and PPS; frames on track 1 go from Annex B to 4-byte lengths.
class CmH264Strategy final : public CmVideoStrategyBase
{
public:
    explicit CmH264Strategy(const ImMediaData* firstItem);

    void WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber, int64_t timeOffset,
                    bool keyFrame) override;

private:
    void BuildCodecPrivate(const ImMediaData* firstItem);
};
} // namespace NmToolkit
