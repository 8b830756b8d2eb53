/*
 * Reads a live input ahead of its caller, so that a late reader resumes at a recent sync point
 * instead of working through the backlog. GetLiveData polls the input without waiting and passes
 * each item to Enqueue, which clears the queue when Classify reports a usable sync point;
 * TakeOldest then hands out the front. m_queuedVideo must equal the number of video entries in
 * m_queue, so Enqueue, TakeOldest and ForgetQueue change the two together.
 */
#include "Toolkits/ProcessingChain/SkipToCatchUp.h"

#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/ProcessingChain/CodedVideoKind.h"
#include "Toolkits/ProcessingChain/ElapsedTime.h"
#include "Toolkits/ProcessingChain/WholeNumber.h"

namespace NmToolkit
{
namespace
{
// The earliest time stamp (tick 0, 1601-01-01): the lag from it is larger than any real lag.
constexpr int64_t EarliestTime = -static_cast<int64_t>(NmTimeStamp::CmTimeStamp::MillisecondsFrom1601To1970);

struct SmSyncPoint
{
    bool sync = true;
    bool video = false;
};

SmSyncPoint Classify(const ImData& item)
{
    // Audio and items that are no media return the defaults, a sync point without video, before
    // the coded video kind is read.
    if (dynamic_cast<const ImMediaData*>(&item) == nullptr || IsAudioPacket(item))
        return {};
    switch (ReadCodedVideo(item))
    {
    case EmCodedVideo::KeyFrame: return {true, true};
    case EmCodedVideo::DeltaFrame: return {false, true};
    case EmCodedVideo::None: break;
    }
    return {};
}

// One poll of the input that waits for nothing; a reported item without an object counts as
// none. Reads the clocks after it.
bool Poll(ImLiveSourceToolkit& input, std::unique_ptr<ImData>& item, int64_t start, int64_t& now, int64_t& elapsed)
{
    ImData* received = nullptr;
    const bool got = input.GetLiveData(received, 0);
    item.reset(got ? received : nullptr);
    now = NmElapsedTime::WallMilliseconds();
    elapsed = NmElapsedTime::MillisecondsSince(start);
    return item != nullptr;
}
} // namespace

CmSkipToCatchUp::CmSkipToCatchUp(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmDXRSourceToolkit(std::move(node))
{
}

void CmSkipToCatchUp::ReadSettings()
{
    m_enabled = GetBoolSetting("enable", true);
    m_lagHeuristic = GetBoolSetting("lag_heuristic", true);
    m_gopQueueLimit = ToWholeNumber<uint64_t>(GetDoubleSetting("gop_queue_limit", 10.0));
    m_lookaheadLimit = ToWholeNumber<uint64_t>(GetDoubleSetting("lookahead_limit", 10.0));
}

void CmSkipToCatchUp::StartLiveStream(stream_selection_t selection)
{
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->StartLiveStream(std::move(selection));
    ForgetQueue();
    SetLiveMode(true);
}

void CmSkipToCatchUp::UpdateLiveStreamSelection(stream_selection_t selection)
{
    if (IsLiveMode() && FirstLiveInput() != nullptr)
        FirstLiveInput()->UpdateLiveStreamSelection(std::move(selection));
}

void CmSkipToCatchUp::StopLiveStream()
{
    SetLiveMode(false);
    if (FirstLiveInput() != nullptr)
        FirstLiveInput()->StopLiveStream();
    ForgetQueue();
}

bool CmSkipToCatchUp::GetLiveData(ImData*& data, int64_t timeout)
{
    ImLiveSourceToolkit* input = FirstLiveInput();
    if (!m_enabled || input == nullptr)
    {
        // What was drained before the element was switched off goes out first, in order; reading
        // the input at once would deliver newer items ahead of these.
        if (!m_queue.empty())
        {
            data = TakeOldest();
            return true;
        }
        return input != nullptr && input->GetLiveData(data, timeout);
    }

    const int64_t start = NmElapsedTime::Start();
    int64_t now = 0;
    int64_t elapsed = 0;
    // Starts above any real lag so that the first item cannot end the drain. With items 100, 50
    // and 50 ms old the third one stops it, since 50 is not below 50.
    int64_t previousLag = SaturatingSubtract(NmElapsedTime::WallMilliseconds(), EarliestTime);
    uint64_t fetched = 1;
    std::unique_ptr<ImData> item;
    while (Poll(*input, item, start, now, elapsed))
    {
        const int64_t lag = SaturatingSubtract(now, item->GetBeginTimeStamp());
        Enqueue(std::move(item));
        // Tested after queueing, so a call keeps at least the item it just polled, even with
        // limits of 0. A time-out of 0 likewise ends the drain after one item.
        if ((timeout != -1 && elapsed >= timeout) || (m_lagHeuristic && lag >= previousLag) ||
            m_queue.size() >= m_gopQueueLimit || fetched >= m_lookaheadLimit)
            break;
        previousLag = lag;
        ++fetched;
    }
    if (!m_queue.empty())
    {
        data = TakeOldest();
        return true;
    }
    if (timeout != -1 && elapsed >= timeout)
        return false;
    // The drain has used up part of the caller's time: with a time-out of 100 and 10 ms elapsed,
    // the input may wait for 90 more.
    return input->GetLiveData(data, timeout == -1 ? -1 : timeout - elapsed);
}

void CmSkipToCatchUp::Enqueue(std::unique_ptr<ImData> item)
{
    const SmSyncPoint kind = Classify(*item);
    // Clearing comes before the push, so the sync point itself becomes the new front of the queue.
    if (kind.sync && (kind.video || m_queuedVideo == 0))
        ForgetQueue();
    m_queue.push_back(SmQueued{std::move(item), kind.video});
    if (kind.video)
        ++m_queuedVideo;
}

ImData* CmSkipToCatchUp::TakeOldest()
{
    SmQueued oldest = std::move(m_queue.front());
    m_queue.pop_front();
    if (oldest.video)
        --m_queuedVideo;
    return oldest.item.release();
}

void CmSkipToCatchUp::ForgetQueue()
{
    m_queue.clear();
    m_queuedVideo = 0;
}
} // namespace NmToolkit
