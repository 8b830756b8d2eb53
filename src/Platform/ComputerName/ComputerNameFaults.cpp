#include "Platform/ComputerName/ComputerNameFaults.h"

#include "Platform/Seam/FaultList.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <variant>

namespace NmPlatform
{
namespace
{
// One list for every call: the failures are not told apart by the name asked for.
CmFaultList<std::monostate>& Faults()
{
    static CmFaultList<std::monostate> faults;
    return faults;
}

struct SmDomain
{
    std::mutex lock;
    std::optional<std::string> domain;
    // Set while a domain is injected, so the stand-in's calls skip the lock in normal runs.
    std::atomic<bool> armed{false};
};

SmDomain& Domain()
{
    static SmDomain domain;
    return domain;
}
} // namespace

void CmComputerNameFaults::InjectDnsDomain(const std::string& domain)
{
    SmDomain& state = Domain();
    std::lock_guard guard(state.lock);
    state.domain = domain;
    state.armed.store(true, std::memory_order_release);
}

void CmComputerNameFaults::InjectFailure(uint32_t code, uint32_t count, uint32_t skip)
{
    Faults().Inject({}, code, count, skip);
}

void CmComputerNameFaults::Clear()
{
    Faults().Clear();
    SmDomain& state = Domain();
    std::lock_guard guard(state.lock);
    state.domain.reset();
    state.armed.store(false, std::memory_order_release);
}

uint32_t CmComputerNameFaults::TakeFailure()
{
    return Faults().Take({}).value_or(0);
}

bool CmComputerNameFaults::GetInjectedDomain(std::string& domain)
{
    SmDomain& state = Domain();
    if (!state.armed.load(std::memory_order_acquire))
        return false;
    std::lock_guard guard(state.lock);
    if (!state.domain)
        return false;
    domain = *state.domain;
    return true;
}
} // namespace NmPlatform
