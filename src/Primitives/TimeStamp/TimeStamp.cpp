#include "Primitives/TimeStamp/TimeStamp.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/TimeStamp/ClockState.h"
#include "Primitives/TimeStamp/TimeError.h"
#include "Primitives/TimeStamp/posix/ClockOS.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmTimeStamp
{
namespace
{
// The first millisecond count whose tick count no longer fits 64 bits, counted from 1601.
constexpr uint64_t MillisecondLimit = 1'844'674'407'370'956;

struct SmClock
{
    SmClock()
        : state(ReadFrequency())
    {
    }
    static int64_t ReadFrequency()
    {
        int64_t frequency = 0;
        return CmClockOS::QueryPerformanceFrequency(frequency) ? frequency : 0;
    }

    NmThread::CmCriticalSection lock;
    CmClockState state;
};

// Built by the first caller and never destroyed, so the current time can be read from any
// static constructor or destructor, in any order.
SmClock& Clock()
{
    static SmClock* const clock = new SmClock;
    return *clock;
}
} // namespace

CmTimeStamp::CmTimeStamp(int64_t millisecondsSince1970)
    : CmTimeStampOS(0)
{
    const uint64_t milliseconds = static_cast<uint64_t>(millisecondsSince1970) + MillisecondsFrom1601To1970;
    if (milliseconds >= MillisecondLimit)
        throw CmTimeError(QM_LOCATION, "Error initializing time stamp. Invalid number of milliseconds given!", 0);
    m_ticks = milliseconds * 10'000;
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
    uint64_t system = 0;
    if (!CmClockOS::GetSystemTimeAsFileTime(system))
    {
        const NmError::CmSystemError inner(QM_LOCATION, "Error converting system time to file time!");
        throw CmTimeError(QM_LOCATION, "Error setting time stamp to current time of day!", 11, inner);
    }
    SmClock& clock = Clock();
    int64_t counter = 0;
    if (clock.state.GetFrequency() == 0 || (system >> 32) > 2'000'000'000u ||
        !CmClockOS::QueryPerformanceCounter(counter))
    {
        m_ticks = system;
        return;
    }
    NmThread::CmCriticalSectionScope scope(clock.lock, true);
    m_ticks = clock.state.Refine(system, counter);
}
} // namespace NmTimeStamp
