#include "MediaProcessing/Utilities/MotionDetection/ByteDataHeaderAnalysis.h"

#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/GenericVideoByteDataBlock.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"

#include <limits>

namespace NmMediaProcessing
{
namespace
{
using NmGenericByteData::CmGenericByteData;
using Analysis = SmByteDataHeaderAnalysis;

bool FromBlock(uint16_t& counter, uint16_t imageCount, const NmTimeStamp::CmTimeStamp& begin, Analysis& result)
{
    result.m_timeStamp = begin;
    result.m_mediaType = Analysis::MediaVideo;
    result.m_frameType = imageCount == 1 ? Analysis::FrameSingleImageBlock : Analysis::FrameKey;
    result.m_sequenceNumber = counter++;
    result.m_syncPoint = true;
    return true;
}

// One stream packet of a known kind, read in place.
bool FromStreamPacket(const uint8_t* data, uint64_t size, uint32_t type, Analysis& result)
{
    using namespace NmGenericByteData;
    switch (type)
    {
    case kVideoStreamPacketType:
    {
        const CmGenericVideoStreamDataPacket video(data, size);
        if (video.IsEmpty())
            return false;
        const bool key = video.IsKeyFrame();
        result.m_timeStamp = video.GetFrameTime();
        result.m_mediaType = Analysis::MediaVideo;
        result.m_frameType = key ? Analysis::FrameKey : Analysis::FrameDelta;
        result.m_sequenceNumber = video.GetSequenceNumber();
        result.m_syncPoint = key;
        return true;
    }
    case kAudioStreamPacketType:
    {
        const CmGenericAudioStreamDataPacket audio(data, size);
        if (audio.IsEmpty())
            return false;
        result.m_timeStamp = audio.GetTimeStamp();
        result.m_mediaType = Analysis::MediaAudio;
        result.m_frameType = Analysis::FrameKey;
        result.m_sequenceNumber = audio.GetSequenceNumber();
        result.m_syncPoint = true;
        return true;
    }
    case kMetaDataStreamPacketType:
    {
        const CmGenericMetaDataStreamPacket metadata(data, size);
        if (metadata.IsEmpty())
            return false;
        result.m_timeStamp = metadata.GetTimeStamp();
        result.m_mediaType = Analysis::MediaMetaData;
        result.m_frameType = Analysis::FrameKey;
        result.m_sequenceNumber = metadata.GetSequenceNumber();
        result.m_syncPoint = true;
        return true;
    }
    default: return false;
    }
}
} // namespace

bool SmByteDataHeaderAnalysisTraits::Analyze(state_t& state, const CmGenericByteData& packet, result_t& result)
{
    using namespace NmGenericByteData;
    // Filled aside: an unrecognised packet leaves the caller's record as it was. Every accessor
    // of a packet takes its lock, so the type is read once.
    Analysis analysis = result;
    bool recognised = false;
    const uint32_t type = packet.GetType();
    if (type == kRawJPEGType)
    {
        // A bare JPEG is a block of one image whose zeroed header has no time: the earliest
        // time stamp there is. It needs no copy to say so, only a size a block could hold.
        if (packet.GetPayloadSize() <= std::numeric_limits<uint32_t>::max())
            recognised = FromBlock(state.m_blockCounter, 1, NmTimeStamp::CmTimeStamp::FromTicks(0), analysis);
    }
    else if (IsBlockType(type))
    {
        const CmGenericVideoByteDataBlock block(packet.GetBuffer(), packet.GetSize());
        if (!block.IsEmpty())
            recognised = FromBlock(state.m_blockCounter, block.GetImageCount(), block.GetBeginTime(), analysis);
    }
    else if (IsSinglePacketType(type))
        recognised = FromStreamPacket(packet.GetBuffer(), packet.GetSize(), type, analysis);
    else if (type == kMultiPacketType)
    {
        const CmGenericByteDataMultiPacket multi(packet.GetBuffer(), packet.GetSize());
        const uint8_t* data = nullptr;
        uint64_t size = 0;
        if (multi.FindVideoStreamPacket(data, size))
            recognised = FromStreamPacket(data, size, kVideoStreamPacketType, analysis);
        else if (multi.FindAudioStreamPacket(data, size))
            recognised = FromStreamPacket(data, size, kAudioStreamPacketType, analysis);
        else if (multi.FindMetaDataStreamPacket(data, size))
            recognised = FromStreamPacket(data, size, kMetaDataStreamPacketType, analysis);
    }
    if (recognised)
        result = analysis;
    return recognised;
}
} // namespace NmMediaProcessing
