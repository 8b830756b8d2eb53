/*
 * Follows one object at a time through the slices. Transform walks m_pending and moves each slice
 * that continues the open run to m_held. When the run ends, the held slices return to the front of
 * m_pending and the walk restarts, now without the results already taken. A run still open when
 * the input is used up continues in the next call.
 */
#include "Toolkits/MetadataSearch/Pipeline/DataSequencerTracked.h"

#include "Primitives/Common/ClassMemo.h"
#include "Toolkits/MetadataSearch/Pipeline/SequencedResult.h"
#include "Toolkits/MetadataSearch/Pipeline/SlicedData.h"

namespace NmToolkit
{
namespace
{
bool IsNamed(const ImData& item, const std::string& name)
{
    const auto* search = NmCommon::CastByClass<const ImSearchData>(&item);
    return search != nullptr && search->GetText() == name;
}
} // namespace

DataList CmDataSequencerTracked::Transform(DataList input)
{
    DataList output;
    m_pending.splice(m_pending.end(), input);
    for (auto next = m_pending.begin(); next != m_pending.end();)
    {
        const std::shared_ptr<ImData>& item = *next;
        if (!item)
        {
            if (m_open)
                output.push_back(Finish());
            if (m_held.empty())
            {
                output.push_back(nullptr);
                return output;
            }
            // The held slices go back in front of the null, so their other objects are finished
            // before it is passed on.
            m_pending.splice(m_pending.begin(), m_held);
            next = m_pending.begin();
            continue;
        }
        // Erased as soon as it is passed on, so a restarted walk does not emit it twice.
        if (IsOutOfBand(*item))
        {
            output.push_back(item);
            next = m_pending.erase(next);
            continue;
        }
        auto* slice = NmCommon::CastByClass<CmSlicedData>(item.get());
        if (slice == nullptr)
        {
            next = m_pending.erase(next);
            continue;
        }
        if (!m_open)
        {
            for (const auto& [end, result] : slice->GetItems())
                if (const auto* search = NmCommon::CastByClass<const ImSearchData>(result.get()))
                {
                    m_objectId = search->GetText();
                    m_open = true;
                    break;
                }
            // An empty span at the slice's begin makes Extend below accept this slice as the first
            // of the run.
            m_begin = m_end = slice->GetBeginTimeStamp();
            if (!m_open)
            {
                next = m_pending.erase(next);
                continue;
            }
        }
        if (Extend(*slice))
        {
            // `next++` steps off the node before splice moves it to the other list.
            m_held.splice(m_held.end(), m_pending, next++);
            continue;
        }
        output.push_back(Finish());
        m_pending.splice(m_pending.begin(), m_held);
        next = m_pending.begin();
    }
    return output;
}

// With A and B in slice 0-10, A found first, and A alone in 10-20, the first run is A 0-20 and the
// second B 0-10. A slice that does not touch the run is left unchanged.
bool CmDataSequencerTracked::Extend(CmSlicedData& slice)
{
    if (slice.GetBeginTimeStamp() != m_end)
        return false;
    bool found = false;
    auto& items = slice.GetItems();
    for (auto item = items.begin(); item != items.end();)
    {
        const bool named = IsNamed(*item->second, m_objectId);
        found = found || named;
        item = named ? items.erase(item) : std::next(item);
    }
    if (found)
        m_end = slice.GetEndTimeStamp();
    return found;
}

std::shared_ptr<ImData> CmDataSequencerTracked::Finish()
{
    m_open = false;
    // Halving before adding keeps the sum from overflowing.
    return MakeSequencedResult(m_begin, m_end, m_objectId, m_begin / 2 + m_end / 2);
}
} // namespace NmToolkit
