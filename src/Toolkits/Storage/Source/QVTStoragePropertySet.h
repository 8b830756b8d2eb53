#pragma once

#include "Toolkits/Framework/Core/Property.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Storage/Source/StoragePropertyValues.h"

#include <map>
#include <memory>
#include <string>

namespace NmToolkit
{
// The fixed properties of one storage item, made once from the values present in the record it
// was built from and never changed afterwards, so several threads may read it at once.
class CmQVTStoragePropertySet final : public ImPropertySet
{
public:
    explicit CmQVTStoragePropertySet(const SmStoragePropertyValues& values);
    CmQVTStoragePropertySet(const CmQVTStoragePropertySet&) = delete;
    CmQVTStoragePropertySet& operator=(const CmQVTStoragePropertySet&) = delete;
    ~CmQVTStoragePropertySet() override = default;

    bool HasProperty(const std::string& name) const override;
    ImProperty* GetProperty(const std::string& name) const override;
    // Built anew from the same values: no property object is shared.
    ImPropertySet* Clone() const override;

private:
    void BuildProperties();

    std::map<std::string, std::unique_ptr<ImProperty>> m_properties;
    const SmStoragePropertyValues m_values;
};
} // namespace NmToolkit
