/*
 * Collects step letters in one process-wide string behind a mutex; an atomic flag, written under
 * that mutex, lets Note skip the lock while nothing records.
 */
#include "MediaProcessing/Video/Transformation/DxPassRecorder.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace NmMediaProcessing
{
namespace
{
std::atomic<bool> g_armed{false};
std::mutex g_lock;
std::string g_steps;
} // namespace

void CmDxPassRecorder::Inject()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_steps.clear();
    g_armed = true;
}

void CmDxPassRecorder::Clear()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_armed = false;
    g_steps.clear();
}

std::string CmDxPassRecorder::Take()
{
    std::lock_guard<std::mutex> guard(g_lock);
    // Recording stays armed, so steps noted later start a new string.
    return std::exchange(g_steps, {});
}

void CmDxPassRecorder::Note(char step)
{
    if (!g_armed.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> guard(g_lock);
    g_steps += step;
}
} // namespace NmMediaProcessing
