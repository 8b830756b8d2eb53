#include "Platform/Clock/Clock.h"
#include "Platform/Direct3D11/SoftwareDevice.h"
#include "Platform/Direct3D9/D3D9.h"
#include "Platform/Direct3D9/D3D9Faults.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

namespace NmPlatform::NmD3D9Detail
{
namespace
{
using NmD3D11Detail::NoInterface;
using NmD3D11Detail::Offer;
using NmD3D11Detail::SmTextureMemory;
using Guard = std::lock_guard<std::recursive_mutex>;

// Stands for one adapter, known by its LUID. It draws nothing: it makes textures, answers with its
// creation parameters and paces callers by WaitForVBlank.
class CmSoftwareDevice9 final : public CmComObject<IDirect3DDevice9Ex>
{
public:
    CmSoftwareDevice9(const LUID& adapter, const D3DDEVICE_CREATION_PARAMETERS& creation)
        : m_adapter(adapter)
        , m_creation(creation)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        // The ids are tried in turn, and the first match fills `object`; an id that none of them
        // takes ends in NoInterface.
        if (Offer<IDirect3DDevice9Ex>(this, iid, object) || Offer<IDirect3DDevice9>(this, iid, object) ||
            Offer<IUnknown>(this, iid, object))
            return S_OK;
        return NoInterface(object);
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;

    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override
    {
        if (parameters == nullptr)
            return D3DERR_INVALIDCALL;
        *parameters = m_creation;
        return S_OK;
    }

