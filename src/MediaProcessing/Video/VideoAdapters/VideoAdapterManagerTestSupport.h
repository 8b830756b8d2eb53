#pragma once

#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManager.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace NmMediaProcessing::NmVideoAdapterTest
{
// The manager over the DXGI factory, with its detection and refresh open to the test.
class CmTestManager : public CmVideoAdapterManager
{
public:
    // The threads call CreateAdapter below, so they end before this kind does.
    ~CmTestManager() override { Stop(); }

    using CmVideoAdapterManager::DetectAdapters;
    using CmVideoAdapterManager::UpdateAdapters;
    // Sets the stop event after this many adapters were created; 0: never. Only without threads.
    uint32_t m_stopAfter = 0;

    std::shared_ptr<ImVideoAdapter> CreateAdapter(NmPlatform::CmComPtr<IDXGIAdapter1> adapter, bool isDefault,
                                                  const std::vector<SmDxCoreAdapterInfo>& records) override
    {
        auto created = CmVideoAdapterManager::CreateAdapter(std::move(adapter), isDefault, records);
        if (m_stopAfter != 0 && --m_stopAfter == 0)
            Stop();
        return created;
    }
};

// "name:luid" of each adapter, in order.
inline std::string Names(const std::vector<std::shared_ptr<ImVideoAdapter>>& adapters)
{
    std::string text;
    for (const auto& adapter : adapters)
        text += adapter->GetName().substr(0, 6) + ":" + std::to_string(LuidToInt64(adapter->GetLuid())) + " ";
    return text;
}

inline NmPlatform::SmD3D11Adapter Gpu(const std::u16string& name, uint32_t vendorId, uint32_t luid, int32_t high = 0)
{
    NmPlatform::SmD3D11Adapter adapter = NmPlatform::NmD3D11Test::Adapter(name, vendorId, luid);
    adapter.m_description.AdapterLuid.HighPart = high;
    return adapter;
}
} // namespace NmMediaProcessing::NmVideoAdapterTest
