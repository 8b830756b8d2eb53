#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoAnalyzer.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/MxPEGPipeline.h"

namespace NmMediaProcessing
{
// The picture size of the first complete MxPEG frame in the bytes given. One thread at a time.
class CmVideoAnalyzerMxPEG : public ImVideoAnalyzer
{
public:
    CmVideoAnalyzerMxPEG();
    // False without a complete frame. NmError::CmIntegrityError code 2 "Invalid length and/or
    // pointer" for a null buffer or a size outside 1 to 2^31 - 1; stream failures throw
    // CmVideoProcessingError.
    bool Analyze(const uint8_t* data, uint64_t size, SmResolution& resolution) override;

private:
    SmMxPEGParsing m_parsing;
};
} // namespace NmMediaProcessing
