#include "Toolkits/Framework/DataItems/SharedData.h"

#include <typeinfo>

namespace NmToolkit
{
namespace
{
enum class EmViewKind
{
    Vector,
    Image,
    Event,
    Search,
    Media,
    LiveStatus,
    OutOfBand,
    MetaData,
    Export,
    Plain
};

// The first interface of the list the item has: which one depends on its class alone.
EmViewKind ViewKind(const ImData& data)
{
    if (dynamic_cast<const ImMediaDataVector*>(&data) != nullptr)
        return EmViewKind::Vector;
    if (dynamic_cast<const ImImage*>(&data) != nullptr)
        return EmViewKind::Image;
    if (dynamic_cast<const ImEventData*>(&data) != nullptr)
        return EmViewKind::Event;
    if (dynamic_cast<const ImSearchData*>(&data) != nullptr)
        return EmViewKind::Search;
    if (dynamic_cast<const ImMediaData*>(&data) != nullptr)
        return EmViewKind::Media;
    if (dynamic_cast<const ImLiveStatusData*>(&data) != nullptr)
        return EmViewKind::LiveStatus;
    if (dynamic_cast<const ImOutOfBandData*>(&data) != nullptr)
        return EmViewKind::OutOfBand;
    if (dynamic_cast<const ImMetaData*>(&data) != nullptr)
        return EmViewKind::MetaData;
    if (dynamic_cast<const ImExportData*>(&data) != nullptr)
        return EmViewKind::Export;
    return EmViewKind::Plain;
}

// Views are made over and over for items of one class (a playback walk, a chain step): the
// decision for the class seen last on this thread spares the failing casts before it.
EmViewKind CachedViewKind(const ImData& data)
{
    thread_local const std::type_info* lastClass = nullptr;
    thread_local EmViewKind lastKind = EmViewKind::Plain;
    const std::type_info& itemClass = typeid(data);
    if (lastClass == nullptr || *lastClass != itemClass)
    {
        lastKind = ViewKind(data);
        lastClass = &itemClass;
    }
    return lastKind;
}
} // namespace

ImData* MakeSharedView(const std::shared_ptr<ImData>& item, const std::shared_ptr<ImData>& propertySource)
{
    ImData* data = item.get();
    if (data == nullptr)
        return nullptr;
    // The kind names an interface the class derives from, and every data class reaches its one
    // ImData base through that interface, so the downcast needs no run-time search.
    switch (CachedViewKind(*data))
    {
    case EmViewKind::Vector:
        return new CmSharedMediaDataVector(item, propertySource, static_cast<const ImMediaDataVector&>(*data));
    case EmViewKind::Image: return new CmSharedImage(item, propertySource, static_cast<const ImImage&>(*data));
    case EmViewKind::Event: return new CmSharedEventData(item, propertySource, static_cast<const ImEventData&>(*data));
    case EmViewKind::Search:
        return new CmSharedSearchData(item, propertySource, static_cast<const ImSearchData&>(*data));
    case EmViewKind::Media: return new CmSharedMediaData(item, propertySource, static_cast<const ImMediaData&>(*data));
    case EmViewKind::LiveStatus:
        return new CmSharedLiveStatusData(item, propertySource, static_cast<const ImLiveStatusData&>(*data));
    case EmViewKind::OutOfBand: return new CmSharedOutOfBandData(item, propertySource);
    case EmViewKind::MetaData: return new CmSharedMetaData(item, propertySource);
    case EmViewKind::Export: return new CmSharedExportData(item, propertySource);
    case EmViewKind::Plain: break;
    }
    return new CmSharedData(item, propertySource);
}

ImData* MakeSharedView(const std::shared_ptr<ImData>& item)
{
    return MakeSharedView(item, item);
}

const ImMediaDataVector* AsViewedVector(const ImData& item)
{
    return CachedViewKind(item) == EmViewKind::Vector ? static_cast<const ImMediaDataVector*>(&item) : nullptr;
}
} // namespace NmToolkit
