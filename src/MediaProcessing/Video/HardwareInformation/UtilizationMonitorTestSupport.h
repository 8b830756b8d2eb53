#pragma once

#include "Platform/Clock/SimulatedClock.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace NmHardwareInformation::NmTest
{
// Runs `action` while moving `clock` on: a load monitor's thread sleeps on the clock and looks at
// a stop request only after its sleep, so ending it needs the clock to move.
inline void RunAdvancing(NmPlatform::CmSimulatedClock& clock, int64_t milliseconds, const std::function<void()>& action)
{
    std::atomic<bool> ended{false};
    std::thread run(
        [&action, &ended]
        {
            action();
            ended = true;
        });
    while (!ended)
    {
        clock.AdvanceMilliseconds(milliseconds);
        std::this_thread::yield();
    }
    run.join();
}

template <typename Monitor>
void DestroyAdvancing(std::unique_ptr<Monitor>& monitor, NmPlatform::CmSimulatedClock& clock, int64_t milliseconds)
{
    RunAdvancing(clock, milliseconds, [&monitor] { monitor.reset(); });
}
} // namespace NmHardwareInformation::NmTest
