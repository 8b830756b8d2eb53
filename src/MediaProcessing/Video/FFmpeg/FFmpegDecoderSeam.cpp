/*
 * Stores a factory and a picture hook for tests behind one lock, with an atomic flag that lets the
 * getters answer null without taking it while nothing is set.
 */
#include "MediaProcessing/Video/FFmpeg/FFmpegDecoderSeam.h"

#include <atomic>
#include <mutex>

namespace NmMediaProcessing
{
namespace
{
std::atomic<bool> g_set{false};
std::mutex g_lock;
CmFFmpegDecoderSeam::ImplementationFactory g_factory; // guarded by g_lock
CmFFmpegDecoderSeam::PictureHook g_hook;              // guarded by g_lock
} // namespace

void CmFFmpegDecoderSeam::InjectImplementation(ImplementationFactory factory)
{
    std::lock_guard guard(g_lock);
    g_factory = std::move(factory);
    g_set = true;
}

void CmFFmpegDecoderSeam::InjectPictureHook(PictureHook hook)
{
    std::lock_guard guard(g_lock);
    g_hook = std::move(hook);
    g_set = true;
}

void CmFFmpegDecoderSeam::Clear()
{
    std::lock_guard guard(g_lock);
    g_set = false;
    g_factory = nullptr;
    g_hook = nullptr;
}

CmFFmpegDecoderSeam::ImplementationFactory CmFFmpegDecoderSeam::Implementation()
{
    if (!g_set)
        return nullptr;
    // The flag covers both functions, so this one can still be empty. The caller gets a copy and
    // runs it outside the lock, where Clear cannot take it away.
    std::lock_guard guard(g_lock);
    return g_factory;
}

CmFFmpegDecoderSeam::PictureHook CmFFmpegDecoderSeam::Hook()
{
    if (!g_set)
        return nullptr;
    std::lock_guard guard(g_lock);
    return g_hook;
}
} // namespace NmMediaProcessing
