#pragma once

#include "MediaProcessing/Video/ConfigReader/ConfigReader.h"
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationStorage.h"
#include "Platform/Luid/Luid.h"
#include "Platform/PerfCounters/PerfQuery.h"
#include "Primitives/Thread/CriticalSection.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace NmHardwareInformation
{
// The GPU load of the machine's adapters, for the NVIDIA and Intel adapters to report: once
// started, a thread queries the system's GPU engine, adapter memory and process memory counters
// once per period ("GpuUtilizationRetriever-SampleFrequency", default 1000 ms) and hands them to
// a running average over "GpuUtilizationRetriever-RunningAverageSize" samples (default 5; 0 or
// below counts as 1). A machine without those counters, or a query that cannot be set up, leaves
// it without figures for good; each failure goes to the debugger output and to no caller. Safe
// from any thread.
class CmGpuUtilizationRetriever
{
public:
    // The process's retriever, made by the first call and ended when the library is unloaded.
    static CmGpuUtilizationRetriever& Instance();

    CmGpuUtilizationRetriever();
    // As Stop.
    virtual ~CmGpuUtilizationRetriever();
    CmGpuUtilizationRetriever(const CmGpuUtilizationRetriever&) = delete;
    CmGpuUtilizationRetriever& operator=(const CmGpuUtilizationRetriever&) = delete;

    // Opens the query and starts the thread, whose first pass runs at once. Once it ran, failed or
    // was stopped, later calls do nothing. A thread that cannot be made throws std::system_error.
    virtual void Start();
    // Ends the thread (up to one period: it looks at the request after each sleep) and releases
    // the query; later calls release nothing. From the sampling thread itself it throws
    // std::system_error, as a join would deadlock.
    virtual void Stop();
    // True with the adapter's figure in `figure`; false, leaving it, when there is none.
    virtual bool GetUtilization(const NmPlatform::LUID& adapter, SmGpuUtilization& figure);

private:
    using SmRegistration = std::array<uint8_t, 48>;

    static void SamplingLoop(CmGpuUtilizationRetriever* self, uint32_t periodMilliseconds);
    // One pass: query, read, update the storage.
    void ThreadFunction();
    // The answer of one query in `buffer`, its size in `size`; false after a failure.
    bool QueryCounterData(std::vector<uint64_t>& buffer, uint32_t& size);
    // Adds every instance of `counter` of `counterSet`: 0 with the registration in `registration`,
    // or the call's or the counter's failure code.
    uint32_t SetupCounter(const NmPlatform::SmPerfGuid& counterSet, uint32_t counter,
                          std::optional<SmRegistration>& registration);
    void DeleteCounter(std::optional<SmRegistration>& registration);

    NmMediaProcessing::CmConfigReader m_settings;
    NmThread::CmCriticalSection m_lock;
    std::unique_ptr<ImGpuUtilizationStorage> m_storage; // guarded by m_lock
    std::unique_ptr<std::thread> m_samplingThread;      // guarded by m_lock; kept once made
    bool m_failed = false;                              // guarded by m_lock
    std::atomic<bool> m_stop{false};
    // What Start acquired, each released once.
    std::optional<SmRegistration> m_adapterMemoryRegistration;
    std::optional<SmRegistration> m_engineRegistration;
    std::optional<SmRegistration> m_processMemoryRegistration;
    std::optional<NmPlatform::PerfQueryHandle> m_query;
};

// Where Instance keeps the retriever, and the lock it makes it under; both are built when the
// library is loaded and destroyed, retriever and all, when it is unloaded.
std::unique_ptr<CmGpuUtilizationRetriever>& GpuUtilizationRetrieverHolder();
NmThread::CmCriticalSection& GpuUtilizationRetrieverCreationLock();
} // namespace NmHardwareInformation
