/*
 * Picks the part of a packet that the attributes analyzer can judge and passes it to the state,
 * which compares it with what came before. A raw JPEG is wrapped in a block first, blocks and
 * single video packets go through unchanged, and a multi packet is searched for its video. A
 * packet refused here does not reach the state, so it neither advances nor resets the sequence.
 */
#include "MediaProcessing/Video/StreamAnalyzer/VideoStreamAttributesAnalysisTraits.h"

#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Primitives/GenericByteData/GenericByteDataSinglePacket.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t kJPEGBlockType = 1;
} // namespace

bool SmVideoStreamAttributesAnalysisTraits::Analyze(state_t& state, const NmGenericByteData::CmGenericByteData& packet,
                                                    result_t& result)
{
    if (packet.IsRawJPEG())
    {
        NmGenericByteData::CmGenericVideoByteDataBlock block(true);
        if (!block.Allocate(packet.GetPayloadSize()) || !block.SetType(kJPEGBlockType) ||
            !block.SetPayload(packet.GetPayload(), packet.GetPayloadSize()) || !block.SetImageCount(1))
            return false;
        return state.AnalyzeInSequence(block, result);
    }
    if (packet.IsBlock())
        return state.AnalyzeInSequence(packet, result);
    if (packet.IsSinglePacket())
    {
        const NmGenericByteData::CmGenericByteDataSinglePacket single(packet.GetBuffer(), packet.GetSize());
        // The kind of packet is checked before the state sees it, because audio within a running
        // video sequence makes the sequence analysis throw.
        return single.IsVideoStreamPacket() && state.AnalyzeInSequence(packet, result);
    }
    if (packet.IsMultiPacket())
    {
        const NmGenericByteData::CmGenericByteDataMultiPacket multi(packet.GetBuffer(), packet.GetSize());
        const uint8_t* data = nullptr;
        uint64_t size = 0;
        if (!multi.FindVideoStreamPacket(data, size))
            return false;
        const NmGenericByteData::CmGenericByteData video(data, size);
        return state.AnalyzeInSequence(video, result);
    }
    return false;
}
} // namespace NmMediaProcessing
