// Split any bytes as one MPEG-4 part 2 sequence: every picture lies inside the buffer, after the
// one before, and the calls end.
#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitterFuzzTestSupport.h"
#include "MediaProcessing/Video/VideoCodecMPEG4/VideoSequenceSplitterMPEG4.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    NmMediaProcessing::CmVideoSequenceSplitterMPEG4 splitter;
    NmSplitterFuzz::SplitAndCheck(splitter, data, size);
    return 0;
}
