/*
 * Joins samples into one time span and looks up properties across them in the order they were
 * appended.
 */
#include "Toolkits/MetadataSearch/Pipeline/ConcatenatedData.h"

#include <algorithm>

namespace NmToolkit
{
void CmConcatenatedData::Append(const std::shared_ptr<ImData>& sample)
{
    // The begin is not moved back later, so the earliest sample has to be appended first.
    if (m_items.empty())
    {
        m_begin = sample->GetBeginTimeStamp();
        m_end = sample->GetEndTimeStamp();
    }
    else
        m_end = std::max(m_end, sample->GetEndTimeStamp());
    m_items.push_back(sample);
}

ImProperty* CmConcatenatedData::GetProperty(const std::string& name) const
{
    for (const auto& item : m_items)
        if (ImProperty* property = item->GetProperty(name))
            return property;
    return nullptr;
}
} // namespace NmToolkit
