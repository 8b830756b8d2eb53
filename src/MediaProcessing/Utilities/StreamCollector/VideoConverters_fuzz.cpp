// Peer buffers through both video converters: a mode byte (bit 0 key frames only, bit 1 end at
// the last frame), then buffers each preceded by a two-byte big-endian length. Every buffer is
// cut by the block converter, and all of them are joined by the stream converter.
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverter.h"
#include "MediaProcessing/Utilities/StreamCollector/VideoStreamConverter.h"
#include "Primitives/Common/Error.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace NmMediaProcessing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool keyFramesOnly = (data[0] & 1) != 0;
    const bool endAtLastFrame = (data[0] & 2) != 0;
    std::vector<CmVideoStreamConverter::buffer_t> buffers;
    size_t at = 1;
    while (at + 2 <= size && buffers.size() < 16)
    {
        const size_t length = std::min<size_t>(size - at - 2, (size_t{data[at]} << 8) | data[at + 1]);
        buffers.emplace_back(data + at + 2, length);
        at += 2 + length;
    }

    CmVideoBlockConverter cutter;
    const NmTimeStamp::CmTimeStamp reference;
    for (const auto& [bytes, length] : buffers)
    {
        CmVideoBlockConverter::packet_list_t packets;
        try
        {
            if (!cutter.Convert(bytes, length, reference, packets, keyFramesOnly, 7) && !packets.empty())
                std::abort();
            // Frames never overlap: together they hold no more than the buffer.
            uint64_t total = 0;
            for (const auto& packet : packets)
            {
                if (!packet || packet->GetType() != 16 || packet->GetCodec() == 0)
                    std::abort();
                total += packet->GetPayloadSize();
            }
            if (total > length || (keyFramesOnly && packets.size() > 1))
                std::abort();
        }
        catch (const NmError::CmError&)
        {
            // Missing buffers and codecs without a splitter are refused with an error.
            if (!packets.empty())
                std::abort();
        }
    }

    CmVideoStreamConverter joiner;
    try
    {
        const std::unique_ptr<NmGenericByteData::CmGenericVideoByteDataBlock> block(
            joiner.Convert(buffers, reference, true, endAtLastFrame, keyFramesOnly));
        if (block && (block->IsEmpty() || block->GetPayloadSize() > size || !block->IsOwner()))
            std::abort();
    }
    catch (const NmError::CmError&)
    {
    }
    return 0;
}
