#pragma once

#include "Primitives/GenericByteData/GenericStreamPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"

namespace NmGenericByteData
{
// A metadata stream packet (type 48, 32-byte header): a kind 1 to 4 (4 is event text), the
// sequence number and a time stamp; the payload is passed on unchanged.
class CmGenericMetaDataStreamPacket
    : public CmGenericStreamPacket<kMetaDataStreamPacketType, kMetaDataStreamHeaderLength>
{
public:
    CmGenericMetaDataStreamPacket() = default;
    CmGenericMetaDataStreamPacket(const void* data, uint64_t length);
    CmGenericMetaDataStreamPacket(const CmGenericMetaDataStreamPacket& other) = default;
    CmGenericMetaDataStreamPacket& operator=(const CmGenericMetaDataStreamPacket& other) = default;
    ~CmGenericMetaDataStreamPacket() override = default;

    uint32_t GetMetaDataKind() const;
    // 1 to 4.
    bool SetMetaDataKind(uint32_t kind);
    using CmGenericByteDataSinglePacket::GetSequenceNumber;
    using CmGenericByteDataSinglePacket::SetSequenceNumber;
    NmTimeStamp::CmTimeStamp GetTimeStamp() const;
    bool SetTimeStamp(const NmTimeStamp::CmTimeStamp& timeStamp);

    // The payload and time field of the metadata packet in the `length` bytes at `data`, as a
    // view over them would give them; false where the view would be empty.
    static bool ReadBody(const void* data, uint64_t length, SmStreamPacketBody& body);
};
} // namespace NmGenericByteData
