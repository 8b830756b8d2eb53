#pragma once

#include "Toolkits/Framework/Core/PropertySet.h"

#include <memory>

namespace NmToolkit
{
// Another set with entries of its own behind it: a lookup asks the inner set first and falls
// back to the own entries, so the inner set wins when both hold a name.
class CmPropertySetWrapper : public CmPropertySet
{
public:
    // Takes `inner` over; may be null.
    explicit CmPropertySetWrapper(ImPropertySet* inner);
    CmPropertySetWrapper& operator=(const CmPropertySetWrapper&) = delete;

    bool HasProperty(const std::string& name) const override;
    ImProperty* GetProperty(const std::string& name) const override;
    // A clone of the inner set and of the own entries, which survive as in
    // CmPropertySetFromData.
    ImPropertySet* Clone() const override;

private:
    CmPropertySetWrapper(const CmPropertySetWrapper& other);

    std::unique_ptr<ImPropertySet> m_inner;
};
} // namespace NmToolkit
