#include "Primitives/GenericByteData/GenericMetaDataStreamPacket.h"

#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/TimeStamp/TimeStamp.h"

namespace NmGenericByteData
{
namespace
{
constexpr uint64_t kKindOffset = 6;
constexpr uint64_t kTimeStampOffset = 12;
} // namespace

CmGenericMetaDataStreamPacket::CmGenericMetaDataStreamPacket(const void* data, uint64_t length)
{
    Attach(data, length);
}

bool CmGenericMetaDataStreamPacket::IsValidType(uint32_t type) const
{
    return type == kMetaDataStreamPacketType;
}

bool CmGenericMetaDataStreamPacket::CanAllocate(uint64_t, bool) const
{
    return true;
}

uint64_t CmGenericMetaDataStreamPacket::GetHeaderLength(uint32_t type) const
{
    return IsValidType(type) ? kMetaDataStreamHeaderLength : CmGenericByteData::GetHeaderLength(type);
}

uint32_t CmGenericMetaDataStreamPacket::GetDefaultType() const
{
    return kMetaDataStreamPacketType;
}

uint32_t CmGenericMetaDataStreamPacket::GetMetaDataKind() const
{
    uint16_t kind = 0;
    ReadField(kKindOffset, kind);
    return kind;
}

bool CmGenericMetaDataStreamPacket::SetMetaDataKind(uint32_t kind)
{
    return kind >= 1 && kind <= 4 && WriteField(kKindOffset, static_cast<uint16_t>(kind));
}

NmTimeStamp::CmTimeStamp CmGenericMetaDataStreamPacket::GetTimeStamp() const
{
    NmTimeStamp::CmTimeStamp timeStamp;
    ReadTimeField(kTimeStampOffset, timeStamp);
    return timeStamp;
}

bool CmGenericMetaDataStreamPacket::SetTimeStamp(const NmTimeStamp::CmTimeStamp& timeStamp)
{
    return WriteTimeField(kTimeStampOffset, timeStamp);
}
} // namespace NmGenericByteData
