#pragma once

#include "Toolkits/Framework/MediaData/MediaDataFactory.h"
#include "Toolkits/Framework/MediaData/SharedPropertySet.h"

#include <cstddef>
#include <memory>
#include <utility>

namespace NmToolkit
{
// The property set of a whole factory result as its caller gave it: a plain pointer, taken over
// from the call's first line and deleted unless passed on, a counted set, shared as it is, or
// one its maker makes when it is first needed.
class CmItemProperties
{
public:
    using property_set_ptr_t = CmMediaDataFactory::property_set_ptr_t;
    using packet_ptr_t = CmMediaDataFactory::packet_ptr_t;

    explicit CmItemProperties(ImPropertySet* owned)
        : m_owned(owned)
    {
    }
    explicit CmItemProperties(property_set_ptr_t shared)
        : m_shared(std::move(shared))
    {
    }
    CmItemProperties(size_t room, const CmMediaDataFactory::set_maker_t& maker)
        : m_room(room)
        , m_maker(&maker)
    {
    }
    CmItemProperties(const CmItemProperties&) = delete;
    CmItemProperties& operator=(const CmItemProperties&) = delete;

    ImPropertySet* Get() const { return m_owned ? m_owned.get() : m_shared.Get(); }
    // The room a set still to be made takes beside a packet.
    size_t Room() const { return m_maker != nullptr ? m_room : 0; }
    // A set still to be made is made beside `packet`, where it has room.
    void MakeBeside(const packet_ptr_t& packet)
    {
        if (m_maker != nullptr)
            m_shared = std::exchange(m_maker, nullptr)->operator()(packet);
    }
    // For the result; null gives a null pointer without a count.
    property_set_ptr_t Share()
    {
        MakeBeside({});
        if (!m_owned)
            return std::move(m_shared);
        property_set_ptr_t shared(m_owned.get());
        m_owned.release();
        return shared;
    }
    // For a set that owns what it wraps: the plain set itself, or one that answers from the
    // counted set.
    std::unique_ptr<ImPropertySet> Own()
    {
        MakeBeside({});
        if (m_owned || !m_shared)
            return std::move(m_owned);
        // Moved only once the new set's room is there.
        return std::make_unique<CmSharedPropertySet>(std::move(m_shared));
    }

private:
    std::unique_ptr<ImPropertySet> m_owned;
    property_set_ptr_t m_shared;
    size_t m_room = 0;
    const CmMediaDataFactory::set_maker_t* m_maker = nullptr;
};
} // namespace NmToolkit
