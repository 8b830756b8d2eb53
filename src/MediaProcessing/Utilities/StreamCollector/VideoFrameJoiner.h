#pragma once

#include "MediaProcessing/Utilities/StreamCollector/VideoStreamConverter.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <memory>
#include <vector>

namespace NmMediaProcessing
{
// Joins buffers into one video block as the stream converter does with the end at the last frame,
// every frame kept and a copy of its own. The frame packets of one GOP, the live case, are joined
// straight from their headers: each is read once and nothing is collected in between. Anything
// else, and every list the collector might refuse or split, goes through the stream converter,
// so results, refusals and errors are the converter's. One thread at a time.
class CmVideoFrameJoiner
{
public:
    using buffer_t = CmVideoStreamConverter::buffer_t;

    CmVideoFrameJoiner();
    CmVideoFrameJoiner(const CmVideoFrameJoiner&) = delete;
    CmVideoFrameJoiner& operator=(const CmVideoFrameJoiner&) = delete;
    ~CmVideoFrameJoiner();

    // A new block owned by the caller, or null. `explicitTime` dates a raw JPEG picture that
    // comes first.
    NmGenericByteData::CmGenericVideoByteDataBlock* Join(const std::vector<buffer_t>& buffers,
                                                         const NmTimeStamp::CmTimeStamp& explicitTime);

private:
    // Null when the buffers are not plainly one GOP of frame packets.
    std::unique_ptr<NmGenericByteData::CmGenericVideoByteDataBlock> JoinFrames(const std::vector<buffer_t>& buffers);

    std::unique_ptr<CmVideoStreamConverter> m_converter;
};
} // namespace NmMediaProcessing
