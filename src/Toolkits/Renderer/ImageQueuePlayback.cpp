/*
 * Plays a recording by keeping decoded pictures queued ahead of a clock that runs at the playback
 * speed. Fill compares the end of the queue with the clock, chooses where to search, decodes one
 * picture and appends it with its place in the recording; GetImage takes the picture that is due.
 * StartPlayback and SetSpeed move or turn the clock and drop pictures that no longer fit. The
 * queue lock guards the images and the last shown time and status, and is left around slow
 * decoding, so the queue may have changed when a helper returns. At speed 0 GetImage gives an
 * image only when m_redraw is set.
 */
#include "Toolkits/Renderer/ImageQueuePlayback.h"

#include "Primitives/Thread/CriticalSectionScope.h"

#include <algorithm>
#include <cmath>

namespace NmToolkit
{
using NmMediaProcessing::CmDxSurface;
using NmThread::CmCriticalSectionScope;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

namespace
{
using namespace NmSearch;
constexpr uint32_t AfterLast = CmImageDetails::AfterLast;
constexpr uint32_t BeforeFirst = CmImageDetails::BeforeFirst;
constexpr uint32_t InGap = CmImageDetails::InGap;
constexpr uint32_t NoPicture = CmImageDetails::NoPicture;

CmTimeStamp Now()
{
    CmTimeStamp now;
    now.SetCurrentTime();
    return now;
}

// Leaves a held re-entrant lock for a scope and takes it again after, even when the scope throws.
class CmUnlocked
{
public:
    // The caller must hold the lock exactly once: Leave gives up one level of a re-entrant lock,
    // so with a second level held other threads would still be kept out.
    explicit CmUnlocked(NmThread::CmCriticalSection& lock)
        : m_lock(lock)
    {
        m_lock.Leave();
    }
    ~CmUnlocked() { m_lock.Enter(); }
    CmUnlocked(const CmUnlocked&) = delete;
    CmUnlocked& operator=(const CmUnlocked&) = delete;

private:
    NmThread::CmCriticalSection& m_lock;
};
} // namespace

// Earliest as the last shown time stands for "nothing shown yet"; RepresentLast and GetPosition
// then use the clock instead.
CmImageQueuePlayback::CmImageQueuePlayback(std::shared_ptr<ImVideoDataProvider> provider,
                                           const parameters_t& parameters, uint32_t tag,
                                           std::shared_ptr<CmDigitalZoomController> zoom)
    : CmImageQueueRandomAccess(std::move(provider), parameters, tag, std::move(zoom))
    , m_prefetchStart(Now())
    , m_lastShownTime(Earliest)
{
    m_clock = std::make_shared<CmFlexibleClock>();
    m_provider->SetDecoderSettings(BuildDecoderSettings());
}

void CmImageQueuePlayback::SetSpeed(double speed)
{
    m_speed = speed;
    m_clock->SetRate(speed);
    if (m_prefetching)
    {
        // Reading ahead starts from a standstill here, so the grace period that Fill measures from
        // m_prefetchStart starts now too.
        if (speed != 0 && m_provider->GetPrefetchSpeed() == 0)
            m_prefetchStart = Now();
        m_provider->SetPrefetchSpeed(speed);
    }
    // Pictures queued for one direction are in the wrong order for the other, so a turn empties
    // the queue and Fill starts again from the clock.
    const int32_t direction = GetQueueDirection();
    if ((direction == 1 && speed < 0) || (direction == -1 && speed > 0))
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        m_images.clear();
    }
}

