#include "Primitives/TimeStamp/ClockState.h"

#include <algorithm>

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
// How far a coarse system time may lie from what RefineNearLast answers.
constexpr int64_t NearAgreement = 100'000; // 10 ms
} // namespace

uint64_t CmClockState::Refine(uint64_t systemTicks, int64_t counter)
{
    uint64_t result = 0;
    Refine(systemTicks, counter, false, result);
    return result;
}

bool CmClockState::TryRefine(uint64_t systemTicks, int64_t counter, uint64_t& result)
{
    return Refine(systemTicks, counter, true, result);
}

bool CmClockState::Refine(uint64_t systemTicks, int64_t counter, bool checkAgreement, uint64_t& result)
{
    State seen = Load();
    for (;;)
    {
        const auto lastCounter = static_cast<int64_t>(static_cast<uint64_t>(seen));
        const auto lastResult = static_cast<uint64_t>(seen >> 64);
        if (lastResult != 0 && counter < lastCounter)
        {
            result = lastResult;
            return true;
        }
        result = systemTicks;
        const auto systemDelta = static_cast<int64_t>(systemTicks - lastResult);
        const auto step = static_cast<uint64_t>(counter) - static_cast<uint64_t>(lastCounter);
        if (m_frequency > 0 && counter >= lastCounter && step / static_cast<uint64_t>(m_frequency) < MaxUsableSeconds)
        {
            const auto counterTicks =
                static_cast<int64_t>(uint128_t{step} * TicksPerSecond / static_cast<uint64_t>(m_frequency));
            const int64_t lead = counterTicks - systemDelta;
            if (checkAgreement && lastResult != 0 && (lead > MaxCounterLead || lead < -MaxCounterLead))
                return false;
            // A step back held below may leave the result up to the near span more than 100 ms
            // ahead of the system time; the readings after it carry on from there, not back.
            const int64_t near = NearTicks();
            if (systemDelta >= -(MaxStepBack + near) && systemDelta <= MaxSystemAdvance && lead > 0 &&
                lead <= MaxCounterLead + near)
                result = lastResult + static_cast<uint64_t>(counterTicks);
        }
        // Held at the last result, or at the most RefineNearLast may have handed out from it.
        uint64_t held = lastResult;
        if (m_nearReadings && lastResult != 0)
            held += static_cast<uint64_t>(uint128_t{std::min(step, m_nearCounts)} * TicksPerSecond /
                                          static_cast<uint64_t>(m_frequency));
        if (result < held && result + MaxStepBack >= lastResult)
            result = held;
        const int64_t newCounter = counter > lastCounter || lastResult == 0 ? counter : lastCounter;
        const State desired = (State{result} << 64) | static_cast<uint64_t>(newCounter);
        if (CompareExchange(seen, desired))
            return true;
        // Another caller was first: refine from the reading it left.
    }
}

int64_t CmClockState::NearTicks() const
{
    return m_nearReadings
               ? static_cast<int64_t>(uint128_t{m_nearCounts} * TicksPerSecond / static_cast<uint64_t>(m_frequency))
               : 0;
}

bool CmClockState::RefineNearLast(uint64_t coarseSystemTicks, int64_t counter, uint64_t& result)
{
    const State seen = Load();
    const auto lastCounter = static_cast<int64_t>(static_cast<uint64_t>(seen));
    const auto lastResult = static_cast<uint64_t>(seen >> 64);
    if (!m_nearReadings || lastResult == 0 || counter < lastCounter)
        return false;
    const auto step = static_cast<uint64_t>(counter) - static_cast<uint64_t>(lastCounter);
    if (step > m_nearCounts)
        return false;
    const uint64_t near =
        lastResult + static_cast<uint64_t>(uint128_t{step} * TicksPerSecond / static_cast<uint64_t>(m_frequency));
    const auto apart = static_cast<int64_t>(near - coarseSystemTicks);
    if (apart > NearAgreement || apart < -NearAgreement)
        return false;
    result = near;
    return true;
}

// The halves are read apart, so the counter is read again after the result: an update between
// the two readings of the counter would pair one reading's counter with another's result, and
// results are handed out from the snapshot without an exchange. After the first reading an
// installed counter never goes back, so a counter read twice alike has not changed, and the
// result read between them is the one installed with it.
CmClockState::State CmClockState::Load()
{
    const auto* halves = reinterpret_cast<const uint64_t*>(&m_state);
    for (;;)
    {
        const uint64_t low = __atomic_load_n(&halves[0], __ATOMIC_ACQUIRE);
        const uint64_t high = __atomic_load_n(&halves[1], __ATOMIC_ACQUIRE);
        if (__atomic_load_n(&halves[0], __ATOMIC_ACQUIRE) == low)
            return (State{high} << 64) | low;
    }
}

bool CmClockState::CompareExchange(State& expected, State desired)
{
#if defined(__x86_64__)
    // cmpxchg16b, which every x86-64 processor this library runs on has; compilers would route a
    // 16-byte atomic through a library call.
    auto low = static_cast<uint64_t>(expected);
    auto high = static_cast<uint64_t>(expected >> 64);
    bool exchanged = false;
    __asm__ __volatile__("lock cmpxchg16b %1"
                         : "=@ccz"(exchanged), "+m"(m_state), "+a"(low), "+d"(high)
                         : "b"(static_cast<uint64_t>(desired)), "c"(static_cast<uint64_t>(desired >> 64))
                         : "memory");
    if (!exchanged)
        expected = (State{high} << 64) | low;
    return exchanged;
#else
    return __atomic_compare_exchange_n(&m_state, &expected, desired, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
#endif
}
} // namespace NmTimeStamp
