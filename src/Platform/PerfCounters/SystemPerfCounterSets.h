#pragma once

#include "Platform/PerfCounters/PerfCounters.h"
#include "Platform/Seam/SeamScope.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The system's counter sets that queries read (PerfQuery.h). None exist on this machine; a test
// installs emulated ones, for example the GPU engine and memory sets of a machine with graphics
// adapters, and changes their values between queries. Safe to use from any thread.
namespace NmPlatform
{
struct SmSystemPerfInstance
{
    uint32_t id = 0;
    std::u16string name;
    std::map<uint32_t, uint64_t> values; // by counter id; a counter not listed reads 0
};

// A multi-instance counter set: its counter ids in order, its instances in order.
struct SmSystemPerfCounterSet
{
    std::vector<uint32_t> counters;
    std::vector<SmSystemPerfInstance> instances;
};

class CmSystemPerfCounterSets
{
public:
    // Installs or replaces the set `guid`.
    static void Inject(const SmPerfGuid& guid, const SmSystemPerfCounterSet& set);
    static void Remove(const SmPerfGuid& guid);
    // Back to a system without counter sets.
    static void Clear();

    // Used by the stand-in: the set as it stands now.
    static std::optional<SmSystemPerfCounterSet> Find(const SmPerfGuid& guid);
};

using CmSystemPerfCounterSetScope = CmSeamScope<CmSystemPerfCounterSets>;
} // namespace NmPlatform
