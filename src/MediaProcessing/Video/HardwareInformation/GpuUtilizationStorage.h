#pragma once

#include "MediaProcessing/Video/HardwareInformation/GpuUtilization.h"
#include "Platform/Luid/Luid.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace NmHardwareInformation
{
// Turns the raw GPU counter values of each sample into one load figure per adapter. Update is
// called once per sample, the other operations at any time (before the first Update they find
// nothing). No lock of its own: the owner runs every call alone.
class ImGpuUtilizationStorage
{
public:
    virtual ~ImGpuUtilizationStorage() = default;

    // The adapters of the latest sample, ascending by LUID, each once.
    virtual std::vector<NmPlatform::LUID> GetAdapterLuids() const = 0;
    // Nothing for an adapter the storage has no figure of.
    virtual std::optional<SmGpuUtilization> GetUtilization(const NmPlatform::LUID& adapter) const = 0;
    virtual void Update(const std::vector<SmRawAdapterMemoryData>& adapterMemory,
                        const std::vector<SmRawEngineData>& engines,
                        const std::vector<SmRawProcessMemoryData>& processMemory) = 0;
    // A text report for a developer. Leaves the stream in fixed notation with two decimals.
    virtual void Dump(std::wostream& stream) const = 0;
};

// The figure of the latest sample, from one record per counter instance. A record lives from the
// sample in which its instance first occurs to the first sample that lacks it; instance names are
// read only when the instance is new. An engine's load is its running time over the time between
// two samples, so a new engine reads 0 until its second sample.
class CmGpuUtilizationStorage : public ImGpuUtilizationStorage
{
public:
    std::vector<NmPlatform::LUID> GetAdapterLuids() const override;
    // Decoder load from the "VideoDecode" engines, renderer load from the "3D" engines, each
    // raised to the load of the "Cuda" engines when that is higher; an engine shared by processes
    // adds their shares, so a load may pass 100. Present when the adapter has any memory record
    // or an engine of those three types.
    std::optional<SmGpuUtilization> GetUtilization(const NmPlatform::LUID& adapter) const override;
    void Update(const std::vector<SmRawAdapterMemoryData>& adapterMemory, const std::vector<SmRawEngineData>& engines,
                const std::vector<SmRawProcessMemoryData>& processMemory) override;
    void Dump(std::wostream& stream) const override;

private:
    struct SmAdapterMemoryRecord
    {
        uint32_t instanceId;
        NmPlatform::LUID adapter;
        uint64_t dedicatedUsage;
    };

    struct SmEngineRecord
    {
        uint32_t instanceId;
        uint32_t processId;
        uint32_t engineId;
        NmPlatform::LUID adapter;
        uint64_t lastRunningTime;
        uint64_t lastSampleTime;
        double utilization; // 0.0 to 1.0
        std::wstring engineType;
    };

    struct SmProcessMemoryRecord
    {
        uint32_t instanceId;
        uint32_t processId;
        NmPlatform::LUID adapter;
        uint64_t sharedUsage;
        uint64_t dedicatedUsage;
        uint64_t totalCommitted;
    };

    void DumpAdapterMemory(std::wostream& stream) const;
    void DumpEngines(std::wostream& stream) const;
    void DumpProcessMemory(std::wostream& stream) const;

    // Each in order of first occurrence.
    std::vector<SmAdapterMemoryRecord> m_adapterMemory;
    std::vector<SmEngineRecord> m_engines;
    std::vector<SmProcessMemoryRecord> m_processMemory;
};
} // namespace NmHardwareInformation
