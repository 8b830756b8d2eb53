#pragma once

#include "MediaProcessing/Video/ConfigReader/ConfigReader.h"
#include "MediaProcessing/Video/GenericVideo/LuidHelpers.h"
#include "MediaProcessing/Video/VideoAdapters/DxCoreAdapterInfo.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapter.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDecoderPerformanceCounterWriter.h"
#include "Platform/Com/ComPtr.h"
#include "Platform/Direct3D11/Dxgi.h"
#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/CriticalSection.h"

#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace NmMediaProcessing
{
// The video adapters of the machine, kept current while the machine's adapters change. One
// manager serves the process; the load balancer owns it. Safe from any thread: every call copies
// what it returns under the manager's lock. No adapters is a valid state.
class ImVideoAdapterManager
{
public:
    using SmVideoAdapterMetrics = CmVideoAdapterDecoderPerformanceCounterWriter::SmVideoAdapterMetrics;

    // Stops the manager's threads.
    virtual ~ImVideoAdapterManager() = default;
    // Every adapter, in LUID order.
    virtual std::vector<std::shared_ptr<ImVideoAdapter>> GetAdapters() = 0;
    // One new record per adapter, in the same order: name, LUID and live decoder count.
    virtual std::vector<std::shared_ptr<SmVideoAdapterMetrics>> GetAdapterMetrics() = 0;
};

// The manager over the DXGI factory's adapters: one adapter object per LUID, of the kind the
// vendor id names, with the kind's thresholds from the developer settings. Start detects the
// adapters and starts a watcher thread, which refreshes the set within about 50 ms of the
// adapters-changed event, and optionally a publisher thread, which writes the decoder counts
// once per "PerfCounterPublishFrequency" (ms, default 1000). A refresh keeps the objects of
// adapters still present and drops those gone (streams holding one keep it). Neither thread
// lets an error end the process: a failed refresh keeps the current set and a failed
// publication is skipped; the next change or interval tries again. The destructor stops both.
class CmVideoAdapterManager : public ImVideoAdapterManager
{
public:
    using FnAdapterCallback = std::function<void(NmPlatform::CmComPtr<IDXGIAdapter1> adapter, bool isDefault)>;

    CmVideoAdapterManager();
    ~CmVideoAdapterManager() override;
    CmVideoAdapterManager(const CmVideoAdapterManager&) = delete;
    CmVideoAdapterManager& operator=(const CmVideoAdapterManager&) = delete;

    std::vector<std::shared_ptr<ImVideoAdapter>> GetAdapters() override;
    std::vector<std::shared_ptr<SmVideoAdapterMetrics>> GetAdapterMetrics() override;
    // Calls `callback` for each adapter until the stop event is set; the first is the default.
    virtual void EnumerateAdapters(const FnAdapterCallback& callback);
    // The adapter object of the kind for the vendor id, with the kind's thresholds.
    virtual std::shared_ptr<ImVideoAdapter> CreateAdapter(NmPlatform::CmComPtr<IDXGIAdapter1> adapter, bool isDefault,
                                                          const std::vector<SmDxCoreAdapterInfo>& dxCoreAdapters);
    // Detects the adapters, then starts the threads. Errors of the detection pass to the caller;
    // a thread that cannot start throws std::system_error.
    void Start(bool publishCounters);

protected:
    virtual void UpdateAdapters();
    void DetectAdapters();
    // Sets the stop event and joins the publisher, then the watcher; later calls do nothing.
    // Kinds whose EnumerateAdapters the threads call stop them in their own destructors.
    void Stop();
    bool IsStopping() { return m_stop.IsSet(); }
    NmThread::CmCondition& AdaptersChangedEvent() { return m_adaptersChanged; }

private:
    struct SmLuidOrder
    {
        bool operator()(const LUID& a, const LUID& b) const { return LuidLess(a, b); }
    };
    using AdapterMap = std::map<LUID, std::shared_ptr<ImVideoAdapter>, SmLuidOrder>;

    // The adapters enumerated now, each created once; `found` is called for each one kept.
    void Enumerate(const std::function<void(const std::shared_ptr<ImVideoAdapter>&)>& found);
    void WatchAdapters();
    void PublishPerformanceCounters();

    // Re-entrant: held for whole enumerations, which call back into the manager.
    NmThread::CmCriticalSection m_lock;
    AdapterMap m_adapters; // under m_lock
    NmThread::CmCondition m_adaptersChanged{false, true};
    NmThread::CmCondition m_stop{false, false};
    std::thread m_watcher;
    std::thread m_publisher;
    CmConfigReader m_reader;
    std::shared_ptr<CmVideoAdapterDecoderPerformanceCounterWriter> m_writer;
};
} // namespace NmMediaProcessing