void CmImageQueuePlayback::StartPlayback(const CmTimeStamp& start, int64_t delay)
{
    const double speed = m_speed;
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        // The command's age is scaled by the speed: a start of 10000 with a delay of 200 gives
        // 10400 at speed 2 and 9800 at speed -1.
        const int64_t target = start.GetMilliseconds() + static_cast<int64_t>(static_cast<double>(delay) * speed);
        // The tolerance below grows with the speed: 20 ms at speed 1, 80 ms at speed 4.
        const int64_t away = target - m_clock->GetTime();
        // A running playback this close to the start asked for goes on as it is.
        if (speed != 0 && !m_images.empty() && std::abs(speed * 20) > std::abs(static_cast<double>(away)))
            return;
        m_clock->SetTimeAndRate(target, speed);
        // A jump of over a second against the playing direction leaves the queued pictures far
        // ahead of the clock, where they would hold up playback. After a jump in the playing
        // direction they are merely late, which Fill and GetImage handle.
        if (speed == 0 || (speed > 0 && away < -1000) || (speed < 0 && away > 1000))
            m_images.clear();
        if (std::abs(away) > 1000)
            m_redraw = true;
    }
    // The provider is asked without the queue lock; RefreshAtClock needs it held, so it is taken
    // just for that call.
    if (m_provider->HasGapAt(m_clock->GetTimeStamp()))
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        RefreshAtClock();
    }
}

CmImageQueuePlayback::SmFound CmImageQueuePlayback::LookUnlocked(const CmTimeStamp& time, uint32_t criteria,
                                                                 uint32_t fallback)
{
    // The order of these two guards matters. They are undone in reverse, so the GPU lock is
    // released before the queue lock is taken again, and this thread never waits for the queue
    // lock while holding the GPU lock.
    CmUnlocked unlocked(m_queueLock);
    CmCriticalSectionScope gpu(m_gpuLock, true);
    SmFound found;
    found.status = m_provider->GetSurface(time, criteria, found.surface, found.mask);
    if (found.status == 0 && fallback != criteria)
        found.status = m_provider->GetSurface(time, fallback, found.surface, found.mask);
    return found;
}

bool CmImageQueuePlayback::HasGapUnlocked(const CmTimeStamp& time)
{
    CmUnlocked unlocked(m_queueLock);
    return m_provider->HasGapAt(time);
}

void CmImageQueuePlayback::SetDecoderState(uint32_t status)
{
    // Status 0, nothing found, also counts as PictureDecoded: it is no decoder failure, and
    // GetImage must not show a failure image for it.
    m_decoderState = status == DecodingFailed ? DecodingFailed : PictureDecoded;
}

// Needs a non-null found.surface; callers test it first. The mask is set before the transformation
// that applies it, and the flush is waited for before the copy, so the copy reads finished pixels.
std::shared_ptr<CmDxSurface> CmImageQueuePlayback::Prepare(const SmFound& found)
{
    CmUnlocked unlocked(m_queueLock);
    CmCriticalSectionScope gpu(m_gpuLock, true);
    m_displayTransformer.SetPrivacyMask(found.mask.get());
    std::shared_ptr<CmDxSurface> surface = found.surface;
    PrepareForDisplay(surface);
    surface->WaitForFlush();
    return CopyToDevice(surface, false);
}

