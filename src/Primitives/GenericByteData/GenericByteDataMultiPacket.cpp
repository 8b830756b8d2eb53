/*
 * Finds a contained packet by walking a multi packet's payload from the front, as each packet's
 * size is known only from its own header. The public finders ask FindPacket for occurrence 0 of
 * their type and get a pointer into this packet's bytes, which is valid only as long as those
 * bytes are.
 */
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"

#include "Primitives/GenericByteData/GenericByteDataSinglePacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"

namespace NmGenericByteData
{
CmGenericByteDataMultiPacket::CmGenericByteDataMultiPacket(const void* data, uint64_t length)
{
    Attach(data, length);
}

bool CmGenericByteDataMultiPacket::IsValidType(uint32_t type) const
{
    return type == kMultiPacketType;
}

bool CmGenericByteDataMultiPacket::CanAllocate(uint64_t, bool) const
{
    return true;
}

uint64_t CmGenericByteDataMultiPacket::GetHeaderLength(uint32_t type) const
{
    return IsValidType(type) ? kMultiPacketHeaderLength : CmGenericByteData::GetHeaderLength(type);
}

bool CmGenericByteDataMultiPacket::FindAudioStreamPacket(const uint8_t*& data, uint64_t& size) const
{
    return FindPacket(kAudioStreamPacketType, 0, data, size);
}

bool CmGenericByteDataMultiPacket::FindMetaDataStreamPacket(const uint8_t*& data, uint64_t& size) const
{
    return FindPacket(kMetaDataStreamPacketType, 0, data, size);
}

bool CmGenericByteDataMultiPacket::FindVideoStreamPacket(const uint8_t*& data, uint64_t& size) const
{
    return FindPacket(kVideoStreamPacketType, 0, data, size);
}

bool CmGenericByteDataMultiPacket::FindPacket(uint32_t type, uint32_t occurrence, const uint8_t*& data,
                                              uint64_t& size) const
{
    data = nullptr;
    size = 0;
    const auto guard = Guard();
    uint16_t count = 0;
    if (!ReadField(6, count) || count == 0 || occurrence >= count)
        return false;
    const uint8_t* payload = GetPayload();
    const uint64_t payloadSize = GetPayloadSize();
    uint64_t consumed = 0;
    uint32_t matches = 0;
    // Every contained packet that attaches is at least 7 bytes long, so the walk ends.
    for (uint32_t walked = 1;; ++walked)
    {
        // The view is offered all the remaining bytes and cuts itself to the size its own header
        // gives, so GetSize is the distance to the next packet.
        const CmGenericByteDataSinglePacket view(payload + consumed, payloadSize - consumed);
        const uint64_t position = consumed;
        consumed += view.GetSize();
        if (view.IsEmpty() || consumed > payloadSize)
            return false;
        // Packets of another kind are stepped over but still use up one of the counted places.
        if (view.IsSinglePacket() && view.GetType() == type)
        {
            if (matches == occurrence)
            {
                data = payload + position;
                size = view.GetSize();
                return true;
            }
            ++matches;
        }
        // Tested after the match, so the last packet is looked at too: with packets of 50 and 40
        // bytes, the second pass starts at 50 and ends here at 90.
        if (consumed == payloadSize || walked == count)
            return false;
    }
}
} // namespace NmGenericByteData
