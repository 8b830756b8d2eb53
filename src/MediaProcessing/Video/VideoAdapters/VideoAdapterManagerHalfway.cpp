#include "MediaProcessing/Video/VideoAdapters/VideoAdapterManagerHalfway.h"

namespace NmMediaProcessing
{
std::unique_ptr<ImVideoAdapterManager> CmVideoAdapterManagerHalfway::Create()
{
    return std::unique_ptr<ImVideoAdapterManager>(new CmVideoAdapterManagerHalfway());
}

std::vector<std::shared_ptr<ImVideoAdapter>> CmVideoAdapterManagerHalfway::GetAdapters()
{
    return {};
}

std::vector<std::shared_ptr<ImVideoAdapterManager::SmVideoAdapterMetrics>> CmVideoAdapterManagerHalfway::
    GetAdapterMetrics()
{
    return {};
}
} // namespace NmMediaProcessing
