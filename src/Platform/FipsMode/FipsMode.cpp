#include "Platform/FipsMode/FipsMode.h"

#include <atomic>
#include <fstream>
#include <mutex>

namespace NmPlatform
{
namespace
{
// -1: no override, 0 or 1: the overriding answer.
std::atomic<int> g_override{-1};
std::mutex g_fileLock;
std::string g_file = "/proc/sys/crypto/fips_enabled";

std::string ModeFile()
{
    std::lock_guard<std::mutex> guard(g_fileLock);
    return g_file;
}
} // namespace

bool GetFipsAlgorithmMode(bool& enabled)
{
    enabled = false;
    if (const int forced = g_override.load(); forced >= 0)
    {
        enabled = forced == 1;
        return true;
    }
    std::ifstream file(ModeFile());
    int value = 0;
    if (!(file >> value))
        return false;
    enabled = value != 0;
    return true;
}

void SetFipsAlgorithmModeOverride(std::optional<bool> enabled)
{
    g_override = enabled.has_value() ? (*enabled ? 1 : 0) : -1;
}

void SetFipsModeFileForTesting(std::string path)
{
    std::lock_guard<std::mutex> guard(g_fileLock);
    g_file = path.empty() ? "/proc/sys/crypto/fips_enabled" : std::move(path);
}
} // namespace NmPlatform
