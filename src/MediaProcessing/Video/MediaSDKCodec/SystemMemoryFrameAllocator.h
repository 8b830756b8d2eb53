#pragma once

#include "MediaProcessing/Video/MediaSDKCodec/FrameAllocator.h"

namespace NmMediaProcessing
{
// Frames in system memory, one aligned NV12 buffer each, which the decoder allocates for itself;
// a frame's id is its buffer's address, and the SDK sees no memory ids.
class CmSystemMemoryFrameAllocator : public CmBaseFrameAllocator
{
public:
    CmSystemMemoryFrameAllocator() = default;
    ~CmSystemMemoryFrameAllocator() override = default;

    // The response's mids is a new[] array the caller deletes.
    mfxStatus Alloc(mfxFrameAllocRequest* request, mfxFrameAllocResponse* response) override;
    // Both copy the frame's whole mfxFrameData into `data`.
    mfxStatus Lock(mfxMemId id, mfxFrameData* data) override;
    mfxStatus Unlock(mfxMemId id, mfxFrameData* data) override;
    mfxStatus GetHDL(mfxMemId, mfxHDL*) override { return MFX_ERR_UNSUPPORTED; }
    // Releases every frame, whatever the response names.
    mfxStatus Free(mfxFrameAllocResponse* response) override;
    mfxStatus GetFreeFrame(CmFramePtr& frame) override { return FindFreeFrame(m_frames, frame); }
    mfxStatus Init(CmFrameAllocatorParameters&) override { return MFX_ERR_UNSUPPORTED; }
    mfxStatus Close() override { return MFX_ERR_UNSUPPORTED; }

    // The buffer size of an NV12 frame of `width` x `height`.
    static uint32_t BufferSize(uint32_t fourCC, uint32_t width, uint32_t height);

private:
    CmFrameTable m_frames;
};
} // namespace NmMediaProcessing
