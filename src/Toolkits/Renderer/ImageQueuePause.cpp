/*
 * Keeps at most one prepared picture for a display that stands still or moves by steps. A move
 * picks a time and a search criterion, Look fetches the surface and its mask from the provider,
 * Show classifies the position and drops repeats, and Present prepares a copy and queues it for
 * GetImage to hand out. `m_lastMove` ties the moves together, since it decides whether the next
 * one starts from the requested time or from the picture shown. `m_gpuLock` covers fetching and
 * preparing surfaces, `m_queueLock` the image list and the position.
 */
#include "Toolkits/Renderer/ImageQueuePause.h"

#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmToolkit
{
using NmMediaProcessing::CmDxSurface;
using NmThread::CmCriticalSectionScope;
using NmTimeStamp::CmTimeStamp;

using namespace NmSearch;

// `Earliest` in `m_currentTime` means that no picture has been shown, which Reload tests. Coming
// from live leaves `m_placeholderGiven` false, so GetImage answers an empty list with one
// placeholder; otherwise an empty list gives nothing unless decoding failed.
CmImageQueuePause::CmImageQueuePause(std::shared_ptr<ImVideoDataProvider> provider, const parameters_t& parameters,
                                     uint32_t tag, std::shared_ptr<CmDigitalZoomController> zoom, bool cameFromLive)
    : CmImageQueueRandomAccess(std::move(provider), parameters, tag, std::move(zoom))
    , m_requestedPosition(Earliest)
    , m_currentTime(Earliest)
    , m_placeholderGiven(!cameFromLive)
{
    m_provider->SetDecoderSettings(BuildDecoderSettings());
}

void CmImageQueuePause::SetRequestedPosition(const CmTimeStamp& position)
{
    CmCriticalSectionScope guard(m_queueLock, true);
    m_requestedPosition = position;
}

// After MoveTo the requested time counts, even if the picture found lies elsewhere; after other
// moves it is the time of the picture shown. With pictures at 0, 40 and 80, MoveTo(50) shows 40
// and the position stays 50; MoveNext then shows 80 and the position becomes 80.
CmTimeStamp CmImageQueuePause::GetRequestedPosition()
{
    CmCriticalSectionScope guard(m_queueLock, true);
    return m_lastMove != EmMove::To && m_currentTime > Earliest ? m_currentTime : m_requestedPosition;
}

CmImageQueuePause::SmFound CmImageQueuePause::Look(const CmTimeStamp& time, uint32_t criteria)
{
    SmFound found;
    {
        CmCriticalSectionScope gpu(m_gpuLock, true);
        found.status = m_provider->GetSurface(time, criteria, found.surface, found.mask);
    }
    // GetImage reads this to choose the failure placeholder. Finding nothing does not count as a
    // failure.
    m_decoderState = found.status == DecodingFailed ? DecodingFailed : PictureDecoded;
    return found;
}

// The second search runs only when the first found nothing (status 0); a decoding failure is
// returned as it is.
CmImageQueuePause::SmFound CmImageQueuePause::Look(const CmTimeStamp& time, uint32_t criteria, uint32_t fallback)
{
    SmFound found = Look(time, criteria);
    return found.status == 0 ? Look(time, fallback) : found;
}

// The answer is preset, so `otherwise` stands when the provider writes no time.
CmTimeStamp CmImageQueuePause::FindOr(const CmTimeStamp& time, uint32_t criteria, const CmTimeStamp& otherwise)
{
    CmTimeStamp found = otherwise;
    m_provider->FindTime(time, criteria, found);
    return found;
}

void CmImageQueuePause::MoveFirst()
{
    m_lastMove = EmMove::First;
    if (!m_provider->MoveFirst())
        return;
    CmTimeStamp first;
    if (!m_provider->GetCurrentDataTime(first))
        first = CmTimeStamp();
    Show(Look(first, AtOrBefore));
}

void CmImageQueuePause::MoveLast()
{
    m_lastMove = EmMove::Last;
    // The present time serves as an upper bound: the newest picture at or before it is the last.
    CmTimeStamp now;
    now.SetCurrentTime();
    Show(Look(now, AtOrBefore));
}

void CmImageQueuePause::Step(uint32_t criteria, uint32_t fallback, EmMove move)
{
    const CmTimeStamp position = GetRequestedPosition();
    if (position <= Earliest)
        return;
    const SmFound found = Look(position, criteria, fallback);
    if (found.status == 1 && found.surface)
    {
        // Set after a picture is found, so that a step without result keeps the old starting
        // point, and before Show, because ClassifyPosition reads it.
        m_lastMove = move;
        Show(found);
    }
}

void CmImageQueuePause::MoveNext()
{
    Step(After, AtOrBefore, EmMove::Next);
}

void CmImageQueuePause::MovePrevious()
{
    Step(Before, AtOrAfter, EmMove::Previous);
}

void CmImageQueuePause::MoveNextSequence()
{
    m_lastMove = EmMove::NextSequence;
    const CmTimeStamp position = GetRequestedPosition();
    if (!m_provider->MoveTo(position, AtOrBefore))
    {
        MoveFirst();
        return;
    }
    if (m_currentStatus == AfterLast)
        return;
    CmTimeStamp next;
    if (!m_provider->MoveNextSequence() || !m_provider->GetCurrentDataTime(next))
        return;
    Show(Look(next, AtOrAfter));
}

void CmImageQueuePause::MovePreviousSequence()
{
    const CmTimeStamp position = GetRequestedPosition();
    if (!m_provider->MoveTo(position, AtOrAfter))
    {
        if (m_lastMove == EmMove::To)
        {
            MoveLast();
            // Replaces the `Last` that MoveLast has just recorded.
            m_lastMove = EmMove::PreviousSequence;
            return;
        }
        MovePrevious();
    }
    if (m_currentStatus == BeforeFirst)
    {
        MoveFirst();
        m_lastMove = EmMove::PreviousSequence;
        return;
    }
    m_lastMove = EmMove::PreviousSequence;
    CmTimeStamp previous;
    if (!m_provider->MovePreviousSequence() || !m_provider->GetCurrentDataTime(previous))
        return;
    Show(Look(previous, AtOrAfter));
}

// A `time` of 0 keeps the requested position and searches for it again. `m_lastMove` is set first,
// so that GetRequestedPosition returns the requested time and not that of the picture shown.
void CmImageQueuePause::MoveTo(int64_t time)
{
    m_lastMove = EmMove::To;
    if (time != 0)
        SetRequestedPosition(CmTimeStamp(time));
    const SmFound found = Look(GetRequestedPosition(), AtOrBefore, AtOrAfter);
    if (found.status == DecodingFailed)
        return;
    if (found.surface)
        Show(found);
    else
        Reload(NoPicture);
}

// Tells how the requested time lies to the picture found; after moves other than MoveTo it is
// `Normal`. With pictures at 100, 140 and 180, a request for 200 finds 180, which has no next, and
// gives `AfterLast`; a request for 50 finds 100 and gives `BeforeFirst`. A gap is looked for only
// when there are neighbours on both sides.
uint32_t CmImageQueuePause::ClassifyPosition(const std::shared_ptr<CmDxSurface>& surface)
{
    const CmTimeStamp time = surface ? surface->TimeStamp() : m_currentTime;
    const CmTimeStamp previous = FindOr(time, Before, Earliest);
    const CmTimeStamp next = FindOr(time, After, Earliest);
    if (m_lastMove != EmMove::To)
        return Normal;
    const CmTimeStamp requested = GetRequestedPosition();
    const bool noNext = next == Earliest || requested > next;
    const bool noPrevious = previous == Earliest || requested < previous;
    if (!noNext && !noPrevious && m_provider->HasGapAt(requested))
        return InGap;
    if (noNext && requested > time)
        return AfterLast;
    if (noPrevious && requested < time)
        return BeforeFirst;
    return Normal;
}

void CmImageQueuePause::Show(const SmFound& found)
{
    if (found.status != 1 || !found.surface)
        return;
    // Done before the lock is taken, as ClassifyPosition calls GetRequestedPosition, which takes
    // the same lock.
    const uint32_t status = ClassifyPosition(found.surface);
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        m_placeholderGiven = true;
        // The same picture in the same position is not queued again, unless a refresh is pending.
        if (!m_refresh && found.surface->TimeStamp() == m_currentTime && status == m_currentStatus)
            return;
        m_refresh = false;
        m_images.clear();
        m_currentTime = found.surface->TimeStamp();
        m_currentStatus = status;
    }
    std::string name;
    std::string location;
    m_provider->GetAdapterDescription(name, location);
    NotifyGpuInformation(name, location);
    Present(found.surface, found.mask.get(), status);
}

