#pragma once

#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationStorage.h"

#include <deque>
#include <map>
#include <memory>

namespace NmHardwareInformation
{
// The mean of each adapter's latest figures over a window of samples: loads averaged (truncating),
// memory as in the newest sample. An adapter keeps its window once it has had a figure, also
// after it has gone from the samples.
class CmGpuUtilizationStorageRunningAverage : public ImGpuUtilizationStorage
{
public:
    // A window of 0 holds no sample and is taken as 1.
    explicit CmGpuUtilizationStorageRunningAverage(uint32_t windowSize);

    // The adapters of the latest sample, not every adapter with a window.
    std::vector<NmPlatform::LUID> GetAdapterLuids() const override;
    std::optional<SmGpuUtilization> GetUtilization(const NmPlatform::LUID& adapter) const override;
    void Update(const std::vector<SmRawAdapterMemoryData>& adapterMemory, const std::vector<SmRawEngineData>& engines,
                const std::vector<SmRawProcessMemoryData>& processMemory) override;
    // One line per adapter with a window; not the latest sample's records.
    void Dump(std::wostream& stream) const override;

private:
    struct SmWindow
    {
        std::deque<SmGpuUtilization> samples; // oldest first
        uint32_t size;
    };

    struct SmLuidLess
    {
        bool operator()(const NmPlatform::LUID& a, const NmPlatform::LUID& b) const;
    };

    uint32_t m_windowSize;
    std::map<NmPlatform::LUID, SmWindow, SmLuidLess> m_windows;
    std::unique_ptr<CmGpuUtilizationStorage> m_raw;
};
} // namespace NmHardwareInformation