uint64_t CmImageQueuePlayback::Fill()
{
    const double speed = m_speed;
    CmCriticalSectionScope guard(m_queueLock, true);
    const CmTimeStamp clock = m_clock->GetTimeStamp();
    // Equal criteria mean there is no second search. They differ only when the queue was empty,
    // which the test for a blank further down relies on.
    uint32_t first = speed > 0 ? After : Before;
    uint32_t second = first;
    bool jumped = false;
    CmTimeStamp search = clock;
    if (!m_images.empty())
    {
        search = m_images.back().m_surface->TimeStamp();
        if ((speed > 0 && search < clock) || (speed < 0 && search > clock))
        {
            // Late: the clock has passed the buffer; go on from the clock.
            if (m_images.size() > 1)
            {
                // The newest picture stays, as the search goes on from its time; the others are
                // reported as overflow.
                NotifyOverflow(static_cast<uint32_t>(m_images.size() - 1));
                m_images.erase(m_images.begin(), m_images.end() - 1);
            }
            CmTimeStamp next;
            // With the last picture at 1000 and the clock at 1500, a next picture at 1040 is late
            // too, so the search is for the one at or before 1500. If the next is at 5000, beyond
            // a gap, the search goes straight there.
            const bool found = m_provider->FindTime(search, speed > 0 ? After : Before, next);
            search = found && (speed > 0 ? next > clock : next < clock) ? next : clock;
            first = second = speed > 0 ? AtOrBefore : AtOrAfter;
            jumped = true;
        }
    }
    else
    {
        jumped = true;
        const bool gap = HasGapUnlocked(clock);
        const bool forward = speed >= 0;
        // Outside a gap the search goes in the playing direction, inside one against it, to show
        // the picture playback has just passed. Forward in a gap gives AtOrBefore, reverse in a
        // gap AtOrAfter; speed 0 counts as forward. The second criteria looks the other way, for a
        // clock beyond either end.
        first = forward == gap ? AtOrBefore : AtOrAfter;
        second = first == AtOrBefore ? AtOrAfter : AtOrBefore;
    }

    const CmTimeStamp now = Now();
    // A jump after the grace period means decoding isn't keeping up, so reading ahead stops. It
    // resumes below once more than one picture is queued.
    if (m_prefetching && m_provider->GetPrefetchSpeed() != 0 && jumped &&
        now - m_prefetchStart > CmTimeSpan(0, 0, 0, 2))
    {
        m_prefetching = false;
        m_provider->SetPrefetchSpeed(0);
    }
    else if (!m_prefetching && m_images.size() > 1)
    {
        m_prefetching = true;
        m_prefetchStart = now;
        m_provider->SetPrefetchSpeed(speed);
    }

    uint64_t wait = 10;
    // At least 50 ms is kept queued, even with a smaller bufferLength.
    if (GetQueuedSpan(false, speed).GetMilliseconds() < std::max<int64_t>(50, m_parameters.bufferLength))
    {
        // While playing, the next call should follow at once. When paused there is nothing to do
        // until a command comes, but with a zoom controller Fill still runs every 10 ms.
        wait = speed != 0 ? 0 : m_zoom ? 10 : WaitForCommands;
        if (speed == 0 && !m_images.empty())
            m_decoderState = PictureDecoded;
        else
        {
            // The queue lock is free during this call, so GetImage may have taken pictures
            // meanwhile. That is why m_images is tested again below.
            const SmFound found = LookUnlocked(search, first, second);
            if (found.status == 0 && first != second)
            {
                AddBlankIfShort();
                wait = 1000;
            }
            else if (found.status == 1)
            {
                uint32_t position = NoPicture;
                if (!found.surface)
                    position = AddBlankIfShort();
                else
                {
                    if (!m_images.empty())
                    {
                        // A picture that doesn't follow the last queued one in the playing
                        // direction would break the queue's order, so the old pictures go first.
                        // Playing forward with 1000 queued last, a found 1000 or 960 empties the
                        // queue and 1040 doesn't.
                        const int32_t direction = GetQueueDirection();
                        const CmTimeStamp last = m_images.back().m_surface->TimeStamp();
                        const CmTimeStamp time = found.surface->TimeStamp();
                        if ((direction == 1 && speed < 0) || (direction == -1 && speed > 0) || speed == 0 ||
                            (speed > 0 && time <= last) || (speed < 0 && time >= last))
                            m_images.clear();
                    }
                    position = AddToQueue(Prepare(found), false, search, false);
                }
                // The end of the recording in the playing direction, or nothing to show.
                if ((speed != 0 && position == NoPicture) || (speed > 0 && position == AfterLast) ||
                    (speed < 0 && position == BeforeFirst))
                    wait = 1000;
            }
            SetDecoderState(found.status);
        }
    }

    // After a change of settings a paused picture is made again, unless the tag has changed since
    // the last Fill. RepresentLast reads m_refresh itself, so the flag is cleared only afterwards.
    if (m_refresh && speed == 0 && m_lastTag == static_cast<int64_t>(m_tag))
        RepresentLast();
    m_refresh = false;
    m_lastTag = m_tag;
    // The clock has run into a gap while the image last shown was marked as inside the recording;
    // the same picture is then queued again with its new status.
    if (HasGapUnlocked(clock) && m_lastShownStatus == 0)
        RefreshAtClock();
    return wait;
}

