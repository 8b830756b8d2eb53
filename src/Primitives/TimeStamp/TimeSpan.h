#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace NmTimeStamp
{
// A signed duration in ticks of 100 nanoseconds. A value: copy it freely. The arithmetic wraps
// modulo 2^64 instead of overflowing.
class CmTimeSpan
{
public:
    static constexpr int64_t TicksPerMillisecond = 10'000;
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerMinute = 600'000'000;
    static constexpr int64_t TicksPerHour = 36'000'000'000;
    static constexpr int64_t TicksPerDay = 864'000'000'000;

    constexpr CmTimeSpan() = default;
    // Components may be negative or exceed their usual range (90 minutes is fine).
    constexpr CmTimeSpan(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int64_t milliseconds = 0,
                         int64_t ticks = 0)
        : m_ticks(Wrap(
              ((((Unsigned(days) * 24 + Unsigned(hours)) * 60 + Unsigned(minutes)) * 60 + Unsigned(seconds)) * 1000 +
               Unsigned(milliseconds)) *
                  10'000 +
              Unsigned(ticks)))
    {
    }

    constexpr int64_t GetTicks() const { return m_ticks; }
    // The whole span in the unit, truncated toward zero.
    constexpr int64_t GetDays() const { return m_ticks / TicksPerDay; }
    constexpr int64_t GetHours() const { return m_ticks / TicksPerHour; }
    constexpr int64_t GetMinutes() const { return m_ticks / TicksPerMinute; }
    constexpr int64_t GetSeconds() const { return m_ticks / TicksPerSecond; }
    constexpr int64_t GetMilliseconds() const { return m_ticks / TicksPerMillisecond; }
    constexpr bool IsZero() const { return m_ticks == 0; }

    constexpr CmTimeSpan operator+(const CmTimeSpan& other) const
    {
        return FromTicks(Wrap(Unsigned(m_ticks) + Unsigned(other.m_ticks)));
    }
    constexpr CmTimeSpan operator-(const CmTimeSpan& other) const
    {
        return FromTicks(Wrap(Unsigned(m_ticks) - Unsigned(other.m_ticks)));
    }
    constexpr CmTimeSpan& operator+=(const CmTimeSpan& other) { return *this = *this + other; }
    constexpr CmTimeSpan& operator-=(const CmTimeSpan& other) { return *this = *this - other; }
    // The tick count as a double, scaled, and truncated toward zero.
    CmTimeSpan operator*(double factor) const { return FromTicks(Truncate(static_cast<double>(m_ticks) * factor)); }
    CmTimeSpan operator/(double divisor) const { return FromTicks(Truncate(static_cast<double>(m_ticks) / divisor)); }

    constexpr auto operator<=>(const CmTimeSpan&) const = default;

    // The span in words: "2 days, 1 hour and 5 milliseconds"; ticks below a millisecond are left
    // out.
    std::string GetAsString() const;

    static constexpr CmTimeSpan FromTicks(int64_t ticks)
    {
        CmTimeSpan span;
        span.m_ticks = ticks;
        return span;
    }

private:
    static constexpr uint64_t Unsigned(int64_t value) { return static_cast<uint64_t>(value); }
    static constexpr int64_t Wrap(uint64_t value) { return static_cast<int64_t>(value); }
    // What the processor's truncating conversion gives: a value out of range, NaN included,
    // becomes the lowest 64-bit number.
    static int64_t Truncate(double value)
    {
        if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
            return INT64_MIN;
        return static_cast<int64_t>(value);
    }

    int64_t m_ticks = 0;
};
} // namespace NmTimeStamp
