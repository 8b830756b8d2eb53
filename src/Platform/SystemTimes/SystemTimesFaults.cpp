/*
 * Keeps the process-wide state of the test seam: a list of pending failures and one optional set
 * of times. Inject and InjectFailure fill them, Clear empties both, and GetSystemTimes consults
 * TakeFailure before GetInjected. Both objects are function-local statics built on first use,
 * which Initialize brings forward by touching them.
 */
#include "Platform/SystemTimes/SystemTimesFaults.h"

#include "Platform/Seam/FaultList.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <variant>

namespace NmPlatform
{
namespace
{
// The call has no argument to tell one failure from another, so the entries carry an empty key.
CmFaultList<std::monostate>& Faults()
{
    static CmFaultList<std::monostate> faults;
    return faults;
}

struct SmInjected
{
    std::mutex lock;
    std::optional<SmSystemTimes> times;
    // Set while times are injected, so the stand-in's calls skip the lock in normal runs.
    std::atomic<bool> armed{false};
};

SmInjected& Injected()
{
    static SmInjected injected;
    return injected;
}
} // namespace

void CmSystemTimesFaults::Inject(const SmSystemTimes& times)
{
    SmInjected& state = Injected();
    std::lock_guard guard(state.lock);
    state.times = times;
    state.armed.store(true, std::memory_order_release);
}

void CmSystemTimesFaults::InjectFailure(uint32_t code, uint32_t count, uint32_t skip)
{
    Faults().Inject({}, code, count, skip);
}

void CmSystemTimesFaults::Clear()
{
    Faults().Clear();
    SmInjected& state = Injected();
    std::lock_guard guard(state.lock);
    state.times.reset();
    state.armed.store(false, std::memory_order_release);
}

void CmSystemTimesFaults::Initialize()
{
    Faults();
    Injected();
}

uint32_t CmSystemTimesFaults::TakeFailure()
{
    return Faults().Take({}).value_or(0);
}

bool CmSystemTimesFaults::GetInjected(SmSystemTimes& times)
{
    SmInjected& state = Injected();
    if (!state.armed.load(std::memory_order_acquire))
        return false;
    std::lock_guard guard(state.lock);
    // Clear may have run between the check of the flag and the lock, so the times are tested again
    // here.
    if (!state.times)
        return false;
    times = *state.times;
    return true;
}
} // namespace NmPlatform
