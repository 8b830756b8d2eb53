/*
 * Keeps two process-wide injection points, each a stored call with an atomic flag. Inject writes
 * both under one shared lock; Make reads the flag first and takes the lock only when it is set.
 */
#include "Toolkits/ImageServer/SourceToolkit/LiveFaults.h"

#include <atomic>
#include <mutex>

namespace NmToolkit
{
namespace
{
// One injection point: the call and whether there is one, read without the lock first.
struct SmPoint
{
    std::atomic<bool> injected{false};
    CmLiveFaults::call_t call;
};

std::mutex g_lock;
SmPoint g_afterStartRequest;
SmPoint g_beforeTakeWait;

void Inject(SmPoint& point, CmLiveFaults::call_t call)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    point.call = std::move(call);
    point.injected.store(static_cast<bool>(point.call));
}

void Make(SmPoint& point)
{
    if (!point.injected.load())
        return;
    CmLiveFaults::call_t call;
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        // Copied so that it runs without the lock and may itself inject or clear. Clear may have
        // won the race since the flag was read, hence the second check; a call already copied can
        // still run after Clear returns.
        call = point.call;
    }
    if (call)
        call();
}
} // namespace

void CmLiveFaults::InjectAfterStartRequest(call_t call)
{
    Inject(g_afterStartRequest, std::move(call));
}

void CmLiveFaults::InjectBeforeTakeWait(call_t call)
{
    Inject(g_beforeTakeWait, std::move(call));
}

void CmLiveFaults::Clear()
{
    Inject(g_afterStartRequest, nullptr);
    Inject(g_beforeTakeWait, nullptr);
}

void CmLiveFaults::AfterStartRequest()
{
    Make(g_afterStartRequest);
}

void CmLiveFaults::BeforeTakeWait()
{
    Make(g_beforeTakeWait);
}
} // namespace NmToolkit
