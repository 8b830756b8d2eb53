#include "Primitives/Socket/posix/SocketFaults.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace NmSocket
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
    std::map<std::pair<EmSocketCall, uint16_t>, SmFault> faults;
};

SmFaultState& State()
{
    static SmFaultState state;
    return state;
}

// Set while anything is injected, so the socket calls skip the lock in normal runs.
constinit std::atomic<bool> g_armed{false};

void Rearm(SmFaultState& state)
{
    g_armed.store(!state.faults.empty(), std::memory_order_release);
}

bool TakeFrom(SmFaultState& state, EmSocketCall call, uint16_t port, uint32_t& code)
{
    auto found = state.faults.find({call, port});
    if (found == state.faults.end())
        return false;
    SmFault& fault = found->second;
    if (fault.skip > 0)
    {
        --fault.skip;
        return false;
    }
    code = fault.code;
    if (--fault.count == 0)
        state.faults.erase(found);
    return true;
}
} // namespace

void CmSocketFaults::Inject(EmSocketCall call, uint16_t port, uint32_t code, uint32_t count, uint32_t skip)
{
    SmFaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (count == 0)
        state.faults.erase({call, port});
    else
        state.faults[{call, port}] = {code, count, skip};
    Rearm(state);
}

void CmSocketFaults::Clear()
{
    SmFaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.faults.clear();
    Rearm(state);
}

uint32_t CmSocketFaults::Pending(EmSocketCall call, uint16_t port)
{
    SmFaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    auto found = state.faults.find({call, port});
    return found == state.faults.end() ? 0 : found->second.count;
}

bool CmSocketFaults::IsArmed()
{
    return g_armed.load(std::memory_order_acquire);
}

bool CmSocketFaults::Take(EmSocketCall call, uint16_t port, uint32_t& code)
{
    if (!IsArmed())
        return false;
    SmFaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // A fault for this very port goes before one for every socket.
    const bool taken = TakeFrom(state, call, port, code) || (port != 0 && TakeFrom(state, call, 0, code));
    Rearm(state);
    return taken;
}
} // namespace NmSocket
