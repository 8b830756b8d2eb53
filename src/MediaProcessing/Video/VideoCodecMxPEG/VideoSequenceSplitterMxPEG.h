#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitter.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/MxPEGPipeline.h"

#include <memory>

namespace NmMediaProcessing
{
// Cuts a buffer of MxPEG frames into frames: the first must be a key frame and no later one may
// be; each frame is picture type 1. The last 10 bytes of a buffer never start a frame. A Split
// broken off by a stream failure makes the next Reset start from fresh stream objects. One
// thread at a time.
class CmVideoSequenceSplitterMxPEG : public ImVideoSequenceSplitter
{
public:
    CmVideoSequenceSplitterMxPEG();
    // NmError::CmIntegrityError code 2 for a null or empty buffer, code 3 for another buffer
    // while frames of the last one are pending; stream failures throw CmVideoProcessingError.
    bool Split(const uint8_t* data, uint64_t size, SmVideoSequenceSplitResult& result) override;
    void Reset() override;

private:
    std::unique_ptr<SmMxPEGParsing> m_parsing;
    int32_t m_consumed = 0;
    bool m_rebuild = false;
    bool m_continuation = false;
    uint64_t m_frameCount = 0;
};
} // namespace NmMediaProcessing
