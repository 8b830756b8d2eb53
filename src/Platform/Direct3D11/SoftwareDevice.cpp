/*
 * Implements the device, its immediate context and its event queries over texture bytes in
 * ordinary memory. A context call on a resource or query takes the device's recursive lock,
 * resolves the interface pointer with TextureOf or QueryOf and turns away objects of another
 * device. Creating calls, Map and the context's QueryInterface also ask CmD3D11Faults::Take and
 * return a failing result before doing any work. Copies are finished when the call returns, while
 * a query becomes ready by counting polls after End. D3D11CreateDevice ties it together; device
 * and context then live on one reference count.
 */
#include "Platform/Direct3D11/SoftwareDevice.h"

#include <new>

namespace NmPlatform::NmD3D11Detail
{
namespace
{
// The ceiling for D3D11CreateDevice: higher levels in the caller's list are skipped, and this one
// is used when no list is given.
constexpr D3D_FEATURE_LEVEL HighestLevel = D3D_FEATURE_LEVEL_11_1;

using Guard = std::lock_guard<std::recursive_mutex>;

// The texture behind a resource of this device, or null for anything else.
CmSoftwareTexture* TextureOf(ID3D11Resource* resource, const CmSoftwareDevice& device)
{
    auto* texture = dynamic_cast<CmSoftwareTexture*>(resource);
    return texture != nullptr && texture->IsOn(device) ? texture : nullptr;
}

// Null for a null pointer, for another kind of object and for a query of another device, so
// callers need a single check. The caller holds the device's lock before touching the query's
// state.
CmSoftwareQuery* QueryOf(ID3D11Asynchronous* async, const CmSoftwareDevice& device)
{
    auto* query = dynamic_cast<CmSoftwareQuery*>(async);
    return query != nullptr && query->IsOn(device) ? query : nullptr;
}

// Usage, bind and access flags are left out on purpose of the comparison: a default texture can be
// copied to a staging one of equal size and format.
bool SameShape(const D3D11_TEXTURE2D_DESC& a, const D3D11_TEXTURE2D_DESC& b)
{
    return a.Width == b.Width && a.Height == b.Height && a.Format == b.Format;
}
} // namespace

CmSoftwareDevice::CmSoftwareDevice(const LUID& adapter, D3D_FEATURE_LEVEL level)
    : m_adapter(adapter)
    , m_level(level)
{
}

HRESULT CmSoftwareDevice::QueryInterface(REFIID iid, void** object)
{
    if (Offer<ID3D11Device>(this, iid, object) || Offer<IUnknown>(this, iid, object))
        return S_OK;
    // The multithread interface lives on the context member. Its AddRef counts on the device, so
    // the pointer handed out keeps the whole device alive.
    if (Offer<ID3D10Multithread>(&m_context, iid, object))
        return S_OK;
    return NoInterface(object);
}

HRESULT CmSoftwareDevice::CreateTexture2D(const D3D11_TEXTURE2D_DESC* description,
                                          const D3D11_SUBRESOURCE_DATA* initialData, ID3D11Texture2D** texture)
{
    // Cleared before any check, so the caller finds null after every failure below.
    if (texture != nullptr)
        *texture = nullptr;
    Guard guard(m_lock);
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateTexture2D); FAILED(fault))
        return fault;
    if (description == nullptr)
        return E_INVALIDARG;
    if (const HRESULT checked = CheckDescription(*description); FAILED(checked))
        return checked;
    // An immutable texture can't be filled later, so it must come with its bytes.
    if (description->Usage == D3D11_USAGE_IMMUTABLE && (initialData == nullptr || initialData->pSysMem == nullptr))
        return E_INVALIDARG;
    // Without an output the call only checks the description.
    if (texture == nullptr)
        return S_FALSE;
    try
    {
        *texture = new CmSoftwareTexture(*this, CreateTextureMemory(*description, m_adapter, initialData));
    }
    catch (const std::bad_alloc&)
    {
        // Exceptions must not leave a COM call; running out of memory becomes a result code.
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CmSoftwareDevice::OpenSharedResource(HANDLE handle, REFIID iid, void** resource)
{
    if (resource == nullptr)
        return E_INVALIDARG;
    *resource = nullptr;
    Guard guard(m_lock);
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::OpenSharedResource); FAILED(fault))
        return fault;
    std::shared_ptr<SmTextureMemory> memory = FindSharedMemory(handle);
    // Sharing works between devices on the same adapter, compared by both halves of the LUID. An
    // unknown handle gives the same error as a foreign adapter.
    if (memory == nullptr || memory->adapter.LowPart != m_adapter.LowPart ||
        memory->adapter.HighPart != m_adapter.HighPart)
        return E_INVALIDARG;
    CmComPtr<ID3D11Texture2D> opened;
    // The new texture object shares the bytes with the other openings but has its own m_mapped
    // flag and its own device. The local reference is dropped on return, so a failed
    // QueryInterface also frees the object.
    opened.Attach(new CmSoftwareTexture(*this, std::move(memory)));
    return opened->QueryInterface(iid, resource);
}

