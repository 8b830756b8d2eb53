#pragma once

#include "Platform/PerfCounters/PerfCounters.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NmMediaProcessing
{
// Publishes how many decoders live on each adapter as a performance counter: one counter set
// with one raw count (counter 0), one instance per adapter, named after the process, this
// library and the adapter. An instance is made the first time its adapter is published and kept,
// with its last value, until the writer goes. Failures are not reported and nothing throws: a
// writer whose provider could not be registered fails every Write that has a record. Used by one
// thread at a time.
class CmVideoAdapterDecoderPerformanceCounterWriter
{
public:
    struct SmVideoAdapterMetrics
    {
        std::string m_adapterName; // UTF-8
        int64_t m_luid = 0;        // high part x 2^32 + low part
        uint32_t m_numberOfDecoders = 0;
    };

    static const NmPlatform::SmPerfGuid ProviderGuid;
    static const NmPlatform::SmPerfGuid CounterSetGuid;

    // Names from the running program and the module that holds this code, then registers.
    CmVideoAdapterDecoderPerformanceCounterWriter();
    // The same with the two file names given (without folder and extension).
    CmVideoAdapterDecoderPerformanceCounterWriter(std::string processName, std::string moduleName);
    // Deletes the instances and stops the provider.
    ~CmVideoAdapterDecoderPerformanceCounterWriter();
    CmVideoAdapterDecoderPerformanceCounterWriter(const CmVideoAdapterDecoderPerformanceCounterWriter&) = delete;
    CmVideoAdapterDecoderPerformanceCounterWriter& operator=(const CmVideoAdapterDecoderPerformanceCounterWriter&) =
        delete;

    // True when every record was published (also for none); false at the first that failed,
    // leaving the records after it for the next call.
    bool Write(const std::vector<std::shared_ptr<SmVideoAdapterMetrics>>& metrics);

    // Process, module (when not empty), LUID and adapter name joined by "_"; round brackets
    // become square ones, "#", "\" and "/" become "_"; at most 127 bytes.
    std::string BuildInstanceName(const SmVideoAdapterMetrics& metrics) const;

    const std::string& GetProcessName() const { return m_processName; }
    // Empty when the code runs in the program itself.
    const std::string& GetModuleName() const { return m_moduleName; }

private:
    void Register();

    std::string m_processName;
    std::string m_moduleName;
    std::map<std::string, NmPlatform::SmPerfCounterSetInstance*> m_instances;
    NmPlatform::PerfProviderHandle m_provider = 0; // 0 while no provider is registered
};
} // namespace NmMediaProcessing
