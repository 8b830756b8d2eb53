#pragma once

#include "MediaProcessing/Video/VideoCodecAV1/VideoParserAV1.h"
#include "Toolkits/Storage/Matroska/VideoStrategy.h"

#include <memory>

namespace NmToolkit
{
// AV1 recordings: "V_AV1" with the 4-byte codec configuration record of the first item's
// sequence header; on track 1 only temporal units that hold a frame header are written. The
// parser keeps the last sequence header from one frame to the next.
class CmAV1Strategy final : public CmVideoStrategyBase
{
public:
    // A null item leaves the CodecPrivate empty.
    explicit CmAV1Strategy(const ImMediaData* firstItem);

    void WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber, int64_t timeOffset,
                    bool keyFrame) override;

private:
    // Null for data that is not valid AV1; other errors pass.
    std::shared_ptr<NmMediaProcessing::ImAV1VideoParserResult> ParseTemporalUnit(const uint8_t* data, uint64_t size);

    std::unique_ptr<NmMediaProcessing::CmVideoParserAV1> m_parser;
};
} // namespace NmToolkit
