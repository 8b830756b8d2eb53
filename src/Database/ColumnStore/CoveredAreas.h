#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace NmDatabase
{
// The stretches [start, end) of one block file that index elements describe, touching ones
// joined. Two elements that claim the same bytes cannot both be right, so an area that overlaps
// one already entered is refused, whether it lies inside, across or at the edge of another.
class CmCoveredAreas
{
public:
    using area_t = std::pair<uint32_t, uint32_t>;

    // CmIntegrityError code 1 when [start, end) shares a byte with an area entered before; an
    // empty area covers nothing and is not entered.
    void Enter(uint32_t start, uint32_t end);
    bool IsEmpty() const { return m_areas.empty(); }
    // The stretches of [0, size) that no area covers, in ascending order.
    std::vector<area_t> Gaps(uint32_t size) const;

private:
    // Start to end.
    std::map<uint32_t, uint32_t> m_areas;
};
} // namespace NmDatabase
