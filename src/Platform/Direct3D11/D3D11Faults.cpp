#include "Platform/Direct3D11/D3D11Faults.h"

#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/Seam/FaultList.h"
#include "Platform/Settings/Settings.h"

#include <atomic>
#include <charconv>
#include <mutex>
#include <string>

namespace NmPlatform
{
namespace
{
struct SmMachine
{
    std::mutex lock;
    std::vector<SmD3D11Adapter> adapters;
    bool injected = false; // otherwise the default machine, which follows the display setting
    CmFaultList<EmD3D11Call, HRESULT> faults;
};

// "WIDTHxHEIGHT" of positive sizes; anything else none.
bool ParseDisplaySize(const std::string& text, LONG& width, LONG& height)
{
    constexpr LONG Largest = 32768;
    const char* end = text.data() + text.size();
    auto [afterWidth, widthError] = std::from_chars(text.data(), end, width);
    // The end check must come before the dereference: for "1920" parsing stops at the end of the
    // text, where there is no character to compare with 'x'.
    if (widthError != std::errc() || afterWidth == end || *afterWidth != 'x')
        return false;
    auto [afterHeight, heightError] = std::from_chars(afterWidth + 1, end, height);
    // Parsing must use up the whole text, so "1920x1080p" is refused. from_chars accepts a minus
    // sign, hence the tests for positive sizes.
    return heightError == std::errc() && afterHeight == end && width > 0 && height > 0 && width <= Largest &&
           height <= Largest;
}

// The software adapter, with the one output the display setting asks for.
SmD3D11Adapter DefaultAdapter()
{
    SmD3D11Adapter adapter = CmD3D11Faults::BasicRenderDriver();
    const std::optional<std::string> setting = GetSetting(EmSetting::DisplayOutput);
    // An unset or empty setting means no output and is not reported, unlike a malformed one.
    if (!setting.has_value() || setting->empty())
        return adapter;
    LONG width = 0;
    LONG height = 0;
    if (!ParseDisplaySize(*setting, width, height))
    {
        OutputDebugStringA(("QM_DISPLAY_OUTPUT is not WIDTHxHEIGHT: '" + *setting + "'; no display output.\n").c_str());
        return adapter;
    }
    DXGI_OUTPUT_DESC output{};
    CmD3D11Faults::SetText(output.DeviceName, u"\\\\.\\DISPLAY1");
    output.DesktopCoordinates = {0, 0, width, height};
    output.AttachedToDesktop = 1;
    output.Rotation = DXGI_MODE_ROTATION_IDENTITY;
    output.Monitor = reinterpret_cast<HMONITOR>(uintptr_t{0x10000});
    adapter.m_outputs.push_back(output);
    return adapter;
}

SmMachine& Machine()
{
    // Built on first use, which the language makes thread-safe, so no caller depends on the order
    // in which statics are initialised.
    static SmMachine machine;
    return machine;
}

std::atomic<uint32_t> g_pendingPolls{0};
std::atomic<int64_t> g_liveTextures{0};
// One counter per call, sized and indexed by the enum, so a new call has to be added before Count.
std::atomic<uint64_t> g_calls[static_cast<size_t>(EmD3D11Call::Count)] = {};
} // namespace

SmD3D11Adapter CmD3D11Faults::BasicRenderDriver()
{
    SmD3D11Adapter adapter;
    DXGI_ADAPTER_DESC1& description = adapter.m_description;
    SetText(description.Description, u"Basic Render Driver");
    description.VendorId = 0x1414;
    description.DeviceId = 0x8C;
    description.SharedSystemMemory = SIZE_T{4096} << 20;
    description.AdapterLuid = {0xC0DE, 0};
    description.Flags = DXGI_ADAPTER_FLAG_SOFTWARE;
    return adapter;
}

void CmD3D11Faults::InjectAdapters(std::vector<SmD3D11Adapter> adapters)
{
    SmMachine& machine = Machine();
    std::lock_guard<std::mutex> guard(machine.lock);
    machine.adapters = std::move(adapters);
    machine.injected = true;
}

void CmD3D11Faults::Inject(EmD3D11Call call, HRESULT result, uint32_t count, uint32_t skip)
{
    Machine().faults.Inject(call, result, count, skip);
}

void CmD3D11Faults::InjectPendingPolls(uint32_t polls)
{
    g_pendingPolls.store(polls);
}

void CmD3D11Faults::Clear()
{
    SmMachine& machine = Machine();
    {
        std::lock_guard<std::mutex> guard(machine.lock);
        machine.adapters.clear();
        machine.injected = false;
    }
    machine.faults.Clear();
    g_pendingPolls.store(0);
    for (std::atomic<uint64_t>& calls : g_calls)
        calls.store(0);
}

uint32_t CmD3D11Faults::Pending(EmD3D11Call call)
{
    return Machine().faults.Pending(call);
}

uint64_t CmD3D11Faults::LiveTextureCount()
{
    return static_cast<uint64_t>(g_liveTextures.load());
}

std::vector<SmD3D11Adapter> CmD3D11Faults::Adapters()
{
    SmMachine& machine = Machine();
    std::lock_guard<std::mutex> guard(machine.lock);
    // The flag decides, not the list: an injected empty list is a machine without adapters. The
    // default adapter is built anew for each caller.
    if (!machine.injected)
        return {DefaultAdapter()};
    return machine.adapters;
}

uint64_t CmD3D11Faults::CallCount(EmD3D11Call call)
{
    // Count itself is one past the last counter, so it and anything above it answer 0.
    return call < EmD3D11Call::Count ? g_calls[static_cast<size_t>(call)].load() : 0;
}

HRESULT CmD3D11Faults::Take(EmD3D11Call call)
{
    // Counted before the fault list is asked, so calls that fail by injection are included.
    if (call < EmD3D11Call::Count)
        g_calls[static_cast<size_t>(call)].fetch_add(1, std::memory_order_relaxed);
    return Machine().faults.Take(call).value_or(S_OK);
}

uint32_t CmD3D11Faults::PendingPolls()
{
    return g_pendingPolls.load(std::memory_order_relaxed);
}

void CmD3D11Faults::CountTexture(int delta)
{
    g_liveTextures.fetch_add(delta, std::memory_order_relaxed);
}
} // namespace NmPlatform
