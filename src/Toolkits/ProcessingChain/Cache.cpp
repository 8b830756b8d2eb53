/*
 * Answers moves and reads from a short run of neighbouring items, and turns to the inner source
 * when that run cannot settle the question. Three pieces of state work together: the window of
 * remembered items, the item the caller stands on, and the item the inner source stands on. The
 * last two drift apart when a move is answered from the window, since the inner source then stays
 * put. The window must hold no unseen gap between its items, because a lookup takes neighbours in
 * it for neighbours in the recording.
 */
#include "Toolkits/ProcessingChain/Cache.h"

#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/WholeNumber.h"

#include <iterator>
#include <string>

namespace NmToolkit
{
// The casts leave a null pointer for a face the source lacks. The source itself must not be null,
// as connecting and breaking use it unchecked.
CmCache::CmCache(ImSourceToolkit* inner)
    : m_inner(inner)
    , m_innerPlayback(dynamic_cast<ImPlaybackSourceToolkit*>(inner))
    , m_innerLive(dynamic_cast<ImLiveSourceToolkit*>(inner))
{
}

void CmCache::Forget()
{
    m_current.reset();
    m_innerPosition.reset();
    m_window.clear();
}

ImPlaybackSourceToolkit& CmCache::Playback() const
{
    // The cache is only placed over a source with a playback face.
    return *m_innerPlayback;
}

ImLiveSourceToolkit& CmCache::Live(const char* operation) const
{
    if (m_innerLive == nullptr)
        throw CmInvalidOperationError<0>(operation);
    return *m_innerLive;
}

void CmCache::Break()
{
    m_inner->Break();
}

void CmCache::Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout)
{
    m_inner->Connect(requested, supported, timeout);
    Forget();
}

void CmCache::Connect(int64_t timeout)
{
    m_inner->Connect(timeout);
    Forget();
}

void CmCache::Disconnect()
{
    m_inner->Disconnect();
    Forget();
}

void CmCache::UpdateConfiguration(const configuration_list_t& settings)
{
    m_inner->UpdateConfiguration(settings);
}

void CmCache::UpdateConfiguration(const std::string& name, const std::string& value)
{
    m_inner->UpdateConfiguration(name, value);
}

void CmCache::UpdatePlaybackStreamSelection(stream_selection_t selection)
{
    // Checked here because Playback() dereferences the pointer without a test.
    if (m_innerPlayback == nullptr)
        throw CmInvalidOperationError<0>("UpdatePlaybackStreamSelection");
    m_innerPlayback->UpdatePlaybackStreamSelection(std::move(selection));
}

ImPlaybackSourceToolkit::move_status_t CmCache::MoveFirst()
{
    m_current.reset();
    m_innerPosition.reset();
    return Playback().MoveFirst();
}

ImPlaybackSourceToolkit::move_status_t CmCache::MoveLast()
{
    m_current.reset();
    m_innerPosition.reset();
    return Playback().MoveLast();
}

ImPlaybackSourceToolkit::move_status_t CmCache::MoveNext()
{
    // The item's begin time is the anchor, so the step is counted from where the caller stands
    // even if the inner source is elsewhere. Without an item, only the inner source knows the
    // position and steps itself.
    if (m_current)
        return MoveTo(m_current->GetBeginTimeStamp(), search_after);
    m_innerPosition.reset();
    return Playback().MoveNext();
}

ImPlaybackSourceToolkit::move_status_t CmCache::MovePrevious()
{
    if (m_current)
        return MoveTo(m_current->GetBeginTimeStamp(), search_before);
    m_innerPosition.reset();
    return Playback().MovePrevious();
}

ImPlaybackSourceToolkit::move_status_t CmCache::MoveNextSequence()
{
    m_innerPosition.reset();
    if (m_current)
    {
        // The inner source goes to the remembered position first, so the sequence is counted
        // from there; whether that move succeeds does not matter.
        Playback().MoveTo(m_current->GetBeginTimeStamp(), search_at_or_before);
        m_current.reset();
    }
    return Playback().MoveNextSequence();
}

ImPlaybackSourceToolkit::move_status_t CmCache::MovePreviousSequence()
{
    m_innerPosition.reset();
    if (m_current)
    {
        Playback().MoveTo(m_current->GetBeginTimeStamp(), search_at_or_before);
        m_current.reset();
    }
    return Playback().MovePreviousSequence();
}

