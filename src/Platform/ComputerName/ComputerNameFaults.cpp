#include "Platform/ComputerName/ComputerNameFaults.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace NmPlatform
{
namespace
{
struct SmFaultState
{
    std::mutex lock;
    std::optional<std::string> domain;
    uint32_t code = 0;
    uint32_t count = 0;
    uint32_t skip = 0;
};

SmFaultState& State()
{
    static SmFaultState state;
    return state;
}

// Set while anything is injected, so the stand-in's calls skip the lock in normal runs.
std::atomic<bool> g_armed{false};

void Rearm(const SmFaultState& state)
{
    g_armed.store(state.domain.has_value() || state.count != 0, std::memory_order_release);
}
} // namespace

void CmComputerNameFaults::InjectDnsDomain(const std::string& domain)
{
    SmFaultState& state = State();
    std::lock_guard guard(state.lock);
    state.domain = domain;
    Rearm(state);
}

void CmComputerNameFaults::InjectFailure(uint32_t code, uint32_t count, uint32_t skip)
{
    SmFaultState& state = State();
    std::lock_guard guard(state.lock);
    state.code = code;
    state.count = count;
    state.skip = skip;
    Rearm(state);
}

void CmComputerNameFaults::Clear()
{
    SmFaultState& state = State();
    std::lock_guard guard(state.lock);
    state.domain.reset();
    state.code = state.count = state.skip = 0;
    Rearm(state);
}

uint32_t CmComputerNameFaults::TakeFailure()
{
    if (!g_armed.load(std::memory_order_acquire))
        return 0;
    SmFaultState& state = State();
    std::lock_guard guard(state.lock);
    if (state.count == 0)
        return 0;
    if (state.skip > 0)
    {
        --state.skip;
        return 0;
    }
    --state.count;
    Rearm(state);
    return state.code;
}

bool CmComputerNameFaults::GetInjectedDomain(std::string& domain)
{
    if (!g_armed.load(std::memory_order_acquire))
        return false;
    SmFaultState& state = State();
    std::lock_guard guard(state.lock);
    if (!state.domain)
        return false;
    domain = *state.domain;
    return true;
}
} // namespace NmPlatform
