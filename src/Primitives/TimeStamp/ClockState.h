#pragma once

#include <cstdint>

namespace NmTimeStamp
{
// The refinement of the coarse system time by the performance counter, shared by every caller
// of the current time and safe to use from any number of threads without a lock: the last
// accepted reading (its counter and its result, as one 16-byte word) moves by compare-and-swap,
// so every result is refined from the reading it follows and none is ever below one handed out
// before (but for a real step of the clock back by more than 100 ms). With near readings on,
// results within a millisecond of the counter after the last accepted reading follow from it by
// the counter alone and nothing is written (RefineNearLast): callers on many threads then only
// read the shared word, and a refinement that holds a step back holds it at what those may have
// handed out (up to a millisecond above the last result), where the readings after it go on.
// Tests drive their own instances with chosen readings.
class CmClockState
{
public:
    explicit CmClockState(int64_t frequency, bool nearReadings = false)
        : m_frequency(frequency)
        , m_nearCounts(nearReadings && frequency > 0 ? static_cast<uint64_t>(frequency) / 1000 : 0)
        , m_nearReadings(nearReadings && frequency > 0)
    {
    }
    CmClockState(const CmClockState&) = delete;
    CmClockState& operator=(const CmClockState&) = delete;

    int64_t GetFrequency() const { return m_frequency; }

    // The current time from a system time (ticks since 1601) and a counter reading. Advances with
    // the counter between the system clock's coarse steps, and never goes back by 100 ms or less.
    // A reading older than the last one accepted (its counter below it: the caller was delayed
    // between reading the clocks and coming here) refines nothing and answers the last result.
    uint64_t Refine(uint64_t systemTicks, int64_t counter);
    // The same for a pair of readings that may not belong together (taken without checking that
    // no delay came between them): when the two clocks disagree with the last accepted reading by
    // more than 100 ms, nothing is installed and false is returned, so the caller can take a pair
    // it has checked; a real step of the clock looks the same from one pair.
    bool TryRefine(uint64_t systemTicks, int64_t counter, uint64_t& result);
    // The result for a counter reading up to a millisecond after the last accepted one, when a
    // coarse reading of the system time (ticks since 1601; up to a scheduler tick behind) agrees
    // with it within 10 ms: the last result advanced by the counter, installing nothing. False
    // otherwise (and always without near readings), and the caller refines a pair of readings.
    // A later refinement never answers below what this handed out.
    bool RefineNearLast(uint64_t coarseSystemTicks, int64_t counter, uint64_t& result);

private:
    __extension__ typedef unsigned __int128 State;

    // Refines into `result`; with `checkAgreement`, gives up (false) on readings that disagree.
    bool Refine(uint64_t systemTicks, int64_t counter, bool checkAgreement, uint64_t& result);
    // The span of RefineNearLast in ticks of 100 ns; 0 without near readings.
    int64_t NearTicks() const;
    State Load();
    // Installs `desired` if the state is still `expected`; otherwise `expected` becomes the state.
    bool CompareExchange(State& expected, State desired);

    const int64_t m_frequency;
    // The counter span of RefineNearLast: whole counts within a millisecond.
    const uint64_t m_nearCounts;
    const bool m_nearReadings;
    // The result in the high half, the counter in the low half; 0 before the first reading.
    alignas(16) State m_state = 0;
};
} // namespace NmTimeStamp
