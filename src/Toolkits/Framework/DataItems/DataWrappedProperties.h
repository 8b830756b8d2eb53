#pragma once

#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/PropertySet.h"

#include <memory>

namespace NmToolkit
{
// A property set in the shape of a data item, the property source of views that give an item
// other properties (WrapDataWithProperties). It has no times (0) and no data block.
class CmDataWrappedProperties : public ImData
{
public:
    // A null set answers no property.
    explicit CmDataWrappedProperties(std::shared_ptr<ImPropertySet> propertySet);
    CmDataWrappedProperties(const CmDataWrappedProperties&) = default;
    CmDataWrappedProperties& operator=(const CmDataWrappedProperties&) = delete;
    ~CmDataWrappedProperties() override = default;

    int64_t GetBeginTimeStamp() const override { return 0; }
    int64_t GetEndTimeStamp() const override { return 0; }
    uint64_t GetDataSize() const override { return 0; }
    const uint8_t* GetDataPointer() const override { return nullptr; }
    ImProperty* GetProperty(const std::string& name) const override;
    // Shares the set.
    ImData* Clone() const override { return new CmDataWrappedProperties(*this); }

private:
    std::shared_ptr<ImPropertySet> m_propertySet;
};

// A view of the item (MakeSharedView) whose properties are those of `propertySet` alone; a set
// that asks the item first (CmPropertySetFromData) keeps the item's own visible. Owned by the
// caller; null for a null item.
ImData* WrapDataWithProperties(const std::shared_ptr<ImData>& item, const std::shared_ptr<ImPropertySet>& propertySet);
} // namespace NmToolkit
