#pragma once

#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/MediaData.h"

#include <memory>
#include <new>

namespace NmToolkit
{
struct SmSharedViewPlacement;

// What every view of a shared item does (SharedData.h): times, size and data block come from
// the item, properties from the property source (none without one), and a clone is another view
// of the same class over the same two objects. `Self` is the concrete view.
template <class Self, class Interface> class CmSharedDataView : public Interface
{
public:
    CmSharedDataView& operator=(const CmSharedDataView&) = delete;
    ~CmSharedDataView() override = default;

    int64_t GetBeginTimeStamp() const override { return m_data->GetBeginTimeStamp(); }
    int64_t GetEndTimeStamp() const override { return m_data->GetEndTimeStamp(); }
    uint64_t GetDataSize() const override { return m_data->GetDataSize(); }
    const uint8_t* GetDataPointer() const override { return m_data->GetDataPointer(); }
    ImProperty* GetProperty(const std::string& name) const override
    {
        return m_propertySource != nullptr ? m_propertySource->GetProperty(name) : nullptr;
    }
    ImData* Clone() const override { return new Self(static_cast<const Self&>(*this)); }

    // A view made in the room of its item's count block (ShareWithViewRoom) frees nothing: the
    // room goes with the block. It lets go of the item only after it has ended, as the block may
    // end with that share.
    static void operator delete(CmSharedDataView* view, std::destroying_delete_t)
    {
        Self* self = static_cast<Self*>(view);
        if (!view->m_inRoom.m_value)
        {
            self->~Self();
            ::operator delete(self);
            return;
        }
        const std::shared_ptr<ImData> data = std::move(view->m_data);
        const std::shared_ptr<ImData> propertyOwner = std::move(view->m_propertyOwner);
        self->~Self();
    }

protected:
    CmSharedDataView(const std::shared_ptr<ImData>& data, const std::shared_ptr<ImData>& propertySource)
        : m_data(data)
        , m_propertyOwner(SameHolding(data, propertySource) ? nullptr : propertySource)
        , m_propertySource(propertySource.get())
    {
    }
    CmSharedDataView(const CmSharedDataView&) = default;

private:
    static bool SameHolding(const std::shared_ptr<ImData>& a, const std::shared_ptr<ImData>& b)
    {
        return a.get() == b.get() && !a.owner_before(b) && !b.owner_before(a);
    }

    friend struct SmSharedViewPlacement;

    // Set for a view made in a count block's room; a copy is a view of its own allocation.
    struct SmInRoom
    {
        SmInRoom() = default;
        SmInRoom(const SmInRoom&) {}
        bool m_value = false;
    };

    std::shared_ptr<ImData> m_data;
    // Empty when the item answers its own properties: holding it once keeps it, and a view is
    // made and deleted for every hand-out.
    std::shared_ptr<ImData> m_propertyOwner;
    const ImData* m_propertySource;
    SmInRoom m_inRoom;
};

// A view that also forwards the operations its interface adds, to the item seen as that
// interface.
template <class Self, class Interface> class CmSharedTypedView : public CmSharedDataView<Self, Interface>
{
protected:
    // `typed` is the item itself, seen as Interface; the item keeps it alive.
    CmSharedTypedView(const std::shared_ptr<ImData>& data, const std::shared_ptr<ImData>& propertySource,
                      const Interface& typed)
        : CmSharedDataView<Self, Interface>(data, propertySource)
        , m_typedData(&typed)
    {
    }
    CmSharedTypedView(const CmSharedTypedView&) = default;

    const Interface& Typed() const { return *m_typedData; }

private:
    const Interface* m_typedData;
};

// The views of media data and of the interfaces derived from it.
template <class Self, class Interface> class CmSharedMediaView : public CmSharedTypedView<Self, Interface>
{
public:
    uint64_t GetMediaBodySize() const override { return this->Typed().GetMediaBodySize(); }
    const uint8_t* GetMediaBodyPointer() const override { return this->Typed().GetMediaBodyPointer(); }

protected:
    using CmSharedTypedView<Self, Interface>::CmSharedTypedView;
    CmSharedMediaView(const CmSharedMediaView&) = default;
};
} // namespace NmToolkit
