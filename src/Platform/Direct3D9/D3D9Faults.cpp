#include "Platform/Direct3D9/D3D9Faults.h"

#include "Platform/Direct3D11/CallFaultList.h"

namespace NmPlatform
{
namespace
{
CmCallFaultList& Faults()
{
    static CmCallFaultList faults;
    return faults;
}
} // namespace

void CmD3D9Faults::Inject(EmD3D9Call call, HRESULT result, uint32_t count, uint32_t skip)
{
    Faults().Inject(static_cast<uint32_t>(call), result, count, skip);
}

void CmD3D9Faults::Clear()
{
    Faults().Clear();
}

HRESULT CmD3D9Faults::Take(EmD3D9Call call)
{
    return Faults().Take(static_cast<uint32_t>(call));
}
} // namespace NmPlatform
