/*
 * Recognises packets of a single stream type by asking for the type held, and gives derived
 * classes access to the sequence number they share at offset 8.
 */
#include "Primitives/GenericByteData/GenericByteDataSinglePacket.h"

#include "Primitives/GenericByteData/PacketTypes.h"

namespace NmGenericByteData
{
CmGenericByteDataSinglePacket::CmGenericByteDataSinglePacket(bool releaseOnDestroy)
    : CmGenericByteData(releaseOnDestroy)
{
}

CmGenericByteDataSinglePacket::CmGenericByteDataSinglePacket(const void* data, uint64_t length)
{
    Attach(data, length);
}

bool CmGenericByteDataSinglePacket::IsValidType(uint32_t type) const
{
    return IsSinglePacketType(type);
}

bool CmGenericByteDataSinglePacket::IsAudioStreamPacket() const
{
    return GetType() == kAudioStreamPacketType;
}

bool CmGenericByteDataSinglePacket::IsMetaDataStreamPacket() const
{
    return GetType() == kMetaDataStreamPacketType;
}

bool CmGenericByteDataSinglePacket::IsVideoStreamPacket() const
{
    return GetType() == kVideoStreamPacketType;
}

uint16_t CmGenericByteDataSinglePacket::GetSequenceNumber() const
{
    // 0 is also a number the wrapping counter reaches, so it does not tell an unreadable field
    // from a real value.
    return FieldOrZero<uint16_t>(8);
}

bool CmGenericByteDataSinglePacket::SetSequenceNumber(uint16_t sequenceNumber)
{
    return WriteField(8, sequenceNumber);
}
} // namespace NmGenericByteData
