#include "Toolkits/Framework/DataItems/ExportPropertySet.h"

namespace NmToolkit
{
bool CmExportPropertySet::HasProperty(const std::string& name) const
{
    return m_properties.HasProperty(name);
}

ImProperty* CmExportPropertySet::GetProperty(const std::string& name) const
{
    return HasProperty(name) ? m_properties.GetProperty(name) : nullptr;
}

ImPropertySet* CmExportPropertySet::Clone() const
{
    return new CmExportPropertySet(*this);
}

void CmExportPropertySet::SetProperty(const std::string& name, ImProperty* property)
{
    m_properties.SetProperty(name, property);
}
} // namespace NmToolkit
