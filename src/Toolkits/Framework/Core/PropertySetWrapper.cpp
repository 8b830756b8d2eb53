/*
 * Layers the base class's map behind an owned inner set; writes go to the map alone, and copying
 * clones both layers.
 */
#include "Toolkits/Framework/Core/PropertySetWrapper.h"

namespace NmToolkit
{
CmPropertySetWrapper::CmPropertySetWrapper(ImPropertySet* inner)
    : m_inner(inner)
{
}

CmPropertySetWrapper::CmPropertySetWrapper(const CmPropertySetWrapper& other)
    : CmPropertySet(other)
    , m_inner(other.m_inner ? other.m_inner->Clone() : nullptr)
{
}

bool CmPropertySetWrapper::HasProperty(const std::string& name) const
{
    return (m_inner && m_inner->HasProperty(name)) || CmPropertySet::HasProperty(name);
}

// SetProperty calls this override, so storing the inner set's own property under its name returns
// early and gives it no second owner.
ImProperty* CmPropertySetWrapper::GetProperty(const std::string& name) const
{
    if (m_inner)
    {
        if (ImProperty* property = m_inner->GetProperty(name))
            return property;
    }
    return CmPropertySet::GetProperty(name);
}

ImPropertySet* CmPropertySetWrapper::Clone() const
{
    return new CmPropertySetWrapper(*this);
}
} // namespace NmToolkit
