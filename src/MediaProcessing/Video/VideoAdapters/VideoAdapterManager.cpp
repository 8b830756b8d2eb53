#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManager.h"

#include "MediaProcessing/Video/VideoAdapters/DxCoreAdapterInfoProvider.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDx.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDxRenderOnly.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterNativeIntel.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterNativeNvidia.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterSoftware.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "Platform/Window/Window.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <exception>
#include <set>

namespace NmMediaProcessing
{
using NmPlatform::CmComPtr;
using NmThread::CmCriticalSectionScope;

namespace
{
constexpr int64_t WatchMilliseconds = 50;
constexpr int32_t DefaultPublishMilliseconds = 1000;

std::vector<SmDxCoreAdapterInfo> DxCoreRecords()
{
    // The library goes with the provider, so nothing of DXCore stays loaded.
    CmDxCoreAdapterInfoProvider provider;
    return provider.GetAdapterInfos();
}

NmTimeStamp::CmTimeSpan Milliseconds(int64_t milliseconds)
{
    return NmTimeStamp::CmTimeSpan(0, 0, 0, 0, milliseconds);
}
} // namespace

CmVideoAdapterManager::CmVideoAdapterManager()
    : m_writer(std::make_shared<CmVideoAdapterDecoderPerformanceCounterWriter>())
{
}

CmVideoAdapterManager::~CmVideoAdapterManager()
{
    Stop();
}

void CmVideoAdapterManager::Stop()
{
    m_stop.Set();
    if (m_publisher.joinable())
        m_publisher.join();
    if (m_watcher.joinable())
        m_watcher.join();
}

std::vector<std::shared_ptr<ImVideoAdapter>> CmVideoAdapterManager::GetAdapters()
{
    CmCriticalSectionScope scope(m_lock, true);
    std::vector<std::shared_ptr<ImVideoAdapter>> adapters;
    adapters.reserve(m_adapters.size());
    for (const auto& entry : m_adapters)
        adapters.push_back(entry.second);
    return adapters;
}

std::vector<std::shared_ptr<ImVideoAdapterManager::SmVideoAdapterMetrics>> CmVideoAdapterManager::GetAdapterMetrics()
{
    CmCriticalSectionScope scope(m_lock, true);
    std::vector<std::shared_ptr<SmVideoAdapterMetrics>> metrics;
    for (const auto& [luid, adapter] : m_adapters)
    {
        auto record = std::make_shared<SmVideoAdapterMetrics>();
        record->m_adapterName = adapter->GetName();
        record->m_luid = LuidToInt64(luid);
        if (const auto* dx = dynamic_cast<const CmVideoAdapterDx*>(adapter.get()))
            record->m_numberOfDecoders = dx->GetNumberOfDecoders();
        metrics.push_back(std::move(record));
    }
    return metrics;
}

void CmVideoAdapterManager::EnumerateAdapters(const FnAdapterCallback& callback)
{
    CmComPtr<IDXGIFactory1> factory;
    if (FAILED(CreateDXGIFactory1(IDXGIFactory1::Iid, reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()))) ||
        !factory)
        return;
    for (UINT index = 0; !IsStopping(); ++index)
    {
        CmComPtr<IDXGIAdapter1> adapter;
        if (FAILED(factory->EnumAdapters1(index, adapter.ReleaseAndGetAddressOf())) || !adapter)
            break;
        callback(adapter, index == 0);
    }
}

std::shared_ptr<ImVideoAdapter> CmVideoAdapterManager::CreateAdapter(
    CmComPtr<IDXGIAdapter1> adapter, bool isDefault, const std::vector<SmDxCoreAdapterInfo>& dxCoreAdapters)
{
    if (!adapter)
        throw NmError::CmIntegrityError(
            QM_LOCATION, "CmVideoAdapterDx could not be created, it must receive a valid DXGI Adapter", 2);
    DXGI_ADAPTER_DESC1 description{};
    if (FAILED(adapter->GetDesc1(&description)))
        throw NmError::CmIntegrityError(QM_LOCATION,
                                        "CmVideoAdapterDx could not get Desc1 from the provided DXGI adapter", 2);
    const auto thresholds =
        [this](const char* overloadedKey, int32_t overloaded, const char* fullyLoadedKey, int32_t fullyLoaded)
    {
        const auto over = static_cast<uint32_t>(m_reader.GetInt(overloadedKey, overloaded));
        const auto fully = static_cast<uint32_t>(m_reader.GetInt(fullyLoadedKey, fullyLoaded));
        return std::make_pair(fully, over);
    };
    switch (description.VendorId)
    {
    case 0x10DE:
    {
        const auto [fully, over] = thresholds("AdapterNvidia-overLoaded", 95, "AdapterNvidia-fullyLoaded", 90);
        return std::make_shared<CmVideoAdapterNativeNvidia>(std::move(adapter), isDefault, fully, over);
    }
    case 0x1414:
    {
        const auto [fully, over] = thresholds("AdapterSoftware-overLoaded", 80, "AdapterSoftware-fullyLoaded", 70);
        return std::make_shared<CmVideoAdapterSoftware>(std::move(adapter), isDefault, fully, over);
    }
    case 0x8086:
    case 0x8087:
    case 0x163C:
    {
        const auto [fully, over] = thresholds("AdapterIntel-overLoaded", 95, "AdapterIntel-fullyLoaded", 90);
        return std::make_shared<CmVideoAdapterNativeIntel>(std::move(adapter), isDefault, dxCoreAdapters, fully, over);
    }
    default: return std::make_shared<CmVideoAdapterDxRenderOnly>(std::move(adapter), isDefault, dxCoreAdapters);
    }
}

