#pragma once

#include <cstdint>

// The image-layout bits that video blocks and video stream packets carry at the same positions
// of their flags: bit 4 interlaced, bit 5 field order, bits 6-7 interlacing mode, bit 8 flipped,
// bit 9 mirrored, bit 10 turned by a quarter turn.
namespace NmGenericByteData
{
constexpr uint32_t kInterlacingMask = 0xF0;
constexpr uint32_t kOrientationMask = 0x700;

constexpr void InterlacingFromFlags(uint32_t flags, bool& interlaced, bool& fieldOrder, uint32_t& mode)
{
    interlaced = (flags & 0x10) != 0;
    fieldOrder = (flags & 0x20) != 0;
    mode = (flags >> 6) & 3;
}

constexpr uint32_t InterlacingToFlags(bool interlaced, bool fieldOrder, uint32_t mode)
{
    return (interlaced ? 0x10u : 0u) | (fieldOrder ? 0x20u : 0u) | ((mode & 3) << 6);
}

// Orientation codes 0 to 15 name the three orientation bits, two codes per combination; reading
// gives the canonical code of each combination.
constexpr uint32_t kOrientationCodeCount = 16;

constexpr uint32_t OrientationCodeToFlags(uint32_t code)
{
    // Bit 0 flipped, bit 1 mirrored, bit 2 quarter turn, for codes 0 to 15.
    constexpr uint8_t bits[kOrientationCodeCount] = {0, 1, 2, 3, 4, 3, 7, 5, 2, 6, 6, 1, 5, 7, 0, 4};
    return uint32_t{bits[code & 15]} << 8;
}

constexpr uint32_t OrientationCodeFromFlags(uint32_t flags)
{
    constexpr uint8_t codes[8] = {0, 1, 2, 3, 4, 7, 10, 13};
    return codes[(flags >> 8) & 7];
}

constexpr uint32_t OrientationToFlags(bool flipped, bool mirrored, bool quarterTurn)
{
    return (flipped ? 0x100u : 0u) | (mirrored ? 0x200u : 0u) | (quarterTurn ? 0x400u : 0u);
}
} // namespace NmGenericByteData
