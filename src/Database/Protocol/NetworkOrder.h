/*
 * Shifts build and split the values byte by byte, so neither the machine's byte order nor the
 * pointer's alignment matters; the caller provides 2, 4 or 8 bytes.
 */
#pragma once

#include <cstdint>

// The protocol's numbers on the wire: most significant byte first, whatever the machine.
namespace NmDatabase
{
inline uint16_t LoadNet16(const uint8_t* bytes)
{
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

inline uint32_t LoadNet32(const uint8_t* bytes)
{
    // Widened first, because a byte of 128 or more shifted by 24 would overflow int.
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

inline uint64_t LoadNet64(const uint8_t* bytes)
{
    // The high half is widened before shifting, as a 32-bit value cannot be shifted by 32.
    return (uint64_t(LoadNet32(bytes)) << 32) | LoadNet32(bytes + 4);
}

inline void StoreNet16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value);
}

inline void StoreNet32(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

inline void StoreNet64(uint8_t* bytes, uint64_t value)
{
    StoreNet32(bytes, static_cast<uint32_t>(value >> 32));
    StoreNet32(bytes + 4, static_cast<uint32_t>(value));
}
} // namespace NmDatabase
