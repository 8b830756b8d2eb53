#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManagerHalfway.h"

#include "MediaProcessing/Video/HardwareInformation/DX11DeviceInfo.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "Primitives/Common/Error.h"

namespace NmMediaProcessing
{
using NmHardwareInformation::CmDX11Information;

std::unique_ptr<ImVideoAdapterManager> CmVideoAdapterManagerHalfway::Create()
{
    auto manager = std::make_unique<CmVideoAdapterManagerHalfway>();
    manager->Start(true);
    return manager;
}

CmVideoAdapterManagerHalfway::CmVideoAdapterManagerHalfway()
{
    CmDX11Information::Instance()->RegisterAdapterChangedEvent(&AdaptersChangedEvent());
}

CmVideoAdapterManagerHalfway::~CmVideoAdapterManagerHalfway()
{
    try
    {
        CmDX11Information::Instance()->UnregisterAdapterChangedEvent(&AdaptersChangedEvent());
    }
    catch (const NmError::CmError&)
    {
        // Nothing else is registered in our place; the threads stop all the same.
    }
    // The threads call this kind's enumeration, so they end before it does.
    Stop();
}

void CmVideoAdapterManagerHalfway::EnumerateAdapters(const FnAdapterCallback& callback)
{
    const auto entries = CmDX11Information::Instance()->GetAllAdapters();
    for (const auto& entry : entries)
    {
        if (IsStopping())
            return;
        callback(entry->m_adapter, entry->m_dx11Index == 0);
    }
}
} // namespace NmMediaProcessing
