#pragma once

#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManager.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace NmTestSupport
{
// An adapter manager over the adapters a test gives it, in the order given; the test may change
// the list at any time, as a refresh would. Tells a flag of the test's when it is destroyed. Safe
// from any thread.
class CmFakeVideoAdapterManager : public NmMediaProcessing::ImVideoAdapterManager
{
public:
    explicit CmFakeVideoAdapterManager(std::vector<std::shared_ptr<NmMediaProcessing::ImVideoAdapter>> adapters = {},
                                       std::shared_ptr<std::atomic<bool>> destroyed = nullptr)
        : m_adapters(std::move(adapters))
        , m_destroyed(std::move(destroyed))
    {
    }
    ~CmFakeVideoAdapterManager() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }

    void SetAdapters(std::vector<std::shared_ptr<NmMediaProcessing::ImVideoAdapter>> adapters)
    {
        std::lock_guard guard(m_lock);
        m_adapters = std::move(adapters);
    }

    std::vector<std::shared_ptr<NmMediaProcessing::ImVideoAdapter>> GetAdapters() override
    {
        std::lock_guard guard(m_lock);
        return m_adapters;
    }

    std::vector<std::shared_ptr<SmVideoAdapterMetrics>> GetAdapterMetrics() override
    {
        std::vector<std::shared_ptr<SmVideoAdapterMetrics>> metrics;
        for (const auto& adapter : GetAdapters())
            metrics.push_back(std::make_shared<SmVideoAdapterMetrics>(
                SmVideoAdapterMetrics{adapter->GetName(), NmMediaProcessing::LuidToInt64(adapter->GetLuid()), 0}));
        return metrics;
    }

private:
    std::mutex m_lock;
    std::vector<std::shared_ptr<NmMediaProcessing::ImVideoAdapter>> m_adapters; // guarded by m_lock
    std::shared_ptr<std::atomic<bool>> m_destroyed;
};
} // namespace NmTestSupport
