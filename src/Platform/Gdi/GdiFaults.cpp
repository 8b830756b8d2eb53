/*
 * Keeps one process-wide set of display values and planned call failures, which tests write
 * through the Inject calls and the drawing code reads through Fails and DeviceCaps. The three
 * display values are read and written under one lock. Planned failures go to the fault list, and
 * the count of live objects comes from the registry.
 */
#include "Platform/Gdi/GdiFaults.h"

#include "Platform/Gdi/Gdi.h"
#include "Platform/Gdi/GdiRegistry.h"
#include "Platform/Seam/FaultList.h"

#include <mutex>

namespace NmPlatform
{
namespace
{
struct SmSeam
{
    std::mutex m_lock;
    int m_bitsPerPixel = 32;
    int m_planes = 1;
    int m_rasterCaps = RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP;
    // The drawing calls fail without a code: only whether they fail is kept.
    CmFaultList<EmGdiCall, bool> m_failures;
};

SmSeam& Seam()
{
    static SmSeam seam;
    return seam;
}
} // namespace

void CmGdiFaults::InjectDisplay(int bitsPerPixel, int planes, int rasterCaps)
{
    SmSeam& seam = Seam();
    std::lock_guard<std::mutex> lock(seam.m_lock);
    seam.m_bitsPerPixel = bitsPerPixel;
    seam.m_planes = planes;
    seam.m_rasterCaps = rasterCaps;
}

void CmGdiFaults::InjectFailure(EmGdiCall call, uint32_t count, uint32_t skip)
{
    Seam().m_failures.Inject(call, true, count, skip);
}

void CmGdiFaults::Clear()
{
    SmSeam& seam = Seam();
    std::lock_guard<std::mutex> lock(seam.m_lock);
    // These repeat the starting values in SmSeam; change both together, or a cleared seam differs
    // from a fresh one.
    seam.m_bitsPerPixel = 32;
    seam.m_planes = 1;
    seam.m_rasterCaps = RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP;
    seam.m_failures.Clear();
}

int64_t CmGdiFaults::LiveObjectCount()
{
    return NmGdi::LiveObjects();
}

bool CmGdiFaults::Fails(EmGdiCall call)
{
    return Seam().m_failures.Take(call).has_value();
}

int CmGdiFaults::DeviceCaps(int index)
{
    SmSeam& seam = Seam();
    std::lock_guard<std::mutex> lock(seam.m_lock);
    switch (index)
    {
    case BITSPIXEL: return seam.m_bitsPerPixel;
    case PLANES: return seam.m_planes;
    case RASTERCAPS: return seam.m_rasterCaps;
    // An index not listed reads as 0, with no error set.
    default: return 0;
    }
}
} // namespace NmPlatform
