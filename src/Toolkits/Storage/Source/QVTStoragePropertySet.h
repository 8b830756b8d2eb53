#pragma once

#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/Property.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Storage/Source/StoragePropertyValues.h"

#include <array>
#include <optional>
#include <string>

namespace NmToolkit
{
// The fixed properties of one storage item, made once from the values present in the record it
// was built from and never changed afterwards, so several threads may read it at once. One is
// made for every item and packet the source hands out: the properties live inside the set and
// are found by their number, so making one allocates nothing beyond the byte arrays, which a
// record handed over passes on. The properties hold the record's values: no copy is kept.
class CmQVTStoragePropertySet final : public ImPropertySet
{
public:
    explicit CmQVTStoragePropertySet(SmStoragePropertyValues&& values);
    explicit CmQVTStoragePropertySet(const SmStoragePropertyValues& values);
    CmQVTStoragePropertySet(const CmQVTStoragePropertySet&) = delete;
    CmQVTStoragePropertySet& operator=(const CmQVTStoragePropertySet&) = delete;
    ~CmQVTStoragePropertySet() override = default;

    bool HasProperty(const std::string& name) const override;
    ImProperty* GetProperty(const std::string& name) const override;
    // Built anew from the same values: no property object is shared.
    ImPropertySet* Clone() const override;

private:
    template <class Record> void BuildProperties(Record&& values);
    // The record the set answers as, with the values of its properties.
    SmStoragePropertyValues Values() const;

    // Apart, not an array: GCC clears an array of optionals whole, and this set is made per item.
    std::optional<CmUTCTimeProperty> m_nextBeginTime;
    std::optional<CmUTCTimeProperty> m_nextEndTime;
    std::optional<CmUTCTimeProperty> m_prevBeginTime;
    std::optional<CmUTCTimeProperty> m_prevEndTime;
    std::optional<CmInt64Property> m_sequenceNumber;
    std::optional<CmBooleanProperty> m_hasMotion;
    std::optional<CmByteArrayProperty> m_recordedSignatures;
    std::optional<CmByteArrayProperty> m_exportedSignatures;
    std::optional<CmBooleanProperty> m_exportDisallowed;
    std::optional<CmByteArrayProperty> m_motionLevelGrid;
    // By property number, null where the value is absent.
    std::array<ImProperty*, StoragePropertyMotionLevelGrid + 1> m_properties{};
};
} // namespace NmToolkit
