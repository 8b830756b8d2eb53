#include "Toolkits/Storage/Source/QVTStoragePropertySet.h"

#include "Toolkits/Framework/Core/ByteArrayProperty.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"

namespace NmToolkit
{
CmQVTStoragePropertySet::CmQVTStoragePropertySet(const SmStoragePropertyValues& values)
    : m_values(values)
{
    BuildProperties();
}

bool CmQVTStoragePropertySet::HasProperty(const std::string& name) const
{
    return m_properties.count(name) != 0;
}

ImProperty* CmQVTStoragePropertySet::GetProperty(const std::string& name) const
{
    const auto found = m_properties.find(name);
    return found == m_properties.end() ? nullptr : found->second.get();
}

ImPropertySet* CmQVTStoragePropertySet::Clone() const
{
    return new CmQVTStoragePropertySet(m_values);
}

void CmQVTStoragePropertySet::BuildProperties()
{
    namespace Name = NmPropertyName;
    const auto add = [this](storage_property_t number, const char* name, auto make)
    {
        if (m_values.m_present[number])
            m_properties.emplace(name, std::unique_ptr<ImProperty>(make()));
    };
    add(StoragePropertyNextBeginTime, Name::NextBeginTime,
        [this] { return new CmUTCTimeProperty(m_values.m_nextBeginTime); });
    add(StoragePropertyNextEndTime, Name::NextEndTime,
        [this] { return new CmUTCTimeProperty(m_values.m_nextEndTime); });
    add(StoragePropertyPrevBeginTime, Name::PrevBeginTime,
        [this] { return new CmUTCTimeProperty(m_values.m_prevBeginTime); });
    add(StoragePropertyPrevEndTime, Name::PrevEndTime,
        [this] { return new CmUTCTimeProperty(m_values.m_prevEndTime); });
    add(StoragePropertySequenceNumber, Name::SequenceNumber,
        [this] { return new CmInt64Property(m_values.m_sequenceNumber); });
    add(StoragePropertyHasMotion, Name::HasMotion, [this] { return new CmBooleanProperty(m_values.m_hasMotion); });
    add(StoragePropertyRecordedSignatures, Name::RecordedSignatures,
        [this] { return new CmByteArrayProperty(m_values.m_recordedSignatures); });
    add(StoragePropertyExportedSignatures, Name::ExportedSignatures,
        [this] { return new CmByteArrayProperty(m_values.m_exportedSignatures); });
    add(StoragePropertyExportDisallowed, Name::ExportDisallowed,
        [this] { return new CmBooleanProperty(m_values.m_exportDisallowed); });
    add(StoragePropertyMotionLevelGrid, Name::MotionLevelGrid,
        [this] { return new CmByteArrayProperty(m_values.m_motionLevelGrid); });
}
} // namespace NmToolkit
