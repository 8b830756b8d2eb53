#include "Platform/PerfCounters/PerfCounterFaults.h"

#include <atomic>
#include <map>
#include <mutex>

namespace NmPlatform
{
namespace
{
struct SmFault
{
    uint32_t code;
    uint32_t count;
    uint32_t skip;
};

struct SmFaultState
{
    std::mutex lock;
    std::map<EmPerfCall, SmFault> faults;
};

SmFaultState& State()
{
    static SmFaultState state;
    return state;
}

// Set while anything is injected, so the stand-in's calls skip the lock in normal runs.
std::atomic<bool> g_armed{false};
} // namespace

void CmPerfCounterFaults::Inject(EmPerfCall call, uint32_t code, uint32_t count, uint32_t skip)
{
    SmFaultState& state = State();
    std::lock_guard guard(state.lock);
    if (count == 0)
        state.faults.erase(call);
    else
        state.faults[call] = {code, count, skip};
    g_armed.store(!state.faults.empty(), std::memory_order_release);
}

void CmPerfCounterFaults::Clear()
{
    SmFaultState& state = State();
    std::lock_guard guard(state.lock);
    state.faults.clear();
    g_armed.store(false, std::memory_order_release);
}

uint32_t CmPerfCounterFaults::Take(EmPerfCall call)
{
    if (!g_armed.load(std::memory_order_acquire))
        return 0;
    SmFaultState& state = State();
    std::lock_guard guard(state.lock);
    const auto found = state.faults.find(call);
    if (found == state.faults.end())
        return 0;
    SmFault& fault = found->second;
    if (fault.skip > 0)
    {
        --fault.skip;
        return 0;
    }
    const uint32_t code = fault.code;
    if (--fault.count == 0)
        state.faults.erase(found);
    g_armed.store(!state.faults.empty(), std::memory_order_release);
    return code;
}
} // namespace NmPlatform