void CmVideoAdapterManager::Enumerate(const std::function<void(const std::shared_ptr<ImVideoAdapter>&)>& found)
{
    const std::vector<SmDxCoreAdapterInfo> records = DxCoreRecords();
    const bool remote = GetSystemMetrics(SM_REMOTESESSION) != 0;
    std::set<std::pair<uint32_t, uint32_t>> seen; // device and subsystem ids, for remote sessions
    EnumerateAdapters(
        [&](CmComPtr<IDXGIAdapter1> dxgi, bool isDefault)
        {
            std::shared_ptr<ImVideoAdapter> adapter;
            try
            {
                adapter = CreateAdapter(std::move(dxgi), isDefault, records);
            }
            catch (const NmError::CmIntegrityError&)
            {
                return;
            }
            // A remote session shows one GPU as several adapters; the first one stands for it.
            if (remote && !seen.emplace(adapter->GetDeviceId(), adapter->GetSubSysId()).second)
                return;
            found(adapter);
        });
}

void CmVideoAdapterManager::DetectAdapters()
{
    CmCriticalSectionScope scope(m_lock, true);
    m_adapters.clear();
    Enumerate([this](const std::shared_ptr<ImVideoAdapter>& adapter) { m_adapters[adapter->GetLuid()] = adapter; });
}

void CmVideoAdapterManager::UpdateAdapters()
{
    CmCriticalSectionScope scope(m_lock, true);
    AdapterMap present;
    Enumerate(
        [&](const std::shared_ptr<ImVideoAdapter>& adapter)
        {
            const LUID luid = adapter->GetLuid();
            present[luid] = adapter;
            const auto existing = m_adapters.find(luid);
            if (existing == m_adapters.end())
            {
                m_adapters[luid] = adapter;
                return;
            }
            // The existing object stays, with its decoders and shared device.
            const auto kept = std::dynamic_pointer_cast<CmVideoAdapterDx>(existing->second);
            const auto fresh = std::dynamic_pointer_cast<CmVideoAdapterDx>(adapter);
            if (kept && fresh)
                kept->UpdateAdapter(fresh);
        });
    for (auto entry = m_adapters.begin(); entry != m_adapters.end();)
        entry = present.count(entry->first) == 0 ? m_adapters.erase(entry) : std::next(entry);
}

void CmVideoAdapterManager::Start(bool publishCounters)
{
    DetectAdapters();
    m_watcher = std::thread(&CmVideoAdapterManager::WatchAdapters, this);
    if (publishCounters)
        m_publisher = std::thread(&CmVideoAdapterManager::PublishPerformanceCounters, this);
}

void CmVideoAdapterManager::WatchAdapters()
{
    while (!IsStopping())
    {
        if (!m_adaptersChanged.Wait(Milliseconds(WatchMilliseconds)) || IsStopping())
            continue;
        try
        {
            UpdateAdapters();
        }
        catch (const std::exception& e)
        {
            // The current set stays in use; the next change refreshes again.
            NmPlatform::OutputDebugStringA(
                (std::string("Refreshing the video adapters failed: ") + e.what() + "\n").c_str());
        }
    }
}

void CmVideoAdapterManager::PublishPerformanceCounters()
{
    // Read as the unsigned milliseconds a wait takes: a negative setting waits (almost) without
    // limit instead of failing the wait and, with it, the process.
    const auto interval =
        static_cast<uint32_t>(m_reader.GetInt("PerfCounterPublishFrequency", DefaultPublishMilliseconds));
    while (!m_stop.Wait(Milliseconds(interval)))
    {
        try
        {
            m_writer->Write(GetAdapterMetrics());
        }
        catch (const std::exception& e)
        {
            NmPlatform::OutputDebugStringA(
                (std::string("Publishing the video adapters' decoder counts failed: ") + e.what() + "\n").c_str());
        }
    }
}
} // namespace NmMediaProcessing
