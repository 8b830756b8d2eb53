#include "Toolkits/Framework/DataItems/SharedData.h"

namespace NmToolkit
{
ImData* MakeSharedView(const std::shared_ptr<ImData>& item, const std::shared_ptr<ImData>& propertySource)
{
    ImData* data = item.get();
    if (data == nullptr)
        return nullptr;
    if (const auto* vector = dynamic_cast<const ImMediaDataVector*>(data))
        return new CmSharedMediaDataVector(item, propertySource, *vector);
    if (const auto* image = dynamic_cast<const ImImage*>(data))
        return new CmSharedImage(item, propertySource, *image);
    if (const auto* event = dynamic_cast<const ImEventData*>(data))
        return new CmSharedEventData(item, propertySource, *event);
    if (const auto* search = dynamic_cast<const ImSearchData*>(data))
        return new CmSharedSearchData(item, propertySource, *search);
    if (const auto* media = dynamic_cast<const ImMediaData*>(data))
        return new CmSharedMediaData(item, propertySource, *media);
    if (const auto* status = dynamic_cast<const ImLiveStatusData*>(data))
        return new CmSharedLiveStatusData(item, propertySource, *status);
    if (dynamic_cast<const ImOutOfBandData*>(data) != nullptr)
        return new CmSharedOutOfBandData(item, propertySource);
    if (dynamic_cast<const ImMetaData*>(data) != nullptr)
        return new CmSharedMetaData(item, propertySource);
    if (dynamic_cast<const ImExportData*>(data) != nullptr)
        return new CmSharedExportData(item, propertySource);
    return new CmSharedData(item, propertySource);
}

ImData* MakeSharedView(const std::shared_ptr<ImData>& item)
{
    return MakeSharedView(item, item);
}
} // namespace NmToolkit
