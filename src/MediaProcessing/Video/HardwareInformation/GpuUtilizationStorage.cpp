/*
 * Matches each sample's raw counter values to records by instance id and derives the adapter's
 * figure from them on request. Update first drops the records whose instance is gone, then
 * refreshes the known ones and adds the new ones, whose names supply adapter, process and engine.
 * Engine shares are computed in Update, because they need the previous sample; GetUtilization only
 * sums, averages and rounds what the records hold. GetAdapterLuids collects the adapters from all
 * three record lists.
 */
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationStorage.h"

#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "MediaProcessing/Video/HardwareInformation/GpuInstanceNames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace NmHardwareInformation
{
namespace
{
struct SmLuidLess
{
    bool operator()(const NmPlatform::LUID& a, const NmPlatform::LUID& b) const
    {
        return NmMediaProcessing::LuidLess(a, b);
    }
};

// Keeps, in order, the records whose instance still occurs in `input`.
template <typename Record, typename Raw> void Prune(std::vector<Record>& records, const std::vector<Raw>& input)
{
    // An empty `input` removes every record. An instance that leaves and returns later is new
    // again, so an engine restarts at 0 instead of being measured across the gap.
    std::set<uint32_t> present;
    for (const Raw& raw : input)
        present.insert(raw.instanceId);
    std::erase_if(records, [&present](const Record& record) { return present.count(record.instanceId) == 0; });
}

template <typename Record> Record* FindRecord(std::vector<Record>& records, uint32_t instanceId)
{
    // The pointer leads into the vector and is valid until the next insertion or removal; Update
    // uses it up before it adds anything.
    const auto found = std::find_if(records.begin(), records.end(),
                                    [instanceId](const Record& record) { return record.instanceId == instanceId; });
    return found == records.end() ? nullptr : &*found;
}

// The mean of the per-engine sums, in percent, halves away from zero; nothing without engines.
std::optional<uint32_t> GroupLoad(const std::map<uint32_t, double>& engineSums)
{
    // No engines and idle engines differ: the first gives nothing, the second 0, which still makes
    // the adapter count as present.
    if (engineSums.empty())
        return std::nullopt;
    double total = 0.0;
    for (const auto& [engine, sum] : engineSums)
        total += sum;
    // Sums of 0.5 and 0.25 on two engines give 0.375, or 37.5 percent, which rounds to 38. Every
    // share is within 0 to 1, so the value is finite and not negative, as the conversion to an
    // unsigned integer requires.
    return static_cast<uint32_t>(std::round(total / static_cast<double>(engineSums.size()) * 100.0));
}
} // namespace

std::vector<NmPlatform::LUID> CmGpuUtilizationStorage::GetAdapterLuids() const
{
    std::set<NmPlatform::LUID, SmLuidLess> adapters;
    for (const SmAdapterMemoryRecord& record : m_adapterMemory)
        adapters.insert(record.adapter);
    for (const SmEngineRecord& record : m_engines)
        adapters.insert(record.adapter);
    for (const SmProcessMemoryRecord& record : m_processMemory)
        adapters.insert(record.adapter);
    return {adapters.begin(), adapters.end()};
}

std::optional<SmGpuUtilization> CmGpuUtilizationStorage::GetUtilization(const NmPlatform::LUID& adapter) const
{
    using NmMediaProcessing::LuidEquals;
    SmGpuUtilization figure;
    bool present = false;
    // Takes the first matching record only; adapter memory is not summed, unlike the process
    // memory below.
    const auto memory =
        std::find_if(m_adapterMemory.begin(), m_adapterMemory.end(),
                     [&adapter](const SmAdapterMemoryRecord& r) { return LuidEquals(r.adapter, adapter); });
    if (memory != m_adapterMemory.end())
    {
        figure.dedicatedMemoryUsage = memory->dedicatedUsage;
        present = true;
    }

    // Engine sums by id, per type; the comparison of types is exact, case included.
    std::map<uint32_t, double> decode, render, cuda;
    // Two processes at 0.5 and 0.7 on the same engine id add up to 1.2, a load of 120; on two
    // different ids they would average to 60.
    for (const SmEngineRecord& record : m_engines)
    {
        if (!LuidEquals(record.adapter, adapter))
            continue;
        std::map<uint32_t, double>* group = record.engineType == L"VideoDecode" ? &decode
                                            : record.engineType == L"3D"        ? &render
                                            : record.engineType == L"Cuda"      ? &cuda
                                                                                : nullptr;
        // Engines of other types add to no load and do not by themselves make the adapter present.
        if (group != nullptr)
            (*group)[record.engineId] += record.utilization;
    }
    const std::optional<uint32_t> decoderLoad = GroupLoad(decode);
    const std::optional<uint32_t> rendererLoad = GroupLoad(render);
    const std::optional<uint32_t> cudaLoad = GroupLoad(cuda);
    figure.decoderLoad = decoderLoad.value_or(0);
    figure.rendererLoad = rendererLoad.value_or(0);
    // The higher load wins, nothing is added: with cuda 40, decoder 25 and renderer 60 the result
    // is 40 and 60.
    if (cudaLoad)
    {
        figure.decoderLoad = std::max(figure.decoderLoad, *cudaLoad);
        figure.rendererLoad = std::max(figure.rendererLoad, *cudaLoad);
    }
    present = present || decoderLoad || rendererLoad || cudaLoad;

    for (const SmProcessMemoryRecord& record : m_processMemory)
    {
        if (LuidEquals(record.adapter, adapter))
        {
            figure.integratedMemoryUsage += record.sharedUsage;
            present = true;
        }
    }
    return present ? std::optional<SmGpuUtilization>(figure) : std::nullopt;
}

void CmGpuUtilizationStorage::Update(const std::vector<SmRawAdapterMemoryData>& adapterMemory,
                                     const std::vector<SmRawEngineData>& engines,
                                     const std::vector<SmRawProcessMemoryData>& processMemory)
{
    Prune(m_adapterMemory, adapterMemory);
    Prune(m_engines, engines);
    Prune(m_processMemory, processMemory);

    for (const SmRawAdapterMemoryData& raw : adapterMemory)
    {
        // A known id skips the name parsing. An instance whose name does not parse gets no record,
        // so its name is tried again with each sample.
        if (SmAdapterMemoryRecord* record = FindRecord(m_adapterMemory, raw.instanceId))
            record->dedicatedUsage = raw.dedicatedUsage;
        else if (const std::optional<NmPlatform::LUID> adapter = ParseAdapterMemoryName(raw.instanceName))
            m_adapterMemory.push_back({raw.instanceId, *adapter, raw.dedicatedUsage});
    }

    for (const SmRawEngineData& raw : engines)
    {
        if (SmEngineRecord* record = FindRecord(m_engines, raw.instanceId))
        {
            // Converted before subtracting: a running time that went down gives a negative number,
            // which the clamp turns into 0 over a positive interval, where an unsigned difference
            // would wrap to a huge one. From 1000 to 5,001,000 within 10,000,000 units the share
            // is 0.5.
            const double ran = static_cast<double>(raw.runningTime) - static_cast<double>(record->lastRunningTime);
            const double elapsed = static_cast<double>(raw.sampleTime) - static_cast<double>(record->lastSampleTime);
            // Equal sample times give an infinite or undefined share; the clamp settles both
            // infinities, and an undefined one counts as idle.
            const double share = ran / elapsed;
            // The NaN test has to come first, since a clamp does not bring NaN into the range and
            // it would spoil every sum it enters.
            record->utilization = std::isnan(share) ? 0.0 : std::clamp(share, 0.0, 1.0);
            // Becomes the base of the next interval, so it may be stored only after both
            // differences are taken.
            record->lastRunningTime = raw.runningTime;
            record->lastSampleTime = raw.sampleTime;
        }
        else if (const std::optional<SmEngineName> name = ParseEngineName(raw.instanceName))
            m_engines.push_back({raw.instanceId, name->processId, name->engineId, name->adapter, raw.runningTime,
                                 raw.sampleTime, 0.0, name->engineType});
    }

    for (const SmRawProcessMemoryData& raw : processMemory)
    {
        if (SmProcessMemoryRecord* record = FindRecord(m_processMemory, raw.instanceId))
        {
            // Only the shared usage reaches GetUtilization; the other two values are kept for
            // Dump.
            record->sharedUsage = raw.sharedUsage;
            record->dedicatedUsage = raw.dedicatedUsage;
            record->totalCommitted = raw.totalCommitted;
        }
        else if (const std::optional<SmProcessMemoryName> name = ParseProcessMemoryName(raw.instanceName))
            m_processMemory.push_back({raw.instanceId, name->processId, name->adapter, raw.sharedUsage,
                                       raw.dedicatedUsage, raw.totalCommitted});
    }
}
} // namespace NmHardwareInformation
