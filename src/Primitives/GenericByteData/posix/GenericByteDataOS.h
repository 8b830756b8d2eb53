#pragma once

#include <endian.h>

#include <cstdint>
#include <cstring>

namespace NmGenericByteData
{
// The platform part of the packet container: network byte order. Packets travel between
// machines, so every multi-byte header field is big-endian whatever the host is. Unaligned
// fields are read through memcpy.
class CmGenericByteDataOS
{
protected:
    static uint16_t ReadBigEndian16(const uint8_t* at)
    {
        uint16_t value;
        std::memcpy(&value, at, sizeof value);
        return be16toh(value);
    }
    static uint32_t ReadBigEndian32(const uint8_t* at)
    {
        uint32_t value;
        std::memcpy(&value, at, sizeof value);
        return be32toh(value);
    }
    static uint64_t ReadBigEndian64(const uint8_t* at)
    {
        uint64_t value;
        std::memcpy(&value, at, sizeof value);
        return be64toh(value);
    }
    static void WriteBigEndian16(uint8_t* at, uint16_t value)
    {
        value = htobe16(value);
        std::memcpy(at, &value, sizeof value);
    }
    static void WriteBigEndian32(uint8_t* at, uint32_t value)
    {
        value = htobe32(value);
        std::memcpy(at, &value, sizeof value);
    }
    static void WriteBigEndian64(uint8_t* at, uint64_t value)
    {
        value = htobe64(value);
        std::memcpy(at, &value, sizeof value);
    }
};
} // namespace NmGenericByteData
