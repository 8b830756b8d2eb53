#pragma once

#include <cstdint>
#include <vector>

namespace NmPlatform
{
// The registry's value types that the typed reads know; a value may carry any other type number,
// which only the raw query returns.
enum RegistryValueType : uint32_t
{
    RegSz = 1,     // text ended by a NUL
    RegBinary = 3, // bytes
    RegDword = 4,  // 32-bit number, little-endian
    RegQword = 11, // 64-bit number, little-endian
};

// One value as the registry keeps it: a type number and the bytes.
struct SmRegistryValue
{
    uint32_t type = 0;
    std::vector<uint8_t> data;

    bool operator==(const SmRegistryValue&) const = default;
};
} // namespace NmPlatform
