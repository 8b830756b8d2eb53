/*
 * Holds a single process-wide flag, off at start and kept until cleared.
 */
#include "Platform/Direct3D11/SpanWriterPath.h"

#include <atomic>

namespace NmPlatform
{
namespace
{
std::atomic<bool> g_perPixelOnly{false};
} // namespace

void CmSpanWriterPath::InjectPerPixelOnly()
{
    g_perPixelOnly.store(true);
}

void CmSpanWriterPath::Clear()
{
    g_perPixelOnly.store(false);
}

bool CmSpanWriterPath::PerPixelOnly()
{
    // No other memory depends on this flag, so relaxed order suffices.
    return g_perPixelOnly.load(std::memory_order_relaxed);
}
} // namespace NmPlatform