HRESULT CmSoftwareDevice::CreateQuery(const D3D11_QUERY_DESC* description, ID3D11Query** query)
{
    if (query != nullptr)
        *query = nullptr;
    Guard guard(m_lock);
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateQuery); FAILED(fault))
        return fault;
    // Event queries are the one kind offered; GetData and GetDesc rely on that and don't look at a
    // type.
    if (description == nullptr || description->Query != D3D11_QUERY_EVENT)
        return E_INVALIDARG;
    // As with CreateTexture2D, a call without an output checks the description and makes nothing.
    if (query == nullptr)
        return S_FALSE;
    *query = new CmSoftwareQuery(*this);
    return S_OK;
}

HRESULT CmSoftwareDevice::GetDeviceRemovedReason()
{
    // The result of Take is passed on as it is, success included, so this is how a caller sees a
    // removed device.
    return CmD3D11Faults::Take(EmD3D11Call::DeviceRemovedReason);
}

void CmSoftwareDevice::GetImmediateContext(ID3D11DeviceContext** context)
{
    if (context == nullptr)
        return;
    // Adds to the device's own count, so the caller's context pointer keeps the device alive and
    // has to be released like any other.
    m_context.AddRef();
    *context = &m_context;
}

HRESULT CmSoftwareContext::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    // Asking the context for an interface has its own kind of fault, so a caller's path without
    // ID3D11DeviceContext1 or ImDirectUpload can be reached by making this call fail.
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::QueryContext); FAILED(fault))
    {
        *object = nullptr;
        return fault;
    }
    // The context inherits IUnknown along more than one path, so the plain cast would be
    // ambiguous. Going through ID3D11DeviceContext1 picks one path and gives the same IUnknown
    // pointer each time.
    if (Offer<ID3D11DeviceContext1>(this, iid, object) || Offer<ID3D11DeviceContext>(this, iid, object) ||
        Offer<ID3D10Multithread>(this, iid, object) || Offer<ImDirectUpload>(this, iid, object) ||
        Offer<IUnknown>(static_cast<ID3D11DeviceContext1*>(this), iid, object))
        return S_OK;
    return NoInterface(object);
}

ULONG CmSoftwareContext::AddRef()
{
    // The context is a member of the device and can't be freed alone; its references are the
    // device's references.
    return m_device.AddRef();
}

ULONG CmSoftwareContext::Release()
{
    return m_device.Release();
}

void CmSoftwareContext::GetDevice(ID3D11Device** device)
{
    if (device == nullptr)
        return;
    m_device.AddRef();
    *device = &m_device;
}

void CmSoftwareContext::CopyResource(ID3D11Resource* destination, ID3D11Resource* source)
{
    Guard guard(m_device.Lock());
    CmSoftwareTexture* to = TextureOf(destination, m_device);
    CmSoftwareTexture* from = TextureOf(source, m_device);
    // The method has no result to report an error with, so a mismatched pair is dropped. Copying a
    // texture to itself is dropped too.
    if (to == nullptr || from == nullptr || to == from ||
        !SameShape(to->Memory().description, from->Memory().description))
        return;
    // A null box stands for the whole source.
    CopyRegion(to->Memory(), 0, 0, from->Memory(), nullptr);
}

