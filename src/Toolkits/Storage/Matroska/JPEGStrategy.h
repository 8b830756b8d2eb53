#pragma once

#include "Toolkits/Storage/Matroska/VideoStrategy.h"

namespace NmToolkit
{
// Every recording without a strategy of its own, and transcoded video: "V_MJPEG", the frames'
// media bodies unchanged on every track.
class CmJPEGStrategy final : public CmVideoStrategyBase
{
public:
    CmJPEGStrategy();

    void WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber, int64_t timeOffset,
                    bool keyFrame) override;
};
} // namespace NmToolkit
