#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoAnalyzer.h"
#include "Platform/Jpeg/JPEGDecoder.h"

namespace NmMediaProcessing
{
// The picture size of a JPEG frame, read from its header alone. One thread at a time.
class CmVideoAnalyzerJPEG : public ImVideoAnalyzer
{
public:
    CmVideoAnalyzerJPEG();

    // False, with 0 x 0, for bytes without a usable JPEG header. NmError::CmIntegrityError code 3
    // "Invalid input parameters given" for a null buffer or a size outside 1 to 2^31 - 1.
    bool Analyze(const uint8_t* data, uint64_t size, SmResolution& resolution) override;

private:
    UIC::CJPEGDecoder m_decoder;
};
} // namespace NmMediaProcessing
