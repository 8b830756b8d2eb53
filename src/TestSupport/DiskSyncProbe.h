#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace NmTestSupport
{
// Times the disk's syncs beside a test that writes: a small file in `folder` is rewritten and
// synced every `every`, so a test can tell a late sync of the machine from one of the code it
// runs. Joined by the destructor.
class CmDiskSyncProbe
{
public:
    using Clock = std::chrono::steady_clock;

    CmDiskSyncProbe(const std::filesystem::path& folder, std::chrono::milliseconds every);
    ~CmDiskSyncProbe();
    CmDiskSyncProbe(const CmDiskSyncProbe&) = delete;
    CmDiskSyncProbe& operator=(const CmDiskSyncProbe&) = delete;

    // The longest of the probe's syncs that ran at some moment in [from, to]; one still running
    // counts up to now.
    Clock::duration LongestSyncDuring(Clock::time_point from, Clock::time_point to) const;

private:
    void Run();

    struct SmSync
    {
        Clock::time_point start;
        Clock::time_point end;
    };

    const std::filesystem::path m_file;
    const std::chrono::milliseconds m_every;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::vector<SmSync> m_syncs;
    Clock::time_point m_running{};
    bool m_inSync = false;
    std::thread m_thread;
};
} // namespace NmTestSupport
