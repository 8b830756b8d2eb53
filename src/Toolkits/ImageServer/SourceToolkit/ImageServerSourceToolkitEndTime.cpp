/*
 * Works out when the last packet of a media response ends, in milliseconds, by reading the packet
 * itself. The media type in the settings picks the reader, and the packet's type number picks
 * between the formats that media type can have. A result of 0 stands for an end that is not known;
 * MoveTo then finds no positive time inside the record.
 */
#include "Primitives/Common/Error.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"
#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"

namespace NmToolkit
{
namespace
{
using namespace NmGenericByteData;

// The first two bytes, high byte first: 0x01 0x02 gives 258. The size is tested before the bytes
// are read, and a shorter buffer gives 0.
uint32_t PacketType(const uint8_t* data, uint64_t size)
{
    return size < 2 ? 0 : (static_cast<uint32_t>(data[0]) << 8) | data[1];
}

int64_t AudioEnd(const uint8_t* data, uint64_t size)
{
    const CmGenericAudioStreamDataPacket packet(data, size);
    if (packet.IsEmpty())
        return 0;
    return (packet.GetTimeStamp() + packet.GetDuration()).GetMilliseconds();
}

// The end is the time stamp of the last image, without the time that image lasts. A count of 0 has
// to leave early, because count - 1 would then name no image.
int64_t VideoEnd(const CmGenericByteData& packet)
{
    const CmRawVideoByteDataAccess access(packet, false);
    if (access.m_payload == nullptr || access.m_imageCount == 0)
        return 0;
    NmTimeStamp::CmTimeStamp last;
    if (!access.GetTimeStampForImage(access.m_imageCount - 1, last))
        return 0;
    return last.GetMilliseconds();
}
} // namespace

int64_t CmImageServerSourceToolkit::GetResponseEndTime(const NmImageServer::CmMediaResponse& response) const
{
    if (response.packets.empty() || !response.packets.back())
        return 0;
    const CmMediaDataByteBuffer& buffer = *response.packets.back();
    const uint8_t* data = buffer.GetBuffer();
    const uint64_t size = buffer.GetSize();
    if (data == nullptr)
        return 0;
    const uint32_t type = PacketType(data, size);
    try
    {
        switch (m_settings.mediaType)
        {
        case SmImageServerSourceToolkitSettings::MediaVideo:
            // A raw JPEG ends where it begins, so only a time equal to response.current lies
            // inside it.
            if (type == kRawJPEGType)
                return response.current;
            return VideoEnd(CmGenericByteData(data, size));
        case SmImageServerSourceToolkitSettings::MediaAudio:
            if (type == kAudioStreamPacketType)
                return AudioEnd(data, size);
            // For a multi packet the end is that of the audio packet found in it.
            if (type == kMultiPacketType)
            {
                const CmGenericByteDataMultiPacket multi(data, size);
                const uint8_t* audio = nullptr;
                uint64_t audioSize = 0;
                if (multi.FindAudioStreamPacket(audio, audioSize))
                    return AudioEnd(audio, audioSize);
            }
            return 0;
        default:
            if (type == kMetaDataStreamPacketType)
            {
                const CmGenericMetaDataStreamPacket packet(data, size);
                return packet.IsEmpty() ? 0 : packet.GetTimeStamp().GetMilliseconds();
            }
            return 0;
        }
    }
    catch (const NmError::CmError&)
    {
        // A record that cannot be read has no known end.
        return 0;
    }
}
} // namespace NmToolkit
