/*
 * Asks DXCore for the Direct3D 11 adapters and reduces each to a LUID and one flag. The first
 * question makes the one load attempt of EnsureLoaded, and its outcome is kept; GetAdapterInfos
 * then goes from module to factory to list to adapter at each call. Failures end at different
 * levels: no library, factory or list gives an empty result, a missing export throws, and an
 * adapter with a failing call is left out while the others stay.
 */
#include "MediaProcessing/Video/VideoAdapters/DxCoreAdapterInfoProvider.h"

#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/DxCore.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Library/LibraryError.h"

namespace NmMediaProcessing
{
using NmPlatform::CmComPtr;

CmDxCoreAdapterInfoProvider::~CmDxCoreAdapterInfoProvider()
{
    if (m_module != nullptr)
        NmPlatform::FreeDxCoreModule(m_module);
}

void CmDxCoreAdapterInfoProvider::LoadDxCore()
{
    // Only the copy in the system folder is taken.
    void* module = NmPlatform::LoadDxCoreModule();
    if (module == nullptr)
        throw NmLibrary::CmLibraryError(QM_LOCATION, "Error loading library 'dxcore.dll'!",
                                        NmLibrary::LibraryErrorLoad);
    // The old module goes after the new one has loaded, so a failed load leaves the provider as it
    // was, and repeated calls hold one module at a time.
    if (m_module != nullptr)
        NmPlatform::FreeDxCoreModule(m_module);
    m_module = module;
}

void CmDxCoreAdapterInfoProvider::EnsureLoaded()
{
    if (m_loadedOnce)
        return;
    // Set before the attempt, so that a failed load isn't tried again at each question.
    m_loadedOnce = true;
    try
    {
        LoadDxCore();
        m_available = true;
    }
    catch (const NmError::CmError&)
    {
        // Without DXCore there are simply no records.
        m_available = false;
    }
}

bool CmDxCoreAdapterInfoProvider::IsAvailable()
{
    EnsureLoaded();
    return m_available;
}

std::vector<SmDxCoreAdapterInfo> CmDxCoreAdapterInfoProvider::GetAdapterInfos()
{
    std::vector<SmDxCoreAdapterInfo> records;
    if (!IsAvailable())
        return records;
    const auto create = reinterpret_cast<PFN_DXCoreCreateAdapterFactory>(
        NmPlatform::DxCoreModuleExport(m_module, "DXCoreCreateAdapterFactory"));
    // The result of the lookup isn't kept, so a later call tries again.
    if (create == nullptr)
        throw NmLibrary::CmLibraryError(QM_LOCATION, "Error looking up function 'DXCoreCreateAdapterFactory'!",
                                        NmLibrary::LibraryErrorLookup);
    CmComPtr<IDXCoreAdapterFactory> factory;
    if (FAILED(create(IDXCoreAdapterFactory::Iid, reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()))) ||
        !factory)
        return records;
    CmComPtr<IDXCoreAdapterList> list;
    const GUID attribute = DXCORE_ADAPTER_ATTRIBUTE_D3D11_GRAPHICS;
    if (FAILED(factory->CreateAdapterList(1, &attribute, IDXCoreAdapterList::Iid,
                                          reinterpret_cast<void**>(list.ReleaseAndGetAddressOf()))) ||
        !list)
        return records;
    const uint32_t count = list->GetAdapterCount();
    for (uint32_t index = 0; index < count; ++index)
    {
        CmComPtr<IDXCoreAdapter> adapter;
        if (FAILED(list->GetAdapter(index, IDXCoreAdapter::Iid,
                                    reinterpret_cast<void**>(adapter.ReleaseAndGetAddressOf()))) ||
            !adapter)
            continue;
        SmDxCoreAdapterInfo record;
        bool isIntegrated = false;
        bool isHardware = false;
        // One failure drops the adapter, since a half-filled record could pair a LUID with the
        // wrong flag. The properties after the failed one are not asked for.
        if (FAILED(adapter->GetProperty(InstanceLuid, sizeof(record.m_luid), &record.m_luid)) ||
            FAILED(adapter->GetProperty(IsIntegrated, sizeof(isIntegrated), &isIntegrated)) ||
            FAILED(adapter->GetProperty(IsHardware, sizeof(isHardware), &isHardware)))
            continue;
        record.m_isIntegrated = isIntegrated || !isHardware;
        records.push_back(record);
    }
    return records;
}
} // namespace NmMediaProcessing
