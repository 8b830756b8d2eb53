#pragma once

#include "Platform/Luid/Luid.h"

#include <cstdint>
#include <string>

// The GPU load of one adapter, and the raw counter values it is computed from: one element per
// instance of the system's GPU engine, adapter memory and process memory counters.
namespace NmHardwareInformation
{
struct SmGpuUtilization
{
    uint32_t decoderLoad = 0;           // video-decode engines, percent
    uint32_t rendererLoad = 0;          // 3D engines, percent
    uint64_t dedicatedMemoryUsage = 0;  // bytes of the adapter's own memory in use
    uint64_t integratedMemoryUsage = 0; // bytes of shared system memory, summed over processes
};

struct SmRawAdapterMemoryData
{
    uint32_t instanceId = 0;
    std::wstring instanceName;
    uint64_t dedicatedUsage = 0;
};

struct SmRawEngineData
{
    uint32_t instanceId = 0;
    std::wstring instanceName;
    uint64_t sampleTime = 0;  // the query's time stamp, 100-ns units
    uint64_t runningTime = 0; // the engine's time for the process, 100-ns units
};

struct SmRawProcessMemoryData
{
    uint32_t instanceId = 0;
    std::wstring instanceName;
    uint64_t sharedUsage = 0;
    uint64_t dedicatedUsage = 0;
    uint64_t totalCommitted = 0;
};
} // namespace NmHardwareInformation
