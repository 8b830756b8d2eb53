#pragma once

#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManager.h"

#include <memory>

namespace NmMediaProcessing
{
// The process's adapter manager. Adapters come from the Direct3D 11 adapter list, which this
// build does not detect yet, so the manager holds none: GetAdapters and GetAdapterMetrics are
// empty, and it runs no thread.
class CmVideoAdapterManagerHalfway : public ImVideoAdapterManager
{
public:
    // A new manager, started. Errors of construction or start pass to the caller.
    static std::unique_ptr<ImVideoAdapterManager> Create();

    std::vector<std::shared_ptr<ImVideoAdapter>> GetAdapters() override;
    std::vector<std::shared_ptr<SmVideoAdapterMetrics>> GetAdapterMetrics() override;

private:
    CmVideoAdapterManagerHalfway() = default;
};
} // namespace NmMediaProcessing
