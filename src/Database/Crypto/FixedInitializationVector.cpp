/*
 * Keeps one process-wide string under a mutex, plus an atomic flag that lets Get skip the mutex
 * while nothing is set.
 */
#include "Database/Crypto/FixedInitializationVector.h"

#include <atomic>
#include <mutex>

namespace NmDatabase
{
namespace
{
std::atomic<bool> g_set{false};
std::mutex g_lock;
std::string g_iv; // guarded by g_lock
} // namespace

void CmFixedInitializationVector::Inject(const std::string& iv)
{
    std::lock_guard guard(g_lock);
    g_iv = iv;
    g_set = true;
}

void CmFixedInitializationVector::Clear()
{
    std::lock_guard guard(g_lock);
    g_set = false;
    g_iv.clear();
}

std::optional<std::string> CmFixedInitializationVector::Get()
{
    if (!g_set)
        return std::nullopt;
    std::lock_guard guard(g_lock);
    // Clear may have run between the first check and the lock; g_iv would then be empty.
    if (!g_set)
        return std::nullopt;
    return g_iv;
}
} // namespace NmDatabase
