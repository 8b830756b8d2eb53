#include "Primitives/TimeStamp/TimeStamp.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Platform/Clock/Clock.h"
#include "Platform/LastError/LastError.h"
#include "Platform/TimeZone/FileTime.h"
#include "Primitives/TimeStamp/ClockState.h"
#include "Primitives/TimeStamp/LocalFileTime.h"
#include "Primitives/TimeStamp/TimeError.h"

#include <new>

namespace NmTimeStamp
{
namespace
{
// How far apart the two counter readings around the system time may lie (10 ms in 100 ns ticks,
// well inside the 100 ms the refinement holds steps back by), and how often they are taken again.
constexpr int64_t MaxReadingSpread = 100'000;
constexpr int MaxReadingAttempts = 8;

[[noreturn]] void ThrowSystemTimeFailure(const std::string& location)
{
    const NmError::CmSystemError inner(location, "Error converting system time to file time!");
    throw CmTimeError(location, "Error setting time stamp to current time of day!", 11, inner);
}

// The coarse system time in ticks since 1601; 0 before 1601, which no refinement agrees with.
uint64_t CoarseSystemTicks()
{
    constexpr int64_t TicksFrom1601To1970 = 116'444'736'000'000'000;
    const int64_t ticks = NmPlatform::CmClock::CoarseRealTimeNanoseconds() / 100 + TicksFrom1601To1970;
    return ticks > 0 ? static_cast<uint64_t>(ticks) : 0;
}

// The first millisecond count whose tick count no longer fits 64 bits, counted from 1601.
constexpr uint64_t MillisecondLimit = 1'844'674'407'370'956;

struct SmClock
{
    SmClock()
        : state(ReadFrequency(), true)
    {
    }
    static int64_t ReadFrequency()
    {
        int64_t frequency = 0;
        return NmPlatform::CmClock::QueryPerformanceFrequency(frequency) ? frequency : 0;
    }

    CmClockState state;
};

// Built by the first caller and never destroyed, so the current time can be read from any
// static constructor or destructor, in any order. It lives in static storage, not on the heap,
// so unloading the library leaves nothing allocated behind.
SmClock& Clock()
{
    alignas(SmClock) static unsigned char storage[sizeof(SmClock)];
    static SmClock* const clock = new (storage) SmClock;
    return *clock;
}
} // namespace

void CmTimeStamp::StartClock()
{
    Clock();
}

CmTimeStamp::CmTimeStamp(int64_t millisecondsSince1970)
    : CmTimeStampOS(0)
{
    const uint64_t milliseconds = static_cast<uint64_t>(millisecondsSince1970) + MillisecondsFrom1601To1970;
    if (milliseconds >= MillisecondLimit)
        throw CmTimeError(QM_LOCATION, "Error initializing time stamp. Invalid number of milliseconds given!", 0);
    m_ticks = milliseconds * 10'000;
}

CmTimeStamp::CmTimeStamp(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                         int32_t millisecond, bool utc)
    : CmTimeStampOS(TicksAt1970)
{
    Set(year, month, day, hour, minute, second, millisecond, utc);
}

void CmTimeStamp::Set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                      int32_t millisecond, bool utc)
{
    // Fields that do not fit the broken-down time are refused, not cut to 16 bits.
    const auto fits = [](int32_t value) { return value >= 0 && value <= UINT16_MAX; };
    NmPlatform::SmSystemTime fields;
    uint64_t ticks = 0;
    const bool valid =
        fits(year) && fits(month) && fits(day) && fits(hour) && fits(minute) && fits(second) && fits(millisecond);
    if (valid)
    {
        fields.wYear = static_cast<uint16_t>(year);
        fields.wMonth = static_cast<uint16_t>(month);
        fields.wDay = static_cast<uint16_t>(day);
        fields.wHour = static_cast<uint16_t>(hour);
        fields.wMinute = static_cast<uint16_t>(minute);
        fields.wSecond = static_cast<uint16_t>(second);
        fields.wMilliseconds = static_cast<uint16_t>(millisecond);
    }
    else
        NmPlatform::SetLastError(NmPlatform::ErrorInvalidParameter);
    if (!valid || !NmPlatform::SystemTimeToFileTime(fields, ticks))
    {
        const NmError::CmSystemError inner(QM_LOCATION, "Error converting broken down time structure to seconds!");
        throw CmTimeError(QM_LOCATION, "Error setting time stamp from broken time!", 10, inner);
    }
    if (!utc && !NmCommon::LocalToUtcFileTime(ticks, ticks))
    {
        const NmError::CmSystemError inner(QM_LOCATION,
                                           "Error converting broken down time structure to seconds in UTC!");
        throw CmTimeError(QM_LOCATION, "Error setting time stamp from broken time!", 10, inner);
    }
    m_ticks = ticks;
}

