/*
 * Holds a picture as a Direct3D 11 texture and gives the processor access to it through a staging
 * copy. Initialize describes the texture by the kind of surface, CreateTexture makes it and
 * fetches its shared handle, and SharedTexture opens that handle on another device. Map and Unmap
 * move pixels between the texture and the staging texture; the address of the first mapped plane
 * marks an open mapping. Flush leaves an event query that IsFlushed and WaitForFlush poll and drop
 * once the GPU has reached it.
 */
#include "MediaProcessing/Video/DxSurface/DxSurface.h"

#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "Platform/Clock/Clock.h"
#include "Platform/LastError/LastError.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"

#include <algorithm>
#include <limits>

namespace NmMediaProcessing
{
using NmError::CmIntegrityError;
using NmHardwareInformation::SmDX11DeviceInfo;
using NmPlatform::CmComPtr;

namespace
{
// Texture sides are 32-bit: larger ones saturate, which the device refuses.
UINT Side(uint64_t value)
{
    // The lower bound turns 0 into 1, since Direct3D refuses a texture with an empty side;
    // 5,000,000,000 becomes 4,294,967,295 instead of wrapping to a small, plausible size.
    return static_cast<UINT>(std::min<uint64_t>(std::max<uint64_t>(value, 1), std::numeric_limits<UINT>::max()));
}

// Takes over the reference the caller already holds, without adding one; the last shared_ptr to go
// gives it back through Release. Passing a borrowed pointer would release it once too often.
template <class T> std::shared_ptr<T> Released(T* object)
{
    return std::shared_ptr<T>(object, [](T* released) { released->Release(); });
}

void RecordLastError(HRESULT result)
{
    NmPlatform::SetLastError(static_cast<uint32_t>(result));
}
} // namespace

CmDxSurface::CmDxSurface(uint64_t width, uint64_t height)
    : m_description(std::make_unique<D3D11_TEXTURE2D_DESC>())
{
    // The other fields are zero from make_unique, so the format reads as DXGI_FORMAT_UNKNOWN. With
    // no texture, Map refuses such a placeholder.
    m_description->Width = Side(width);
    m_description->Height = Side(height);
    m_displayWidth = m_description->Width;
    m_displayHeight = m_description->Height;
}

CmDxSurface::CmDxSurface(uint64_t width, uint64_t height, uint32_t dxgiFormat, uint32_t subColorFormat,
                         std::shared_ptr<SmDX11DeviceInfo> device, uint32_t kind)
{
    // Must come first: CreateTexture reads the device entry and the description stored here.
    Initialize(std::move(device), width, height, kind, subColorFormat, dxgiFormat);
    CreateTexture();
}

CmDxSurface::~CmDxSurface()
{
    // Does by hand what Unmap(true) does. The unmapping has to precede the copy, because Direct3D
    // 11 does not copy from a resource that is still mapped.
    if (IsMapped())
    {
        ID3D11DeviceContext1* context = m_device->m_context.Get();
        context->Unmap(m_stagingTexture.Get(), 0);
        context->CopyResource(m_texture.get(), m_stagingTexture.Get());
    }
    m_stagingTexture.Reset();
    m_d3d9Surface.Reset();
    m_imageShadow.Clear();
    m_flushQuery.reset();
    m_mappingData.clear();
    m_device.reset();
    m_sharedTexture.reset();
    m_texture.reset();
    m_description.reset();
}

void CmDxSurface::Initialize(std::shared_ptr<SmDX11DeviceInfo> device, uint64_t width, uint64_t height, uint32_t kind,
                             uint32_t subColorFormat, uint32_t dxgiFormat)
{
    if (device == nullptr)
        throw NmError::CmError(QM_LOCATION, "CreateSurface failed: pDevice is null!");
    m_device = std::move(device);
    // The picture starts out filling the whole texture; SetDisplaySize can change that later
    // without touching the texture.
    m_displayWidth = Side(width);
    m_displayHeight = Side(height);
    m_timeStamp = NmTimeStamp::CmTimeStamp::FromTicks(0);
    m_secondaryTimeStamp = NmTimeStamp::CmTimeStamp::FromTicks(0);
    m_interlacing = Progressive;
    m_orientation = SmImageOrientation();
    m_firstScaleFactor = 1.0;
    m_secondScaleFactor = 1.0;
    m_keyFrame = true;
    m_flagged = false;
    m_frameId = 0;
    m_kind = kind;
    m_subColorFormat = subColorFormat;

    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    UINT bind = 0;
    UINT cpu = 0;
    UINT misc = 0;
    // Dynamic usage is the only one here with processor write access, and Direct3D 11 does not
    // allow it together with the shared flag. A kind outside the enum keeps default usage with no
    // bind flags.
    switch (kind)
    {
    case DxSurfaceDecoderOutput:
        bind = D3D11_BIND_DECODER;
        misc = D3D11_RESOURCE_MISC_SHARED;
        break;
    case DxSurfaceCpuInput:
        usage = D3D11_USAGE_DYNAMIC;
        bind = D3D11_BIND_SHADER_RESOURCE;
        cpu = D3D11_CPU_ACCESS_WRITE;
        break;
    case DxSurfaceRenderTarget:
        bind = D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET;
        misc = D3D11_RESOURCE_MISC_SHARED;
        break;
    case DxSurfaceShaderInput:
        bind = D3D11_BIND_SHADER_RESOURCE;
        misc = D3D11_RESOURCE_MISC_SHARED;
        break;
    default: break;
    }
    // One mip level, one array slice and one sample per pixel. Map builds its staging texture from
    // this description, so the two stay compatible for CopyResource.
    m_description = std::make_unique<D3D11_TEXTURE2D_DESC>(D3D11_TEXTURE2D_DESC{
        Side(width), Side(height), 1, 1, static_cast<DXGI_FORMAT>(dxgiFormat), {1, 0}, usage, bind, cpu, misc});
}

void CmDxSurface::CreateTexture()
{
    ID3D11Texture2D* texture = nullptr;
    const HRESULT created = m_device->m_device->CreateTexture2D(m_description.get(), nullptr, &texture);
    if (FAILED(created))
    {
        // The error carries the device's state rather than the call's result.
        RecordLastError(created);
        RecordLastError(m_device->m_device->GetDeviceRemovedReason());
        throw NmError::CmSystemError(QM_LOCATION, "Error creating video texture for decoder output");
    }
    // Reached only on success, so a failed creation leaves the previous texture, if there was one,
    // in place.
    m_texture = Released(texture);
    // Cleared before the new handle is fetched, so a texture without one does not keep the handle
    // of its predecessor.
    m_sharedHandle = nullptr;
    ExtractSharedResources();
}

void CmDxSurface::ExtractSharedResources()
{
    // The handle comes from the texture's DXGI side. It is not an NT handle, which is why nothing
    // in the class closes it; it is valid as long as the texture lives.
    CmComPtr<IDXGIResource> resource;
    if (FAILED(CmComPtr<ID3D11Texture2D>(m_texture.get()).As(resource)))
        throw NmError::CmError(QM_LOCATION, "Texture does not support the IDXGIResource interface!");
    // A texture created without the shared flag has no handle; that is no failure here.
    resource->GetSharedHandle(&m_sharedHandle);
}

void CmDxSurface::CreateSharedTexture(ID3D11Device* device)
{
    ID3D11Texture2D* opened = nullptr;
    const HRESULT result =
        device->OpenSharedResource(m_sharedHandle, ID3D11Texture2D::Iid, reinterpret_cast<void**>(&opened));
    if (FAILED(result))
    {
        RecordLastError(result);
        throw NmError::CmError(QM_LOCATION, "Error sharing surface with other device!");
    }
    m_sharedTexture = Released(opened);
}

std::shared_ptr<ID3D11Texture2D> CmDxSurface::SharedTexture(ID3D11Device* device)
{
    // A failed opening throws before anything is cached, so the next call tries again.
    if (m_sharedTexture == nullptr)
        CreateSharedTexture(device);
    return m_sharedTexture;
}

std::vector<SmDxSurfaceMappingPlane>& CmDxSurface::MappingData()
{
    // The caller gets the live vector, not a copy. The addresses in it are good only until Unmap
    // or the destructor ends the mapping.
    if (!IsMapped())
        throw CmIntegrityError(QM_LOCATION, "Cannot get mapping data for a surface that is not mapped", 1);
    return m_mappingData;
}

bool CmDxSurface::IsMapped() const
{
    // Unmap blanks the first plane but leaves the vector filled, so the address decides; the
    // emptiness test covers a surface that has not been mapped yet.
    return !m_mappingData.empty() && m_mappingData[0].m_data != nullptr;
}

bool CmDxSurface::IsMappable(uint32_t dxgiFormat)
{
    return dxgiFormat == DXGI_FORMAT_NV12 || dxgiFormat == DXGI_FORMAT_R8G8B8A8_UNORM ||
           dxgiFormat == DXGI_FORMAT_B8G8R8A8_UNORM || dxgiFormat == DXGI_FORMAT_R8_UNORM;
}

void CmDxSurface::Map(bool readBack)
{
    // Tested before the device is used, because a placeholder has neither texture nor device
    // entry.
    if (m_texture == nullptr)
        throw CmIntegrityError(QM_LOCATION, "Cannot map empty surface", 1);
    if (IsMapped())
        throw CmIntegrityError(QM_LOCATION, "Cannot map surface twice", 1);
    const uint32_t format = DXGIFormat();
    if (!IsMappable(format))
        throw CmIntegrityError(QM_LOCATION, "Unsupported surface format (DXGI " + std::to_string(format) + ")", 1);

    // Made on the first mapping and kept for later ones, so repeated mapping does not allocate
    // again.
    if (!m_stagingTexture)
    {
        const D3D11_TEXTURE2D_DESC& d = *m_description;
        // Staging usage allows no bind flags, and sharing is not needed, so both are zero. Size,
        // mip levels, format and sampling must equal the texture's or CopyResource would not work.
        const D3D11_TEXTURE2D_DESC staging = {d.Width,
                                              d.Height,
                                              d.MipLevels,
                                              1,
                                              d.Format,
                                              d.SampleDesc,
                                              D3D11_USAGE_STAGING,
                                              0,
                                              D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE,
                                              0};
        const HRESULT created =
            m_device->m_device->CreateTexture2D(&staging, nullptr, m_stagingTexture.ReleaseAndGetAddressOf());
        if (FAILED(created))
        {
            RecordLastError(created);
            throw NmError::CmSystemError(QM_LOCATION, "Unable to create staging texture");
        }
    }
    ID3D11DeviceContext1* context = m_device->m_context.Get();
    // This only queues the copy; the Map call below waits until the GPU has finished it.
    if (readBack)
        context->CopyResource(m_stagingTexture.Get(), m_texture.get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    const HRESULT result = context->Map(m_stagingTexture.Get(), 0, D3D11_MAP_READ_WRITE, 0, &mapped);
    if (FAILED(result))
    {
        // The next Map then starts with a fresh staging texture. The mapping data is untouched, so
        // the surface still counts as unmapped.
        m_stagingTexture.Reset();
        RecordLastError(result);
        throw NmError::CmSystemError(QM_LOCATION, "Unable to provide image data in staging texture");
    }
    auto* data = static_cast<uint8_t*>(mapped.pData);
    m_mappingData.assign(1, {mapped.RowPitch, data});
    // NV12 keeps its interleaved chroma rows directly after the luma rows, at the same pitch. With
    // a pitch of 2048 and a height of 1080 the second plane starts 2,211,840 bytes in. The pitch,
    // not the width, must be used, as the driver may pad rows.
    if (format == DXGI_FORMAT_NV12)
        m_mappingData.push_back({mapped.RowPitch, data + size_t{mapped.RowPitch} * m_description->Height});
}

void CmDxSurface::Unmap(bool writeBack)
{
    if (!IsMapped())
        throw CmIntegrityError(QM_LOCATION, "Cannot unmap surface that is not mapped", 1);
    ID3D11DeviceContext1* context = m_device->m_context.Get();
    context->Unmap(m_stagingTexture.Get(), 0);
    // Blanking the first plane marks the surface as unmapped. A second plane's entry stays until
    // the next Map rebuilds the vector, so callers must go through MappingData, which checks.
    m_mappingData[0] = {};
    // Without the copy the edits stay in the staging texture only; a later Map(false) followed by
    // Unmap(true) would still bring them into the texture.
    if (writeBack)
        context->CopyResource(m_texture.get(), m_stagingTexture.Get());
}

void CmDxSurface::Flush()
{
    const D3D11_QUERY_DESC description = {D3D11_QUERY_EVENT, 0};
    ID3D11Query* query = nullptr;
    // A new query replaces one still pending, so the polls answer for the latest Flush.
    if (SUCCEEDED(m_device->m_device->CreateQuery(&description, &query)))
        m_flushQuery = Released(query);
    // The marker is ended after the submission and so waits in the next batch. The polls pass no
    // flags to GetData, which lets it submit that batch; otherwise they could wait for a marker
    // the GPU has not received.
    m_device->m_context->Flush();
    if (m_flushQuery != nullptr)
        m_device->m_context->End(m_flushQuery.get());
}

bool CmDxSurface::IsFlushed()
{
    if (m_flushQuery == nullptr)
        return true;
    if (m_device->m_context->GetData(m_flushQuery.get(), nullptr, 0, 0) != S_OK)
        return false;
    // Dropping the query makes later calls answer true without asking the device.
    m_flushQuery.reset();
    return true;
}

void CmDxSurface::WaitForFlush()
{
    while (m_flushQuery != nullptr)
    {
        if (m_device->m_context->GetData(m_flushQuery.get(), nullptr, 0, 0) == S_OK)
        {
            m_flushQuery.reset();
            return;
        }
        NmPlatform::CmClock::Sleep(1);
    }
}

int64_t CmDxSurface::ByteSize() const
{
    const SmDxSurfaceSize size = Size();
    // Widened before multiplying so large sizes do not overflow 32 bits. At 1920 x 1080 there are
    // 2,073,600 pixels: as many bytes for R8, 3,110,400 for NV12 and 8,294,400 otherwise. Row
    // padding is not counted.
    const int64_t pixels = int64_t{size.m_width} * size.m_height;
    switch (DXGIFormat())
    {
    case DXGI_FORMAT_R8_UNORM: return pixels;
    case DXGI_FORMAT_NV12: return pixels * 3 / 2;
    default: return pixels * 4;
    }
}

// Kind, DXGI format and texture size stay, because they describe this surface's own texture.
void CmDxSurface::CopyAttributesFrom(const CmDxSurface& other)
{
    SetTimeStamp(other.TimeStamp());
    SetSecondaryTimeStamp(other.SecondaryTimeStamp());
    SetInterlacing(other.Interlacing());
    SetOrientation(other.Orientation());
    SetFrameId(other.FrameId());
    SetDisplaySize(other.DisplaySize());
    SetFirstScaleFactor(other.FirstScaleFactor());
    SetSecondScaleFactor(other.SecondScaleFactor());
    SetKeyFrame(other.IsKeyFrame());
    SetFlagged(other.IsFlagged());
    SetSubColorFormat(other.SubColorFormat());
}

SmDxSurfaceDisplaySize CmDxSurface::DisplaySize() const
{
    return {static_cast<int32_t>(m_displayWidth), static_cast<int32_t>(m_displayHeight)};
}

void CmDxSurface::SetDisplaySize(SmDxSurfaceDisplaySize size)
{
    // Taken as given, without the lower bound of 1 that Initialize applies.
    m_displayWidth = size.m_width;
    m_displayHeight = size.m_height;
}

SmDxSurfaceSize CmDxSurface::Size() const
{
    // A derived surface has no description until it calls Initialize; until then its size is 0 x
    // 0.
    return m_description != nullptr ? SmDxSurfaceSize{m_description->Width, m_description->Height} : SmDxSurfaceSize{};
}

uint32_t CmDxSurface::DXGIFormat() const
{
    return m_description != nullptr ? m_description->Format : DXGI_FORMAT_UNKNOWN;
}

bool CmDxSurface::IsSameAdapter(const SmDX11DeviceInfo& device) const
{
    // Two devices on one adapter pass this test, which is what sharing by handle needs. Without a
    // device entry the answer is false.
    return m_device != nullptr && LuidEquals(m_device->m_description.AdapterLuid, device.m_description.AdapterLuid);
}

bool CmDxSurface::IsSameAdapter(std::shared_ptr<CmDxSurface> other) const
{
    return other != nullptr && other->DeviceInfoPointer() != nullptr && IsSameAdapter(*other->DeviceInfoPointer());
}

bool CmDxSurface::IsSameDevice(const SmDX11DeviceInfo& device) const
{
    // Stricter than the adapter test: it compares the device objects, so two entries holding one
    // device match.
    return m_device != nullptr && m_device->m_device.Get() == device.m_device.Get();
}

bool CmDxSurface::IsSameDevice(std::shared_ptr<CmDxSurface> other) const
{
    // A null surface or one without a device entry matches nothing, not even another placeholder.
    return other != nullptr && other->DeviceInfoPointer() != nullptr && IsSameDevice(*other->DeviceInfoPointer());
}
} // namespace NmMediaProcessing
