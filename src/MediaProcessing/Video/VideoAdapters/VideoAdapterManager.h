#pragma once

#include "MediaProcessing/Video/VideoAdapters/VideoAdapter.h"
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDecoderPerformanceCounterWriter.h"

#include <memory>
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
} // namespace NmMediaProcessing
