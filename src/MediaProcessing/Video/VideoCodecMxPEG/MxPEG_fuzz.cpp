// Split and decode any bytes as MxPEG: frames lie inside the buffer in order, the calls end, and
// failures are the system's own errors.
#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitterFuzzTestSupport.h"
#include "MediaProcessing/Video/VideoCodecJPEG/JPEGTestSupport.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoDecoderMxPEG.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoSequenceSplitterMxPEG.h"
#include "Primitives/Common/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 20)
        return 0;
    NmMediaProcessing::CmVideoSequenceSplitterMxPEG splitter;
    NmSplitterFuzz::SplitAndCheck(splitter, data, size);
    static const auto pool = NmMediaProcessing::NmJPEGTest::Pool();
    NmMediaProcessing::CmVideoDecoderMxPEG decoder(pool, nullptr);
    NmMediaProcessing::CmImage image;
    NmMediaProcessing::SmVideoDecodingResult result;
    try
    {
        for (size_t calls = 0; calls <= size; ++calls)
            if (!decoder.Decode(data, size, NmMediaProcessing::SmFrameInfo(), image, result) || !result.m_callAgain)
                break;
    }
    catch (const NmError::CmError&)
    {
    }
    return 0;
}
