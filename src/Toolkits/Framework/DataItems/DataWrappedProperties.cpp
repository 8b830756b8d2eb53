#include "Toolkits/Framework/DataItems/DataWrappedProperties.h"

#include "Toolkits/Framework/DataItems/SharedData.h"

namespace NmToolkit
{
CmDataWrappedProperties::CmDataWrappedProperties(std::shared_ptr<ImPropertySet> propertySet)
    : m_propertySet(std::move(propertySet))
{
}

ImProperty* CmDataWrappedProperties::GetProperty(const std::string& name) const
{
    return m_propertySet ? m_propertySet->GetProperty(name) : nullptr;
}

ImData* WrapDataWithProperties(const std::shared_ptr<ImData>& item, const std::shared_ptr<ImPropertySet>& propertySet)
{
    return MakeSharedView(item, std::make_shared<CmDataWrappedProperties>(propertySet));
}
} // namespace NmToolkit
