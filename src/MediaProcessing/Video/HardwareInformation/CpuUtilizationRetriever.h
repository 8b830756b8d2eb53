#pragma once

#include "Platform/SystemTimes/SystemTimes.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/Thread.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

namespace NmHardwareInformation
{
// The load of the machine's processors, for the software video adapter to report like the GPU
// adapters report theirs: once started, a thread samples the processors' times every 200 ms and
// keeps the mean of the latest 11 samples. The first pass has no earlier times to compare with
// and counts as 0 until it leaves the window. Safe from any thread. Failures of the times are not
// reported: such a pass adds no sample.
class CmCpuUtilizationRetriever : private NmThread::CmThread
{
public:
    // The process's monitor, made by the first call and ended when the library is unloaded.
    static CmCpuUtilizationRetriever& Instance();

    CmCpuUtilizationRetriever();
    // Ends the thread, which takes up to one period.
    ~CmCpuUtilizationRetriever() override;
    CmCpuUtilizationRetriever(const CmCpuUtilizationRetriever&) = delete;
    CmCpuUtilizationRetriever& operator=(const CmCpuUtilizationRetriever&) = delete;

    // Starts the thread on the first call; later calls do nothing.
    void Start();
    // Percent, 0.0 to 100.0.
    double GetUtilization();

private:
    bool ThreadFunction(uint64_t argument) override;
    // The load since the previous sample, 0 for the first.
    double Sample(const NmPlatform::FILETIME& idle, const NmPlatform::FILETIME& kernel,
                  const NmPlatform::FILETIME& user);

    double m_currentUtilization = 0.0; // guarded by m_lock
    const int32_t m_window = 10;       // the queue holds up to one more than this
    const uint32_t m_period = 200;     // milliseconds
    std::deque<double> m_samples;      // sampling thread only
    std::atomic<bool> m_stop{false};
    bool m_started = false; // guarded by m_lock
    // Sampling thread only. Whether there was a previous sample is kept apart from the times: a
    // time's halves say nothing about it, the high half stays 0 for the first minutes of idle time.
    NmPlatform::FILETIME m_previousIdle;
    NmPlatform::FILETIME m_previousKernel;
    NmPlatform::FILETIME m_previousUser;
    bool m_hasPrevious = false;
    NmThread::CmCriticalSection m_lock;
};

// Where Instance keeps the monitor, and the lock it makes it under; both are built when the
// library is loaded and destroyed, monitor and all, when it is unloaded.
std::unique_ptr<CmCpuUtilizationRetriever>& CpuUtilizationRetrieverHolder();
NmThread::CmCriticalSection& CpuUtilizationRetrieverCreationLock();
} // namespace NmHardwareInformation
