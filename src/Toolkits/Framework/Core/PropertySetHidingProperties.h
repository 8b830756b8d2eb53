#pragma once

#include "Toolkits/Framework/Core/PropertySet.h"

#include <memory>
#include <set>

namespace NmToolkit
{
// A view of another set in which some names are absent, as a step hides a property from the
// steps after it. Without an inner set every name is absent.
class CmPropertySetHidingProperties : public ImPropertySet
{
public:
    // Takes `inner` over; may be null. Nothing is hidden.
    explicit CmPropertySetHidingProperties(ImPropertySet* inner);
    // The inner set cloned, the hidden names copied.
    CmPropertySetHidingProperties(const CmPropertySetHidingProperties& other);
    CmPropertySetHidingProperties& operator=(const CmPropertySetHidingProperties&) = delete;

    bool HasProperty(const std::string& name) const override;
    ImProperty* GetProperty(const std::string& name) const override;
    ImPropertySet* Clone() const override { return new CmPropertySetHidingProperties(*this); }
    // The name need not exist in the inner set; hiding it again changes nothing.
    virtual void HideProperty(const std::string& name) { m_hidden.insert(name); }

private:
    bool Reaches(const std::string& name) const { return m_inner && !m_hidden.contains(name); }

    std::unique_ptr<ImPropertySet> m_inner;
    std::set<std::string> m_hidden;
};
} // namespace NmToolkit
