/*
 * Answers the processor times from a test's injected values or from the first line of /proc/stat.
 * GetSystemTimes takes a pending failure first, then looks for injected times, and only without
 * either reads the file and converts its ticks. Injected times are already in 100-nanosecond units
 * and skip the conversion. The results are written last, so a failed call leaves the caller's
 * variables untouched.
 */
#include "Platform/SystemTimes/SystemTimes.h"

#include "Platform/LastError/LastError.h"
#include "Platform/SystemTimes/SystemTimesFaults.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace NmPlatform
{
namespace
{
// The summed "cpu" line, in clock ticks; false when the file or its first line does not read.
bool ReadProcStat(SmSystemTimes& times)
{
    FILE* file = std::fopen("/proc/stat", "re");
    if (file == nullptr)
    {
        SetLastErrorFromErrno();
        return false;
    }
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
    // The blank in "cpu " tells the summed line from those of single processors, such as "cpu0".
    if (!read || std::strncmp(line, "cpu ", 4) != 0 ||
        std::sscanf(line + 4, "%llu %llu %llu %llu %llu %llu %llu", &user, &nice, &system, &idle, &iowait, &irq,
                    &softirq) != 7)
    {
        SetLastError(ErrorInvalidData);
        return false;
    }
    times.idle = idle + iowait;
    // With system 15, irq 2, softirq 3, idle 70 and iowait 10, idle becomes 80 and kernel 100;
    // kernel minus idle gives the 20 busy ticks.
    times.kernel = system + irq + softirq + idle + iowait;
    times.user = user + nice;
    return true;
}

// At 100 ticks a second, 250 ticks give 20,000,000 for the two whole seconds plus 5,000,000 for
// the remaining 50 ticks.
uint64_t TicksTo100Ns(uint64_t ticks, uint64_t ticksPerSecond)
{
    // Whole seconds first, so the product cannot overflow for any uptime.
    return ticks / ticksPerSecond * 10'000'000 + ticks % ticksPerSecond * 10'000'000 / ticksPerSecond;
}
} // namespace

void InitializeSystemTimes()
{
    CmSystemTimesFaults::Initialize();
}

bool GetSystemTimes(FILETIME* idleTime, FILETIME* kernelTime, FILETIME* userTime)
{
    if (const uint32_t code = CmSystemTimesFaults::TakeFailure(); code != 0)
    {
        SetLastError(code);
        return false;
    }
    SmSystemTimes times;
    if (!CmSystemTimesFaults::GetInjected(times))
    {
        const long ticksPerSecond = sysconf(_SC_CLK_TCK);
        if (ticksPerSecond <= 0)
        {
            SetLastErrorFromErrno(errno == 0 ? EINVAL : errno);
            return false;
        }
        if (!ReadProcStat(times))
            return false;
        const auto perSecond = static_cast<uint64_t>(ticksPerSecond);
        times = {TicksTo100Ns(times.idle, perSecond), TicksTo100Ns(times.kernel, perSecond),
                 TicksTo100Ns(times.user, perSecond)};
    }
    // A null pointer skips that time, so a caller can ask for just the ones it needs.
    if (idleTime != nullptr)
        *idleTime = UInt64ToFileTime(times.idle);
    if (kernelTime != nullptr)
        *kernelTime = UInt64ToFileTime(times.kernel);
    if (userTime != nullptr)
        *userTime = UInt64ToFileTime(times.user);
    return true;
}
} // namespace NmPlatform
