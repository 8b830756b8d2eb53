#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/posix/TimeStampOS.h"

#include <compare>
#include <cstdint>

namespace NmTimeStamp
{
// A point in time: ticks of 100 ns since 1601-01-01 00:00:00 UTC, unsigned. A value of 8 bytes;
// the default is 1970-01-01 00:00:00 UTC. Arithmetic wraps modulo 2^64 and is not checked.
// Concurrent reads are safe; a stamp written by several threads needs its owner's lock.
class CmTimeStamp : public CmTimeStampOS
{
public:
    static constexpr uint64_t TicksAt1970 = 116'444'736'000'000'000;
    static constexpr uint64_t MillisecondsFrom1601To1970 = 11'644'473'600'000;

    constexpr CmTimeStamp()
        : CmTimeStampOS(TicksAt1970)
    {
    }
    // Milliseconds since 1970-01-01 UTC, from -11644473600000 (1601-01-01) to 1833029933770955;
    // others throw code 0.
    explicit CmTimeStamp(int64_t millisecondsSince1970);

    static constexpr CmTimeStamp FromTicks(uint64_t ticks)
    {
        CmTimeStamp stamp;
        stamp.m_ticks = ticks;
        return stamp;
    }
    constexpr uint64_t GetTicks() const { return m_ticks; }
    constexpr void SetTicks(uint64_t ticks) { m_ticks = ticks; }

    // 0: the current time; 1: the minimum (tick 0); 2: the maximum (all bits set); any other
    // value leaves the stamp as it is.
    void InitFromConstant(uint32_t constant);

    // The current UTC time, refined by the performance counter under the process-wide clock
    // lock: successive results in the process never go back by 100 ms or less, and they advance
    // between the system clock's coarse updates. Safe from any thread. Failure: code 11.
    void SetCurrentTime();

    // Milliseconds since 1970-01-01 UTC, rounded toward earlier times.
    constexpr int64_t GetMilliseconds() const
    {
        return static_cast<int64_t>(m_ticks / 10'000 - MillisecondsFrom1601To1970);
    }

    constexpr CmTimeStamp operator+(const CmTimeSpan& span) const
    {
        return FromTicks(m_ticks + static_cast<uint64_t>(span.GetTicks()));
    }
    constexpr CmTimeStamp operator-(const CmTimeSpan& span) const
    {
        return FromTicks(m_ticks - static_cast<uint64_t>(span.GetTicks()));
    }
    // This stamp minus the other.
    constexpr CmTimeSpan operator-(const CmTimeStamp& other) const
    {
        return CmTimeSpan::FromTicks(static_cast<int64_t>(m_ticks - other.m_ticks));
    }
    constexpr CmTimeStamp& operator+=(const CmTimeSpan& span) { return *this = *this + span; }
    constexpr CmTimeStamp& operator-=(const CmTimeSpan& span) { return *this = *this - span; }

    constexpr bool operator==(const CmTimeStamp& other) const { return m_ticks == other.m_ticks; }
    constexpr std::strong_ordering operator<=>(const CmTimeStamp& other) const { return m_ticks <=> other.m_ticks; }
};

static_assert(sizeof(CmTimeStamp) == 8, "a time stamp is exactly its file time");
} // namespace NmTimeStamp
