/*
 * Gives typed access to the kind and time stamp fields of a metadata stream packet, through
 * inherited field helpers and at the two offsets below.
 */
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

uint32_t CmGenericMetaDataStreamPacket::GetMetaDataKind() const
{
    // Unlike the setter, this does not test the range: 0 or a value above 4 can come back.
    return FieldOrZero<uint16_t>(kKindOffset);
}

bool CmGenericMetaDataStreamPacket::SetMetaDataKind(uint32_t kind)
{
    // The range is tested before the value is cut to 16 bits; 65537 would otherwise be stored as
    // 1.
    return kind >= 1 && kind <= 4 && WriteField(kKindOffset, static_cast<uint16_t>(kind));
}

bool CmGenericMetaDataStreamPacket::ReadBody(const void* data, uint64_t length, SmStreamPacketBody& body)
{
    return ReadBodyAt<kTimeStampOffset>(data, length, body);
}

NmTimeStamp::CmTimeStamp CmGenericMetaDataStreamPacket::GetTimeStamp() const
{
    return TimeFieldOrZero(kTimeStampOffset);
}

bool CmGenericMetaDataStreamPacket::SetTimeStamp(const NmTimeStamp::CmTimeStamp& timeStamp)
{
    return WriteTimeField(kTimeStampOffset, timeStamp);
}
} // namespace NmGenericByteData
