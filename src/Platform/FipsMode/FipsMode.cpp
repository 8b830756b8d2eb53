/*
 * Answers the mode query from one atomic state: an injected answer, an injected file read at each
 * query, or the kernel's file, whose result is kept in a static.
 */
#include "Platform/FipsMode/FipsMode.h"

#include <atomic>
#include <fstream>
#include <mutex>

namespace NmPlatform
{
namespace
{
constexpr const char* KernelFile = "/proc/sys/crypto/fips_enabled";

// -1: nothing injected; 0 or 1: the injected answer; 2: read the injected file.
constinit std::atomic<int> g_injected{-1};
std::mutex g_fileLock;
std::string g_file; // guarded by g_fileLock

// Any number but 0 counts as enabled. An empty or non-numeric file fails and leaves `enabled` as
// the caller set it.
bool ReadModeFile(const std::string& path, bool& enabled)
{
    std::ifstream file(path);
    int value = 0;
    if (!(file >> value))
        return false;
    enabled = value != 0;
    return true;
}
} // namespace

bool GetFipsAlgorithmMode(bool& enabled)
{
    enabled = false;
    const int injected = g_injected.load(std::memory_order_acquire);
    if (injected == 0 || injected == 1)
    {
        enabled = injected == 1;
        return true;
    }
    if (injected == 2)
    {
        std::string path;
        {
            std::lock_guard<std::mutex> guard(g_fileLock);
            // Copied so that the lock is not held while the file is read.
            path = g_file;
        }
        return ReadModeFile(path, enabled);
    }
    // The kernel fixes the mode at boot, so it is read once per process.
    static const struct SmKernelMode
    {
        bool readable = false;
        bool enabled = false;
    } kernel = []
    {
        SmKernelMode mode;
        mode.readable = ReadModeFile(KernelFile, mode.enabled);
        return mode;
    }();
    enabled = kernel.enabled;
    return kernel.readable;
}

void CmFipsModeFaults::Inject(bool enabled)
{
    g_injected.store(enabled ? 1 : 0, std::memory_order_release);
}

void CmFipsModeFaults::InjectModeFile(const std::string& path)
{
    {
        std::lock_guard<std::mutex> guard(g_fileLock);
        g_file = path;
    }
    // Stored after the path: a query that sees 2 with its acquire load also finds the path in
    // place.
    g_injected.store(2, std::memory_order_release);
}

void CmFipsModeFaults::Clear()
{
    g_injected.store(-1, std::memory_order_release);
}
} // namespace NmPlatform
