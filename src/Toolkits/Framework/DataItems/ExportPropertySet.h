#pragma once

#include "Toolkits/Framework/Core/PropertySet.h"

namespace NmToolkit
{
// The set export toolkits fill with the properties of an export, its signatures among them.
class CmExportPropertySet : public ImPropertySet
{
public:
    CmExportPropertySet() = default;
    CmExportPropertySet& operator=(const CmExportPropertySet&) = delete;
    ~CmExportPropertySet() override = default;

    bool HasProperty(const std::string& name) const override;
    // Null unless HasProperty (as the class of the object answers it) says the name is there.
    ImProperty* GetProperty(const std::string& name) const override;
    // A CmExportPropertySet with every property cloned.
    ImPropertySet* Clone() const override;
    // Takes `property` over and stores it under `name`, deleting the property stored there
    // before. A null property is refused with CmInvalidArgumentError<2>.
    void SetProperty(const std::string& name, ImProperty* property);

private:
    CmExportPropertySet(const CmExportPropertySet& other) = default;

    CmPropertySet m_properties;
};
} // namespace NmToolkit