CmImageDetails CmImageQueuePlayback::MakePlaybackDetails(const std::shared_ptr<CmDxSurface>& surface,
                                                         const CmTimeStamp& position)
{
    CmImageDetails details(surface);
    details.m_imageSyncTag = m_tag;
    details.m_decoderKind = MapDecoderKind(m_provider->GetDecoderImplementation());
    details.m_codec = m_provider->GetCodec();
    details.m_live = false;
    if (!surface)
    {
        details.m_positionStatus = NoPicture;
        return details;
    }
    const CmTimeStamp time = surface->TimeStamp();
    // Both times start as the picture's own, so a value still equal to it means there is no
    // neighbour on that side.
    CmTimeStamp begin = time;
    CmTimeStamp end = time;
    m_provider->FindTime(time, Before, begin);
    m_provider->FindTime(time, After, end);
    details.m_beginTime = begin;
    details.m_endTime = end;
    const double speed = m_speed;
    // The ends are tested before the gap. With the last picture at 5000, a position of 6000 gives
    // AfterLast even when paused, and a position of 5000 gives it only when playing forward.
    if (end == time && (speed > 0 || position > time))
        details.m_positionStatus = AfterLast;
    else if (begin == time && (speed < 0 || position < time))
        details.m_positionStatus = BeforeFirst;
    else if (m_provider->HasGapAt(position))
        details.m_positionStatus = InGap;
    else
        details.m_positionStatus = 0;
    return details;
}

uint32_t CmImageQueuePlayback::AddToQueue(const std::shared_ptr<CmDxSurface>& surface, bool atFront,
                                          const CmTimeStamp& position, bool silent)
{
    CmImageDetails details = MakePlaybackDetails(surface, position);
    // Read before the details are moved into the queue.
    const uint32_t status = details.m_positionStatus;
    uint32_t size = 0;
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        if (atFront)
            m_images.push_front(std::move(details));
        else
            m_images.push_back(std::move(details));
        size = static_cast<uint32_t>(m_images.size());
    }
    // A picture put at the front is shown again or out of turn, so it isn't counted as a new
    // frame.
    if (!atFront)
        NotifyFrameStatistics(surface->IsKeyFrame(), 0, surface->TimeStamp());
    if (!silent)
        NotifySize(size);
    m_provider->CheckCodecChange();
    return status;
}

// Returns NoPicture whether or not a blank was added, so Fill slows down in both cases.
uint32_t CmImageQueuePlayback::AddBlankIfShort()
{
    CmImageDetails blank(m_tag, false);
    blank.m_surface->SetTimeStamp(m_clock->GetTimeStamp());
    blank.m_beginTime = blank.m_endTime = blank.m_surface->TimeStamp();
    CmCriticalSectionScope guard(m_queueLock, true);
    if (GetQueuedSpan(false, m_speed).GetMilliseconds() < m_parameters.bufferLength)
    {
        blank.m_live = false;
        blank.m_decoderKind = MapDecoderKind(m_provider->GetDecoderImplementation());
        blank.m_codec = m_provider->GetCodec();
        blank.m_positionStatus = NoPicture;
        m_images.push_back(std::move(blank));
        NotifySize(static_cast<uint32_t>(m_images.size()));
    }
    return NoPicture;
}

void CmImageQueuePlayback::PresentAtFront(const SmFound& found, const CmTimeStamp& position)
{
    if (found.surface)
        AddToQueue(Prepare(found), true, position, false);
    else
        AddBlankIfShort();
    // Without this flag GetImage would give nothing at speed 0, and while playing would hold the
    // picture until it is due.
    m_redraw = true;
}

void CmImageQueuePlayback::RefreshAtClock()
{
    const CmTimeStamp clock = m_clock->GetTimeStamp();
    // A gap picture already waits at the front, so decoding it again would change nothing.
    if (!m_images.empty() && m_images.front().m_positionStatus == InGap)
    {
        m_decoderState = PictureDecoded;
        return;
    }
    m_images.clear();
    // The picture before the gap is preferred, the one after it is the fallback. The clock, not
    // the picture's time, goes on as the position, which is what lets the status become InGap.
    const SmFound found = LookUnlocked(clock, Before, After);
    if (found.status == 1)
        PresentAtFront(found, clock);
    SetDecoderState(found.status);
}

