/*
 * Keeps one process-wide table of emulated counter sets, keyed by GUID. Changes are made under the
 * lock and end by updating the armed flag; a lookup tests that flag first and locks only when sets
 * are installed. A lookup hands out a copy, so later changes do not reach a caller that is still
 * reading.
 */
#include "Platform/PerfCounters/SystemPerfCounterSets.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace NmPlatform
{
namespace
{
// Orders by raw bytes, which has no meaning beyond being consistent; it works because the GUID's
// fields leave no padding.
struct SmGuidLess
{
    bool operator()(const SmPerfGuid& a, const SmPerfGuid& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }
};

struct SmSets
{
    std::mutex lock;
    std::map<SmPerfGuid, SmSystemPerfCounterSet, SmGuidLess> sets;
    // Set while any set is installed, so queries on this machine skip the lock.
    std::atomic<bool> armed{false};
};

SmSets& Sets()
{
    static SmSets sets;
    return sets;
}
} // namespace

void CmSystemPerfCounterSets::Inject(const SmPerfGuid& guid, const SmSystemPerfCounterSet& set)
{
    SmSets& state = Sets();
    std::lock_guard guard(state.lock);
    state.sets[guid] = set;
    state.armed.store(true, std::memory_order_release);
}

void CmSystemPerfCounterSets::Remove(const SmPerfGuid& guid)
{
    SmSets& state = Sets();
    std::lock_guard guard(state.lock);
    state.sets.erase(guid);
    // Stays armed while other sets remain.
    state.armed.store(!state.sets.empty(), std::memory_order_release);
}

void CmSystemPerfCounterSets::Clear()
{
    SmSets& state = Sets();
    std::lock_guard guard(state.lock);
    state.sets.clear();
    state.armed.store(false, std::memory_order_release);
}

std::optional<SmSystemPerfCounterSet> CmSystemPerfCounterSets::Find(const SmPerfGuid& guid)
{
    SmSets& state = Sets();
    if (!state.armed.load(std::memory_order_acquire))
        return std::nullopt;
    std::lock_guard guard(state.lock);
    const auto found = state.sets.find(guid);
    if (found == state.sets.end())
        return std::nullopt;
    return found->second;
}
} // namespace NmPlatform
