#include "Platform/FileSystem/FileFaults.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <utility>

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
    std::map<std::pair<EmFileCall, std::string>, SmFault> faults;
    std::set<std::string> offline;
};

SmFaultState& State()
{
    static SmFaultState state;
    return state;
}

// Set while anything is injected, so the stand-in's calls skip the lock in normal runs.
std::atomic<bool> g_armed{false};

void Rearm(SmFaultState& state)
{
    g_armed.store(!state.faults.empty() || !state.offline.empty(), std::memory_order_release);
}
} // namespace

void CmFileFaults::Inject(EmFileCall call, const std::string& path, uint32_t code, uint32_t count, uint32_t skip)
{
    SmFaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (count == 0)
        state.faults.erase({call, path});
    else
        state.faults[{call, path}] = {code, count, skip};
    Rearm(state);
}

void CmFileFaults::SetOffline(const std::string& path, bool offline)
{
    SmFaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (offline)
        state.offline.insert(path);
    else
        state.offline.erase(path);
    Rearm(state);
}

void CmFileFaults::Clear()
{
    SmFaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.faults.clear();
    state.offline.clear();
    Rearm(state);
}

uint32_t CmFileFaults::Pending(EmFileCall call, const std::string& path)
{
    SmFaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    auto found = state.faults.find({call, path});
    return found == state.faults.end() ? 0 : found->second.count;
}

uint32_t CmFileFaults::Take(EmFileCall call, const std::string& path)
{
    if (!g_armed.load(std::memory_order_acquire))
        return 0;
    SmFaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    auto found = state.faults.find({call, path});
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
    Rearm(state);
    return code;
}

bool CmFileFaults::IsOffline(const std::string& path)
{
    if (!g_armed.load(std::memory_order_acquire))
        return false;
    SmFaultState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.offline.count(path) != 0;
}
} // namespace NmPlatform
