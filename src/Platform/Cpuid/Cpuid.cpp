#include "Platform/Cpuid/Cpuid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace NmPlatform
{
std::array<uint32_t, 4> Cpuid(uint32_t leaf)
{
    std::array<uint32_t, 4> registers{};
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(leaf, 0, registers[0], registers[1], registers[2], registers[3]);
#else
    (void)leaf;
#endif
    return registers;
}
} // namespace NmPlatform