void CmSoftwareContext::CopySubresourceRegion(ID3D11Resource* destination, UINT destinationSubresource, UINT x, UINT y,
                                              UINT z, ID3D11Resource* source, UINT sourceSubresource,
                                              const D3D11_BOX* box)
{
    Guard guard(m_device.Lock());
    CmSoftwareTexture* to = TextureOf(destination, m_device);
    CmSoftwareTexture* from = TextureOf(source, m_device);
    // One mip level and no arrays: subresource 0 is the only one.
    if (to == nullptr || from == nullptr || destinationSubresource != 0 || sourceSubresource != 0 || z != 0 ||
        (box != nullptr && (box->front != 0 || box->back != 1)))
        return;
    // The runtime drops a copy that would read or write past either texture rather than clip it.
    const D3D11_TEXTURE2D_DESC& read = from->Memory().description;
    const D3D11_TEXTURE2D_DESC& written = to->Memory().description;
    // Depth runs from 0 to 1, which matches the front and back values demanded of a caller's box.
    const D3D11_BOX whole = {0, 0, 0, read.Width, read.Height, 1};
    const D3D11_BOX& region = box != nullptr ? *box : whole;
    // Empty or reversed boxes go first, so the subtractions after them can't wrap. The sums are
    // made in 64 bits: x = 4294967295 with a region 2 wide would wrap to 1 in 32 bits and pass,
    // but here gives 4294967297 and is dropped.
    if (region.left >= region.right || region.top >= region.bottom || region.right > read.Width ||
        region.bottom > read.Height || uint64_t{x} + (region.right - region.left) > written.Width ||
        uint64_t{y} + (region.bottom - region.top) > written.Height)
        return;
    CopyRegion(to->Memory(), x, y, from->Memory(), &region);
}

HRESULT CmSoftwareContext::Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP type, UINT,
                               D3D11_MAPPED_SUBRESOURCE* mapped)
{
    Guard guard(m_device.Lock());
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::Map); FAILED(fault))
        return fault;
    CmSoftwareTexture* texture = TextureOf(resource, m_device);
    // A texture that is already mapped is refused until Unmap, so there is at most one mapping per
    // texture object.
    if (texture == nullptr || mapped == nullptr || subresource != 0 || texture->m_mapped)
        return E_INVALIDARG;
    SmTextureMemory& memory = texture->Memory();
    const UINT access = memory.description.CPUAccessFlags;
    // Other map types, such as D3D11_MAP_WRITE_DISCARD, set neither flag and are refused below.
    const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
    const bool writes = type == D3D11_MAP_WRITE || type == D3D11_MAP_READ_WRITE;
    // Each direction asked for needs its own access flag: a staging texture with just
    // D3D11_CPU_ACCESS_READ can be mapped for reading, but D3D11_MAP_READ_WRITE fails on the write
    // half.
    if (memory.description.Usage != D3D11_USAGE_STAGING || (!reads && !writes) ||
        (reads && (access & D3D11_CPU_ACCESS_READ) == 0) || (writes && (access & D3D11_CPU_ACCESS_WRITE) == 0))
        return E_INVALIDARG;
    texture->m_mapped = true;
    // The caller gets the texture's own bytes, not a copy, so what it writes is in place without
    // any work in Unmap.
    mapped->pData = memory.bytes.data();
    mapped->RowPitch = memory.rowPitch;
    mapped->DepthPitch = memory.rowPitch * memory.rows;
    return S_OK;
}

void CmSoftwareContext::Unmap(ID3D11Resource* resource, UINT subresource)
{
    Guard guard(m_device.Lock());
    // Clears the flag whether or not it was set, so an extra Unmap does no harm.
    if (CmSoftwareTexture* texture = TextureOf(resource, m_device); texture != nullptr && subresource == 0)
        texture->m_mapped = false;
}

