#include "Toolkits/Framework/DataItems/SharedData.h"

#include <typeinfo>

namespace NmToolkit
{
namespace
{
// The first interface of the list the item has: which one depends on its class alone.
EmSharedViewKind ViewKind(const ImData& data)
{
    if (dynamic_cast<const ImMediaDataVector*>(&data) != nullptr)
        return EmSharedViewKind::Vector;
    if (dynamic_cast<const ImImage*>(&data) != nullptr)
        return EmSharedViewKind::Image;
    if (dynamic_cast<const ImEventData*>(&data) != nullptr)
        return EmSharedViewKind::Event;
    if (dynamic_cast<const ImSearchData*>(&data) != nullptr)
        return EmSharedViewKind::Search;
    if (dynamic_cast<const ImMediaData*>(&data) != nullptr)
        return EmSharedViewKind::Media;
    if (dynamic_cast<const ImLiveStatusData*>(&data) != nullptr)
        return EmSharedViewKind::LiveStatus;
    if (dynamic_cast<const ImOutOfBandData*>(&data) != nullptr)
        return EmSharedViewKind::OutOfBand;
    if (dynamic_cast<const ImMetaData*>(&data) != nullptr)
        return EmSharedViewKind::MetaData;
    if (dynamic_cast<const ImExportData*>(&data) != nullptr)
        return EmSharedViewKind::Export;
    return EmSharedViewKind::Plain;
}

// The kind names an interface the class derives from, and every data class reaches its one
// ImData base through that interface, so the downcast needs no run-time search.
ImData* MakeView(const std::shared_ptr<ImData>& item, const std::shared_ptr<ImData>& propertySource,
                 EmSharedViewKind kind)
{
    const ImData& data = *item;
    switch (kind)
    {
    case EmSharedViewKind::Vector:
        return new CmSharedMediaDataVector(item, propertySource, static_cast<const ImMediaDataVector&>(data));
    case EmSharedViewKind::Image: return new CmSharedImage(item, propertySource, static_cast<const ImImage&>(data));
    case EmSharedViewKind::Event:
        return new CmSharedEventData(item, propertySource, static_cast<const ImEventData&>(data));
    case EmSharedViewKind::Search:
        return new CmSharedSearchData(item, propertySource, static_cast<const ImSearchData&>(data));
    case EmSharedViewKind::Media:
        return new CmSharedMediaData(item, propertySource, static_cast<const ImMediaData&>(data));
    case EmSharedViewKind::LiveStatus:
        return new CmSharedLiveStatusData(item, propertySource, static_cast<const ImLiveStatusData&>(data));
    case EmSharedViewKind::OutOfBand: return new CmSharedOutOfBandData(item, propertySource);
    case EmSharedViewKind::MetaData: return new CmSharedMetaData(item, propertySource);
    case EmSharedViewKind::Export: return new CmSharedExportData(item, propertySource);
    case EmSharedViewKind::Plain: break;
    }
    return new CmSharedData(item, propertySource);
}
} // namespace

// Views are made over and over for items of one class (a playback walk, a chain step): the
// decision for the class seen last on this thread spares the failing casts before it.
EmSharedViewKind SharedViewKind(const ImData& data)
{
    thread_local const std::type_info* lastClass = nullptr;
    thread_local EmSharedViewKind lastKind = EmSharedViewKind::Plain;
    const std::type_info& itemClass = typeid(data);
    if (lastClass == nullptr || *lastClass != itemClass)
    {
        lastKind = ViewKind(data);
        lastClass = &itemClass;
    }
    return lastKind;
}

ImData* MakeSharedView(const std::shared_ptr<ImData>& item, const std::shared_ptr<ImData>& propertySource)
{
    if (item == nullptr)
        return nullptr;
    return MakeView(item, propertySource, SharedViewKind(*item));
}

ImData* MakeSharedView(const std::shared_ptr<ImData>& item)
{
    return MakeSharedView(item, item);
}

ImData* MakeSharedView(const std::shared_ptr<ImData>& item, EmSharedViewKind kind)
{
    if (item == nullptr)
        return nullptr;
    return MakeView(item, item, kind);
}

const ImMediaDataVector* AsViewedVector(const ImData& item, EmSharedViewKind kind)
{
    return kind == EmSharedViewKind::Vector ? static_cast<const ImMediaDataVector*>(&item) : nullptr;
}
} // namespace NmToolkit
