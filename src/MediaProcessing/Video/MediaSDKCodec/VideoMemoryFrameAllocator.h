#pragma once

#include "MediaProcessing/Video/MediaSDKCodec/FrameAllocator.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/D3D11.h"

#include <vector>

namespace NmMediaProcessing
{
// Frames in Direct3D 11 video memory for a Media SDK session: each an NV12 surface of the device
// entry given by Init, identified to the SDK by the integers 1, 2, 3 ... as memory ids. Every
// allocation answered keeps its id list, to which its response's mids point.
class CmVideoMemoryFrameAllocator : public CmBaseFrameAllocator
{
public:
    CmVideoMemoryFrameAllocator() = default;
    ~CmVideoMemoryFrameAllocator() override;

    mfxStatus Alloc(mfxFrameAllocRequest* request, mfxFrameAllocResponse* response) override;
    mfxStatus Lock(mfxMemId id, mfxFrameData* data) override;
    mfxStatus Unlock(mfxMemId id, mfxFrameData* data) override;
    // The handle is an mfxHDLPair: the frame's texture and subresource 0.
    mfxStatus GetHDL(mfxMemId id, mfxHDL* handle) override;
    mfxStatus Free(mfxFrameAllocResponse* response) override;
    mfxStatus GetFreeFrame(CmFramePtr& frame) override;
    // Takes the device entry of CmVideoMemoryFrameAllocatorParameters and turns on the
    // multithread protection of its immediate context.
    mfxStatus Init(CmFrameAllocatorParameters& parameters) override;
    mfxStatus Close() override;

private:
    CmVideoMemoryFrame* Find(mfxMemId id) const;

    CmFrameTable m_frames;
    std::vector<std::vector<uint64_t>> m_allocations;
    std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> m_device;
    NmPlatform::CmComPtr<ID3D11DeviceContext> m_immediateContext;
};
} // namespace NmMediaProcessing
