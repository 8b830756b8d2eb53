#include "Toolkits/Framework/DataItems/SharedData.h"

#include <cstddef>
#include <memory>
#include <new>
#include <typeinfo>
#include <utility>

namespace NmToolkit
{
// Marks a view made in a count block's room, the only place that knows.
struct SmSharedViewPlacement
{
    template <class View, class... Arguments> static ImData* Make(void* room, Arguments&&... arguments)
    {
        if (room == nullptr)
            return new View(std::forward<Arguments>(arguments)...);
        View* view = ::new (room) View(std::forward<Arguments>(arguments)...);
        view->m_inRoom.m_value = true;
        return view;
    }
};

namespace
{
// Allocates a shared pointer's count block with SharedViewRoom bytes behind it, and says where.
template <class T> class CmViewRoomAllocator
{
public:
    using value_type = T;

    explicit CmViewRoomAllocator(void** room)
        : m_room(room)
    {
    }
    template <class U>
    CmViewRoomAllocator(const CmViewRoomAllocator<U>& other)
        : m_room(other.m_room)
    {
    }

    T* allocate(size_t count)
    {
        auto* block = static_cast<unsigned char*>(::operator new(Head(count) + SharedViewRoom));
        *m_room = block + Head(count);
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { ::operator delete(block); }

    template <class U> bool operator==(const CmViewRoomAllocator<U>&) const { return true; }

private:
    template <class> friend class CmViewRoomAllocator;

    // The block, rounded up so that the room is aligned for any view.
    static size_t Head(size_t count)
    {
        constexpr size_t align = alignof(std::max_align_t);
        return (count * sizeof(T) + align - 1) / align * align;
    }

    // Written once, by the allocation; the copy kept in the block never allocates again.
    void** m_room;
};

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
// In `room` when it is not null.
ImData* MakeView(void* room, const std::shared_ptr<ImData>& item, const std::shared_ptr<ImData>& propertySource,
                 EmSharedViewKind kind)
{
    using Place = SmSharedViewPlacement;
    const ImData& data = *item;
    switch (kind)
    {
    case EmSharedViewKind::Vector:
        return Place::Make<CmSharedMediaDataVector>(room, item, propertySource,
                                                    static_cast<const ImMediaDataVector&>(data));
    case EmSharedViewKind::Image:
        return Place::Make<CmSharedImage>(room, item, propertySource, static_cast<const ImImage&>(data));
    case EmSharedViewKind::Event:
        return Place::Make<CmSharedEventData>(room, item, propertySource, static_cast<const ImEventData&>(data));
    case EmSharedViewKind::Search:
        return Place::Make<CmSharedSearchData>(room, item, propertySource, static_cast<const ImSearchData&>(data));
    case EmSharedViewKind::Media:
        return Place::Make<CmSharedMediaData>(room, item, propertySource, static_cast<const ImMediaData&>(data));
    case EmSharedViewKind::LiveStatus:
        return Place::Make<CmSharedLiveStatusData>(room, item, propertySource,
                                                   static_cast<const ImLiveStatusData&>(data));
    case EmSharedViewKind::OutOfBand: return Place::Make<CmSharedOutOfBandData>(room, item, propertySource);
    case EmSharedViewKind::MetaData: return Place::Make<CmSharedMetaData>(room, item, propertySource);
    case EmSharedViewKind::Export: return Place::Make<CmSharedExportData>(room, item, propertySource);
    case EmSharedViewKind::Plain: break;
    }
    return Place::Make<CmSharedData>(room, item, propertySource);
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
    return MakeView(nullptr, item, propertySource, SharedViewKind(*item));
}

ImData* MakeSharedView(const std::shared_ptr<ImData>& item)
{
    return MakeSharedView(item, item);
}

ImData* MakeSharedView(const std::shared_ptr<ImData>& item, EmSharedViewKind kind)
{
    if (item == nullptr)
        return nullptr;
    return MakeView(nullptr, item, item, kind);
}

std::shared_ptr<ImData> ShareWithViewRoom(ImData* item, void*& room)
{
    room = nullptr;
    return std::shared_ptr<ImData>(item, std::default_delete<ImData>(), CmViewRoomAllocator<ImData>(&room));
}

ImData* MakeSharedView(void* room, const std::shared_ptr<ImData>& item, EmSharedViewKind kind)
{
    if (item == nullptr)
        return nullptr;
    return MakeView(room, item, item, kind);
}

const ImMediaDataVector* AsViewedVector(const ImData& item, EmSharedViewKind kind)
{
    return kind == EmSharedViewKind::Vector ? static_cast<const ImMediaDataVector*>(&item) : nullptr;
}
} // namespace NmToolkit
