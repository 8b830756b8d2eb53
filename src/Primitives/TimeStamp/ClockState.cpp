#include "Primitives/TimeStamp/ClockState.h"

namespace NmTimeStamp
{
namespace
{
__extension__ typedef unsigned __int128 uint128_t;

constexpr int64_t TicksPerSecond = 10'000'000;
constexpr int64_t MaxStepBack = 1'000'000;        // 100 ms
constexpr int64_t MaxSystemAdvance = 100'000'000; // 10 s
constexpr int64_t MaxCounterLead = 1'000'000;     // 100 ms
// No usable counter step is longer than 10 s of system time plus the 100 ms lead, so longer
// steps are not scaled at all.
constexpr uint64_t MaxUsableSeconds = 11;
} // namespace

uint64_t CmClockState::Refine(uint64_t systemTicks, int64_t counter)
{
    uint64_t result = systemTicks;
    const auto systemDelta = static_cast<int64_t>(systemTicks - m_lastResult);
    const auto step = static_cast<uint64_t>(counter) - static_cast<uint64_t>(m_lastCounter);
    if (m_frequency > 0 && counter >= m_lastCounter && step / static_cast<uint64_t>(m_frequency) < MaxUsableSeconds)
    {
        const auto counterTicks =
            static_cast<int64_t>(uint128_t{step} * TicksPerSecond / static_cast<uint64_t>(m_frequency));
        const int64_t lead = counterTicks - systemDelta;
        if (systemDelta >= -MaxStepBack && systemDelta <= MaxSystemAdvance && lead > 0 && lead <= MaxCounterLead)
            result = m_lastResult + static_cast<uint64_t>(counterTicks);
    }
    if (result < m_lastResult && result + MaxStepBack >= m_lastResult)
        result = m_lastResult;
    // Callers read the clocks before they take the lock, so an older reading can arrive after a
    // newer one. Setting the counter back to it would count the time between the two readings
    // again on the next call: under contention the result would run ahead of the system clock
    // until the 100 ms limit and then jump back.
    if (counter > m_lastCounter)
        m_lastCounter = counter;
    m_lastResult = result;
    return result;
}
} // namespace NmTimeStamp
