/*
 * Stores a sequence's stamps and answers named properties from an owned set, giving null when the
 * set is absent or lacks the name.
 */
#include "Toolkits/Framework/DataItems/SequenceInfoData.h"

namespace NmToolkit
{
CmSequenceInfoData::CmSequenceInfoData(const NmTimeStamp::CmTimeStamp& begin, const NmTimeStamp::CmTimeStamp& end,
                                       const NmTimeStamp::CmTimeSlice& sequence, ImPropertySet* properties)
    : m_begin(begin)
    , m_end(end)
    , m_properties(properties)
    , m_sequence(sequence)
{
}

ImProperty* CmSequenceInfoData::GetProperty(const std::string& name) const
{
    return m_properties && m_properties->HasProperty(name) ? m_properties->GetProperty(name) : nullptr;
}

ImData* CmSequenceInfoData::Clone() const
{
    // The new item owns its own copy of the set, so neither deletes the other's.
    return new CmSequenceInfoData(m_begin, m_end, m_sequence, m_properties ? m_properties->Clone() : nullptr);
}
} // namespace NmToolkit
