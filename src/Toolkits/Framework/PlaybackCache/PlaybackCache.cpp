#include "Toolkits/Framework/PlaybackCache/PlaybackCache.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/Core/TypedProperties.h"
#include "Toolkits/Framework/DataItems/SharedData.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>
#include <utility>

namespace NmToolkit
{
using NmThread::CmCriticalSectionScope;

namespace
{
// A neighbour time the item does not report, or reports in another form, counts as none. Sources
// report it as the plain property, which is recognised without a walk through the hierarchy.
int64_t NeighbourTime(const ImData& item, const std::string& name)
{
    const ImProperty* property = item.GetProperty(name);
    if (property == nullptr)
        return 0;
    // Its bytes are the value, and the type test costs far less than the cast.
    if (typeid(*property) == typeid(CmUTCTimeProperty) && property->GetSize() == sizeof(int64_t))
    {
        int64_t value = 0;
        std::memcpy(&value, property->GetData(), sizeof value);
        return value;
    }
    const auto* time = dynamic_cast<const ImUTCTimeProperty*>(property);
    return time != nullptr ? time->GetValue() : 0;
}

const std::string NextBeginTimeName = NmPropertyName::NextBeginTime;
const std::string PrevBeginTimeName = NmPropertyName::PrevBeginTime;

// The millisecond value of the largest time stamp: the open end of a recording that goes on.
constexpr int64_t LatestTime =
    static_cast<int64_t>(UINT64_MAX / 10'000 - NmTimeStamp::CmTimeStamp::MillisecondsFrom1601To1970);
} // namespace

CmPlaybackCache::CmPlaybackCache(ImSourceToolkit* sourceToolkit)
    : m_sourceToolkit(sourceToolkit)
    , m_liveSourceToolkit(dynamic_cast<ImLiveSourceToolkit*>(sourceToolkit))
    , m_playbackSourceToolkit(dynamic_cast<ImPlaybackSourceToolkit*>(sourceToolkit))
    , m_threadRunning(false, false)
    , m_stopRequested(false, false)
    , m_workAvailable(false, false)
{
    if (sourceToolkit == nullptr)
        throw CmToolkitIntegrityError<0>("Cannot create cache with null source toolkit");
    if (m_playbackSourceToolkit == nullptr)
        throw CmToolkitIntegrityError<0>(
            "Cannot create cache with source toolkit that does not implement the playback source toolkit interface");
}

CmPlaybackCache::~CmPlaybackCache()
{
    try
    {
        StopPrefetchThread();
    }
    catch (const NmError::CmError&)
    {
        // The thread base joins once more on its way out.
    }
}

NmTimeStamp::CmTimeStamp CmPlaybackCache::Now()
{
    NmTimeStamp::CmTimeStamp now;
    now.SetCurrentTime();
    return now;
}

void CmPlaybackCache::Break()
{
    m_sourceToolkit->Break();
}

void CmPlaybackCache::Connect(const property_names_t& requested, property_names_t& delivered, int64_t timeout)
{
    // Navigation follows the links between neighbours, so a source without them is refused.
    property_names_t names = requested;
    names.insert(NmPropertyName::NextBeginTime);
    names.insert(NmPropertyName::PrevBeginTime);
    m_sourceToolkit->Connect(names, delivered, timeout);
    const char* missing = nullptr;
    if (delivered.count(NmPropertyName::NextBeginTime) == 0)
        missing = "The underlying playback source toolkit does not support the Next_Begin_Time property!";
    else if (delivered.count(NmPropertyName::PrevBeginTime) == 0)
        missing = "The underlying playback source toolkit does not support the Prev_Begin_Time property!";
    if (missing == nullptr)
        return;
    m_sourceToolkit->Disconnect();
    throw CmNotSupportedError<1>(missing);
}

void CmPlaybackCache::Connect(int64_t timeout)
{
    property_names_t delivered;
    Connect(property_names_t(), delivered, timeout);
}

void CmPlaybackCache::Disconnect()
{
    SetPrefetchSpeed(0);
    Clear();
    m_sourceToolkit->Disconnect();
}

void CmPlaybackCache::UpdateConfiguration(const configuration_list_t& settings)
{
    const CmCriticalSectionScope source(m_sourceLock, true);
    m_sourceToolkit->UpdateConfiguration(settings);
}

void CmPlaybackCache::UpdateConfiguration(const std::string& name, const std::string& value)
{
    const CmCriticalSectionScope source(m_sourceLock, true);
    m_sourceToolkit->UpdateConfiguration(name, value);
}

ImLiveSourceToolkit& CmPlaybackCache::LiveFace() const
{
    if (m_liveSourceToolkit == nullptr)
        throw CmNotSupportedError<0>("The underlying source toolkit does not support live!");
    return *m_liveSourceToolkit;
}

void CmPlaybackCache::StartLiveStream(stream_selection_t selection)
{
    ImLiveSourceToolkit& live = LiveFace();
    const CmCriticalSectionScope source(m_sourceLock, true);
    live.StartLiveStream(selection);
}

void CmPlaybackCache::UpdateLiveStreamSelection(stream_selection_t selection)
{
    LiveFace().UpdateLiveStreamSelection(selection);
}

void CmPlaybackCache::StopLiveStream()
{
    ImLiveSourceToolkit& live = LiveFace();
    const CmCriticalSectionScope source(m_sourceLock, true);
    live.StopLiveStream();
}

bool CmPlaybackCache::GetLiveData(ImData*& data, int64_t timeout)
{
    ImLiveSourceToolkit& live = LiveFace();
    const CmCriticalSectionScope source(m_sourceLock, true);
    return live.GetLiveData(data, timeout);
}

void CmPlaybackCache::UpdatePlaybackStreamSelection(stream_selection_t selection)
{
    Clear();
    m_playbackSourceToolkit->UpdatePlaybackStreamSelection(selection);
}

ImPlaybackSourceToolkit::get_data_status_t CmPlaybackCache::GetData(ImData*& data)
{
    const CmCriticalSectionScope cache(m_cacheLock, true);
    if (m_position == 0)
        return get_data_status_no_data;
    const size_t index = m_entries.Find(m_position);
    if (index == entries_t::Npos)
        return get_data_status_no_data;
    SmCacheEntry& entry = m_entries[index];
    data = MakeSharedView(std::exchange(entry.m_viewRoom, nullptr), entry.m_item, entry.m_viewKind);
    ++entry.m_readCount;
    return get_data_status_ok;
}

std::unique_ptr<ImData> CmPlaybackCache::ReadSource()
{
    ImData* read = nullptr;
    const get_data_status_t status = m_playbackSourceToolkit->GetData(read);
    std::unique_ptr<ImData> item(read);
    if (status != get_data_status_ok)
        item.reset();
    return item;
}

void CmPlaybackCache::ReadCurrentData(bool keepPosition)
{
    KeepRead(ReadSource(), keepPosition);
}

void CmPlaybackCache::KeepRead(std::unique_ptr<ImData> read, bool keepPosition, int64_t prefetchTarget)
{
    if (read == nullptr)
    {
        m_position = 0;
        return;
    }
    // Taken over as a raw pointer, which the shared pointer deletes should it fail: the form that
    // takes a unique pointer counts the new holder once more and at once less again. The count's
    // block holds the first view handed out, which then needs no allocation of its own.
    void* viewRoom = nullptr;
    std::shared_ptr<ImData> item = ShareWithViewRoom(read.release(), viewRoom);
    const int64_t begin = item->GetBeginTimeStamp();
    const int64_t end = item->GetEndTimeStamp();
    const int64_t next = NeighbourTime(*item, NextBeginTimeName);
    const int64_t previous = NeighbourTime(*item, PrevBeginTimeName);
    const NmTimeStamp::CmTimeStamp cachedAt = next == 0 || previous == 0 ? Now() : NmTimeStamp::CmTimeStamp();
    const EmSharedViewKind viewKind = SharedViewKind(*item);
    const ImMediaDataVector* vector = AsViewedVector(*item, viewKind);
    const uint64_t itemCount = vector != nullptr ? vector->GetMediaData().size() : 1;
    // Nothing below can fail: the entry is filled in its slot instead of being moved there.
    const size_t slot = m_entries.LowerBound(begin);
    const bool refresh = slot != m_entries.Size() && m_entries[slot].Key() == begin;
    if (refresh)
        UncountOpenEnds(m_entries[slot]);
    SmCacheEntry& entry = refresh ? m_entries[slot] : m_entries.InsertDefault(slot);
    entry.m_begin = begin;
    entry.m_end = end;
    entry.m_itemCount = itemCount;
    entry.m_readCount = 0;
    entry.m_cachedAt = cachedAt;
    entry.m_nextBeginTime = next;
    entry.m_prevBeginTime = previous;
    entry.m_item = std::move(item);
    entry.m_vector = vector;
    entry.m_viewKind = viewKind;
    entry.m_viewRoom = viewRoom;
    CountOpenEnds(entry);
    if (!keepPosition)
    {
        m_position = begin;
        m_sourceAtPosition = true;
    }
    // A neighbour that no longer exists yields another item, and the prefetch walk would find the
    // same missing link after every read: it is not asked for again before the owner moves.
    if (prefetchTarget != 0 && begin != prefetchTarget)
        m_unavailableTargets.insert(prefetchTarget);
    WakePrefetch();
}

void CmPlaybackCache::WakePrefetch()
{
    // Without a read-ahead there is nobody to wake; one that starts looks at once.
    if (m_prefetchSpeed != 0)
        m_workAvailable.Set();
}

void CmPlaybackCache::Clear()
{
    const CmCriticalSectionScope cache(m_cacheLock, true);
    ClearLocked();
}

void CmPlaybackCache::ClearLocked()
{
    m_sourceAtPosition = false;
    m_position = 0;
    m_positionCriterion = search_nearest;
    m_entries.Clear();
    m_openNext = {};
    m_openPrev = {};
    m_unavailableTargets.clear();
    m_frameInterval = {};
    m_frameIntervalTime = {};
}

void CmPlaybackCache::InvalidateRange(int64_t a, int64_t b)
{
    const CmCriticalSectionScope cache(m_cacheLock, true);
    if (m_entries.Empty())
        return;
    // The outer links describe items the cache does not hold, but whose change would make them
    // wrong.
    const int64_t low = m_entries.Front().m_prevBeginTime;
    const int64_t next = m_entries.Back().m_nextBeginTime;
    const int64_t high = next != 0 ? next : LatestTime;
    if (high >= std::min(a, b) && low <= std::max(a, b))
        ClearLocked();
}

std::vector<int64_t> CmPlaybackCache::GetCachedTimes() const
{
    const CmCriticalSectionScope cache(m_cacheLock, true);
    std::vector<int64_t> times;
    times.reserve(m_entries.Size());
    for (const SmCacheEntry& entry : m_entries)
        times.push_back(entry.Key());
    return times;
}
} // namespace NmToolkit
