#include "Toolkits/Framework/Core/PropertySet.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"

namespace NmToolkit
{
CmPropertySet::CmPropertySet(const CmPropertySet& other)
    : ImPropertySet(other)
{
    for (const auto& [name, property] : other.m_properties)
        m_properties.emplace_hint(m_properties.end(), name, std::unique_ptr<ImProperty>(property->Clone()));
}

CmPropertySet& CmPropertySet::operator=(const CmPropertySet& other)
{
    if (this != &other)
    {
        CmPropertySet copy(other);
        m_properties.swap(copy.m_properties);
    }
    return *this;
}

bool CmPropertySet::HasProperty(const std::string& name) const
{
    return m_properties.contains(name);
}

ImProperty* CmPropertySet::GetProperty(const std::string& name) const
{
    const auto found = m_properties.find(name);
    return found != m_properties.end() ? found->second.get() : nullptr;
}

ImPropertySet* CmPropertySet::Clone() const
{
    return new CmPropertySet(*this);
}

void CmPropertySet::SetProperty(const std::string& name, ImProperty* property)
{
    if (property == nullptr)
        throw CmInvalidArgumentError<2>("property");
    // Storing the entry that is already there must not delete it.
    if (GetProperty(name) == property)
        return;
    // Owned from here on, so that nothing leaks when the map cannot grow.
    std::unique_ptr<ImProperty> owned(property);
    m_properties.insert_or_assign(name, std::move(owned));
}
} // namespace NmToolkit
