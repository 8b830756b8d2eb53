/*
 * Hands out index file numbers from a multiset of used numbers and a map of free ranges. Rebuild
 * derives the ranges from the gaps, Take shortens the first range, and Release merges a number
 * back through Free.
 */
#include "Database/ColumnStore/IndexNumbers.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <limits>

namespace NmDatabase
{
void CmIndexNumbers::Rebuild(const std::vector<uint32_t>& numbers)
{
    m_used = std::multiset<uint32_t>(numbers.begin(), numbers.end());
    m_free.clear();
    uint64_t next = 0;
    for (const uint32_t number : m_used)
    {
        // For 0, 3, 3, 5 the free ranges become 1-2 and 4-4; the second 3 is below next and adds
        // none.
        if (number > next)
            m_free.emplace(static_cast<uint32_t>(next), number - 1);
        // In 64 bits, the step past the largest 32-bit number does not wrap to 0.
        next = uint64_t{number} + 1;
    }
}

uint32_t CmIndexNumbers::Take()
{
    uint32_t number = 0;
    if (!m_free.empty())
    {
        const auto range = m_free.begin();
        number = range->first;
        const uint32_t last = range->second;
        m_free.erase(range);
        if (number != last)
            m_free.emplace(number + 1, last);
    }
    else if (!m_used.empty())
    {
        if (LargestUsed() == std::numeric_limits<uint32_t>::max())
            throw NmError::CmIntegrityError(QM_LOCATION, "No index file number is left!", 1);
        number = LargestUsed() + 1;
    }
    m_used.insert(number);
    return number;
}

void CmIndexNumbers::AddUsed(uint32_t number)
{
    m_used.insert(number);
}

void CmIndexNumbers::Release(uint32_t number)
{
    const auto used = m_used.find(number);
    if (used != m_used.end())
        m_used.erase(used);
    Free(number, number);
}

void CmIndexNumbers::Free(uint32_t first, uint32_t last)
{
    // Join the ranges that touch or hold the new one.
    auto next = m_free.upper_bound(first);
    if (next != m_free.begin())
    {
        const auto previous = std::prev(next);
        if (uint64_t{previous->second} + 1 >= first)
        {
            if (previous->second >= last)
                return;
            first = previous->first;
            m_free.erase(previous);
        }
    }
    // With 1-2 and 4-6 free, freeing 3 first takes over the start 1, then absorbs 4-6 because 3 +
    // 1 reaches 4, leaving 1-6.
    while (next != m_free.end() && uint64_t{last} + 1 >= next->first)
    {
        if (next->second > last)
            last = next->second;
        next = m_free.erase(next);
    }
    m_free.emplace(first, last);
}

std::vector<uint32_t> CmIndexNumbers::FreeNumbers(size_t limit) const
{
    std::vector<uint32_t> numbers;
    // The 64-bit counter lets the loop end even when a range reaches the largest 32-bit number.
    for (const auto& [first, last] : m_free)
        for (uint64_t number = first; number <= last && numbers.size() < limit; ++number)
            numbers.push_back(static_cast<uint32_t>(number));
    return numbers;
}
} // namespace NmDatabase
