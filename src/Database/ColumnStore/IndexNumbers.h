#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace NmDatabase
{
// The file numbers an index hands out: those its elements use and those free below the largest
// one in use. The free numbers are kept as ranges, so one element numbered near 2^32 costs one
// range, not four billion entries. A new number is the smallest free one, else the largest in
// use plus one, else 0.
class CmIndexNumbers
{
public:
    // The used numbers become exactly `numbers` (duplicates kept); every number below the largest
    // of them that none uses is free.
    void Rebuild(const std::vector<uint32_t>& numbers);
    // Chooses the next number and marks it used. CmIntegrityError code 1 when every 32-bit
    // number is in use.
    uint32_t Take();
    // Marks `number` used without taking it out of the free numbers.
    void AddUsed(uint32_t number);
    // Moves one use of `number` to the free numbers.
    void Release(uint32_t number);

    // The free numbers in ascending order, at most `limit` of them.
    std::vector<uint32_t> FreeNumbers(size_t limit) const;
    bool HasUsed() const { return !m_used.empty(); }
    uint32_t LargestUsed() const { return *m_used.rbegin(); }

private:
    void Free(uint32_t first, uint32_t last);

    std::multiset<uint32_t> m_used;
    // First free number of each range to its last.
    std::map<uint32_t, uint32_t> m_free;
};
} // namespace NmDatabase
