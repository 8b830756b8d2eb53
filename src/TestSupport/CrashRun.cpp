#include "TestSupport/CrashRun.h"

#include <exception>
#include <filesystem>

namespace NmTestSupport
{
CmCrashRun::CmCrashRun(std::string root, prepare_t prepare, workload_t workload)
    : m_root(std::move(root))
    , m_prepare(std::move(prepare))
    , m_workload(std::move(workload))
{
}

void CmCrashRun::Start()
{
    NmPlatform::CmFileFaults::Clear();
    std::filesystem::remove_all(m_root);
    std::filesystem::create_directories(m_root);
    m_prepare(m_root);
    m_acknowledged.clear();
    m_failed = false;
    NmPlatform::CmFileFaults::RecordPowerLoss(m_root);
}

uint64_t CmCrashRun::CountChanges()
{
    Start();
    m_workload(*this);
    const uint64_t changes = NmPlatform::CmFileFaults::JournaledChanges();
    NmPlatform::CmFileFaults::Clear();
    return changes;
}

void CmCrashRun::Run(uint64_t crashPoint, NmPlatform::EmPowerLoss mode, uint64_t seed)
{
    Start();
    NmPlatform::CmFileFaults::CrashAt(crashPoint);
    try
    {
        m_workload(*this);
    }
    catch (const std::exception&)
    {
        // The process died here; what it left on the disk is what counts.
        m_failed = true;
    }
    NmPlatform::CmFileFaults::ApplyPowerLoss(mode, seed);
}
} // namespace NmTestSupport
