/*
 * Reads the POSIX clocks and scales both to 100 ns ticks. A failed call leaves the caller's output
 * untouched.
 */
#include "Primitives/TimeStamp/posix/ClockOS.h"

#include "Platform/LastError/LastError.h"

#include <cerrno>
#include <ctime>

namespace NmTimeStamp
{
namespace
{
constexpr int64_t SecondsFrom1601To1970 = 11'644'473'600;
}

bool CmClockOS::QueryPerformanceFrequency(int64_t& frequency)
{
    frequency = PerformanceFrequency;
    return true;
}

bool CmClockOS::QueryPerformanceCounter(int64_t& counter)
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
    {
        NmPlatform::SetLastErrorFromErrno();
        return false;
    }
    // 2 s and 350 ns give 20,000,000 + 3 = 20,000,003 ticks.
    counter = static_cast<int64_t>(now.tv_sec) * PerformanceFrequency + now.tv_nsec / 100;
    return true;
}

bool CmClockOS::GetSystemTimeAsFileTime(uint64_t& ticks)
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
    {
        NmPlatform::SetLastErrorFromErrno();
        return false;
    }
    const int64_t seconds = static_cast<int64_t>(now.tv_sec) + SecondsFrom1601To1970;
    // A time before 1601 would wrap to a huge count in the unsigned cast below.
    if (seconds < 0)
    {
        NmPlatform::SetLastError(NmPlatform::ErrorInvalidParameter);
        return false;
    }
    // Dividing before multiplying drops what is below a millisecond: 1,999,999 ns become 1 *
    // 10,000 ticks, not 19,999.
    ticks = static_cast<uint64_t>(seconds) * 10'000'000u + static_cast<uint64_t>(now.tv_nsec / 1'000'000) * 10'000u;
    return true;
}
} // namespace NmTimeStamp
