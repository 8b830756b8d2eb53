/*
 * Hands out surfaces and takes them back for reuse instead of creating a texture for each picture.
 * GetSurface looks for a match in the free list and otherwise asks the factory; either way the
 * shared_ptr's deleter returns the surface through RecycleSurface. Requests also trigger the
 * clean-up that passes long-idle surfaces to worker threads for deletion. The lock guards the free
 * list and the pending deletions, and the count of outstanding surfaces keeps the pool alive after
 * its owner lets go.
 */
#include "MediaProcessing/Video/DxSurface/DxSurfacePool.h"

#include "Platform/Clock/Clock.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>

namespace NmMediaProcessing
{
using NmThread::CmCriticalSectionScope;

namespace
{
constexpr int64_t Millisecond = 1'000'000;
constexpr uint32_t WorkerCount = 4;
// Sides below 2 are raised to it, so a request for 0 x 1 yields a 2 x 2 surface.
constexpr uint64_t SmallestSide = 2;
constexpr uint32_t Bgra = DXGI_FORMAT_B8G8R8A8_UNORM;

int64_t Now()
{
    return NmPlatform::CmClock::MonotonicNanoseconds();
}
} // namespace

std::shared_ptr<CmDxSurfacePool> CmDxSurfacePool::Create(std::shared_ptr<ImDxSurfaceFactory> factory)
{
    // The deleter calls Release instead of deleting, because surfaces still in use need the pool
    // when they come back.
    return std::shared_ptr<CmDxSurfacePool>(new CmDxSurfacePool(std::move(factory)),
                                            [](CmDxSurfacePool* pool) { pool->Release(); });
}

// The recycler holds a plain pointer to the pool, which works because the pool is not deleted
// while surfaces are outstanding. Times are in nanoseconds: a surface may idle for 1.1 seconds,
// and clean-ups are at least 0.3 seconds apart.
CmDxSurfacePool::CmDxSurfacePool(std::shared_ptr<ImDxSurfaceFactory> factory)
    : m_recycler([this](CmDxSurface* surface) { RecycleSurface(surface); })
    , m_idleLimit(1'100 * Millisecond)
    , m_cleanUpInterval(300 * Millisecond)
    , m_lastCleanUp(Now())
    , m_factory(std::move(factory))
{
    m_workers.Start(WorkerCount);
}

CmDxSurfacePool::~CmDxSurfacePool()
{
    DestroyFreeSurfaces();
    // The loop below reads the deletions without the lock, so the workers have to be stopped
    // first.
    m_workers.Stop();
    // Stopping drops the deletions no worker had taken yet; they are done here instead of leaking
    // their textures.
    for (CmDxSurface* surface : m_backgroundDeletions)
        delete surface;
    m_backgroundDeletions.clear();
    m_factory.reset();
}

std::shared_ptr<CmDxSurface> CmDxSurfacePool::GetSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat,
                                                         uint32_t subColorFormat, uint32_t kind)
{
    bool reused = false;
    return GetSurface(width, height, dxgiFormat, subColorFormat, kind, reused);
}

std::shared_ptr<CmDxSurface> CmDxSurfacePool::GetSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat,
                                                         uint32_t subColorFormat, uint32_t kind, bool& reused)
{
    // Raised before the search, so lookup and creation agree; otherwise a request for side 1 would
    // miss the free surface of side 2 made for it earlier.
    width = std::max(width, SmallestSide);
    height = std::max(height, SmallestSide);
    // Counted before the surface is handed out, since its return takes one off again.
    m_outstandingCount.fetch_add(1, std::memory_order_acq_rel);
    if (std::shared_ptr<CmDxSurface> found = FindFreeSurface(width, height, dxgiFormat, kind))
    {
        reused = true;
        return found;
    }
    reused = false;
    try
    {
        return std::shared_ptr<CmDxSurface>(m_factory->CreateSurface(width, height, dxgiFormat, subColorFormat, kind),
                                            m_recycler);
    }
    catch (...)
    {
        // When the factory throws, there is no surface to come back and lower the count, and a
        // released pool would wait for it in vain.
        m_outstandingCount.fetch_sub(1, std::memory_order_acq_rel);
        throw;
    }
}

std::shared_ptr<CmDxSurface> CmDxSurfacePool::FindFreeSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat,
                                                              uint32_t kind)
{
    CmCriticalSectionScope scope(m_lock, true);
    std::shared_ptr<CmDxSurface> found;
    // The list runs from the latest return to the oldest, so the first match is the one used most
    // recently and the rest age towards the back.
    for (auto it = m_freeSurfaces.begin(); it != m_freeSurfaces.end(); ++it)
    {
        const SmDxSurfaceSize size = it->m_surface->Size();
        if (size.m_width == width && size.m_height == height && it->m_surface->DXGIFormat() == dxgiFormat &&
            it->m_surface->SurfaceKind() == kind)
        {
            // Each loan gets a new shared_ptr with the recycler, so the surface comes back again
            // afterwards.
            found = std::shared_ptr<CmDxSurface>(it->m_surface, m_recycler);
            m_freeSurfaces.erase(it);
            break;
        }
    }
    const int64_t now = Now();
    // A match has already left the list, so the clean-up cannot destroy the surface about to be
    // returned.
    if (now - m_lastCleanUp >= m_cleanUpInterval)
        CleanUpOldSurface(now);
    return found;
}

