/*
 * Keeps the process-wide state that steers and observes the Direct3D 9 calls: injected results by
 * call, the capability flags to report and a count of vertical-blank waits. All of it persists
 * until Clear.
 */
#include "Platform/Direct3D9/D3D9Faults.h"

#include "Platform/Seam/FaultList.h"

#include <atomic>

namespace NmPlatform
{
namespace
{
CmFaultList<EmD3D9Call, HRESULT>& Faults()
{
    // Built on first use, so it is ready even for calls made during static initialisation.
    static CmFaultList<EmD3D9Call, HRESULT> faults;
    return faults;
}

std::atomic<DWORD> s_deviceCaps{D3DDEVCAPS_HWTRANSFORMANDLIGHT};
std::atomic<uint64_t> s_vblankWaits{0};
} // namespace

void CmD3D9Faults::InjectDeviceCaps(DWORD devCaps)
{
    s_deviceCaps.store(devCaps, std::memory_order_relaxed);
}

DWORD CmD3D9Faults::DeviceCaps()
{
    return s_deviceCaps.load(std::memory_order_relaxed);
}

void CmD3D9Faults::Inject(EmD3D9Call call, HRESULT result, uint32_t count, uint32_t skip)
{
    Faults().Inject(call, result, count, skip);
}

void CmD3D9Faults::Clear()
{
    // Three separate steps: a concurrent reader may see only some of them done.
    Faults().Clear();
    s_deviceCaps.store(D3DDEVCAPS_HWTRANSFORMANDLIGHT, std::memory_order_relaxed);
    s_vblankWaits.store(0, std::memory_order_relaxed);
}

uint64_t CmD3D9Faults::VBlankWaitCount()
{
    return s_vblankWaits.load(std::memory_order_relaxed);
}

void CmD3D9Faults::CountVBlankWait()
{
    s_vblankWaits.fetch_add(1, std::memory_order_relaxed);
}

HRESULT CmD3D9Faults::Take(EmD3D9Call call)
{
    // With no fault due, the result is S_OK.
    return Faults().Take(call).value_or(S_OK);
}
} // namespace NmPlatform