SmTextureMemory* CmSoftwareContext::InPlaceMemory(ID3D11Resource* resource, UINT subresource)
{
    // Called with the device's lock held, because m_mapped is read here and the returned pointer
    // is used after the return.
    CmSoftwareTexture* texture = TextureOf(resource, m_device);
    if (texture == nullptr || subresource != 0 || texture->m_mapped)
        return nullptr;
    SmTextureMemory& memory = texture->Memory();
    // Staging textures are reached through Map, and immutable ones must keep their first contents.
    // Other usages may be touched in place.
    const D3D11_USAGE usage = memory.description.Usage;
    if (usage == D3D11_USAGE_STAGING || usage == D3D11_USAGE_IMMUTABLE)
        return nullptr;
    return &memory;
}

HRESULT CmSoftwareContext::WriteInPlace(ID3D11Resource* resource, UINT subresource,
                                        const std::function<void(uint8_t* rows, UINT rowPitch)>& write)
{
    // The device's lock comes first and the memory's second; taking them the other way round
    // elsewhere could deadlock. Both are held while the callback runs. The callback may use the
    // row pointer until it returns, and must not start work that locks the same memory again,
    // since that lock is not recursive.
    Guard guard(m_device.Lock());
    SmTextureMemory* memory = InPlaceMemory(resource, subresource);
    // An empty function is refused here, as calling it would throw std::bad_function_call.
    if (memory == nullptr || !write)
        return E_INVALIDARG;
    // The memory's own lock, as a copy into it takes: openings on other devices read it.
    std::lock_guard<std::mutex> bytes(memory->lock);
    write(memory->bytes.data(), memory->rowPitch);
    return S_OK;
}

HRESULT CmSoftwareContext::ReadInPlace(ID3D11Resource* resource, UINT subresource,
                                       const std::function<void(const uint8_t* rows, UINT rowPitch)>& read)
{
    Guard guard(m_device.Lock());
    // The same conditions and lock order as WriteInPlace; the callback gets the rows as const.
    SmTextureMemory* memory = InPlaceMemory(resource, subresource);
    if (memory == nullptr || !read)
        return E_INVALIDARG;
    // Openings on other devices may write it meanwhile.
    std::lock_guard<std::mutex> bytes(memory->lock);
    read(memory->bytes.data(), memory->rowPitch);
    return S_OK;
}

void CmSoftwareContext::Flush()
{
    // The software device does its work within each call.
}

void CmSoftwareContext::End(ID3D11Asynchronous* async)
{
    Guard guard(m_device.Lock());
    if (CmSoftwareQuery* query = QueryOf(async, m_device))
    {
        // Ending a query again starts a new wait, as the poll count is set afresh.
        query->m_ended = true;
        query->m_pendingPolls = CmD3D11Faults::PendingPolls();
    }
}

HRESULT CmSoftwareContext::GetData(ID3D11Asynchronous* async, void* data, UINT size, UINT)
{
    Guard guard(m_device.Lock());
    CmSoftwareQuery* query = QueryOf(async, m_device);
    // Null data means the caller just polls, and size is then ignored. With data, the size has to
    // be that of a BOOL, as GetDataSize reports.
    if (query == nullptr || (data != nullptr && size != sizeof(BOOL)))
        return E_INVALIDARG;
    if (!query->m_ended)
        return S_FALSE;
    // Each poll uses up one count. With 2 pending polls, two calls give S_FALSE and the third
    // gives S_OK; later calls stay at S_OK until the next End.
    if (query->m_pendingPolls > 0)
    {
        --query->m_pendingPolls;
        return S_FALSE;
    }
    if (data != nullptr)
        *static_cast<BOOL*>(data) = 1;
    return S_OK;
}

void CmSoftwareContext::Enter()
{
    // This is the lock the other calls take. It is recursive, so the thread that entered can go on
    // using the device while other threads wait. Each Enter needs a Leave on the same thread.
    m_device.Lock().lock();
}

void CmSoftwareContext::Leave()
{
    m_device.Lock().unlock();
}

BOOL CmSoftwareContext::SetMultithreadProtected(BOOL protect)
{
    Guard guard(m_device.Lock());
    // The flag is stored and reported back; the calls here take the lock whatever its value.
    const BOOL previous = m_protected;
    m_protected = protect;
    return previous;
}

