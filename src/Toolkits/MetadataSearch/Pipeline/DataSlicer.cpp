/*
 * Cuts overlapping results into consecutive slices, each holding the results that cover it.
 * Transform sorts its input into m_pending by begin and end, and Slice emits slices for as long as
 * their ends are certain. The rest waits there for the next call, with m_boundary carrying over
 * where the last slice ended.
 */
#include "Toolkits/MetadataSearch/Pipeline/DataSlicer.h"

#include "Toolkits/MetadataSearch/Pipeline/SlicedData.h"

#include <algorithm>
#include <limits>

namespace NmToolkit
{
namespace
{
constexpr int64_t Never = std::numeric_limits<int64_t>::max();

int64_t EarliestEnd(const CmSlicedData& slice)
{
    return slice.GetItems().begin()->first;
}
} // namespace

DataList CmDataSlicer::Transform(DataList input)
{
    DataList output;
    for (auto& item : input)
    {
        // The largest possible key sorts the null behind the results, so they are sliced before it
        // is passed on.
        if (!item)
            m_pending.emplace(std::make_pair(Never, Never), nullptr);
        else if (IsOutOfBand(*item))
            output.push_back(std::move(item));
        else
        {
            const int64_t begin = item->GetBeginTimeStamp();
            const int64_t end = item->GetEndTimeStamp();
            if (end < begin)
                ++m_inverted;
            m_pending.emplace(std::make_pair(begin, end), std::move(item));
        }
    }
    if (m_pending.empty())
        return output;
    // Zero counts as no boundary set yet.
    if (m_boundary == 0)
        m_boundary = m_pending.begin()->first.first;
    Slice(output);
    return output;
}

// Results 0-10 and 5-20 followed by a null give slice 0-5 with the first, 5-10 with both and 10-20
// with the second.
void CmDataSlicer::Slice(DataList& output)
{
    for (;;)
    {
        auto slice = std::make_shared<CmSlicedData>();
        bool complete = false;
        for (const auto& [times, result] : m_pending)
        {
            if (!result)
            {
                if (slice->GetItems().empty())
                {
                    output.push_back(nullptr);
                    return;
                }
                m_boundary = EarliestEnd(*slice);
                complete = true;
                break;
            }
            // After a gap the slice starts at the result's own begin, so no empty slice covers the
            // gap.
            if (slice->GetItems().empty())
                slice->SetBegin(std::max(m_boundary, times.first));
            else if (times.first > slice->GetBeginTimeStamp())
            {
                m_boundary = std::min(times.first, EarliestEnd(*slice));
                complete = true;
                break;
            }
            slice->GetItems().emplace(times.second, result);
        }
        // Until a later begin or a null is seen, another result could still join this slice or
        // shorten it, so nothing is emitted.
        if (!complete)
            return;
        slice->SetEnd(m_boundary);
        output.push_back(slice);
        // The results that end inside the slice are done; one that ends at its end stays for a
        // zero-length slice there, unless it is itself of zero length and that slice was this one.
        for (auto pending = m_pending.begin(); pending != m_pending.end();)
        {
            const auto [begin, end] = pending->first;
            // Entries are sorted by begin, so the following ones end after the boundary too,
            // unless one ends before it begins. m_inverted counts those, and while there are some
            // the whole list is scanned.
            if (begin > m_boundary && m_inverted == 0)
                break;
            const bool done =
                end < m_boundary || (end == m_boundary && (begin < end || slice->GetBeginTimeStamp() == m_boundary));
            if (!done)
            {
                ++pending;
                continue;
            }
            if (end < begin)
                --m_inverted;
            pending = m_pending.erase(pending);
        }
    }
}
} // namespace NmToolkit
