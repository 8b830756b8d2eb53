/*
 * Joins the engine loads measured for one GPU, looked up by its LUID, with memory percentages
 * worked out against the totals the caller passes.
 */
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterGpuLoad.h"

#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationRetriever.h"

namespace NmMediaProcessing
{
SmAdapterLoad GpuAdapterLoad(const LUID& luid, uint64_t dedicatedVideoMemory, uint64_t sharedSystemMemory)
{
    NmHardwareInformation::SmGpuUtilization figure;
    // Without a figure for the adapter the record stays zero.
    NmHardwareInformation::CmGpuUtilizationRetriever::Instance().GetUtilization(luid, figure);
    // Multiplies before dividing, since integer division would otherwise give 0 for any use below
    // the total. The result is cut down, so 1 of 3 gives 33, and is not capped at 100.
    const auto percent = [](uint64_t used, uint64_t total)
    { return total == 0 ? uint32_t{0} : static_cast<uint32_t>(used * 100 / total); };
    SmAdapterLoad load;
    load.m_decoderLoad = figure.decoderLoad;
    load.m_rendererLoad = figure.rendererLoad;
    load.m_dedicatedMemoryLoad = percent(figure.dedicatedMemoryUsage, dedicatedVideoMemory);
    load.m_sharedMemoryLoad = percent(figure.integratedMemoryUsage, sharedSystemMemory);
    return load;
}
} // namespace NmMediaProcessing
