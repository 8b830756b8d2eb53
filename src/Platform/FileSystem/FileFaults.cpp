/*
 * Holds what tests inject into the file calls: error codes by call and path, files marked offline,
 * and made-up free space figures. The state is shared by the whole process and lives in
 * function-local statics. The queries first look at an armed flag, so a run with nothing injected
 * takes no lock and builds no key. Clear empties all of it and also ends a power-loss recording.
 */
#include "Platform/FileSystem/FileFaults.h"

#include "Platform/FileSystem/PowerLossJournal.h"
#include "Platform/Seam/FaultList.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace NmPlatform
{
namespace
{
CmFaultList<std::pair<EmFileCall, std::string>>& Faults()
{
    static CmFaultList<std::pair<EmFileCall, std::string>> faults;
    return faults;
}

struct SmOffline
{
    std::mutex lock;
    std::set<std::string> paths;
    // Set while a file is marked, so the stand-in's calls skip the lock in normal runs.
    std::atomic<bool> armed{false};
};

SmOffline& Offline()
{
    static SmOffline offline;
    return offline;
}

// Figures by path. The flag goes up with the first figure and comes down only in Clear, as single
// figures are not withdrawn.
struct SmFreeSpace
{
    std::mutex lock;
    std::map<std::string, uint64_t> bytes;
    std::atomic<bool> armed{false};
};

SmFreeSpace& FreeSpaceFigures()
{
    static SmFreeSpace figures;
    return figures;
}
} // namespace

void CmFileFaults::Inject(EmFileCall call, const std::string& path, uint32_t code, uint32_t count, uint32_t skip)
{
    Faults().Inject({call, path}, code, count, skip);
}

void CmFileFaults::SetOffline(const std::string& path, bool offline)
{
    SmOffline& state = Offline();
    std::lock_guard<std::mutex> guard(state.lock);
    if (offline)
        state.paths.insert(path);
    else
        state.paths.erase(path);
    // Worked out from the set under the lock: unmarking one of two offline files leaves the flag
    // up, unmarking the last lowers it.
    state.armed.store(!state.paths.empty(), std::memory_order_release);
}

void CmFileFaults::SetFreeSpace(const std::string& path, uint64_t bytes)
{
    SmFreeSpace& figures = FreeSpaceFigures();
    std::lock_guard<std::mutex> guard(figures.lock);
    figures.bytes[path] = bytes;
    figures.armed.store(true, std::memory_order_release);
}

// False means no figure is set and leaves `bytes` untouched; a figure of 0 returns true, so a full
// disk can be told from no figure.
bool CmFileFaults::FreeSpace(const std::string& path, uint64_t& bytes)
{
    SmFreeSpace& figures = FreeSpaceFigures();
    if (!figures.armed.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> guard(figures.lock);
    auto found = figures.bytes.find(path);
    if (found == figures.bytes.end())
        return false;
    bytes = found->second;
    return true;
}

void CmFileFaults::Clear()
{
    Faults().Clear();
    {
        SmOffline& state = Offline();
        std::lock_guard<std::mutex> guard(state.lock);
        state.paths.clear();
        state.armed.store(false, std::memory_order_release);
    }
    {
        SmFreeSpace& figures = FreeSpaceFigures();
        std::lock_guard<std::mutex> guard(figures.lock);
        figures.bytes.clear();
        figures.armed.store(false, std::memory_order_release);
    }
    NmPowerLossJournal::EndRecording();
    SkipDiskSyncs(std::string());
}

uint32_t CmFileFaults::Pending(EmFileCall call, const std::string& path)
{
    return Faults().Pending({call, path});
}

uint32_t CmFileFaults::Take(EmFileCall call, const std::string& path)
{
    // The key copies the path: not while nothing is injected.
    if (!Faults().IsArmed())
        return 0;
    // 0 stands for no fault, so an injected code must not be 0 if the caller is to see it.
    return Faults().Take({call, path}).value_or(0);
}

bool CmFileFaults::IsOffline(const std::string& path)
{
    SmOffline& state = Offline();
    if (!state.armed.load(std::memory_order_acquire))
        return false;
    std::lock_guard<std::mutex> guard(state.lock);
    // Paths are compared as exact strings: another spelling of the same file does not match.
    return state.paths.count(path) != 0;
}
} // namespace NmPlatform
