#pragma once

#include <cstdint>
#include <string>

namespace NmGUID
{
// A GUID in the system's layout: a 32-bit field, two 16-bit fields and 8 bytes, 16 bytes in all,
// the three fields in the machine's (little-endian) byte order.
struct SmGUID
{
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};
static_assert(sizeof(SmGUID) == 16, "a GUID is 16 bytes");

// The platform half of a GUID: generation from the kernel's random source and the text form of
// the RPC functions (36 characters, groups of 8-4-4-4-12 hexadecimal digits).
class CmGUIDOS
{
public:
    virtual ~CmGUIDOS() = default;

protected:
    CmGUIDOS() = default;
    CmGUIDOS(const CmGUIDOS&) = default;
    CmGUIDOS& operator=(const CmGUIDOS&) = default;

    // A random (version 4) GUID; a negative result on failure, with the last system error set.
    static int32_t CreateGuid(SmGUID& guid);
    // Lower-case digits.
    static std::string UuidToString(const SmGUID& guid);
    // 0 and the value set for a text of exactly 36 characters with hyphens in their places and
    // hexadecimal digits of either case elsewhere; UuidInvalidString and the value untouched
    // otherwise.
    static int32_t UuidFromString(const std::string& text, SmGUID& guid);

    static constexpr int32_t UuidInvalidString = 1705;
};
} // namespace NmGUID