    // There is no display, so the blanks are multiples of a sixtieth of a second on the monotonic
    // clock. A swap chain other than 0 is refused before the wait is counted.
    HRESULT WaitForVBlank(UINT swapChain) override
    {
        if (swapChain != 0)
            return D3DERR_INVALIDCALL;
        CmD3D9Faults::CountVBlankWait();
        constexpr int64_t Period = 1'000'000'000 / 60;
        const int64_t now = CmClock::MonotonicNanoseconds();
        // The distance to the next tick lies between 1 and Period and is never 0: a call made
        // exactly on a tick waits for the following one. At 20,000,000 ns one period has passed,
        // the next tick is at 33,333,332 and 13,333,332 ns remain.
        const int64_t remaining = (now / Period + 1) * Period - now;
        // Sleep takes whole milliseconds, so the rest is rounded up: 13,333,332 ns become 14 ms.
        // Rounded down, the sleep could end before the tick, and the next call would wait for the
        // same tick again.
        CmClock::Sleep(static_cast<uint32_t>((remaining + 999'999) / 1'000'000));
        return S_OK;
    }

    // Surfaces take this lock too, so texture creation and surface locking on one device exclude
    // each other.
    std::recursive_mutex& Lock() { return m_lock; }

private:
    // The private destructor keeps these objects off the stack and out of reach of a delete from
    // outside.
    ~CmSoftwareDevice9() override = default;

    // Compared with the adapter of shared memory in CreateTexture: a handle opens only on the
    // adapter that its memory belongs to.
    const LUID m_adapter;
    const D3DDEVICE_CREATION_PARAMETERS m_creation;
    std::recursive_mutex m_lock;
};

// Ties a piece of texture memory to the Direct3D 9 format and usage it was asked for with. The
// memory may belong to a Direct3D 11 texture at the same time.
class CmSoftwareTexture9 final : public CmComObject<IDirect3DTexture9>
{
public:
    CmSoftwareTexture9(CmSoftwareDevice9& device, std::shared_ptr<SmTextureMemory> memory, D3DFORMAT format,
                       DWORD usage)
        : m_device(&device)
        , m_memory(std::move(memory))
        , m_format(format)
        , m_usage(usage)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (Offer<IDirect3DTexture9>(this, iid, object) || Offer<IUnknown>(this, iid, object))
            return S_OK;
        return NoInterface(object);
    }

    DWORD GetLevelCount() override { return 1; }
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;

    CmSoftwareDevice9& Device() { return *m_device.Get(); }
    // The reference is valid as long as the texture is; the surface holds the texture for that
    // reason.
    SmTextureMemory& Memory() { return *m_memory; }
    D3DFORMAT Format() const { return m_format; }
    DWORD Usage() const { return m_usage; }

private:
    ~CmSoftwareTexture9() override = default;

    CmComPtr<CmSoftwareDevice9> m_device;
    std::shared_ptr<SmTextureMemory> m_memory;
    // Kept here because the memory knows only its DXGI format, which is the same for
    // D3DFMT_A8R8G8B8 and D3DFMT_X8R8G8B8 when the memory is made here.
    const D3DFORMAT m_format;
    const DWORD m_usage;
};

// Level 0 of a texture; it keeps its texture alive.
class CmSoftwareSurface9 final : public CmComObject<IDirect3DSurface9>
{
public:
    explicit CmSoftwareSurface9(CmSoftwareTexture9& texture)
        : m_texture(&texture)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (Offer<IDirect3DSurface9>(this, iid, object) || Offer<IUnknown>(this, iid, object))
            return S_OK;
        return NoInterface(object);
    }

    HRESULT GetDesc(D3DSURFACE_DESC* description) override
    {
        if (description == nullptr)
            return D3DERR_INVALIDCALL;
        // The size comes from the memory, format and usage from the texture that was created or
        // opened on it.
        const SmTextureMemory& memory = m_texture->Memory();
        *description = {m_texture->Format(),      D3DRTYPE_SURFACE,         m_texture->Usage(),
                        D3DPOOL_DEFAULT,          D3DMULTISAMPLE_NONE,      0,
                        memory.description.Width, memory.description.Height};
        return S_OK;
    }

    // Gives out the texture memory itself and not a copy, so a caller sees what Direct3D 11 wrote
    // there, and UnlockRect has nothing to write back. Only the whole surface can be locked, and
    // the flags are not looked at.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rectangle, DWORD) override
    {
        // The guard lasts for this call only. Between LockRect and UnlockRect it is m_locked that
        // marks the surface as locked, not the mutex.
        Guard guard(m_texture->Device().Lock());
        if (locked == nullptr || rectangle != nullptr || m_locked)
            return D3DERR_INVALIDCALL;
        SmTextureMemory& memory = m_texture->Memory();
        m_locked = true;
        // Rows are rowPitch bytes apart, which callers must use for the step from row to row
        // instead of width times four.
        locked->Pitch = static_cast<INT>(memory.rowPitch);
        locked->pBits = memory.bytes.data();
        return S_OK;
    }

    HRESULT UnlockRect() override
    {
        Guard guard(m_texture->Device().Lock());
        // An unlock without a lock is an error, so lock and unlock calls have to come in pairs.
        if (!m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return S_OK;
    }

private:
    ~CmSoftwareSurface9() override = default;

    CmComPtr<CmSoftwareTexture9> m_texture;
    bool m_locked = false; // under the device's lock
};

// Each successful call makes a new surface object with its own lock flag. The output is set to
// null ahead of the other checks, so a failed call leaves no old pointer behind.
HRESULT CmSoftwareTexture9::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface)
{
    if (surface == nullptr)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // The fault is taken before the level is checked, so a call with a bad level counts for the
    // injected skip and count as well.
    if (const HRESULT fault = CmD3D9Faults::Take(EmD3D9Call::GetSurfaceLevel); FAILED(fault))
        return fault;
    if (level != 0)
        return D3DERR_INVALIDCALL;
    *surface = new CmSoftwareSurface9(*this);
    return S_OK;
}

// The shared handle chooses one of three ways. No pointer makes a private texture; a pointer to
// null makes a shared one and stores its handle; a pointer to a handle opens the memory behind it,
// which must fit the request.
HRESULT CmSoftwareDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                         D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle)
{
    if (texture == nullptr)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    Guard guard(m_lock);
    if (const HRESULT fault = CmD3D9Faults::Take(EmD3D9Call::CreateTexture); FAILED(fault))
        return fault;
    // One level, the default pool and two formats of four bytes a pixel are all that is supported.
    if (levels != 1 || pool != D3DPOOL_DEFAULT || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8))
        return D3DERR_INVALIDCALL;
    std::shared_ptr<SmTextureMemory> memory;
    if (sharedHandle != nullptr && *sharedHandle != nullptr)
    {
        memory = NmD3D11Detail::FindSharedMemory(*sharedHandle);
        // Both halves of the LUID and the exact size must match: memory 16 pixels wide does not
        // open as 15. The memory must also have four bytes a pixel, as both accepted formats do.
        if (memory == nullptr || memory->adapter.LowPart != m_adapter.LowPart ||
            memory->adapter.HighPart != m_adapter.HighPart || memory->description.Width != width ||
            memory->description.Height != height || NmD3D11Detail::BytesPerPixel(memory->description.Format) != 4 ||
            memory->description.Format == DXGI_FORMAT_R8G8_UNORM)
            return D3DERR_INVALIDCALL;
    }
    else
    {
        // The memory is marked as shared only when the caller gave a place for the handle.
        const UINT shared = sharedHandle != nullptr ? UINT{D3D11_RESOURCE_MISC_SHARED} : 0;
        // One level, one array slice, one sample. B8G8R8A8 has the byte order of both Direct3D 9
        // formats in memory; for the X8 one the fourth byte is merely unused.
        const D3D11_TEXTURE2D_DESC description = {
            width, height, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, shared};
        // Sizes that Direct3D 11 would refuse are turned down here, before memory is allocated for
        // them.
        if (FAILED(NmD3D11Detail::CheckDescription(description)))
            return D3DERR_INVALIDCALL;
        try
        {
            // Large textures can exhaust memory; the exception becomes the result code that
            // callers of such an interface test for.
            memory = NmD3D11Detail::CreateTextureMemory(description, m_adapter, nullptr);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        // Written only once the memory exists, so a failed creation leaves the caller's handle
        // null.
        if (sharedHandle != nullptr)
            *sharedHandle = memory->sharedHandle;
    }
    *texture = new CmSoftwareTexture9(*this, std::move(memory), format, usage);
    return S_OK;
}

// Writes `text` into a fixed field, cut to leave its NUL; the system's names are ASCII.
template <size_t N> void CopyText(char (&field)[N], std::u16string_view text)
{
    // Stops one short of the field: in a field of 4 characters "First" becomes "Fir" and a NUL. A
    // unit outside ASCII becomes a question mark, so a character made of two units gives two of
    // them.
    size_t i = 0;
    for (; i + 1 < N && i < text.size() && text[i] != u'\0'; ++i)
        field[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    // At most N - 1 characters were copied, so this writes at least one NUL, and nothing old stays
    // in the tail.
    for (; i < N; ++i)
        field[i] = '\0';
}

// A fixed text field of a description up to its NUL.
template <size_t N> std::u16string_view FieldView(const WCHAR (&field)[N])
{
    // The bound matters for a field that is full and has no NUL; the view then covers all N
    // characters. It points into the field, which must outlive it.
    size_t length = 0;
    while (length < N && field[length] != u'\0')
        ++length;
    return std::u16string_view(field, length);
}

std::u16string NumberText(uint32_t number)
{
    const std::string digits = std::to_string(number);
    // Digits are ASCII, so widening each character one by one gives the right UTF-16 text.
    return std::u16string(digits.begin(), digits.end());
}

// The root object keeps no state of its own. It asks for the adapter list on each call, so
// adapters injected after its creation show up at once.
class CmSoftwareDirect3D9 final : public CmComObject<IDirect3D9Ex>
{
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (Offer<IDirect3D9Ex>(this, iid, object) || Offer<IUnknown>(this, iid, object))
            return S_OK;
        return NoInterface(object);
    }

    UINT GetAdapterCount() override { return static_cast<UINT>(CmD3D11Faults::Adapters().size()); }

    HRESULT GetAdapterLUID(UINT adapter, LUID* luid) override
    {
        // The list is kept in a local so that the range check and the access see the same adapters
        // even if another thread injects new ones.
        const std::vector<SmD3D11Adapter> adapters = CmD3D11Faults::Adapters();
        if (luid == nullptr || adapter >= adapters.size())
            return D3DERR_INVALIDCALL;
        *luid = adapters[adapter].m_description.AdapterLuid;
        return S_OK;
    }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override
    {
        if (identifier == nullptr)
            return D3DERR_INVALIDCALL;
        if (const HRESULT fault = CmD3D9Faults::Take(EmD3D9Call::GetAdapterIdentifier); FAILED(fault))
            return fault;
        const std::vector<SmD3D11Adapter> adapters = CmD3D11Faults::Adapters();
        if (adapter >= adapters.size())
            return D3DERR_INVALIDCALL;
        const DXGI_ADAPTER_DESC1& description = adapters[adapter].m_description;
        *identifier = {};
        CopyText(identifier->Driver, u"d3d9soft");
        CopyText(identifier->Description, FieldView(description.Description));
        // The name of the first output identifies the adapter's display. An adapter without
        // outputs gets a name from its index, counted from one: index 1 becomes DISPLAY2.
        if (!adapters[adapter].m_outputs.empty())
            CopyText(identifier->DeviceName, FieldView(adapters[adapter].m_outputs.front().DeviceName));
        else
            CopyText(identifier->DeviceName, u"\\\\.\\DISPLAY" + NumberText(adapter + 1));
        identifier->DriverVersion = {0x00010000, 0x001E0000};
        identifier->VendorId = description.VendorId;
        identifier->DeviceId = description.DeviceId;
        identifier->SubSysId = description.SubSysId;
        identifier->Revision = description.Revision;
        // The identifier is put together from the LUID and the ids, so the same adapter gets the
        // same one on each call. HighPart is signed; the cast before the shift keeps its sign from
        // being drawn into the upper half.
        identifier->DeviceIdentifier = {
            description.AdapterLuid.LowPart,
            static_cast<uint16_t>(description.AdapterLuid.HighPart & 0xFFFF),
            static_cast<uint16_t>(static_cast<uint32_t>(description.AdapterLuid.HighPart) >> 16),
            {}};
        for (int i = 0; i < 4; ++i)
        {
            // Lowest byte first: vendor 0x10DE fills the first four bytes with DE 10 00 00, and
            // the device id fills the last four in the same way.
            identifier->DeviceIdentifier.Data4[i] = static_cast<uint8_t>(description.VendorId >> (8 * i));
            identifier->DeviceIdentifier.Data4[4 + i] = static_cast<uint8_t>(description.DeviceId >> (8 * i));
        }
        return S_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (caps == nullptr)
            return D3DERR_INVALIDCALL;
        if (const HRESULT fault = CmD3D9Faults::Take(EmD3D9Call::GetDeviceCaps); FAILED(fault))
            return fault;
        // Only the hardware device type exists. The caps below are one value for all adapters.
        if (adapter >= CmD3D11Faults::Adapters().size() || type != D3DDEVTYPE_HAL)
            return D3DERR_INVALIDCALL;
        *caps = {type, adapter, CmD3D9Faults::DeviceCaps()};
        return S_OK;
    }

    // Checks run from the plain arguments to the caps: an impossible request gives
    // D3DERR_INVALIDCALL, a sound one that the adapter cannot serve gives D3DERR_NOTAVAILABLE.
    HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                           D3DPRESENT_PARAMETERS* presentation, D3DDISPLAYMODEEX* fullScreenMode,
                           IDirect3DDevice9Ex** device) override
    {
        if (device == nullptr)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (const HRESULT fault = CmD3D9Faults::Take(EmD3D9Call::CreateDevice); FAILED(fault))
            return fault;
        const std::vector<SmD3D11Adapter> adapters = CmD3D11Faults::Adapters();
        // Without a display only windowed devices exist.
        if (adapter >= adapters.size() || type != D3DDEVTYPE_HAL || presentation == nullptr ||
            presentation->Windowed == 0 || fullScreenMode != nullptr)
            return D3DERR_INVALIDCALL;
        const DWORD processing = flags & (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                          D3DCREATE_MIXED_VERTEXPROCESSING);
        // Comparing the masked value with each single flag refuses both none and a mixture:
        // hardware and software together equal none of the three.
        if (processing != D3DCREATE_HARDWARE_VERTEXPROCESSING && processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
            processing != D3DCREATE_MIXED_VERTEXPROCESSING)
            return D3DERR_INVALIDCALL;
        // Mixed processing needs the hardware as well, so only pure software gets by without the
        // cap.
        if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
            (CmD3D9Faults::DeviceCaps() & D3DDEVCAPS_HWTRANSFORMANDLIGHT) == 0)
            return D3DERR_NOTAVAILABLE;
        *device = new CmSoftwareDevice9(adapters[adapter].m_description.AdapterLuid,
                                        D3DDEVICE_CREATION_PARAMETERS{adapter, type, focusWindow, flags});
        return S_OK;
    }

private:
    ~CmSoftwareDirect3D9() override = default;
};
} // namespace
} // namespace NmPlatform::NmD3D9Detail

// The entry point for callers. An injected failure comes before the version check, so it is
// reported for a wrong version too.
HRESULT Direct3DCreate9Ex(UINT sdkVersion, IDirect3D9Ex** direct3D)
{
    using namespace NmPlatform;
    if (direct3D == nullptr)
        return D3DERR_INVALIDCALL;
    *direct3D = nullptr;
    if (const HRESULT fault = CmD3D9Faults::Take(EmD3D9Call::CreateObject); FAILED(fault))
        return fault;
    if (sdkVersion != D3D_SDK_VERSION)
        return D3DERR_NOTAVAILABLE;
    *direct3D = new NmD3D9Detail::CmSoftwareDirect3D9;
    return S_OK;
}