CmImageDetails CmImageQueuePause::Described(CmImageDetails details, uint32_t status)
{
    details.m_imageSyncTag = m_tag;
    details.m_live = false;
    details.m_positionStatus = status;
    details.m_decoderKind = MapDecoderKind(m_provider->GetDecoderImplementation());
    details.m_codec = m_provider->GetCodec();
    return details;
}

// `mask` is borrowed: the caller's SmFound must outlive the call. It may be null.
void CmImageQueuePause::Present(std::shared_ptr<CmDxSurface> surface, const ImPrivacyMaskProperty* mask,
                                uint32_t status)
{
    std::shared_ptr<CmDxSurface> copy;
    {
        CmCriticalSectionScope gpu(m_gpuLock, true);
        // The transformer is shared, so its mask is set under the same lock as the preparation
        // that uses it.
        m_displayTransformer.SetPrivacyMask(mask);
        PrepareForDisplay(surface);
        surface->WaitForFlush();
        copy = CopyToDevice(surface, false);
    }
    CmImageDetails details = Described(CmImageDetails(copy), status);
    const CmTimeStamp time = copy->TimeStamp();
    // An image spans from the previous picture's time to the next one's, with its own time where
    // there is none. Of 40, 80 and 120, the middle one gets 40 to 120 and the last 80 to 120.
    details.m_beginTime = FindOr(time, Before, time);
    details.m_endTime = FindOr(time, After, time);
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        m_images.clear();
        m_images.push_back(std::move(details));
        m_lastStatus = status;
    }
    m_provider->CheckCodecChange();
}

