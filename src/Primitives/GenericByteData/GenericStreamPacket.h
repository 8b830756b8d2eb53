#pragma once

#include "Primitives/GenericByteData/GenericByteDataSinglePacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/GenericByteData/StreamPacketBody.h"

namespace NmGenericByteData
{
// What sets one stream packet kind apart from the plain single packet: the one type it
// accepts, its header length, and that it allocates packets of its own type.
template <uint32_t Type, uint64_t HeaderLength> class CmGenericStreamPacket : public CmGenericByteDataSinglePacket
{
public:
    bool IsValidType(uint32_t type) const override { return type == Type; }
    bool CanAllocate(uint64_t, bool) const override { return true; }
    uint64_t GetHeaderLength(uint32_t type) const override
    {
        return type == Type ? HeaderLength : CmGenericByteData::GetHeaderLength(type);
    }
    uint32_t GetDefaultType() const override { return Type; }

protected:
    CmGenericStreamPacket() = default;
    explicit CmGenericStreamPacket(bool releaseOnDestroy)
        : CmGenericByteDataSinglePacket(releaseOnDestroy)
    {
    }
    CmGenericStreamPacket(const CmGenericStreamPacket& other) = default;
    CmGenericStreamPacket& operator=(const CmGenericStreamPacket& other) = default;
    ~CmGenericStreamPacket() override = default;

    // The payload and the time field at `TimeOffset` that a view of this class over the `length`
    // bytes at `data` would give, read without building one; false where that view would be
    // empty, and for bytes of another type.
    template <uint64_t TimeOffset> static bool ReadBodyAt(const void* data, uint64_t length, SmStreamPacketBody& body)
    {
        static_assert(TimeOffset + sizeof(uint64_t) <= HeaderLength, "the time field lies in the header");
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (bytes == nullptr || length < kBaseHeaderLength || ReadBigEndian16(bytes) != Type)
            return false;
        const uint64_t total = FramePacket(bytes, length, HeaderLength);
        if (total == 0)
            return false;
        body.payload = bytes + HeaderLength;
        body.payloadSize = total - HeaderLength;
        body.timeField = ReadBigEndian64(bytes + TimeOffset);
        body.keyFrame = false;
        return true;
    }
};
} // namespace NmGenericByteData
