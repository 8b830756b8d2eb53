#pragma once

#include "Toolkits/Framework/MediaData/MediaDataFactory.h"
#include "Toolkits/Framework/MediaData/SharedPropertySet.h"

#include <memory>
#include <utility>

namespace NmToolkit
{
// The property set of a whole factory result as its caller gave it: a plain pointer, taken over
// from the call's first line and deleted unless passed on, or a counted set, shared as it is.
class CmItemProperties
{
public:
    using property_set_ptr_t = CmMediaDataFactory::property_set_ptr_t;

    explicit CmItemProperties(ImPropertySet* owned)
        : m_owned(owned)
    {
    }
    explicit CmItemProperties(property_set_ptr_t shared)
        : m_shared(std::move(shared))
    {
    }
    CmItemProperties(const CmItemProperties&) = delete;
    CmItemProperties& operator=(const CmItemProperties&) = delete;

    ImPropertySet* Get() const { return m_owned ? m_owned.get() : m_shared.Get(); }
    // For the result; null gives a null pointer without a count.
    property_set_ptr_t Share()
    {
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
        if (m_owned || !m_shared)
            return std::move(m_owned);
        // Moved only once the new set's room is there.
        return std::make_unique<CmSharedPropertySet>(std::move(m_shared));
    }

private:
    std::unique_ptr<ImPropertySet> m_owned;
    property_set_ptr_t m_shared;
};
} // namespace NmToolkit