// Needs the queue lock. The queue is replaced only after a picture was found, so a failed decode
// leaves the queued pictures in place.
void CmImageQueuePlayback::RepresentLast()
{
    if (m_lastShownTime == Earliest)
        m_lastShownTime = m_clock->GetTimeStamp();
    // Pictures cached before were made with the old settings.
    if (m_refresh)
        m_provider->ClearAll();
    SmFound found;
    {
        CmCriticalSectionScope gpu(m_gpuLock, true);
        found.status = m_provider->GetSurface(m_lastShownTime, AtOrAfter, found.surface, found.mask);
    }
    if (found.status == 1)
    {
        m_images.clear();
        PresentAtFront(found, m_clock->GetTimeStamp());
    }
    SetDecoderState(found.status);
}

void CmImageQueuePlayback::OnDigitalZoomChanged()
{
    CmCriticalSectionScope guard(m_queueLock, true);
    RepresentLast();
}

// The range is ignored: whatever part changed, the last shown picture is looked up again.
void CmImageQueuePlayback::Refresh(int64_t, int64_t)
{
    CmCriticalSectionScope guard(m_queueLock, true);
    RepresentLast();
}

bool CmImageQueuePlayback::GetImage(CmImageDetails& image)
{
    if (m_speed == 0 && !m_redraw)
        return false;
    const CmTimeStamp clock = m_clock->GetTimeStamp();
    bool result = false;
    bool underflow = false;
    size_t skipped = 0;
    uint32_t size = 0;
    bool taken = false;
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        if (m_images.empty())
        {
            underflow = true;
            // A failure image is given once per failure. m_failureShown is reset when a picture is
            // queued again or the decoder state recovers.
            if (m_decoderState == DecodingFailed && !m_failureShown)
            {
                image = CmImageDetails(m_tag, true);
                image.m_codec = m_provider->GetCodec();
                image.m_surface->SetTimeStamp(clock);
                image.m_live = false;
                m_failureShown = true;
                result = true;
            }
            else if (m_decoderState != DecodingFailed)
                m_failureShown = false;
        }
        else
        {
            m_failureShown = false;
            const size_t before = m_images.size();
            // DropDue may remove older pictures before the due one. If 5 were queued and 3 are
            // left, 2 count as skipped, and taking the front leaves 2.
            if (DropDue(clock.GetMilliseconds(), m_speed > 0))
            {
                skipped = before - m_images.size();
                image = std::move(m_images.front());
                m_images.pop_front();
                size = static_cast<uint32_t>(m_images.size());
                taken = true;
                result = true;
            }
            else if (m_redraw)
            {
                // Nothing is due yet, but a redraw was asked for: the front picture is copied, not
                // taken, so it is still there when its time comes.
                image = m_images.front();
                result = true;
            }
        }
        if (result)
        {
            m_lastShownStatus = image.m_positionStatus;
            m_lastShownTime = image.m_surface->TimeStamp();
        }
    }
    if (underflow)
        NotifyUnderflow();
    if (taken)
    {
        NotifySize(size);
        if (skipped != 0)
            NotifyOverflow(static_cast<uint32_t>(skipped));
    }
    if (result)
    {
        std::string name;
        std::string location;
        m_provider->GetAdapterDescription(name, location);
        NotifyGpuInformation(name, location);
        // Cleared only once an image was given, so a redraw asked for while the queue is empty
        // waits for the next picture.
        m_redraw = false;
    }
    return result;
}

void CmImageQueuePlayback::GetCurrentSurface(std::shared_ptr<CmDxSurface>& surface)
{
    CmTimeStamp shown;
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        // Only the time is copied under the lock; the picture is fetched after it is released, so
        // that GetImage isn't held up.
        shown = m_lastShownTime;
    }
    surface = GetSurfaceAt(shown);
}

CmTimeStamp CmImageQueuePlayback::GetPosition()
{
    CmCriticalSectionScope guard(m_queueLock, true);
    // In a gap or beyond the ends the picture's time isn't where playback stands: with the picture
    // at 920 shown for a clock at 2000, the answer is 2000.
    return m_lastShownStatus == 0 && m_lastShownTime > Earliest ? m_lastShownTime : m_clock->GetTimeStamp();
}
} // namespace NmToolkit
