/*
 * Smooths the engine loads by averaging each adapter's latest figures. Update passes the sample to
 * the raw storage first, then appends the resulting figure to the window of each adapter found
 * there. GetUtilization averages the two loads over that window and takes the memory values from
 * the newest figure. Dump reports the same averaged figures, not the raw records.
 */
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationStorageRunningAverage.h"

#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"

#include <algorithm>

namespace NmHardwareInformation
{
bool CmGpuUtilizationStorageRunningAverage::SmLuidLess::operator()(const NmPlatform::LUID& a,
                                                                   const NmPlatform::LUID& b) const
{
    return NmMediaProcessing::LuidLess(a, b);
}

CmGpuUtilizationStorageRunningAverage::CmGpuUtilizationStorageRunningAverage(uint32_t windowSize)
    : m_windowSize(std::max(windowSize, 1u))
    , m_raw(std::make_unique<CmGpuUtilizationStorage>())
{
}

std::vector<NmPlatform::LUID> CmGpuUtilizationStorageRunningAverage::GetAdapterLuids() const
{
    return m_raw->GetAdapterLuids();
}

std::optional<SmGpuUtilization> CmGpuUtilizationStorageRunningAverage::GetUtilization(
    const NmPlatform::LUID& adapter) const
{
    const auto found = m_windows.find(adapter);
    // An adapter that no sample has contained has no window. One that is merely missing from the
    // latest sample keeps its window and is still answered from it.
    if (found == m_windows.end() || found->second.samples.empty())
        return std::nullopt;
    const std::deque<SmGpuUtilization>& samples = found->second.samples;
    uint64_t decoder = 0, renderer = 0;
    for (const SmGpuUtilization& sample : samples)
    {
        decoder += sample.decoderLoad;
        renderer += sample.rendererLoad;
    }
    // The copy brings the newest memory values; only the loads are replaced. The divisor is the
    // number of samples held, not the window size, so two samples of 0 and 25 give 12 even in a
    // window of 5; the fraction is dropped.
    SmGpuUtilization figure = samples.back();
    figure.decoderLoad = static_cast<uint32_t>(decoder / samples.size());
    figure.rendererLoad = static_cast<uint32_t>(renderer / samples.size());
    return figure;
}

void CmGpuUtilizationStorageRunningAverage::Update(const std::vector<SmRawAdapterMemoryData>& adapterMemory,
                                                   const std::vector<SmRawEngineData>& engines,
                                                   const std::vector<SmRawProcessMemoryData>& processMemory)
{
    m_raw->Update(adapterMemory, engines, processMemory);
    for (const NmPlatform::LUID& adapter : m_raw->GetAdapterLuids())
    {
        const std::optional<SmGpuUtilization> figure = m_raw->GetUtilization(adapter);
        if (!figure)
            continue;
        // Creates the window on the adapter's first figure and leaves an existing one untouched.
        SmWindow& window = m_windows.try_emplace(adapter, SmWindow{{}, m_windowSize}).first->second;
        // Drops the oldest before adding: a window of 2 holding 0 and 50 becomes 50 and 30 after a
        // load of 30, an average of 40.
        if (window.samples.size() >= window.size)
            window.samples.pop_front();
        window.samples.push_back(*figure);
    }
}

void CmGpuUtilizationStorageRunningAverage::Dump(std::wostream& stream) const
{
    for (const auto& [adapter, window] : m_windows)
    {
        const std::optional<SmGpuUtilization> figure = GetUtilization(adapter);
        if (!figure)
            continue;
        stream << L"Adapter " << NmMediaProcessing::LuidToInt64(adapter) << L":" << L"  Decoder Load: "
               << figure->decoderLoad << L"  Renderer Load: " << figure->rendererLoad << L"  Dedicated Memory Usage: "
               << figure->dedicatedMemoryUsage << L"  Integrated Memory Usage: " << figure->integratedMemoryUsage
               << std::endl;
    }
}
} // namespace NmHardwareInformation
