/*
 * Keeps one process-wide hook under a mutex, with an atomic flag that lets Hook() return empty
 * without locking.
 */
#include "MediaProcessing/Video/MediaSDKCodec/MediaSDKDecoderSeam.h"

#include <atomic>
#include <mutex>

namespace NmMediaProcessing
{
namespace
{
std::atomic<bool> g_set{false};
std::mutex g_lock;
CmMediaSDKDecoderSeam::ImageHook g_hook; // guarded by g_lock
} // namespace

void CmMediaSDKDecoderSeam::InjectImageHook(ImageHook hook)
{
    std::lock_guard guard(g_lock);
    g_hook = std::move(hook);
    g_set = true;
}

void CmMediaSDKDecoderSeam::Clear()
{
    std::lock_guard guard(g_lock);
    g_set = false;
    g_hook = nullptr;
}

CmMediaSDKDecoderSeam::ImageHook CmMediaSDKDecoderSeam::Hook()
{
    if (!g_set)
        return nullptr;
    std::lock_guard guard(g_lock);
    // Returns a copy, so the caller runs the hook outside the lock and the hook may call Clear().
    return g_hook;
}
} // namespace NmMediaProcessing
