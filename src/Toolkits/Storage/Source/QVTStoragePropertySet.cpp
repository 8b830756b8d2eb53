#include "Toolkits/Storage/Source/QVTStoragePropertySet.h"

#include "Toolkits/Framework/Core/PropertyNames.h"

#include <string_view>
#include <utility>

namespace NmToolkit
{
namespace
{
namespace Name = NmPropertyName;

// The names of the properties by number.
constexpr std::array<std::string_view, StoragePropertyMotionLevelGrid + 1> Names = {
    Name::NextBeginTime,    Name::NextEndTime,     Name::PrevBeginTime,      Name::PrevEndTime,
    Name::SequenceNumber,   Name::HasMotion,       Name::RecordedSignatures, Name::ExportedSignatures,
    Name::ExportDisallowed, Name::MotionLevelGrid,
};
} // namespace

CmQVTStoragePropertySet::CmQVTStoragePropertySet(SmStoragePropertyValues&& values)
    : m_values(std::move(values))
{
    BuildProperties();
}

CmQVTStoragePropertySet::CmQVTStoragePropertySet(const SmStoragePropertyValues& values)
    : m_values(values)
{
    BuildProperties();
}

bool CmQVTStoragePropertySet::HasProperty(const std::string& name) const
{
    return GetProperty(name) != nullptr;
}

ImProperty* CmQVTStoragePropertySet::GetProperty(const std::string& name) const
{
    for (size_t number = 0; number < Names.size(); ++number)
        if (m_properties[number] != nullptr && Names[number] == name)
            return m_properties[number];
    return nullptr;
}

ImPropertySet* CmQVTStoragePropertySet::Clone() const
{
    return new CmQVTStoragePropertySet(m_values);
}

void CmQVTStoragePropertySet::BuildProperties()
{
    const auto add = [this](storage_property_t number, auto& slot, const auto& value)
    {
        if (m_values.m_present[number])
            m_properties[number] = &slot.emplace(value);
    };
    add(StoragePropertyNextBeginTime, m_times[0], m_values.m_nextBeginTime);
    add(StoragePropertyNextEndTime, m_times[1], m_values.m_nextEndTime);
    add(StoragePropertyPrevBeginTime, m_times[2], m_values.m_prevBeginTime);
    add(StoragePropertyPrevEndTime, m_times[3], m_values.m_prevEndTime);
    add(StoragePropertySequenceNumber, m_sequenceNumber, m_values.m_sequenceNumber);
    add(StoragePropertyHasMotion, m_hasMotion, m_values.m_hasMotion);
    add(StoragePropertyRecordedSignatures, m_recordedSignatures, m_values.m_recordedSignatures);
    add(StoragePropertyExportedSignatures, m_exportedSignatures, m_values.m_exportedSignatures);
    add(StoragePropertyExportDisallowed, m_exportDisallowed, m_values.m_exportDisallowed);
    add(StoragePropertyMotionLevelGrid, m_motionLevelGrid, m_values.m_motionLevelGrid);
}
} // namespace NmToolkit