// Expects the caller to hold the lock. It removes at most one surface per call, which spreads the
// cost of a shrinking pool over several requests.
void CmDxSurfacePool::CleanUpOldSurface(int64_t now)
{
    // The size test also guarantees that back() has an element. A surface idle for 1.0 second
    // stays, one idle for 1.2 seconds goes.
    if (m_freeSurfaces.size() > m_minimumFreeCount && now - m_freeSurfaces.back().m_releasedAt > m_idleLimit)
    {
        CmDxSurface* oldest = m_freeSurfaces.back().m_surface;
        m_freeSurfaces.pop_back();
        if (oldest->CanReleaseInBackground())
        {
            // Listed before the job is queued, so the job finds an entry to take.
            m_backgroundDeletions.push_back(oldest);
            m_workers.Enqueue([this] { DeleteOneInBackground(); });
        }
        else
        {
            delete oldest;
        }
    }
    // Set even when nothing was removed, so the next check waits a full interval.
    m_lastCleanUp = now;
}

void CmDxSurfacePool::DeleteOneInBackground()
{
    CmDxSurface* surface = nullptr;
    {
        CmCriticalSectionScope scope(m_lock, true);
        if (m_backgroundDeletions.empty())
            return;
        // A job takes whichever entry is last, not a particular one; one job is queued per entry,
        // so the numbers match.
        surface = m_backgroundDeletions.back();
        m_backgroundDeletions.pop_back();
    }
    // Deleted after the lock is gone, so releasing a texture does not hold up requests.
    delete surface;
}

// Runs on whichever thread drops the last reference to a surface.
void CmDxSurfacePool::RecycleSurface(CmDxSurface* surface)
{
    bool deletePool = false;
    {
        CmCriticalSectionScope scope(m_lock, true);
        m_freeSurfaces.push_front({surface, Now()});
        const NmTimeStamp::CmTimeStamp minimum = NmTimeStamp::CmTimeStamp::FromTicks(0);
        // Reset under the same lock as the insertion, so no request can pick up the surface with
        // its old times.
        surface->SetTimeStamp(minimum);
        surface->SetSecondaryTimeStamp(minimum);
        surface->SetKeyFrame(false);
        surface->SetFrameId(0);
        // fetch_sub returns the count before the subtraction, so 1 means this was the last surface
        // out. With two out at Release, the first return sees 2 and the second sees 1 and deletes
        // the pool.
        deletePool = m_outstandingCount.fetch_sub(1, std::memory_order_acq_rel) == 1 &&
                     m_releaseRequested.load(std::memory_order_acquire);
    }
    // Outside the lock, which goes with the pool.
    if (deletePool)
        delete this;
}

std::shared_ptr<CmDxSurface> CmDxSurfacePool::CopyToDevice(const std::shared_ptr<CmDxSurface>& source, bool anyFormat)
{
    if (!anyFormat && source->DXGIFormat() != Bgra)
        throw NmError::CmSystemError(QM_LOCATION, "CmDxSurfacePool::CopyToDevice only handles BGRA");
    // Within one adapter the surface itself is returned, not a copy. Flushing submits its pending
    // work, so another device on the adapter can see the result.
    if (source->IsSameAdapter(*m_factory->DeviceInfo()))
    {
        source->Flush();
        return source;
    }
    const SmDxSurfaceSize size = source->Size();
    std::shared_ptr<CmDxSurface> copy =
        GetSurface(size.m_width, size.m_height, source->DXGIFormat(), source->SubColorFormat(), source->SurfaceKind());
    source->CopyDevice2Device(copy);
    return copy;
}

std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> CmDxSurfacePool::DeviceInfo()
{
    return m_factory->DeviceInfo();
}

void CmDxSurfacePool::DestroyFreeSurfaces()
{
    CmCriticalSectionScope scope(m_lock, true);
    for (const SmFreeSurface& free : m_freeSurfaces)
        delete free.m_surface;
    m_freeSurfaces.clear();
}

void CmDxSurfacePool::Release()
{
    {
        CmCriticalSectionScope scope(m_lock, true);
        // Checked under the lock that RecycleSurface holds while counting down, so either this
        // call or the last return deletes the pool, not both.
        if (m_outstandingCount.load(std::memory_order_acquire) > 0)
        {
            m_releaseRequested.store(true, std::memory_order_release);
            return;
        }
    }
    delete this;
}
} // namespace NmMediaProcessing
