#include "Toolkits/Framework/PlaybackCache/VideoDataAccessAdapter.h"

#include "MediaProcessing/Utilities/StreamCollector/VideoStreamConverter.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Framework/Core/PrivacyMask.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace NmToolkit
{
namespace
{
using search_criteria_t = ImPlaybackSourceToolkit::search_criteria_t;

search_criteria_t CriterionOf(uint32_t timeMatch)
{
    switch (timeMatch)
    {
    case NmMediaProcessing::video_time_match_after: return ImPlaybackSourceToolkit::search_after;
    case NmMediaProcessing::video_time_match_before: return ImPlaybackSourceToolkit::search_before;
    case NmMediaProcessing::video_time_match_at_or_after: return ImPlaybackSourceToolkit::search_at_or_after;
    case NmMediaProcessing::video_time_match_at_or_before: return ImPlaybackSourceToolkit::search_at_or_before;
    case NmMediaProcessing::video_time_match_any:
    case NmMediaProcessing::video_time_match_exact: return ImPlaybackSourceToolkit::search_nearest;
    default: throw CmToolkitIntegrityError<0>("Unknown time match value (" + std::to_string(timeMatch) + ")");
    }
}

bool Matches(const ImData& item, int64_t t, uint32_t timeMatch)
{
    switch (timeMatch)
    {
    case NmMediaProcessing::video_time_match_after: return item.GetBeginTimeStamp() > t;
    case NmMediaProcessing::video_time_match_before: return item.GetEndTimeStamp() < t;
    case NmMediaProcessing::video_time_match_at_or_after: return item.GetEndTimeStamp() >= t;
    case NmMediaProcessing::video_time_match_at_or_before: return item.GetBeginTimeStamp() <= t;
    case NmMediaProcessing::video_time_match_any: return true;
    default: return item.GetBeginTimeStamp() == t;
    }
}

// Whether a frame for the request lies in the item's span, whose ends count as the time match
// needs them.
bool Within(const ImData& item, int64_t t, uint32_t timeMatch)
{
    const int64_t begin = item.GetBeginTimeStamp();
    const int64_t end = item.GetEndTimeStamp();
    switch (timeMatch)
    {
    case NmMediaProcessing::video_time_match_after: return begin <= t && t < end;
    case NmMediaProcessing::video_time_match_before: return begin < t && t <= end;
    case NmMediaProcessing::video_time_match_exact: return false;
    default: return begin <= t && t <= end;
    }
}

const ImMediaDataVector* AsVector(const ImMediaData& data)
{
    return dynamic_cast<const ImMediaDataVector*>(&data);
}

// A group of pictures: a vector of at least two frames.
bool IsGroup(const ImMediaData* data)
{
    const ImMediaDataVector* vector = data != nullptr ? AsVector(*data) : nullptr;
    return vector != nullptr && vector->GetMediaData().size() >= 2;
}

// Items of one frame carry the key flag in their packet; groups begin with their key frame.
bool IsDeltaFrame(const ImMediaData& item)
{
    if (AsVector(item) != nullptr)
        return false;
    const NmGenericByteData::CmGenericByteData packet(item.GetDataPointer(), item.GetDataSize());
    const NmGenericByteData::CmRawVideoByteDataAccess access(packet, false);
    return access.m_payload != nullptr && !access.IsKeyFrame();
}

// A group of single frames longer than this is read in time order.
constexpr size_t MaxGroupFrames = 4096;

// The packet's sequence number, 0 for items that are no video stream packet.
uint16_t SequenceNumber(const ImMediaData& item)
{
    const NmGenericByteData::CmGenericByteData packet(item.GetDataPointer(), item.GetDataSize());
    const NmGenericByteData::CmRawVideoByteDataAccess access(packet, false);
    return access.m_sequenceNumber < 0 ? 0 : static_cast<uint16_t>(access.m_sequenceNumber);
}

struct SmChoice
{
    const ImMediaData* frame = nullptr;
    // How far the frame's begin lies from the requested time.
    uint64_t distance = 0;
};

uint64_t Distance(const ImMediaData& frame, int64_t t)
{
    const int64_t begin = frame.GetBeginTimeStamp();
    return begin >= t ? static_cast<uint64_t>(begin) - static_cast<uint64_t>(t)
                      : static_cast<uint64_t>(t) - static_cast<uint64_t>(begin);
}

// Whether choice a is a frame nearer than b's, or the earlier on equal distance.
bool Nearer(const SmChoice& a, const SmChoice& b)
{
    return a.frame != nullptr &&
           (b.frame == nullptr || a.distance < b.distance ||
            (a.distance == b.distance && a.frame->GetBeginTimeStamp() < b.frame->GetBeginTimeStamp()));
}

// The frame of the item to deliver: the matching frame whose begin lies nearest to t, the earlier
// on equal distance; no frame when none matches.
SmChoice SelectFrame(const ImMediaData& data, int64_t t, uint32_t timeMatch, bool keyFramesOnly)
{
    const ImMediaDataVector* vector = AsVector(data);
    if (vector == nullptr)
        return {&data, Distance(data, t)};
    const std::vector<ImMediaData*> frames = vector->GetMediaData();
    if (keyFramesOnly)
        return !frames.empty() && Matches(*frames.front(), t, timeMatch)
                   ? SmChoice{frames.front(), Distance(*frames.front(), t)}
                   : SmChoice{};
    SmChoice best;
    for (const ImMediaData* frame : frames)
    {
        if (!Matches(*frame, t, timeMatch))
            continue;
        const SmChoice choice{frame, Distance(*frame, t)};
        if (Nearer(choice, best))
            best = choice;
    }
    return best;
}

// The earliest and the latest begin of the item's frames.
std::pair<int64_t, int64_t> FrameRange(const ImMediaData& data)
{
    const ImMediaDataVector* vector = AsVector(data);
    std::pair<int64_t, int64_t> range{data.GetBeginTimeStamp(), data.GetBeginTimeStamp()};
    if (vector == nullptr)
        return range;
    bool first = true;
    for (const ImMediaData* frame : vector->GetMediaData())
    {
        const int64_t begin = frame->GetBeginTimeStamp();
        range = first ? std::make_pair(begin, begin)
                      : std::make_pair(std::min(range.first, begin), std::max(range.second, begin));
        first = false;
    }
    return range;
}

// Whether the group holds a frame that begins exactly at t.
bool HoldsFrameAt(const ImMediaData* data, int64_t t)
{
    if (!IsGroup(data))
        return false;
    const std::vector<ImMediaData*> frames = AsVector(*data)->GetMediaData();
    return std::any_of(frames.begin(), frames.end(),
                       [t](const ImMediaData* frame) { return frame->GetBeginTimeStamp() == t; });
}

// The coded data of a frame. A bare JPEG picture holds no time, and would be read as taken now:
// it goes out as the one-picture block the stream converter makes of it, dated by its item.
NmGenericByteData::CmGenericByteData CodedData(const ImMediaData& frame)
{
    NmGenericByteData::CmGenericByteData data(frame.GetDataPointer(), frame.GetDataSize());
    if (!data.IsRawJPEG())
        return data;
    NmMediaProcessing::CmVideoStreamConverter converter;
    const std::unique_ptr<NmGenericByteData::CmGenericVideoByteDataBlock> block(
        converter.Convert({{frame.GetDataPointer(), frame.GetDataSize()}},
                          NmTimeStamp::CmTimeStamp(frame.GetBeginTimeStamp()), true, false, false));
    // A picture the converter cannot read goes out as it is, for the decoder to refuse.
    return block != nullptr ? NmGenericByteData::CmGenericByteData(*block) : data;
}
} // namespace

CmVideoDataAccessAdapter::CmVideoDataAccessAdapter(ImSourceToolkit* sourceToolkit)
    : m_playbackSourceToolkit(dynamic_cast<ImPlaybackSourceToolkit*>(sourceToolkit))
    , m_playbackCache(dynamic_cast<ImPlaybackCache*>(sourceToolkit))
{
    if (m_playbackSourceToolkit == nullptr)
        throw CmToolkitIntegrityError<0>("Specified toolkit does not support playback interface");
}

void CmVideoDataAccessAdapter::Reset()
{
    if (m_playbackCache != nullptr)
        m_playbackCache->Clear();
    m_currentData.reset();
    m_storedOrder.clear();
    m_nextKeyTime.reset();
}

std::unique_ptr<ImMediaData> CmVideoDataAccessAdapter::MoveToAndGetData(int64_t time, uint32_t timeMatch)
{
    const search_criteria_t criterion = CriterionOf(timeMatch);
    if (m_playbackSourceToolkit->MoveTo(time, criterion) != ImPlaybackSourceToolkit::move_status_ok)
        return nullptr;
    ImData* read = nullptr;
    const auto status = m_playbackSourceToolkit->GetData(read);
    std::unique_ptr<ImData> item(read);
    if (status != ImPlaybackSourceToolkit::get_data_status_ok)
        return nullptr;
    auto* media = dynamic_cast<ImMediaData*>(item.get());
    if (media == nullptr)
        return nullptr;
    item.release();
    return std::unique_ptr<ImMediaData>(media);
}

bool CmVideoDataAccessAdapter::GetVideoData(const NmTimeStamp::CmTimeStamp& time, uint32_t timeMatch,
                                            bool keyFramesOnly, NmGenericByteData::CmGenericByteData& data)
{
    const int64_t t = time.GetMilliseconds();
    const bool strict = timeMatch == NmMediaProcessing::video_time_match_after ||
                        timeMatch == NmMediaProcessing::video_time_match_before;
    std::unique_ptr<ImMediaData> delivered;
    // Found as the item nearest to t, as nothing lies in the asked direction: no group beside it
    // holds a nearer frame.
    bool nearest = false;
    if (!keyFramesOnly && IsGroup(m_currentData.get()) &&
        (Within(*m_currentData, t, timeMatch) ||
         (!strict && timeMatch != NmMediaProcessing::video_time_match_exact && HoldsFrameAt(m_currentData.get(), t))))
        delivered = std::move(m_currentData);
    else
    {
        delivered = MoveToAndGetData(t, timeMatch);
        // Near the ends of a recording the group that holds the frame may lie the other way.
        if (delivered == nullptr && !keyFramesOnly && timeMatch != NmMediaProcessing::video_time_match_any &&
            timeMatch != NmMediaProcessing::video_time_match_exact)
        {
            delivered = MoveToAndGetData(t, NmMediaProcessing::video_time_match_any);
            if (delivered != nullptr && AsVector(*delivered) == nullptr)
                return false;
            nearest = true;
        }
        // A key frame lookup steps over delta frames stored one to an item.
        while (keyFramesOnly && delivered != nullptr && IsDeltaFrame(*delivered))
        {
            if (timeMatch == NmMediaProcessing::video_time_match_before ||
                timeMatch == NmMediaProcessing::video_time_match_at_or_before)
                delivered =
                    MoveToAndGetData(delivered->GetBeginTimeStamp(), NmMediaProcessing::video_time_match_before);
            else if (timeMatch == NmMediaProcessing::video_time_match_after ||
                     timeMatch == NmMediaProcessing::video_time_match_at_or_after)
                delivered = MoveToAndGetData(delivered->GetEndTimeStamp(), NmMediaProcessing::video_time_match_after);
            else
                return false;
        }
        if (delivered == nullptr)
            return false;
    }
    SmChoice choice = SelectFrame(*delivered, t, timeMatch, keyFramesOnly);
    if (!keyFramesOnly && !nearest && (choice.frame == nullptr || choice.distance != 0))
    {
        std::unique_ptr<ImMediaData> neighbour = NeighbourGroup(*delivered, t, timeMatch, choice.frame != nullptr);
        if (const SmChoice other = neighbour != nullptr ? SelectFrame(*neighbour, t, timeMatch, false) : SmChoice{};
            Nearer(other, choice))
        {
            choice = other;
            delivered = std::move(neighbour);
        }
    }
    if (choice.frame == nullptr)
        return false;
    data = CodedData(*choice.frame);
    KeepPrivacyMask(*delivered);
    m_currentData = std::move(delivered);
    return true;
}

std::unique_ptr<ImMediaData> CmVideoDataAccessAdapter::NeighbourGroup(const ImMediaData& found, int64_t t,
                                                                      uint32_t timeMatch, bool holdsMatch)
{
    const bool forward = timeMatch == NmMediaProcessing::video_time_match_after ||
                         timeMatch == NmMediaProcessing::video_time_match_at_or_after;
    const bool backward = timeMatch == NmMediaProcessing::video_time_match_before ||
                          timeMatch == NmMediaProcessing::video_time_match_at_or_before;
    const auto [first, last] = FrameRange(found);
    std::unique_ptr<ImMediaData> neighbour;
    if ((!backward && t < first) || (backward && !holdsMatch))
        neighbour = MoveToAndGetData(found.GetBeginTimeStamp(), NmMediaProcessing::video_time_match_before);
    else if ((!forward && t > last) || (forward && !holdsMatch))
        neighbour = MoveToAndGetData(found.GetEndTimeStamp(), NmMediaProcessing::video_time_match_after);
    // Single frames lie within their spans: the source's move has weighed them already.
    if (!IsGroup(neighbour.get()))
        neighbour.reset();
    return neighbour;
}

void CmVideoDataAccessAdapter::KeepPrivacyMask(const ImMediaData& delivered)
{
    const ImPrivacyMaskProperty* mask = GetPrivacyMaskProperty(delivered);
    if (mask != nullptr && m_maskIdentifier != CmPrivacyMaskProperty::NoIdentifier &&
        mask->GetMaskIdentifier() == m_maskIdentifier)
        return;
    // The item delivered before keeps its mask for the frames of its own span.
    if (m_currentData != nullptr)
    {
        m_previousPrivacyMask = m_privacyMask;
        m_previousMaskSlice =
            NmTimeStamp::CmTimeSlice(m_currentData->GetBeginTimeStamp(), m_currentData->GetEndTimeStamp());
    }
    if (mask == nullptr)
    {
        m_maskIdentifier = CmPrivacyMaskProperty::NoIdentifier;
        m_privacyMask.reset();
        return;
    }
    m_maskIdentifier = mask->GetMaskIdentifier();
    const std::shared_ptr<ImProperty> clone(mask->Clone());
    m_privacyMask = std::shared_ptr<ImPrivacyMaskProperty>(clone, dynamic_cast<ImPrivacyMaskProperty*>(clone.get()));
}

bool CmVideoDataAccessAdapter::HasVideoData(const NmTimeStamp::CmTimeStamp& time, uint32_t timeMatch,
                                            bool keyFramesOnly)
{
    NmGenericByteData::CmGenericByteData scratch;
    return GetVideoData(time, timeMatch, keyFramesOnly, scratch);
}

bool CmVideoDataAccessAdapter::FindVideoDataTime(const NmTimeStamp::CmTimeStamp& time, uint32_t timeMatch,
                                                 bool keyFramesOnly, NmTimeStamp::CmTimeStamp& frameTime)
{
    // The cache knows where groups begin, not which single items are key frames.
    if (m_playbackCache != nullptr && !keyFramesOnly)
    {
        const search_criteria_t criterion = CriterionOf(timeMatch);
        const int64_t t = time.GetMilliseconds();
        ImPlaybackSourceToolkit::move_status_t status = ImPlaybackSourceToolkit::move_status_ok;
        int64_t position = 0;
        if (m_playbackCache->FindCachedItemPosition(t, criterion, status, position))
        {
            frameTime = NmTimeStamp::CmTimeStamp(position);
            return true;
        }
    }
    NmGenericByteData::CmGenericByteData scratch;
    if (!GetVideoData(time, timeMatch, keyFramesOnly, scratch))
        return false;
    const NmGenericByteData::CmRawVideoByteDataAccess access(scratch, false);
    if (access.m_payload == nullptr)
        return false;
    frameTime = access.m_timeStamp;
    return true;
}

bool CmVideoDataAccessAdapter::FindNextStoredFrameTime(const NmTimeStamp::CmTimeStamp& time,
                                                       NmTimeStamp::CmTimeStamp& frameTime)
{
    const int64_t t = time.GetMilliseconds();
    NmGenericByteData::CmGenericByteData scratch;
    if (!HoldsFrameAt(m_currentData.get(), t) &&
        !(IsGroup(m_currentData.get()) && Within(*m_currentData, t, NmMediaProcessing::video_time_match_at_or_after)) &&
        !GetVideoData(time, NmMediaProcessing::video_time_match_at_or_after, false, scratch))
        return false;
    const ImMediaDataVector* group = AsVector(*m_currentData);
    if (group == nullptr)
    {
        auto stored = std::find(m_storedOrder.begin(), m_storedOrder.end(), t);
        // The last group is read again at its end: the recording may have grown since.
        const bool last = stored != m_storedOrder.end() && std::next(stored) == m_storedOrder.end() && !m_nextKeyTime;
        if (stored == m_storedOrder.end() || last)
        {
            ReadStoredOrder(t);
            stored = std::find(m_storedOrder.begin(), m_storedOrder.end(), t);
        }
        if (stored == m_storedOrder.end())
            return FindVideoDataTime(time, NmMediaProcessing::video_time_match_after, false, frameTime);
        if (std::next(stored) != m_storedOrder.end())
            frameTime = NmTimeStamp::CmTimeStamp(*std::next(stored));
        else if (m_nextKeyTime)
            frameTime = NmTimeStamp::CmTimeStamp(*m_nextKeyTime);
        else
            return false;
        return true;
    }
    const std::vector<ImMediaData*> frames = group->GetMediaData();
    const auto at = std::find_if(frames.begin(), frames.end(),
                                 [t](const ImMediaData* frame) { return frame->GetBeginTimeStamp() == t; });
    if (at == frames.end())
        return FindVideoDataTime(time, NmMediaProcessing::video_time_match_after, false, frameTime);
    if (std::next(at) != frames.end())
    {
        frameTime = NmTimeStamp::CmTimeStamp((*std::next(at))->GetBeginTimeStamp());
        return true;
    }
    return FindVideoDataTime(NmTimeStamp::CmTimeStamp(m_currentData->GetEndTimeStamp()),
                             NmMediaProcessing::video_time_match_after, true, frameTime);
}

void CmVideoDataAccessAdapter::ReadStoredOrder(int64_t time)
{
    m_storedOrder.clear();
    m_nextKeyTime.reset();
    // Back to the group's key frame; a recording that begins with delta frames begins a group.
    // Each step must go back in time and each step on go forward, or the walk ends there: a
    // source that answers otherwise would have the decoder read its packets round in a circle.
    std::unique_ptr<ImMediaData> item = MoveToAndGetData(time, NmMediaProcessing::video_time_match_at_or_before);
    for (size_t steps = 0; item != nullptr && IsDeltaFrame(*item); ++steps)
    {
        if (steps == MaxGroupFrames)
            return;
        std::unique_ptr<ImMediaData> earlier =
            MoveToAndGetData(item->GetBeginTimeStamp(), NmMediaProcessing::video_time_match_before);
        if (earlier == nullptr || earlier->GetBeginTimeStamp() >= item->GetBeginTimeStamp())
            break;
        item = std::move(earlier);
    }
    if (item == nullptr)
        return;
    // Its frames up to the next key frame, by how far their packets were sent after the key
    // frame's (sequence numbers wrap at 16 bits); frames without one keep their time order.
    const uint16_t first = SequenceNumber(*item);
    std::vector<std::pair<uint16_t, int64_t>> frames;
    while (item != nullptr)
    {
        if (frames.size() == MaxGroupFrames)
            return;
        frames.emplace_back(static_cast<uint16_t>(SequenceNumber(*item) - first), item->GetBeginTimeStamp());
        std::unique_ptr<ImMediaData> next =
            MoveToAndGetData(item->GetBeginTimeStamp(), NmMediaProcessing::video_time_match_after);
        if (next != nullptr && next->GetBeginTimeStamp() <= item->GetBeginTimeStamp())
            next.reset();
        if (next != nullptr && !IsDeltaFrame(*next))
            m_nextKeyTime = next->GetBeginTimeStamp();
        item = m_nextKeyTime ? nullptr : std::move(next);
    }
    std::stable_sort(frames.begin(), frames.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& frame : frames)
        m_storedOrder.push_back(frame.second);
}

std::shared_ptr<ImPrivacyMaskProperty> CmVideoDataAccessAdapter::GetPrivacyMask(
    const NmTimeStamp::CmTimeStamp& time) const
{
    return m_previousMaskSlice.Contains(time) ? m_previousPrivacyMask : m_privacyMask;
}
} // namespace NmToolkit
