#include "MediaProcessing/Video/MediaSDKCodec/VideoMemoryFrameAllocator.h"

#include <algorithm>

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t Nv12SubColorFormat = 2;
} // namespace

CmVideoMemoryFrameAllocator::~CmVideoMemoryFrameAllocator()
{
    m_immediateContext.Reset();
    m_device.reset();
    m_allocations.clear();
    m_frames.clear();
}

CmVideoMemoryFrame* CmVideoMemoryFrameAllocator::Find(mfxMemId id) const
{
    const auto found = m_frames.find(reinterpret_cast<uint64_t>(id));
    return found == m_frames.end() ? nullptr : static_cast<CmVideoMemoryFrame*>(found->second.Get());
}

mfxStatus CmVideoMemoryFrameAllocator::Init(CmFrameAllocatorParameters& parameters)
{
    auto* video = dynamic_cast<CmVideoMemoryFrameAllocatorParameters*>(&parameters);
    if (video == nullptr)
        return MFX_ERR_NOT_INITIALIZED;
    m_device = video->Device();
    m_immediateContext.Reset();
    m_device->m_device->GetImmediateContext(m_immediateContext.ReleaseAndGetAddressOf());
    NmPlatform::CmComPtr<ID3D10Multithread> multithread;
    if (m_immediateContext.As(multithread) < 0 || !multithread)
        return MFX_ERR_DEVICE_FAILED;
    multithread->SetMultithreadProtected(1);
    return MFX_ERR_NONE;
}

mfxStatus CmVideoMemoryFrameAllocator::Alloc(mfxFrameAllocRequest* request, mfxFrameAllocResponse* response)
{
    if (request == nullptr || response == nullptr)
        return MFX_ERR_NULL_PTR;
    if ((request->Type & (MFX_MEMTYPE_DXVA2_DECODER_TARGET | MFX_MEMTYPE_DXVA2_PROCESSOR_TARGET)) == 0)
        return MFX_ERR_INVALID_VIDEO_PARAM;
    if (request->Info.FourCC != MFX_FOURCC_NV12)
        return MFX_ERR_UNSUPPORTED;
    if (!m_device)
        return MFX_ERR_NOT_INITIALIZED;
    m_allocations.emplace_back();
    std::vector<uint64_t>& ids = m_allocations.back();
    response->NumFrameActual = 0;
    const uint32_t kind =
        (request->Type & MFX_MEMTYPE_DXVA2_PROCESSOR_TARGET) != 0 ? DxSurfaceCpuInput : DxSurfaceDecoderOutput;
    for (uint32_t i = 0; i < request->NumFrameSuggested; ++i)
    {
        auto surface = std::make_shared<CmDxSurface>(request->Info.Width, request->Info.Height, DXGI_FORMAT_NV12,
                                                     Nv12SubColorFormat, m_device, kind);
        NmCountedPtr::CmCountedPtr<CmVideoMemoryFrameData> data(new CmVideoMemoryFrameData(std::move(surface)));
        CmFramePtr frame(new CmVideoMemoryFrame(data));
        const uint64_t id = m_frames.empty() ? 1 : m_frames.rbegin()->first + 1;
        frame->m_surface.Info = request->Info;
        frame->m_frameId = id;
        frame->m_surface.Data.MemId = reinterpret_cast<mfxMemId>(id);
        m_frames.emplace(id, frame);
        ids.push_back(id);
        ++response->NumFrameActual;
    }
    response->mids = reinterpret_cast<mfxMemId*>(ids.data());
    return MFX_ERR_NONE;
}

mfxStatus CmVideoMemoryFrameAllocator::Lock(mfxMemId id, mfxFrameData* data)
{
    CmVideoMemoryFrame* frame = Find(id);
    if (frame == nullptr)
        return MFX_ERR_NOT_FOUND;
    const std::shared_ptr<CmDxSurface>& surface = frame->Data()->Surface();
    surface->Map(true);
    const std::vector<SmDxSurfaceMappingPlane>& planes = surface->MappingData();
    data->Pitch = static_cast<mfxU16>(planes.front().m_rowPitch);
    data->Y = planes.front().m_data;
    data->UV = planes.back().m_data;
    data->V = data->UV + 1;
    return MFX_ERR_NONE;
}

mfxStatus CmVideoMemoryFrameAllocator::Unlock(mfxMemId id, mfxFrameData* data)
{
    CmVideoMemoryFrame* frame = Find(id);
    if (frame == nullptr)
        return MFX_ERR_NOT_FOUND;
    frame->Data()->Surface()->Unmap(true);
    data->Pitch = 0;
    data->Y = nullptr;
    data->UV = nullptr;
    data->V = nullptr;
    data->A = nullptr;
    return MFX_ERR_NONE;
}

mfxStatus CmVideoMemoryFrameAllocator::GetHDL(mfxMemId id, mfxHDL* handle)
{
    if (handle == nullptr)
        return MFX_ERR_NULL_PTR;
    CmVideoMemoryFrame* frame = Find(id);
    if (frame == nullptr)
        return MFX_ERR_INVALID_HANDLE;
    auto* pair = reinterpret_cast<mfxHDLPair*>(handle);
    pair->first = frame->Data()->Surface()->Texture().get();
    pair->second = nullptr;
    return MFX_ERR_NONE;
}

mfxStatus CmVideoMemoryFrameAllocator::Free(mfxFrameAllocResponse* response)
{
    if (response == nullptr || response->mids == nullptr)
        return MFX_ERR_INVALID_HANDLE;
    for (uint32_t i = 0; i < response->NumFrameActual; ++i)
        m_frames.erase(reinterpret_cast<uint64_t>(response->mids[i]));
    const auto list =
        std::find_if(m_allocations.begin(), m_allocations.end(),
                     [&](const std::vector<uint64_t>& ids)
                     { return reinterpret_cast<mfxMemId*>(const_cast<uint64_t*>(ids.data())) == response->mids; });
    if (list != m_allocations.end())
        m_allocations.erase(list);
    response->mids = nullptr;
    response->NumFrameActual = 0;
    return MFX_ERR_NONE;
}

mfxStatus CmVideoMemoryFrameAllocator::GetFreeFrame(CmFramePtr& frame)
{
    return FindFreeFrame(m_frames, frame);
}

mfxStatus CmVideoMemoryFrameAllocator::Close()
{
    m_immediateContext.Reset();
    m_frames.clear();
    m_allocations.clear();
    return MFX_ERR_NONE;
}
} // namespace NmMediaProcessing
