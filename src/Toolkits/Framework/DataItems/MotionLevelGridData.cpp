/*
 * Keeps its own copy of the grid bytes and lets the query object decode from that copy.
 */
#include "Toolkits/Framework/DataItems/MotionLevelGridData.h"

namespace NmToolkit
{
// m_query gets the address of the copy and not of the caller's grid, which need not outlive this
// call.
CmMotionLevelGridData::CmMotionLevelGridData(const uint8_t* grid, uint64_t size, const NmTimeStamp::CmTimeStamp& begin,
                                             const NmTimeStamp::CmTimeStamp& end, ImPropertySet* properties)
    : m_grid(grid, grid + size)
    , m_begin(begin)
    , m_end(end)
    , m_properties(properties)
    , m_query(m_grid.data(), m_grid.size())
{
}

ImProperty* CmMotionLevelGridData::GetProperty(const std::string& name) const
{
    // A name the set does not admit gives null without reaching the set's GetProperty.
    return m_properties && m_properties->HasProperty(name) ? m_properties->GetProperty(name) : nullptr;
}

ImData* CmMotionLevelGridData::Clone() const
{
    return new CmMotionLevelGridData(m_grid.data(), m_grid.size(), m_begin, m_end,
                                     m_properties ? m_properties->Clone() : nullptr);
}
} // namespace NmToolkit
