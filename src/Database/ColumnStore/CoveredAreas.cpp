/*
 * Keeps the entered stretches as a map of disjoint areas that never touch, sorted by start. An
 * entry therefore needs checking against its two neighbours alone, and one ordered walk finds the
 * gaps.
 */
#include "Database/ColumnStore/CoveredAreas.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <algorithm>

namespace NmDatabase
{
void CmCoveredAreas::Enter(uint32_t start, uint32_t end)
{
    if (start >= end)
        return;
    auto next = m_areas.upper_bound(start);
    auto previous = next == m_areas.begin() ? m_areas.end() : std::prev(next);
    // With [10, 20) entered, [10, 12) and [15, 30) fail on `previous`, [5, 11) fails on `next`,
    // and [20, 30) passes.
    if ((previous != m_areas.end() && previous->second > start) || (next != m_areas.end() && next->first < end))
        throw NmError::CmIntegrityError(
            QM_LOCATION,
            "Overlapping allocation units found! Block area is referenced by more than one seconday element!", 1);
    // Joined to the right first, so that a filled hole closes on both sides: [10, 20) between [0,
    // 10) and [20, 30) leaves [0, 30).
    if (next != m_areas.end() && next->first == end)
    {
        end = next->second;
        m_areas.erase(next);
    }
    if (previous != m_areas.end() && previous->second == start)
        previous->second = end;
    else
        m_areas.emplace(start, end);
}

std::vector<CmCoveredAreas::area_t> CmCoveredAreas::Gaps(uint32_t size) const
{
    std::vector<area_t> gaps;
    uint32_t position = 0;
    for (const auto& [start, end] : m_areas)
    {
        if (start > position)
            gaps.emplace_back(position, std::min(start, size));
        position = end;
        if (position >= size)
            return gaps;
    }
    if (position < size)
        gaps.emplace_back(position, size);
    return gaps;
}
} // namespace NmDatabase
