/*
 * Keeps one process-wide switch that stays on until cleared.
 */
#include "Platform/Direct3D11/SpanWriterFaults.h"

#include <atomic>

namespace NmPlatform
{
namespace
{
std::atomic<bool> g_perPixelOnly{false};
} // namespace

void CmSpanWriterFaults::InjectPerPixelOnly()
{
    g_perPixelOnly.store(true);
}

void CmSpanWriterFaults::Clear()
{
    g_perPixelOnly.store(false);
}

bool CmSpanWriterFaults::PerPixelOnly()
{
    // Relaxed order is enough, as the flag publishes no other data.
    return g_perPixelOnly.load(std::memory_order_relaxed);
}
} // namespace NmPlatform
