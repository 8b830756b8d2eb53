#pragma once

#include "Primitives/GenericByteData/GenericByteData.h"

namespace NmGenericByteData
{
// A packet of packets (type 0xFEF0): a count at offset 6, then complete packets back to back,
// for example a video stream packet with its audio and metadata. Readers take the first
// contained packet of the type they need.
class CmGenericByteDataMultiPacket : public CmGenericByteData
{
public:
    CmGenericByteDataMultiPacket(const void* data, uint64_t length);
    CmGenericByteDataMultiPacket(const CmGenericByteDataMultiPacket& other) = default;
    CmGenericByteDataMultiPacket& operator=(const CmGenericByteDataMultiPacket& other) = default;
    ~CmGenericByteDataMultiPacket() override = default;

    bool IsValidType(uint32_t type) const override;
    bool CanAllocate(uint64_t size, bool release) const override;
    uint64_t GetHeaderLength(uint32_t type) const override;

    // The first contained packet of that stream type, as a pointer into this packet's bytes;
    // false with null and 0 when there is none.
    bool FindAudioStreamPacket(const uint8_t*& data, uint64_t& size) const;
    bool FindMetaDataStreamPacket(const uint8_t*& data, uint64_t& size) const;
    bool FindVideoStreamPacket(const uint8_t*& data, uint64_t& size) const;

private:
    bool FindPacket(uint32_t type, uint32_t occurrence, const uint8_t*& data, uint64_t& size) const;
};
} // namespace NmGenericByteData