BOOL CmSoftwareContext::GetMultithreadProtected()
{
    Guard guard(m_device.Lock());
    return m_protected;
}

CmSoftwareQuery::CmSoftwareQuery(CmSoftwareDevice& device)
    : m_device(&device)
{
}

HRESULT CmSoftwareQuery::QueryInterface(REFIID iid, void** object)
{
    if (Offer<ID3D11Query>(this, iid, object) || Offer<ID3D11Asynchronous>(this, iid, object) ||
        Offer<IUnknown>(this, iid, object))
        return S_OK;
    return NoInterface(object);
}

void CmSoftwareQuery::GetDevice(ID3D11Device** device)
{
    if (device != nullptr)
    {
        // The caller receives a reference of its own and must release it.
        m_device->AddRef();
        *device = m_device.Get();
    }
}

void CmSoftwareQuery::GetDesc(D3D11_QUERY_DESC* description)
{
    if (description != nullptr)
        *description = {D3D11_QUERY_EVENT, 0};
}
} // namespace NmPlatform::NmD3D11Detail

HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE, UINT,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** immediateContext)
{
    using namespace NmPlatform;
    using namespace NmPlatform::NmD3D11Detail;
    // Both outputs are cleared before any check, so no stale pointer is left after a failure.
    if (device != nullptr)
        *device = nullptr;
    if (immediateContext != nullptr)
        *immediateContext = nullptr;
    if (const HRESULT fault = CmD3D11Faults::Take(EmD3D11Call::CreateDevice); FAILED(fault))
        return fault;
    if (sdkVersion != D3D11_SDK_VERSION)
        return E_INVALIDARG;

    LUID luid;
    if (adapter != nullptr)
    {
        // An explicit adapter has to be one of ours and goes with D3D_DRIVER_TYPE_UNKNOWN, as
        // Direct3D 11 demands: the adapter already settles the driver.
        auto* software = dynamic_cast<CmSoftwareAdapter*>(adapter);
        if (software == nullptr || driverType != D3D_DRIVER_TYPE_UNKNOWN)
            return E_INVALIDARG;
        luid = software->Adapter().m_description.AdapterLuid;
    }
    else
    {
        if (driverType != D3D_DRIVER_TYPE_HARDWARE && driverType != D3D_DRIVER_TYPE_SOFTWARE &&
            driverType != D3D_DRIVER_TYPE_WARP)
            return E_INVALIDARG;
        // Without an adapter the first one listed is the default. Its LUID matters later, as
        // OpenSharedResource compares it.
        const std::vector<SmD3D11Adapter> adapters = CmD3D11Faults::Adapters();
        if (adapters.empty())
            return DXGI_ERROR_UNSUPPORTED;
        luid = adapters.front().m_description.AdapterLuid;
    }

    D3D_FEATURE_LEVEL level = HighestLevel;
    if (featureLevels != nullptr && featureLevelCount > 0)
    {
        const D3D_FEATURE_LEVEL* end = featureLevels + featureLevelCount;
        // The list is in the caller's order of preference and the first entry not above the
        // ceiling wins. From {12_0, 11_1, 11_0} this takes 11_1; from {10_0, 11_0} it takes 10_0,
        // although a higher one follows. A list with nothing but higher levels fails.
        const D3D_FEATURE_LEVEL* supported = featureLevels;
        while (supported != end && *supported > HighestLevel)
            ++supported;
        if (supported == end)
            return E_INVALIDARG;
        level = *supported;
    }
    // Reported before the test for missing outputs, so a caller can ask for the level alone and
    // gets S_FALSE with it.
    if (featureLevel != nullptr)
        *featureLevel = level;
    if (device == nullptr && immediateContext == nullptr)
        return S_FALSE;

    CmComPtr<CmSoftwareDevice> created;
    created.Attach(new CmSoftwareDevice(luid, level));
    // The context's reference counts on the device. If the caller wants just the context, the
    // local pointer lets go of the device on return and this reference keeps it alive.
    if (immediateContext != nullptr)
        created->GetImmediateContext(immediateContext);
    if (device != nullptr)
        *device = created.Detach();
    return S_OK;
}
