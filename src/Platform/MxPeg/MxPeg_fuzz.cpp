// Parse and decode any bytes as an MxPEG stream: every call takes bytes from what is left or
// stops, tiles land only in the memory the receiver gave, and failures are mxmExceptions.
#include "Platform/MxPeg/MxPegTestSupport.h"
#include "Platform/MxPeg/MxmException.h"
#include "Platform/MxPeg/UndecodedMxPEGFrameReceiverWrapper.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    mx::NmMxPegTest::CmRecordingTileReceiver tiles;
    mx::MxPEGScanDecoderIPP scanDecoder;
    scanDecoder.setTileReceiver(&tiles);
    mx::UndecodedMxPEGFrameReceiverWrapper frames;
    frames.setScanDecoder(&scanDecoder);
    mx::StreamMemoryBuffer buffer;
    mx::MxPEGParser parser;
    parser.setStreamSource(&buffer);
    parser.setUndecodedFrameReceiver(&frames);
    buffer.attach(data, static_cast<int32_t>(size));
    for (int calls = 0; buffer.remaining() > 0; ++calls)
    {
        if (calls > static_cast<int>(size))
            std::abort();
        const int32_t before = buffer.remaining();
        int32_t taken = 0;
        try
        {
            taken = parser.processStreamBytes(before);
        }
        catch (const mx::mxmException&)
        {
            break;
        }
        if (taken < 1)
            break;
        if (taken > before || buffer.remaining() != before - taken)
            std::abort();
    }
    return 0;
}
