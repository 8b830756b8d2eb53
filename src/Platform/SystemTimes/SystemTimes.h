#pragma once

#include <cstdint>

// The processors' accumulated times since the machine started, summed over all processors, from
// the "cpu" line of /proc/stat: idle is idle plus I/O wait, kernel is system, interrupt and
// soft-interrupt time plus the idle time (the kernel time includes the idle time), user is user
// plus nice time. All three in 100-nanosecond units. Safe from any thread.
namespace NmPlatform
{
// A 64-bit count of 100-nanosecond units in two halves, low first.
struct FILETIME
{
    uint32_t dwLowDateTime = 0;
    uint32_t dwHighDateTime = 0;
};

// Builds the process-wide state of the call and its seam when it does not exist yet. What is
// built earlier is destroyed later at process end, so an object whose thread reads the times
// until it is destroyed is built after this call.
void InitializeSystemTimes();

// False, with the last error set and nothing written, when the times cannot be read.
bool GetSystemTimes(FILETIME* idleTime, FILETIME* kernelTime, FILETIME* userTime);

inline uint64_t FileTimeToUInt64(const FILETIME& time)
{
    return static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

inline FILETIME UInt64ToFileTime(uint64_t value)
{
    return {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
}
} // namespace NmPlatform
