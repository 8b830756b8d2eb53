/*
 * Answers property lookups by name from values held inside the set. A record's presence flags
 * decide which slots are filled, and a table of pointers by number, null for absent values, drives
 * both the lookup and the way back into a record. Cloning takes that way: the values are read into
 * a new record, from which a second set is built.
 */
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
{
    BuildProperties(std::move(values));
}

CmQVTStoragePropertySet::CmQVTStoragePropertySet(const SmStoragePropertyValues& values)
{
    BuildProperties(values);
}

bool CmQVTStoragePropertySet::HasProperty(const std::string& name) const
{
    return GetProperty(name) != nullptr;
}

// A linear search over the ten names. The property still belongs to the set, so the pointer is
// good only as long as the set lives.
ImProperty* CmQVTStoragePropertySet::GetProperty(const std::string& name) const
{
    for (size_t number = 0; number < Names.size(); ++number)
        if (m_properties[number] != nullptr && Names[number] == name)
            return m_properties[number];
    return nullptr;
}

// The caller owns the result. The record is a temporary and is handed over, so the byte arrays are
// copied once, into the record, and then moved.
ImPropertySet* CmQVTStoragePropertySet::Clone() const
{
    return new CmQVTStoragePropertySet(Values());
}

// `Record` is deduced as a const reference for a record that is kept and as the plain type for one
// handed over, which turns the forwards below into a copy or a move.
template <class Record> void CmQVTStoragePropertySet::BuildProperties(Record&& values)
{
    // Byte arrays are moved out of a record handed over, copied from any other.
    const auto add = [this, &values](storage_property_t number, auto& slot, auto&& value)
    {
        // An unflagged value is ignored whatever it holds. The stored pointer leads into this
        // object's own slot, which is why a set must not be copied member by member.
        if (values.m_present[number])
            m_properties[number] = &slot.emplace(std::forward<decltype(value)>(value));
    };
    add(StoragePropertyNextBeginTime, m_nextBeginTime, values.m_nextBeginTime);
    add(StoragePropertyNextEndTime, m_nextEndTime, values.m_nextEndTime);
    add(StoragePropertyPrevBeginTime, m_prevBeginTime, values.m_prevBeginTime);
    add(StoragePropertyPrevEndTime, m_prevEndTime, values.m_prevEndTime);
    add(StoragePropertySequenceNumber, m_sequenceNumber, values.m_sequenceNumber);
    add(StoragePropertyHasMotion, m_hasMotion, values.m_hasMotion);
    // The forward is only a cast: just the named array is moved out, and the flags and other
    // fields remain readable for the calls that follow.
    add(StoragePropertyRecordedSignatures, m_recordedSignatures, std::forward<Record>(values).m_recordedSignatures);
    add(StoragePropertyExportedSignatures, m_exportedSignatures, std::forward<Record>(values).m_exportedSignatures);
    add(StoragePropertyExportDisallowed, m_exportDisallowed, values.m_exportDisallowed);
    add(StoragePropertyMotionLevelGrid, m_motionLevelGrid, std::forward<Record>(values).m_motionLevelGrid);
}

SmStoragePropertyValues CmQVTStoragePropertySet::Values() const
{
    SmStoragePropertyValues values;
    // Covers the numbers that have a property; flags beyond them stay as a new record has them.
    for (size_t number = 0; number < m_properties.size(); ++number)
        values.m_present[number] = m_properties[number] != nullptr;
    const auto read = [](const auto& slot, auto& value)
    {
        // An empty slot leaves the new record's own value, which its flag marks as absent.
        if (slot)
            value = slot->GetValue();
    };
    read(m_nextBeginTime, values.m_nextBeginTime);
    read(m_nextEndTime, values.m_nextEndTime);
    read(m_prevBeginTime, values.m_prevBeginTime);
    read(m_prevEndTime, values.m_prevEndTime);
    read(m_sequenceNumber, values.m_sequenceNumber);
    read(m_hasMotion, values.m_hasMotion);
    read(m_recordedSignatures, values.m_recordedSignatures);
    read(m_exportedSignatures, values.m_exportedSignatures);
    read(m_exportDisallowed, values.m_exportDisallowed);
    read(m_motionLevelGrid, values.m_motionLevelGrid);
    return values;
}
} // namespace NmToolkit
