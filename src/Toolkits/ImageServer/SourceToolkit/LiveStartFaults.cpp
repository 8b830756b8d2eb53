/*
 * Holds one process-wide injected call, guarded by a lock, with an atomic flag that lets
 * AfterRequest return early when nothing is set.
 */
#include "Toolkits/ImageServer/SourceToolkit/LiveStartFaults.h"

#include <atomic>
#include <mutex>

namespace NmToolkit
{
namespace
{
std::atomic<bool> g_injected{false};
std::mutex g_lock;
CmLiveStartFaults::call_t g_call;
} // namespace

void CmLiveStartFaults::InjectAfterRequest(call_t call)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    g_call = std::move(call);
    g_injected.store(static_cast<bool>(g_call));
}

void CmLiveStartFaults::Clear()
{
    InjectAfterRequest(nullptr);
}

void CmLiveStartFaults::AfterRequest()
{
    if (!g_injected.load())
        return;
    call_t call;
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        // The copy runs after the lock is released, so it may call InjectAfterRequest or Clear
        // without deadlocking.
        call = g_call;
    }
    if (call)
        call();
}
} // namespace NmToolkit