// Queues the current picture again, bypassing the repeat check in Show. `status` matters only
// while no picture has been shown, when a blank image carries it; later `m_currentStatus` is used.
void CmImageQueuePause::Reload(uint32_t status)
{
    if (m_currentTime == Earliest)
    {
        CmImageDetails blank = Described(CmImageDetails(m_tag, false), status);
        blank.m_surface->SetTimeStamp(Earliest);
        blank.m_beginTime = blank.m_endTime = Earliest;
        if (m_zoom)
            NotifyQueueState(true);
        m_provider->ClearAll();
        CmCriticalSectionScope guard(m_queueLock, true);
        m_currentStatus = status;
        m_placeholderGiven = true;
        m_images.clear();
        m_images.push_back(std::move(blank));
        m_lastStatus = status;
        return;
    }
    if (m_lastMove == EmMove::To)
    {
        // Searches for the requested time anew, since the picture that belongs to it may have
        // changed.
        const CmTimeStamp requested = GetRequestedPosition();
        CmTimeStamp found;
        if (!m_provider->FindTime(requested, AtOrBefore, found))
            m_provider->FindTime(requested, After, found);
        CmCriticalSectionScope guard(m_queueLock, true);
        m_currentTime = found;
    }
    const SmFound found = Look(m_currentTime, AtOrAfter);
    if (found.status == 1 && found.surface)
        Present(found.surface, found.mask.get(), m_currentStatus);
}

// Zero for both ends redraws what is there. Otherwise the range, ends included, is searched again
// only if the position lies in it.
void CmImageQueuePause::Refresh(int64_t begin, int64_t end)
{
    if (begin == 0 && end == 0)
        Reload(m_lastStatus);
    else
    {
        const int64_t position = GetRequestedPosition().GetMilliseconds();
        if (begin <= position && position <= end)
            MoveTo(position);
    }
    m_refresh = false;
}

uint64_t CmImageQueuePause::Step()
{
    // With a window side of 0 the refresh stays pending until the window has a size.
    if (m_refresh && m_parameters.windowWidth != 0 && m_parameters.windowHeight != 0)
        Refresh(0, 0);
    return 10;
}

// Hands each queued image out once. While the list is empty, a decoding failure gives one
// placeholder, and `m_failureShown` holds back further ones until a later call finds the failure
// gone or an image queued.
bool CmImageQueuePause::GetImage(CmImageDetails& image)
{
    CmCriticalSectionScope guard(m_queueLock, true);
    const bool failed = m_decoderState == DecodingFailed;
    if (m_images.empty() && (!m_placeholderGiven || failed))
    {
        if (failed && m_failureShown)
            return false;
        m_failureShown = failed;
        m_placeholderGiven = true;
        image = CmImageDetails(m_tag, failed);
        image.m_codec = m_provider->GetCodec();
        image.m_live = false;
        image.m_surface->SetTimeStamp(m_requestedPosition);
        return true;
    }
    m_failureShown = false;
    if (m_images.empty())
        return false;
    image = std::move(m_images.front());
    m_images.pop_front();
    return true;
}

void CmImageQueuePause::GetCurrentSurface(std::shared_ptr<CmDxSurface>& surface)
{
    CmTimeStamp shown;
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        // Copied under the lock, which is released before the surface is fetched.
        shown = m_currentTime;
    }
    surface = GetSurfaceAt(shown);
}
} // namespace NmToolkit
