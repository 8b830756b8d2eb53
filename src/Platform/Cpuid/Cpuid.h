#pragma once

#include <array>
#include <cstdint>

namespace NmPlatform
{
// The processor's CPUID answer for `leaf` (sub-leaf 0) as EAX, EBX, ECX, EDX. On processors
// without the instruction every leaf answers zeros, so the highest extended leaf reads as 0.
std::array<uint32_t, 4> Cpuid(uint32_t leaf);
} // namespace NmPlatform
