#pragma once

#include <chrono>
#include <cstdint>

namespace NmCommon
{
// Elapsed time on the monotonic clock, from construction. A value; each user owns one.
class CmStopWatch
{
public:
    CmStopWatch()
        : m_start(std::chrono::steady_clock::now().time_since_epoch().count())
    {
    }

    // Whole milliseconds since construction, truncated.
    int64_t GetElapsedMilliseconds() const
    {
        const int64_t elapsed = std::chrono::steady_clock::now().time_since_epoch().count() - m_start;
        return static_cast<int64_t>(static_cast<double>(elapsed) / 1e9 * 1000.0);
    }

private:
    static_assert(std::is_same_v<std::chrono::steady_clock::period, std::nano>, "the watch counts nanoseconds");
    int64_t m_start;
};
} // namespace NmCommon
