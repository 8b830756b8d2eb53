// Split any bytes as one H.263 sequence: every picture lies inside the buffer, after the one
// before, and the calls end.
#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitterFuzzTestSupport.h"
#include "MediaProcessing/Video/VideoCodecH263/VideoSequenceSplitterH263.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NmMediaProcessing::CmVideoSequenceSplitterH263 splitter;
    NmSplitterFuzz::SplitAndCheck(splitter, data, size);
    return 0;
}
