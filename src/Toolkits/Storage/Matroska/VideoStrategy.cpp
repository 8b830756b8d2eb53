/*
 * Writes a frame's whole media body as one SimpleBlock, without conversion, for the cases where a
 * strategy leaves the frame as recorded.
 */
#include "Toolkits/Storage/Matroska/VideoStrategy.h"

#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"

namespace NmToolkit
{
void CmVideoStrategyBase::WriteUnchanged(CmMatroskaEmitter& emitter, const ImMediaData& frame, uint64_t trackNumber,
                                         int64_t timeOffset, bool keyFrame)
{
    emitter.WriteSimpleBlock(trackNumber, timeOffset, keyFrame, frame.GetMediaBodyPointer(), frame.GetMediaBodySize());
}
} // namespace NmToolkit
