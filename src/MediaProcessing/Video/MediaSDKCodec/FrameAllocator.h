#pragma once

#include "MediaProcessing/Video/HardwareInformation/DX11DeviceInfo.h"
#include "MediaProcessing/Video/MediaSDKCodec/Frame.h"
#include "Platform/MediaSdk/MediaSdk.h"
#include "Primitives/Common/CountedPtr.h"

#include <cstdint>
#include <map>
#include <memory>

// The frame stores of the Media SDK decoder and the callback table through which the Media SDK
// reaches them. Every operation answers an mfxStatus and throws nothing, except the surface
// creation of a video-memory allocation.
namespace NmMediaProcessing
{
using CmFramePtr = NmCountedPtr::CmCountedPtr<CmBaseFrame>;
// Frames by id, in ascending id order.
using CmFrameTable = std::map<uint64_t, CmFramePtr>;

// Exposes an object as the Media SDK's mfxFrameAllocator: each callback casts `pthis` back and
// calls the virtual operation of its name. The address of this base is what the SDK is given.
class CmFrameAllocationRedirector : public mfxFrameAllocator
{
public:
    CmFrameAllocationRedirector();
    CmFrameAllocationRedirector(const CmFrameAllocationRedirector&) = delete;
    CmFrameAllocationRedirector& operator=(const CmFrameAllocationRedirector&) = delete;

    virtual mfxStatus Alloc(mfxFrameAllocRequest* request, mfxFrameAllocResponse* response) = 0;
    virtual mfxStatus Lock(mfxMemId id, mfxFrameData* data) = 0;
    virtual mfxStatus Unlock(mfxMemId id, mfxFrameData* data) = 0;
    virtual mfxStatus GetHDL(mfxMemId id, mfxHDL* handle) = 0;
    virtual mfxStatus Free(mfxFrameAllocResponse* response) = 0;
    virtual ~CmFrameAllocationRedirector() = default;

private:
    static mfxStatus RedirectAlloc(mfxHDL self, mfxFrameAllocRequest* request, mfxFrameAllocResponse* response);
    static mfxStatus RedirectLock(mfxHDL self, mfxMemId id, mfxFrameData* data);
    static mfxStatus RedirectUnlock(mfxHDL self, mfxMemId id, mfxFrameData* data);
    static mfxStatus RedirectGetHDL(mfxHDL self, mfxMemId id, mfxHDL* handle);
    static mfxStatus RedirectFree(mfxHDL self, mfxFrameAllocResponse* response);
};

class CmFrameAllocatorParameters
{
public:
    virtual ~CmFrameAllocatorParameters() = default;
};

class CmVideoMemoryFrameAllocatorParameters : public CmFrameAllocatorParameters
{
public:
    explicit CmVideoMemoryFrameAllocatorParameters(std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device)
        : m_device(std::move(device))
    {
    }
    const std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo>& Device() const { return m_device; }

private:
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device;
};

class CmBaseFrameAllocator : public CmFrameAllocationRedirector
{
public:
    // The unlocked frame of the smallest id, or MFX_ERR_NOT_FOUND when the SDK holds them all.
    virtual mfxStatus GetFreeFrame(CmFramePtr& frame) = 0;
    virtual mfxStatus Init(CmFrameAllocatorParameters& parameters) = 0;
    virtual mfxStatus Close() = 0;

protected:
    static mfxStatus FindFreeFrame(const CmFrameTable& frames, CmFramePtr& frame);
};
} // namespace NmMediaProcessing