// Returns an item only if no unseen one could fit better; otherwise null sends the caller to the
// inner source.
CmCache::item_ptr_t CmCache::FindInWindow(int64_t time, search_criteria_t criteria) const
{
    if (m_window.empty())
        return {};
    const ImData& first = *m_window.front();
    const ImData& last = *m_window.back();
    switch (criteria)
    {
    case search_nearest:
        if (first.GetBeginTimeStamp() > time || time > last.GetEndTimeStamp())
            return {};
        for (auto item = m_window.rbegin(); item != m_window.rend(); ++item)
        {
            if ((*item)->GetBeginTimeStamp() > time)
                continue;
            // The newer neighbour wins when it is not farther away.
            if (item != m_window.rbegin())
            {
                // With items 0-20 and 40-60, time 30 is 10 away from both and gives the newer;
                // time 29 is 9 from the older and 11 from the newer, so the older wins. A time
                // inside the older item gives a difference of zero or less and keeps it.
                const item_ptr_t& newer = *std::prev(item);
                if (SaturatingSubtract(time, (*item)->GetEndTimeStamp()) >=
                    SaturatingSubtract(newer->GetBeginTimeStamp(), time))
                    return newer;
            }
            return *item;
        }
        return {};
    case search_before:
        // If the last item ends at 100, time 101 can still be answered, but at 102 an unseen item
        // at 101 might be closer.
        if (time > SaturatingAdd(last.GetEndTimeStamp(), 1))
            return {};
        for (auto item = m_window.rbegin(); item != m_window.rend(); ++item)
            if ((*item)->GetEndTimeStamp() < time)
                return *item;
        return {};
    case search_at_or_before:
        if (time > last.GetEndTimeStamp())
            return {};
        for (auto item = m_window.rbegin(); item != m_window.rend(); ++item)
            if ((*item)->GetBeginTimeStamp() <= time)
                return *item;
        return {};
    case search_after:
        // The mirror case: with the first item at 20, time 19 leaves no room for another, while at
        // time 18 an unseen item could begin at 19.
        if (first.GetBeginTimeStamp() > SaturatingAdd(time, 1))
            return {};
        for (const item_ptr_t& item : m_window)
            if (item->GetBeginTimeStamp() > time)
                return item;
        return {};
    case search_at_or_after:
        if (first.GetBeginTimeStamp() > time)
            return {};
        for (const item_ptr_t& item : m_window)
            if (item->GetBeginTimeStamp() >= time)
                return item;
        return {};
    }
    return {};
}

ImPlaybackSourceToolkit::move_status_t CmCache::MoveTo(int64_t time, search_criteria_t criteria)
{
    if (criteria > search_at_or_after)
        throw CmInvalidArgumentError<1>("searchCriteria", std::to_string(criteria));
    m_current.reset();
    // A hit leaves m_innerPosition alone, because the inner source has not moved.
    if (item_ptr_t target = FindInWindow(time, criteria))
    {
        m_current = std::move(target);
        return move_status_ok;
    }

    const bool stepBack = criteria == search_before;
    const bool stepOn = criteria == search_after;
    // After items 0, 20 and 40 the inner source stands on 40. Going on from 40 is then a single
    // inner step, whereas going back from 0 needs a full move by time.
    const bool besideTarget = m_innerPosition && m_innerPosition->GetBeginTimeStamp() == time;
    m_innerPosition.reset();
    move_status_t moved = move_status_ok;
    if (besideTarget && stepBack)
        moved = Playback().MovePrevious();
    else if (besideTarget && stepOn)
        moved = Playback().MoveNext();
    else
        moved = Playback().MoveTo(time, criteria);
    if (moved != move_status_ok)
        return moved;

    ImData* fetched = nullptr;
    // The position stays empty here, so the next GetData asks the inner source again.
    if (Playback().GetData(fetched) != get_data_status_ok || fetched == nullptr)
        return move_status_ok;
    const item_ptr_t item(fetched);
    m_current = item;
    m_innerPosition = item;
    Remember(item, time, criteria);
    return move_status_ok;
}

void CmCache::Remember(const item_ptr_t& item, int64_t time, search_criteria_t criteria)
{
    const auto within = [time](const ImData& remembered)
    { return remembered.GetBeginTimeStamp() <= time && time <= remembered.GetEndTimeStamp(); };
    // The window grows only when the step started inside its edge item, which makes the new item a
    // true neighbour. Stepping on from 60 in 20, 40, 60 gives 40, 60, 80: the far end is dropped.
    if (criteria == search_before && !m_window.empty() && within(*m_window.front()))
    {
        m_window.push_front(item);
        while (m_window.size() > WindowCapacity)
            m_window.pop_back();
        return;
    }
    if (criteria == search_after && !m_window.empty() && within(*m_window.back()))
    {
        m_window.push_back(item);
        while (m_window.size() > WindowCapacity)
            m_window.pop_front();
        return;
    }
    // The item's relation to the window is unknown, so keeping the old items could hide a gap.
    m_window.assign(1, item);
}

ImPlaybackSourceToolkit::get_data_status_t CmCache::GetData(ImData*& data)
{
    // The caller gets a clone of its own, so changing or deleting it leaves the remembered item
    // intact.
    if (m_current)
    {
        data = m_current->Clone();
        return get_data_status_ok;
    }
    ImData* fetched = nullptr;
    const get_data_status_t status = Playback().GetData(fetched);
    if (status != get_data_status_ok)
        return status;
    if (fetched == nullptr)
        return get_data_status_no_data;
    const item_ptr_t item(fetched);
    // The position was unknown before this fetch, so the window starts again with this one item.
    // Shared ownership keeps the item alive for the position even after the window drops it.
    m_window.assign(1, item);
    m_current = item;
    m_innerPosition = item;
    data = item->Clone();
    return get_data_status_ok;
}

void CmCache::StartLiveStream(stream_selection_t selection)
{
    Live("StartLiveStream").StartLiveStream(std::move(selection));
    Forget();
}

void CmCache::UpdateLiveStreamSelection(stream_selection_t selection)
{
    Live("UpdateLiveStreamSelection").UpdateLiveStreamSelection(std::move(selection));
}

void CmCache::StopLiveStream()
{
    if (m_innerLive != nullptr)
        m_innerLive->StopLiveStream();
}

bool CmCache::GetLiveData(ImData*& data, int64_t timeout)
{
    return Live("GetLiveData").GetLiveData(data, timeout);
}
} // namespace NmToolkit
