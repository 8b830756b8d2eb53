#pragma once

#include "Primitives/GenericByteData/GenericByteDataSinglePacket.h"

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
};
} // namespace NmGenericByteData
