/*
 * Passes each frame's bytes straight to the base class's writer, whatever the track, since JPEG
 * pictures have no start codes to convert.
 */
#include "Toolkits/Storage/Matroska/JPEGStrategy.h"

namespace NmToolkit
{
CmJPEGStrategy::CmJPEGStrategy()
    : CmVideoStrategyBase("V_MJPEG", "jpeg")
{
}

void CmJPEGStrategy::WriteFrame(CmMatroskaEmitter& emitter, const ImMediaData* frame, uint64_t trackNumber,
                                int64_t timeOffset, bool keyFrame)
{
    WriteUnchanged(emitter, *frame, trackNumber, timeOffset, keyFrame);
}
} // namespace NmToolkit
