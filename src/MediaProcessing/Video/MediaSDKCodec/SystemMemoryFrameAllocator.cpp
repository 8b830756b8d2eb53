#include "MediaProcessing/Video/MediaSDKCodec/SystemMemoryFrameAllocator.h"

#include "Platform/Ipp/IppMemory.h"

#include <algorithm>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
uint32_t AlignTo32(uint32_t value)
{
    return (value + 31) & ~31u;
}
} // namespace

CmSystemMemoryFrameData::~CmSystemMemoryFrameData()
{
    if (m_buffer != nullptr)
        ippsFree(m_buffer);
}

uint8_t* CmSystemMemoryFrameData::Allocate(uint32_t size)
{
    if (m_buffer != nullptr)
        ippsFree(m_buffer);
    m_buffer = size == 0 ? nullptr : ippsMalloc_8u(static_cast<int>(size));
    return m_buffer;
}

uint32_t CmSystemMemoryFrameAllocator::BufferSize(uint32_t fourCC, uint32_t width, uint32_t height)
{
    if (fourCC != MFX_FOURCC_NV12)
        return 0;
    return AlignTo32(12 * AlignTo32(height) * AlignTo32(width) / 8);
}

mfxStatus CmSystemMemoryFrameAllocator::Alloc(mfxFrameAllocRequest* request, mfxFrameAllocResponse* response)
{
    if (request == nullptr || response == nullptr || (request->Type & MFX_MEMTYPE_SYSTEM_MEMORY) == 0)
        return MFX_ERR_INVALID_VIDEO_PARAM;
    const mfxFrameInfo& info = request->Info;
    const uint32_t width = AlignTo32(info.Width);
    const uint32_t size = BufferSize(info.FourCC, info.Width, info.Height);
    std::vector<uint64_t> created;
    for (uint32_t i = 0; i < request->NumFrameSuggested; ++i)
    {
        NmCountedPtr::CmCountedPtr<CmSystemMemoryFrameData> data(new CmSystemMemoryFrameData);
        uint8_t* buffer = data->Allocate(size);
        // Only NV12 gets a buffer; a frame without one has nothing for the SDK to write into.
        if (buffer == nullptr)
            return MFX_ERR_MEMORY_ALLOC;
        CmFramePtr frame(new CmSystemMemoryFrame(data));
        mfxFrameSurface1& surface = frame->m_surface;
        surface.Info = info;
        surface.Data.Y = buffer;
        surface.Data.PitchHigh = 0;
        surface.Data.Pitch = static_cast<mfxU16>(width);
        surface.Data.UV = buffer + static_cast<size_t>(info.Height) * width;
        surface.Data.V = surface.Data.UV + 1;
        frame->m_frameId = reinterpret_cast<uint64_t>(buffer);
        m_frames.emplace(frame->m_frameId, frame);
        created.push_back(frame->m_frameId);
    }
    response->NumFrameActual = request->NumFrameSuggested;
    response->mids = new mfxMemId[request->NumFrameSuggested];
    // In table order.
    uint32_t index = 0;
    for (const auto& [id, frame] : m_frames)
        if (std::find(created.begin(), created.end(), id) != created.end())
            response->mids[index++] = reinterpret_cast<mfxMemId>(id);
    return MFX_ERR_NONE;
}

mfxStatus CmSystemMemoryFrameAllocator::Lock(mfxMemId id, mfxFrameData* data)
{
    const auto found = m_frames.find(reinterpret_cast<uint64_t>(id));
    if (found == m_frames.end())
        return MFX_ERR_NOT_FOUND;
    *data = found->second->m_surface.Data;
    return MFX_ERR_NONE;
}

mfxStatus CmSystemMemoryFrameAllocator::Unlock(mfxMemId id, mfxFrameData* data)
{
    return Lock(id, data);
}

mfxStatus CmSystemMemoryFrameAllocator::Free(mfxFrameAllocResponse* response)
{
    m_frames.clear();
    if (response != nullptr)
    {
        response->mids = nullptr;
        response->NumFrameActual = 0;
    }
    return MFX_ERR_NONE;
}
} // namespace NmMediaProcessing
