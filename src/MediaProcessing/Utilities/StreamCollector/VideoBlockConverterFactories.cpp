/*
 * Keeps one process-wide factory maker behind a mutex, with an atomic flag that lets a conversion
 * skip the lock while none is set.
 */
#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverterFactories.h"

#include <atomic>
#include <mutex>

namespace NmMediaProcessing
{
namespace
{
std::atomic<bool> g_injected{false};
std::mutex g_lock;
CmVideoBlockConverterFactories::factory_maker_t g_maker;
} // namespace

void CmVideoBlockConverterFactories::InjectVideoFactory(factory_maker_t maker)
{
    const std::lock_guard<std::mutex> lock(g_lock);
    g_maker = std::move(maker);
    g_injected.store(static_cast<bool>(g_maker));
}

void CmVideoBlockConverterFactories::Clear()
{
    InjectVideoFactory(nullptr);
}

std::unique_ptr<ImVideoFactory> CmVideoBlockConverterFactories::CreateInjectedVideoFactory(uint32_t codec)
{
    if (!g_injected.load())
        return nullptr;
    factory_maker_t maker;
    {
        // Copied under the lock but called after its release, so a maker may itself inject or
        // clear without deadlocking.
        const std::lock_guard<std::mutex> lock(g_lock);
        maker = g_maker;
    }
    // Empty if Clear ran between the flag check and the copy.
    return maker ? maker(codec) : nullptr;
}
} // namespace NmMediaProcessing