NmPlatform::SmSystemTime CmTimeStamp::ToSystemTime(bool utc, uint64_t* localTicks) const
{
    NmPlatform::SmSystemTime fields;
    if (utc)
    {
        if (!NmPlatform::FileTimeToSystemTime(m_ticks, fields))
        {
            const NmError::CmSystemError inner(QM_LOCATION, "Error converting to utc system time");
            throw CmTimeError(QM_LOCATION, "Error converting to utc system time", 1, inner);
        }
        return fields;
    }
    uint64_t local = 0;
    if (!NmCommon::UtcToLocalFileTime(m_ticks, local) || !NmPlatform::FileTimeToSystemTime(local, fields))
    {
        const NmError::CmSystemError inner(QM_LOCATION, "Error converting to local system time");
        throw CmTimeError(QM_LOCATION, "Error converting to local system time", 1, inner);
    }
    if (localTicks != nullptr)
        *localTicks = local;
    return fields;
}

CmTimeSpan CmTimeStamp::GetOffset() const
{
    uint64_t local = 0;
    if (!NmCommon::UtcToLocalFileTime(m_ticks, local))
    {
        const NmError::CmSystemError inner(QM_LOCATION, "Error getting utc-offset of time stamp!");
        throw CmTimeError(QM_LOCATION, "Error getting utc-time offset!", 14, inner);
    }
    return CmTimeSpan::FromTicks(static_cast<int64_t>(local - m_ticks));
}

void CmTimeStamp::InitFromConstant(uint32_t constant)
{
    switch (constant)
    {
    case 0: SetCurrentTime(); break;
    case 1: m_ticks = 0; break;
    case 2: m_ticks = UINT64_MAX; break;
    default: break;
    }
}

void CmTimeStamp::SetCurrentTime()
{
    SmClock& clock = Clock();
    const bool counting = clock.state.GetFrequency() != 0;
    int64_t counter = 0;
    uint64_t system = 0;
    // The counter first: a caller delayed before refining then holds an older counter, which the
    // refinement answers without changing anything.
    bool counted = counting && NmPlatform::CmClock::QueryPerformanceCounter(counter);
    // Close after the last accepted reading the counter alone decides, against the cheap coarse
    // system time, and the shared state is only read.
    if (counted && clock.state.RefineNearLast(CoarseSystemTicks(), counter, m_ticks))
        return;
    if (!NmPlatform::CmClock::GetSystemTimeAsFileTime(system))
        ThrowSystemTimeFailure(QM_LOCATION);
    if (!counted || (system >> 32) > 2'000'000'000u)
    {
        m_ticks = system;
        return;
    }
    if (clock.state.TryRefine(system, counter, m_ticks))
        return;
    // The two readings disagree with the last accepted one by more than 100 ms: a delay between
    // them, or the clock stepped. A pair accepted with a delay between its readings would make
    // honest readings after it look like the clock stepping back, so the system time is taken
    // again between two counter readings until they lie close together, and that pair decides.
    for (int attempt = 0;; ++attempt)
    {
        int64_t before = 0;
        counted = NmPlatform::CmClock::QueryPerformanceCounter(before);
        if (!NmPlatform::CmClock::GetSystemTimeAsFileTime(system))
            ThrowSystemTimeFailure(QM_LOCATION);
        counted = counted && NmPlatform::CmClock::QueryPerformanceCounter(counter);
        if (!counted || counter - before <= MaxReadingSpread || attempt == MaxReadingAttempts)
            break;
    }
    m_ticks = counted ? clock.state.Refine(system, counter) : system;
}

} // namespace NmTimeStamp
