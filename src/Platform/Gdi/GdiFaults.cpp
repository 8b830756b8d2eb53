#include "Platform/Gdi/GdiFaults.h"

#include "Platform/Gdi/Gdi.h"
#include "Platform/Gdi/GdiRegistry.h"

#include <array>
#include <mutex>

namespace NmPlatform
{
namespace
{
struct SmFailures
{
    uint32_t m_skip = 0;
    uint32_t m_count = 0;
};

struct SmSeam
{
    std::mutex m_lock;
    int m_bitsPerPixel = 32;
    int m_planes = 1;
    int m_rasterCaps = RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP;
    std::array<SmFailures, static_cast<size_t>(EmGdiCall::Count)> m_failures{};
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
    SmSeam& seam = Seam();
    std::lock_guard<std::mutex> lock(seam.m_lock);
    seam.m_failures.at(static_cast<size_t>(call)) = {skip, count};
}

void CmGdiFaults::Clear()
{
    SmSeam& seam = Seam();
    std::lock_guard<std::mutex> lock(seam.m_lock);
    seam.m_bitsPerPixel = 32;
    seam.m_planes = 1;
    seam.m_rasterCaps = RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP;
    seam.m_failures.fill({});
}

int64_t CmGdiFaults::LiveObjectCount()
{
    return NmGdi::LiveObjects();
}

bool CmGdiFaults::Fails(EmGdiCall call)
{
    SmSeam& seam = Seam();
    std::lock_guard<std::mutex> lock(seam.m_lock);
    SmFailures& failures = seam.m_failures.at(static_cast<size_t>(call));
    if (failures.m_skip > 0)
    {
        --failures.m_skip;
        return false;
    }
    if (failures.m_count == 0)
        return false;
    --failures.m_count;
    return true;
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
    default: return 0;
    }
}
} // namespace NmPlatform
