#pragma once

#include "Platform/FileSystem/FileFaults.h"
#include "Platform/FileSystem/FileTree.h"
#include "Primitives/Common/Error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace NmTestSupport
{
// Runs a workload over the files under a root as if the machine lost power at one of its
// changes: the root is prepared once and put back as prepared before every run, the workload
// runs with every change from crash point n on failing (as after the process died), its objects
// are gone when it returns or throws, and the power loss is applied. What the workload
// acknowledged before the crash is kept, so a test can check that it survived. The preparation
// runs once only: what it sets outside the root (fault figures, fixture state) is the
// workload's to set again. Syncs under the root skip the disk throughout.
class CmCrashRun
{
public:
    using prepare_t = std::function<void(const std::string& root)>;
    using workload_t = std::function<void(CmCrashRun& run)>;

    CmCrashRun(std::string root, prepare_t prepare, workload_t workload);
    ~CmCrashRun();
    CmCrashRun(const CmCrashRun&) = delete;
    CmCrashRun& operator=(const CmCrashRun&) = delete;

    // Runs the workload once without a crash and returns how many changes it made; its crash
    // points are 1 to that. The root is left as the run left it.
    uint64_t CountChanges();
    // Runs the workload to crash point `crashPoint` (0: no crash) and applies `mode`.
    void Run(uint64_t crashPoint, NmPlatform::EmPowerLoss mode, uint64_t seed = 0);

    // Called by the workload once an outcome was reported to its caller as done.
    void Acknowledge(const std::string& what) { m_acknowledged.push_back(what); }
    const std::vector<std::string>& Acknowledged() const { return m_acknowledged; }
    // Whether the last run's workload ended by an error (the crash) rather than returning.
    bool Failed() const { return m_failed; }

private:
    void Start();
    void ReportCuts() const;

    std::string m_root;
    prepare_t m_prepare;
    workload_t m_workload;
    std::optional<NmPlatform::SmFileTree> m_prepared;
    std::vector<std::string> m_acknowledged;
    bool m_failed = false;
    uint64_t m_runs = 0;
    uint64_t m_changes = 0;
};

// The run's change count; an error of its uncut run is the test's failure, with 0 changes.
inline uint64_t CountChangesOrFail(CmCrashRun& run)
{
    try
    {
        return run.CountChanges();
    }
    catch (const NmError::CmError& error)
    {
        ADD_FAILURE() << error.GetDescription();
        return 0;
    }
}

// Runs the crash run's workload to every crash point from 1 to `changes` + 1 (which cuts
// nothing) in every power-loss mode, torn writes under `tornSeeds` seeds; `check` is given the
// point, the mode and a text naming the cut. Stops at the first failure.
inline void AtEveryCrash(
    CmCrashRun& run, uint64_t changes, uint64_t tornSeeds,
    const std::function<void(uint64_t point, NmPlatform::EmPowerLoss mode, const std::string& where)>& check)
{
    for (uint64_t point = 1; point <= changes + 1; ++point)
        for (const auto mode : {NmPlatform::EmPowerLoss::KeepAll, NmPlatform::EmPowerLoss::DropUnsynced,
                                NmPlatform::EmPowerLoss::TearUnsynced})
            for (uint64_t seed = 0; seed < (mode == NmPlatform::EmPowerLoss::TearUnsynced ? tornSeeds : 1u); ++seed)
            {
                run.Run(point, mode, seed);
                const std::string where = "crash point " + std::to_string(point) + " of " + std::to_string(changes) +
                                          ", mode " + std::to_string(static_cast<int>(mode)) + ", seed " +
                                          std::to_string(seed);
                SCOPED_TRACE(where);
                check(point, mode, where);
                if (::testing::Test::HasFailure())
                    return;
            }
}

// The same over all of the workload's changes with three torn seeds; `check` is given whether
// the workload had returned (acknowledged).
inline void AtEveryCrash(CmCrashRun& run, const std::function<void(bool returned)>& check)
{
    const uint64_t changes = run.CountChanges();
    ASSERT_GT(changes, 2u);
    AtEveryCrash(run, changes, 3,
                 [&](uint64_t, NmPlatform::EmPowerLoss, const std::string&) { check(!run.Acknowledged().empty()); });
}
} // namespace NmTestSupport
