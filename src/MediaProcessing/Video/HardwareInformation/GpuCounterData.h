#pragma once

#include "MediaProcessing/Video/HardwareInformation/GpuUtilization.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace NmHardwareInformation
{
// The raw values of one query of the three GPU counter sets.
struct SmRawGpuCounters
{
    std::vector<SmRawAdapterMemoryData> adapterMemory;
    std::vector<SmRawEngineData> engines;
    std::vector<SmRawProcessMemoryData> processMemory;
};

// Reads a query's answer (the layout of Platform/PerfCounters/PerfQuery.h) whose blocks stand,
// by position, for process memory (every counter), adapter memory and engines (one counter each),
// the reverse of the order the counters were added in. False, with the message written to the
// debugger output, when the answer does not hold exactly three blocks. A block with a bad status
// or of a type unexpected at its position is left out with a warning. Every block and instance is
// checked against `size`: one that does not fit ends the reading, keeping what was read. Engine
// and adapter-memory instances whose value is 0 are left out.
bool ReadGpuCounterData(const uint8_t* data, size_t size, SmRawGpuCounters& counters);
} // namespace NmHardwareInformation
