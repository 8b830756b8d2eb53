#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace NmDatabase
{
// The element of a time-ordered index for the time `ticks`: the one that holds it, the first for
// an earlier time, the last for a time at or after the last begin, and in a gap the nearer
// neighbour, the earlier one on a tie. The search runs over `count` elements that `at` (index,
// lo, hi) hands out as asked; from then on every index asked for lies within [lo - 1, hi + 1],
// so a caller reading from a file can read that range once. The end position (count) when there
// are no elements.
template <class At> size_t FindIndexElementAt(size_t count, uint64_t ticks, const At& at)
{
    if (count == 0)
        return 0;
    int64_t lo = 0;
    int64_t hi = static_cast<int64_t>(count) - 1;
    const int64_t last = hi;
    while (lo <= hi)
    {
        const int64_t mid = (lo + hi) / 2;
        const auto& element = at(static_cast<size_t>(mid), lo, hi);
        if (ticks < element.m_begin)
        {
            if (mid == 0)
                return 0;
            hi = mid - 1;
        }
        else if (ticks < element.m_end || mid == last)
            return static_cast<size_t>(mid);
        else
            lo = mid + 1;
    }
    // The loop leaves the time after element hi's end and before element lo's begin.
    const uint64_t toNext = at(static_cast<size_t>(lo), lo, hi).m_begin - ticks;
    const uint64_t fromPrevious = ticks - at(static_cast<size_t>(hi), lo, hi).m_end;
    return static_cast<size_t>(toNext < fromPrevious ? lo : hi);
}

// Kept out of line, so that FindIndexElementFrom's tries stay small enough to be inlined.
template <class Element> [[gnu::noinline]] size_t FindIndexElement(const std::vector<Element>& elements, uint64_t ticks)
{
    return FindIndexElementAt(elements.size(), ticks,
                              [&](size_t index, int64_t, int64_t) -> const Element& { return elements[index]; });
}

// FindIndexElement's answer, trying the element at `hint` and the one after it before searching:
// a reader going through the records in time order finds its answer there. Elements do not
// overlap, so the one that holds the time, or the last when the time is at or after its begin,
// is the search's answer too.
template <class Element> size_t FindIndexElementFrom(const std::vector<Element>& elements, uint64_t ticks, size_t hint)
{
    const size_t count = elements.size();
    const auto answers = [&](size_t at)
    {
        const Element& element = elements[at];
        return element.m_begin <= ticks && (ticks < element.m_end || at + 1 == count);
    };
    if (hint < count && answers(hint))
        return hint;
    if (hint + 1 < count && answers(hint + 1))
        return hint + 1;
    return FindIndexElement(elements, ticks);
}
} // namespace NmDatabase
