#pragma once

#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceFactory.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/ThreadPool.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace NmMediaProcessing
{
// Surfaces of one device entry for the pictures of decoders and passes, reused by shape. A
// surface handed out comes back to the pool when its last reference goes, on whatever thread
// drops it; the next request of the same size, format and kind takes the most recently returned
// one, so a steady stream cycles a few surfaces. Surfaces idle longer than 1.1 s are destroyed one
// per request at most every 300 ms, never below one free surface; an idle pool keeps its
// surfaces. Destruction of surfaces that allow it runs on the pool's 4 worker threads, so a slow
// texture release does not stall a decoder.
//
// Owners hold a pool through Create's pointer, whose deleter calls Release: the pool then lives
// until its owner has let go and every surface it handed out has come back. Safe from any thread;
// one lock guards the free list and the release state.
class CmDxSurfacePool
{
public:
    // A pool on the heap held the owners' way.
    static std::shared_ptr<CmDxSurfacePool> Create(std::shared_ptr<ImDxSurfaceFactory> factory);

    explicit CmDxSurfacePool(std::shared_ptr<ImDxSurfaceFactory> factory);
    CmDxSurfacePool(const CmDxSurfacePool&) = delete;
    CmDxSurfacePool& operator=(const CmDxSurfacePool&) = delete;
    // Deletes the free surfaces and those still waiting for a worker, stops the workers, then lets
    // the factory go.
    virtual ~CmDxSurfacePool();

    // A surface of at least 2 x 2; a reused one keeps the sub-colour format it had. Errors of the
    // factory pass to the caller.
    std::shared_ptr<CmDxSurface> GetSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat,
                                            uint32_t subColorFormat, uint32_t kind);
    // The same, telling whether a free surface was reused.
    std::shared_ptr<CmDxSurface> GetSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat,
                                            uint32_t subColorFormat, uint32_t kind, bool& reused);
    // `source` on this pool's adapter: the source itself, flushed. Otherwise a surface of this pool
    // with the source's picture and attributes. Only B8G8R8A8 sources unless `anyFormat`:
    // NmError::CmSystemError "CmDxSurfacePool::CopyToDevice only handles BGRA".
    std::shared_ptr<CmDxSurface> CopyToDevice(const std::shared_ptr<CmDxSurface>& source, bool anyFormat);
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> DeviceInfo();
    // Deletes every free surface; surfaces in use stay.
    void DestroyFreeSurfaces();
    // The owner's end of the pool: deletes it now, or when the last surface out comes back.
    void Release();

private:
    struct SmFreeSurface
    {
        CmDxSurface* m_surface;
        int64_t m_releasedAt; // monotonic nanoseconds
    };

    std::shared_ptr<CmDxSurface> FindFreeSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t kind);
    void CleanUpOldSurface(int64_t now);
    void RecycleSurface(CmDxSurface* surface);
    void DeleteOneInBackground();

    std::deque<SmFreeSurface> m_freeSurfaces; // most recently returned first
    std::function<void(CmDxSurface*)> m_recycler;
    int64_t m_idleLimit;       // nanoseconds
    int64_t m_cleanUpInterval; // nanoseconds
    uint64_t m_minimumFreeCount = 1;
    int64_t m_lastCleanUp;
    NmThread::CmCriticalSection m_lock;
    std::shared_ptr<ImDxSurfaceFactory> m_factory;
    std::atomic<uint32_t> m_outstandingCount{0};
    std::atomic<bool> m_releaseRequested{false};
    // Surfaces given to the workers and not yet deleted, under the lock; the destructor deletes
    // those the stopped workers never reached.
    std::vector<CmDxSurface*> m_backgroundDeletions;
    NmThread::CmThreadPool m_workers;
};
} // namespace NmMediaProcessing
