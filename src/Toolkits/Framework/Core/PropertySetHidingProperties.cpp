/*
 * Filters look-ups by name before they reach the inner set, so hiding deletes nothing and leaves
 * the inner property in place.
 */
#include "Toolkits/Framework/Core/PropertySetHidingProperties.h"

namespace NmToolkit
{
CmPropertySetHidingProperties::CmPropertySetHidingProperties(ImPropertySet* inner)
    : m_inner(inner)
{
}

CmPropertySetHidingProperties::CmPropertySetHidingProperties(const CmPropertySetHidingProperties& other)
    : ImPropertySet(other)
    , m_inner(other.m_inner ? other.m_inner->Clone() : nullptr)
    , m_hidden(other.m_hidden)
{
}

bool CmPropertySetHidingProperties::HasProperty(const std::string& name) const
{
    return Reaches(name) && m_inner->HasProperty(name);
}

ImProperty* CmPropertySetHidingProperties::GetProperty(const std::string& name) const
{
    // Reaches is false without an inner set, so m_inner is dereferenced only when it is there.
    return Reaches(name) ? m_inner->GetProperty(name) : nullptr;
}
} // namespace NmToolkit
