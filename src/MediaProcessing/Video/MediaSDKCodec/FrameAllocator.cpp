/*
 * Connects the Media SDK's table of C callbacks to the virtual methods of an allocator object, and
 * finds a free frame in a frame table. The SDK hands `pthis` back as the first argument of each
 * callback, whose static function casts it and makes the virtual call. The object must therefore
 * outlive the SDK's use of the table.
 */
#include "MediaProcessing/Video/MediaSDKCodec/FrameAllocator.h"

namespace NmMediaProcessing
{
// The braces zero the whole base first, so fields not assigned below reach the SDK as zero.
CmFrameAllocationRedirector::CmFrameAllocationRedirector()
    : mfxFrameAllocator{}
{
    // The callbacks share their names with the operations they call.
    pthis = this;
    // Without the qualification, Alloc would mean the virtual method of this class, which hides
    // the function pointer in the base.
    mfxFrameAllocator::Alloc = RedirectAlloc;
    mfxFrameAllocator::Lock = RedirectLock;
    mfxFrameAllocator::Unlock = RedirectUnlock;
    mfxFrameAllocator::GetHDL = RedirectGetHDL;
    mfxFrameAllocator::Free = RedirectFree;
}

mfxStatus CmFrameAllocationRedirector::RedirectAlloc(mfxHDL self, mfxFrameAllocRequest* request,
                                                     mfxFrameAllocResponse* response)
{
    if (self == nullptr)
        return MFX_ERR_MEMORY_ALLOC;
    // `pthis` was stored as a pointer to this very class, so the cast from void* must name it and
    // not a derived class.
    return static_cast<CmFrameAllocationRedirector*>(self)->Alloc(request, response);
}

mfxStatus CmFrameAllocationRedirector::RedirectLock(mfxHDL self, mfxMemId id, mfxFrameData* data)
{
    if (self == nullptr)
        return MFX_ERR_MEMORY_ALLOC;
    return static_cast<CmFrameAllocationRedirector*>(self)->Lock(id, data);
}

mfxStatus CmFrameAllocationRedirector::RedirectUnlock(mfxHDL self, mfxMemId id, mfxFrameData* data)
{
    if (self == nullptr)
        return MFX_ERR_MEMORY_ALLOC;
    return static_cast<CmFrameAllocationRedirector*>(self)->Unlock(id, data);
}

mfxStatus CmFrameAllocationRedirector::RedirectGetHDL(mfxHDL self, mfxMemId id, mfxHDL* handle)
{
    if (self == nullptr)
        return MFX_ERR_MEMORY_ALLOC;
    return static_cast<CmFrameAllocationRedirector*>(self)->GetHDL(id, handle);
}

mfxStatus CmFrameAllocationRedirector::RedirectFree(mfxHDL self, mfxFrameAllocResponse* response)
{
    if (self == nullptr)
        return MFX_ERR_MEMORY_ALLOC;
    return static_cast<CmFrameAllocationRedirector*>(self)->Free(response);
}

// The table runs in ascending id order, so the first match has the smallest id. Nothing is
// reserved: until the frame's Locked count rises, the next call gives the same frame. When all are
// locked, `frame` is left as it was.
mfxStatus CmBaseFrameAllocator::FindFreeFrame(const CmFrameTable& frames, CmFramePtr& frame)
{
    for (const auto& [id, candidate] : frames)
        if (candidate->m_surface.Data.Locked == 0)
        {
            frame = candidate;
            return MFX_ERR_NONE;
        }
    return MFX_ERR_NOT_FOUND;
}
} // namespace NmMediaProcessing
