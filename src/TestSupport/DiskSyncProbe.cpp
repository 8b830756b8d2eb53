/*
 * A background thread repeatedly rewrites one block and syncs it, recording when each round
 * started and ended. Queries read those records under the lock that the thread releases during
 * disk work, so a slow sync does not block them.
 */
#include "TestSupport/DiskSyncProbe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace NmTestSupport
{
CmDiskSyncProbe::CmDiskSyncProbe(const std::filesystem::path& folder, std::chrono::milliseconds every)
    : m_file(folder / "disk-sync-probe")
    , m_every(every)
{
    m_thread = std::thread([this] { Run(); });
}

CmDiskSyncProbe::~CmDiskSyncProbe()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
}

void CmDiskSyncProbe::Run()
{
    const int file = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Without the file nothing is recorded, and the longest sync stays zero.
    if (file < 0)
        return;
    const std::string block(4096, 'p');
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_stop)
    {
        m_running = Clock::now();
        m_inSync = true;
        hold.unlock();
        const bool written = ::pwrite(file, block.data(), block.size(), 0) == static_cast<ssize_t>(block.size());
        const bool synced = written && ::fdatasync(file) == 0;
        hold.lock();
        m_inSync = false;
        if (synced)
            m_syncs.push_back({m_running, Clock::now()});
        // The pause follows the end of a round, and the destructor's notification cuts it short.
        m_wake.wait_for(hold, m_every, [this] { return m_stop; });
    }
    hold.unlock();
    ::close(file);
}

CmDiskSyncProbe::Clock::duration CmDiskSyncProbe::LongestSyncDuring(Clock::time_point from, Clock::time_point to) const
{
    std::lock_guard<std::mutex> hold(m_lock);
    Clock::duration longest{};
    // Any overlap counts with the full length: a sync from 10 to 50 ms gives 40 ms for the range
    // 45 to 60.
    for (const SmSync& sync : m_syncs)
        if (sync.end >= from && sync.start <= to)
            longest = std::max(longest, sync.end - sync.start);
    if (m_inSync && m_running <= to)
        longest = std::max(longest, Clock::now() - m_running);
    return longest;
}
} // namespace NmTestSupport
