/*
 * Measures processor load on a background thread and hands out a moving average. Instance creates
 * the single monitor on demand, but sampling begins only with Start. Each pass of the thread turns
 * the change in system times into a percentage, adds it to a short queue and publishes the mean
 * under m_lock, where GetUtilization reads it.
 */
#include "MediaProcessing/Video/HardwareInformation/CpuUtilizationRetriever.h"

#include "Primitives/Thread/CriticalSectionScope.h"

#include <numeric>

namespace NmHardwareInformation
{
using NmPlatform::FILETIME;
using NmPlatform::FileTimeToUInt64;

std::unique_ptr<CmCpuUtilizationRetriever>& CpuUtilizationRetrieverHolder()
{
    // The system-time state the monitor's thread reads is built first, so that it goes after
    // the monitor at exit.
    static std::unique_ptr<CmCpuUtilizationRetriever> holder = []
    {
        NmPlatform::InitializeSystemTimes();
        return std::unique_ptr<CmCpuUtilizationRetriever>();
    }();
    return holder;
}

NmThread::CmCriticalSection& CpuUtilizationRetrieverCreationLock()
{
    static NmThread::CmCriticalSection lock("CPU utilisation monitor creation");
    return lock;
}

CmCpuUtilizationRetriever& CmCpuUtilizationRetriever::Instance()
{
    // Held across both the null check and the creation, so two first callers cannot make two
    // monitors.
    NmThread::CmCriticalSectionScope scope(CpuUtilizationRetrieverCreationLock(), true);
    std::unique_ptr<CmCpuUtilizationRetriever>& holder = CpuUtilizationRetrieverHolder();
    if (!holder)
        holder = std::make_unique<CmCpuUtilizationRetriever>();
    return *holder;
}

CmCpuUtilizationRetriever::CmCpuUtilizationRetriever() = default;

CmCpuUtilizationRetriever::~CmCpuUtilizationRetriever()
{
    if (m_started)
    {
        // Must come before Join: the sampling loop ends only when it sees this flag.
        m_stop = true;
        Join();
    }
}

void CmCpuUtilizationRetriever::Start()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    if (m_started)
        return;
    Run(0);
    // Set only after Run returns, so if Run throws, a later Start tries again.
    m_started = true;
}

double CmCpuUtilizationRetriever::GetUtilization()
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    return m_currentUtilization;
}

double CmCpuUtilizationRetriever::Sample(const FILETIME& idle, const FILETIME& kernel, const FILETIME& user)
{
    double sample = 0.0;
    if (m_hasPrevious)
    {
        const uint64_t idleDelta = FileTimeToUInt64(idle) - FileTimeToUInt64(m_previousIdle);
        const uint64_t kernelDelta = FileTimeToUInt64(kernel) - FileTimeToUInt64(m_previousKernel);
        const uint64_t userDelta = FileTimeToUInt64(user) - FileTimeToUInt64(m_previousUser);
        // Kernel time includes idle time, hence the subtraction. With deltas of idle 150, kernel
        // 160 and user 40, the load is (160 - 150 + 40) * 100 / 200 = 25. Times that have not
        // moved give 0 instead of a division by zero.
        if (kernelDelta + userDelta != 0)
            sample = static_cast<double>(kernelDelta - idleDelta + userDelta) * 100.0 /
                     static_cast<double>(kernelDelta + userDelta);
    }
    m_previousIdle = idle;
    m_previousKernel = kernel;
    m_previousUser = user;
    m_hasPrevious = true;
    return sample;
}

bool CmCpuUtilizationRetriever::ThreadFunction(uint64_t)
{
    if (m_stop)
        return true;
    for (;;)
    {
        FILETIME idle, kernel, user;
        // On failure the previous times stay too, so the next good sample covers the longer span.
        if (NmPlatform::GetSystemTimes(&idle, &kernel, &user))
        {
            const double sample = Sample(idle, kernel, user);
            // Tested before the push: at 11 entries the oldest goes, and the new one makes 11
            // again.
            if (m_samples.size() > static_cast<size_t>(m_window))
                m_samples.pop_front();
            m_samples.push_back(sample);
        }
        {
            NmThread::CmCriticalSectionScope scope(m_lock, true);
            m_currentUtilization = m_samples.empty() ? 0.0
                                                     : std::accumulate(m_samples.begin(), m_samples.end(), 0.0) /
                                                           static_cast<double>(m_samples.size());
        }
        // Sleeps after the lock is released, so readers do not wait out the period.
        Sleep(m_period);
        if (m_stop)
            return true;
    }
}
} // namespace NmHardwareInformation
