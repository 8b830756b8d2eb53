/*
 * Draws pictures into numbered back buffers on a Direct3D 11 device and reaches the same buffers
 * from a Direct3D 9 device. Construction picks the adapter, creates both devices and a surface
 * pool, and retries the whole sequence on failure. Afterwards CreateBackBuffer takes a surface
 * from the pool and files it under a new id, which the drawing, mapping and flushing calls look
 * up. Some calls throw std::out_of_range for an unknown id, while others ignore it or return null,
 * so check which lookup a method uses before relying on it.
 */
#include "Toolkits/Renderer/Dx11GraphicsContext.h"

#include "MediaProcessing/Video/DxSurface/DxSurfaceFactory.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "MediaProcessing/Video/HardwareInformation/DX9Information.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Direct3D11/D3D11Pipeline.h"
#include "Primitives/Common/Error.h"

#include <algorithm>
#include <optional>

namespace NmToolkit
{
namespace
{
using NmHardwareInformation::CmDX11Information;
using NmHardwareInformation::CmDX9Information;

constexpr uint32_t BackBufferFormat = 87; // DXGI_FORMAT_B8G8R8A8_UNORM
constexpr uint32_t BackBufferKind = 2;
// Components are in red, green, blue, alpha order whatever the texture's byte order; alpha 1 is
// stored as 255.
constexpr float OpaqueBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
} // namespace

CmDx11GraphicsContext::CmDx11GraphicsContext(const NmCommon::CmExtent<int32_t>&)
{
    // Keeps a copy of the error, since the caught object does not outlive its handler. Only
    // CmError is retried; any other exception leaves the constructor at once.
    std::optional<NmError::CmError> lastError;
    for (uint32_t attempt = 1;; ++attempt)
    {
        try
        {
            if (attempt > 1)
            {
                // Requested only from the second attempt on, so a first success uses the objects
                // as they are.
                CmDX9Information::Instance()->RequestDirect3DObjectRecreation();
                CmDX11Information::Instance()->RequestFactoryRecreation();
            }
            CreateDevices();
            return;
        }
        catch (const NmError::CmError& error)
        {
            lastError.emplace(error);
        }
        // Tested before the sleep, so the last failure is thrown without a further wait: eleven
        // attempts have ten pauses, ten seconds in all.
        if (attempt == Attempts)
            throw NmError::CmError(*lastError);
        NmPlatform::CmClock::Sleep(RetryMilliseconds);
    }
}

// Replaces both devices and the pool, so a retry can run it again after a partial failure. A
// CmError from any step goes to the constructor's loop.
void CmDx11GraphicsContext::CreateDevices()
{
    CmDX9Information* d3d9 = CmDX9Information::Instance();
    CmDX11Information* d3d11 = CmDX11Information::Instance();
    d3d9->RefreshAdapters();
    d3d11->RefreshAdapters();
    const int32_t index = d3d11->GetDeviceIndexWithMostDisplaysAttached();
    // Adapter indices of the two APIs need not agree, so the output name links them: the Direct3D
    // 9 device is created on the adapter found under that name.
    const std::string outputName = d3d11->GetDeviceFirstOutputNameByIndex(index);
    m_d3d9Device = d3d9->CreateDeviceByAdapterId(d3d9->GetDeviceIndexByName(outputName));
    auto factory = std::make_shared<NmMediaProcessing::CmDxSurfaceFactory>(
        d3d11->CreateDeviceByDX11Index(static_cast<uint32_t>(index)));
    m_surfacePool = NmMediaProcessing::CmDxSurfacePool::Create(std::move(factory));
}

CmDx11GraphicsContext::~CmDx11GraphicsContext()
{
    // Unmapping needs the entries, so it precedes the clear. The clear then drops this context's
    // references to the surfaces before the pool destroys its free ones.
    UnmapMappedBackBuffers();
    m_backBuffers.clear();
    if (m_surfacePool)
        m_surfacePool->DestroyFreeSurfaces();
}

void CmDx11GraphicsContext::UnmapMappedBackBuffers()
{
    // UnmapBackBuffer changes an entry but neither adds nor erases one, so the iteration stays
    // valid.
    for (auto& [id, buffer] : m_backBuffers)
        if (buffer.mapCount != 0)
            UnmapBackBuffer(id);
}

// Leaves the devices, the pool and the id counter in place: new back buffers can be created at
// once, and an id from before the release never names one of them.
void CmDx11GraphicsContext::ReleaseBackBuffers()
{
    UnmapMappedBackBuffers();
    m_backBuffers.clear();
    m_surfacePool->DestroyFreeSurfaces();
}

NmCommon::CmExtent<int32_t> CmDx11GraphicsContext::GetBackBufferExtent(uint32_t id)
{
    return m_backBuffers.at(id).extent;
}

uint32_t CmDx11GraphicsContext::CreateBackBuffer(const NmCommon::CmExtent<int32_t>& extent)
{
    const uint32_t id = m_nextId++;
    SmBackBuffer& buffer = m_backBuffers[id];
    buffer.extent = extent;
    // The pool is asked for sides of at least zero, as a negative one would become huge when cast
    // to unsigned. The stored extent keeps its sign.
    buffer.surface = m_surfacePool->GetSurface(static_cast<uint64_t>(std::max(extent.width, 0)),
                                               static_cast<uint64_t>(std::max(extent.height, 0)), BackBufferFormat, 0,
                                               BackBufferKind);
    // A negative side moves its far edge instead.
    SmRenderRect whole{0, 0, extent.width, extent.height};
    // An extent of -4 by 3 gives {0, 0, -4, 3} and after the swap {-4, 0, 0, 3}, so left never
    // exceeds right.
    if (whole.right < 0)
        std::swap(whole.left, whole.right);
    if (whole.bottom < 0)
        std::swap(whole.top, whole.bottom);
    // A new buffer starts opaque black whatever pixels the pool's surface held.
    Clear(buffer, whole);
    return id;
}

void CmDx11GraphicsContext::MapBackBuffer(uint32_t id)
{
    SmBackBuffer& buffer = m_backBuffers.at(id);
    // Only the first of nested maps touches the surface; later ones just raise the count and share
    // the same pointer.
    if (buffer.mapCount == 0)
    {
        try
        {
            buffer.surface->Map(true);
            const std::vector<NmMediaProcessing::SmDxSurfaceMappingPlane>& planes = buffer.surface->MappingData();
            if (!planes.empty())
            {
                buffer.mappedData = planes[0].m_data;
                buffer.rowPitch = static_cast<uint32_t>(planes[0].m_rowPitch);
            }
        }
        catch (const NmError::CmError&)
        {
            // The caller sees a null pointer from GetMappedBackBuffer.
        }
    }
    // Counted even when mapping failed, so callers pair each map with one unmap without checking
    // for success.
    ++buffer.mapCount;
}

void CmDx11GraphicsContext::UnmapBackBuffer(uint32_t id)
{
    SmBackBuffer& buffer = m_backBuffers.at(id);
    // Held at zero: a surplus unmap computes -1, is raised to 0 and goes on to the surface, whose
    // error is swallowed below.
    buffer.mapCount = std::max(buffer.mapCount - 1, 0);
    if (buffer.mapCount != 0)
        return;
    try
    {
        buffer.surface->Unmap(true);
    }
    catch (const NmError::CmError&)
    {
        // Not mapped, or the device failed: nothing is left to release.
    }
    // Reset even after a failed unmap, so GetMappedBackBuffer can't return a pointer from an ended
    // mapping.
    buffer.mappedData = nullptr;
    buffer.rowPitch = 0;
}

std::shared_ptr<NmMediaProcessing::CmDxSurface> CmDx11GraphicsContext::GetBackBufferSurface(uint32_t id)
{
    // With no back buffers at all the answer is null; once there is one, an unknown id throws.
    if (m_backBuffers.empty())
        return nullptr;
    return m_backBuffers.at(id).surface;
}

ImGraphicsContext::SmMappedBackBuffer CmDx11GraphicsContext::GetMappedBackBuffer(uint32_t id)
{
    const SmBackBuffer& buffer = m_backBuffers.at(id);
    return {buffer.mappedData, buffer.rowPitch};
}

IDirect3DSurface9* CmDx11GraphicsContext::GetD3D9Surface(uint32_t id)
{
    const auto found = m_backBuffers.find(id);
    if (found == m_backBuffers.end() || !found->second.surface)
        return nullptr;
    return found->second.surface->D3D9Surface(m_d3d9Device->m_device.Get());
}

// Returns the rectangle unchanged on every path, so the result does not tell whether anything was
// drawn. An empty rectangle or unknown id draws nothing, and a missing source or texture clears
// the rectangle instead.
SmRenderRect CmDx11GraphicsContext::DrawSurface(const std::shared_ptr<NmMediaProcessing::CmDxSurface>& source,
                                                const SmRenderRect& rectangle, uint32_t id)
{
    const auto found = m_backBuffers.find(id);
    if (rectangle.Width() < 1 || rectangle.Height() < 1 || found == m_backBuffers.end() || !found->second.surface)
        return rectangle;
    const SmBackBuffer& buffer = found->second;
    if (source && source->Texture())
    {
        const std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device = buffer.surface->DeviceInfo();
        const NmMediaProcessing::SmDxSurfaceSize size = source->Size();
        // Direct3D 11 copies only between resources of one device, so the source is asked for a
        // texture usable on the back buffer's device.
        const std::shared_ptr<ID3D11Texture2D> texture = source->SharedTexture(device->m_device.Get());
        const std::shared_ptr<ID3D11Texture2D> target = buffer.surface->Texture();
        NmPlatform::CmComPtr<ID3D11DeviceContext> context;
        // GetImmediateContext adds a reference, which the smart pointer takes over.
        device->m_device->GetImmediateContext(context.ReleaseAndGetAddressOf());
        if (context && texture && target)
        {
            // The whole source lands at the rectangle's corner; the packing leaves it the room.
            const D3D11_BOX box = {0, 0, 0, size.m_width, size.m_height, 1};
            // The rectangle gives only the position. A 4 x 2 source with the rectangle {2, 3, 3,
            // 4} covers columns 2 to 5 and rows 3 to 4. The box's far edges are exclusive, and its
            // depth runs from 0 to 1 as for any 2D texture.
            context->CopySubresourceRegion(target.get(), 0, static_cast<UINT>(rectangle.left),
                                           static_cast<UINT>(rectangle.top), 0, texture.get(), 0, &box);
        }
    }
    else
        Clear(buffer, rectangle);
    return rectangle;
}

void CmDx11GraphicsContext::WaitForVBlank()
{
    // Waits on swap chain 0 of the Direct3D 9 device; the result is ignored.
    m_d3d9Device->m_device->WaitForVBlank(0);
}

void CmDx11GraphicsContext::ClearRect(const SmRenderRect& rectangle, uint32_t id)
{
    Clear(m_backBuffers.at(id), rectangle);
}

void CmDx11GraphicsContext::Clear(const SmBackBuffer& buffer, const SmRenderRect& rectangle)
{
    if (!buffer.surface)
        return;
    const std::shared_ptr<ID3D11Texture2D> texture = buffer.surface->Texture();
    const std::shared_ptr<NmHardwareInformation::SmDX11DeviceInfo> device = buffer.surface->DeviceInfo();
    if (!texture || !device || !device->m_device)
        return;
    NmPlatform::CmComPtr<ID3D11RenderTargetView> view;
    // A null description views the texture in its own format. The view is made anew for each clear
    // and not cached.
    if (FAILED(device->m_device->CreateRenderTargetView(texture.get(), nullptr, view.ReleaseAndGetAddressOf())))
        return;
    const D3D11_RECT area = {rectangle.left, rectangle.top, rectangle.right, rectangle.bottom};
    // ClearView limits the clear to the listed rectangles, where ClearRenderTargetView would wipe
    // the whole buffer. Right and bottom are exclusive.
    device->m_context->ClearView(view.Get(), OpaqueBlack, &area, 1);
}

bool CmDx11GraphicsContext::HasBackBuffer(uint32_t id)
{
    return m_backBuffers.contains(id);
}

void CmDx11GraphicsContext::FlushBackBuffer(uint32_t id)
{
    const auto found = m_backBuffers.find(id);
    if (found != m_backBuffers.end() && found->second.surface)
        found->second.surface->Flush();
}

void CmDx11GraphicsContext::AddRefInterface(IUnknown* object)
{
    if (object != nullptr)
        object->AddRef();
}

void CmDx11GraphicsContext::ReleaseInterface(IUnknown* object)
{
    if (object != nullptr)
        object->Release();
}
} // namespace NmToolkit
