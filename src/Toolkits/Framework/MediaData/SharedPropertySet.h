#pragma once

#include "Primitives/Common/CountedPtr.h"
#include "Toolkits/Framework/Core/PropertySet.h"

#include <string>
#include <utility>

namespace NmToolkit
{
// A set that answers from a counted set it shares with others, for a holder that must own the
// set it is given; the shared set is never changed.
class CmSharedPropertySet final : public ImPropertySet
{
public:
    using property_set_ptr_t = NmCountedPtr::CmCountedPtrTSFast<ImPropertySet>;

    // `shared` must hold a set.
    explicit CmSharedPropertySet(property_set_ptr_t shared)
        : m_shared(std::move(shared))
    {
    }

    bool HasProperty(const std::string& name) const override { return m_shared->HasProperty(name); }
    ImProperty* GetProperty(const std::string& name) const override { return m_shared->GetProperty(name); }
    ImPropertySet* Clone() const override { return m_shared->Clone(); }

private:
    const property_set_ptr_t m_shared;
};
} // namespace NmToolkit
