#include "TestSupport/CrashRun.h"

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace NmTestSupport
{
CmCrashRun::CmCrashRun(std::string root, prepare_t prepare, workload_t workload)
    : m_root(std::move(root))
    , m_prepare(std::move(prepare))
    , m_workload(std::move(workload))
{
}

CmCrashRun::~CmCrashRun()
{
    ReportCuts();
    NmPlatform::CmFileFaults::SkipDiskSyncs(std::string());
}

void CmCrashRun::Start()
{
    NmPlatform::CmFileFaults::Clear();
    // The journal decides what a cut leaves; nothing under the root needs the disk's syncs.
    NmPlatform::CmFileFaults::SkipDiskSyncs(m_root);
    // Prepared once; each later run starts from a copy of what the preparation left.
    if (!m_prepared)
    {
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root);
        m_prepare(m_root);
        m_prepared = NmPlatform::SmFileTree::Read(m_root);
    }
    else
    {
        std::filesystem::create_directories(m_root);
        m_prepared->WriteTo(m_root);
    }
    m_acknowledged.clear();
    m_failed = false;
    NmPlatform::CmFileFaults::RecordPowerLoss(m_root, *m_prepared);
}

uint64_t CmCrashRun::CountChanges()
{
    Start();
    m_workload(*this);
    const uint64_t changes = NmPlatform::CmFileFaults::JournaledChanges();
    NmPlatform::CmFileFaults::Clear();
    m_changes = changes;
    return changes;
}

void CmCrashRun::Run(uint64_t crashPoint, NmPlatform::EmPowerLoss mode, uint64_t seed)
{
    ++m_runs;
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

// With QM_CRASH_CUT_REPORT naming a file, each run appends "<test> <cuts run> <changes counted>"
// to it, so that a change to the crash support can show it still covers every cut.
void CmCrashRun::ReportCuts() const
{
    const char* const path = std::getenv("QM_CRASH_CUT_REPORT");
    if (path == nullptr || *path == '\0')
        return;
    const auto* const test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        test == nullptr ? std::string("-") : std::string(test->test_suite_name()) + "." + test->name();
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    std::ofstream(path, std::ios::app) << name << ' ' << m_runs << ' ' << m_changes << '\n';
}
} // namespace NmTestSupport
