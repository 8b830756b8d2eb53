/*
 * Classifies an item's body by viewing its bytes as a generic byte-data packet. Both functions
 * keep no state between calls and answer a missing or zero-length body before any packet is built
 * over it, as no video or as not audio.
 */
#include "Toolkits/ProcessingChain/CodedVideoKind.h"

#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

namespace NmToolkit
{
EmCodedVideo ReadCodedVideo(const ImData& item)
{
    if (item.GetDataPointer() == nullptr || item.GetDataSize() == 0)
        return EmCodedVideo::None;
    const NmGenericByteData::CmGenericByteData packet(item.GetDataPointer(), item.GetDataSize());
    if (packet.IsEmpty())
        return EmCodedVideo::None;
    const NmGenericByteData::CmRawVideoByteDataAccess video(packet, false);
    // Without this test a body that holds no video would fall through to the key-frame question
    // and be reported as KeyFrame or DeltaFrame.
    if (video.m_payload == nullptr)
        return EmCodedVideo::None;
    return video.IsKeyFrame() ? EmCodedVideo::KeyFrame : EmCodedVideo::DeltaFrame;
}

bool IsAudioPacket(const ImData& item)
{
    if (item.GetDataPointer() == nullptr || item.GetDataSize() == 0)
        return false;
    const NmGenericByteData::CmGenericByteData packet(item.GetDataPointer(), item.GetDataSize());
    return !packet.IsEmpty() && packet.GetType() == NmGenericByteData::kAudioStreamPacketType;
}
} // namespace NmToolkit
