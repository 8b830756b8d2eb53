#pragma once

#include "Toolkits/Storage/Matroska/VideoStrategy.h"

namespace NmToolkit
{
// MPEG-4 part 2 recordings: "V_MPEG4/ISO/ASP" with the configuration headers in front of the
// first item's first VOP as CodecPrivate; key frames on track 1 lose the headers in front of
// their own first VOP, which the track entry carries instead.
class CmMPEG4Strategy final : public CmVideoStrategyBase
{
public:
    explicit CmMPEG4Strategy(const ImMediaData* firstItem);

    void WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber, int64_t timeOffset,
                    bool keyFrame) override;

private:
    // The length of the first item's headers; 0 when it had none in front of a VOP (a short
    // video header stream, or one whose first item holds no VOP), and then no frame is cut.
    uint64_t m_headerLength = 0;
};
} // namespace NmToolkit
