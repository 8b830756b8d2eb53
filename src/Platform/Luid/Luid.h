#pragma once

#include <cstdint>

namespace NmPlatform
{
// The system's locally unique identifier, by which adapters are named for as long as the machine
// runs: a low and a high part, in this order.
struct LUID
{
    uint32_t LowPart = 0;
    int32_t HighPart = 0;
};
} // namespace NmPlatform
