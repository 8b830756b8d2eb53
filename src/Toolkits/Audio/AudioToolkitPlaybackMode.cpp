#include "Toolkits/Audio/AudioToolkitPlaybackMode.h"

#include "Toolkits/Audio/AudioPackageTime.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <cstdlib>

namespace NmToolkit
{
namespace
{
NmTimeStamp::CmTimeSpan Milliseconds(int64_t milliseconds)
{
    return NmTimeStamp::CmTimeSpan(0, 0, 0, 0, milliseconds);
}
} // namespace

CmAudioToolkitPlaybackMode::CmAudioToolkitPlaybackMode(std::shared_ptr<CmSourceToolkitWrapper> wrapper,
                                                       std::shared_ptr<ImAudioToolkit::ImAudioHandler> handler,
                                                       int64_t prebufferMilliseconds)
    : CmAudioToolkitMode(std::move(handler))
    , m_devectorizer(std::move(wrapper))
    , m_prebuffer(prebufferMilliseconds)
{
}

bool CmAudioToolkitPlaybackMode::Start(int64_t time, double speed)
{
    const NmTimeStamp::CmTimeStamp now = Now();
    if (m_positioned && speed != 0 && m_speed != 0)
    {
        const double mediaElapsed = static_cast<double>(time - m_mediaStart.GetMilliseconds()) / m_speed;
        const double wallElapsed = static_cast<double>((now - m_wallStart).GetMilliseconds());
        if (std::abs(mediaElapsed - wallElapsed) <= 200)
            return false;
    }
    m_speed = speed;
    m_positioned = speed != 0 && m_devectorizer.MoveToIfNeeded(time);
    m_prebuffer.Clear();
    m_wallStart = now;
    m_cursor = CmAudioPlaybackCursor(time);
    m_mediaStart = NmTimeStamp::CmTimeStamp(time);
    m_buffering = true;
    m_lead = {};
    return true;
}

NmTimeStamp::CmTimeStamp CmAudioToolkitPlaybackMode::Update()
{
    const NmTimeStamp::CmTimeStamp now = Now();
    if (m_buffering && (m_prebuffer.IsFull() || m_cursor.Held()))
    {
        const int64_t remaining =
            (m_prebuffer.FrontBegin() - m_mediaStart.GetMilliseconds()) - (now - m_wallStart).GetMilliseconds();
        if (remaining >= 1)
            return now + Milliseconds(remaining);
        Release(now);
        // The package after the gap that ended the run goes out at its own time.
        if (!m_buffering && m_cursor.Held())
            return m_cursor.DueTime(m_wallStart, m_mediaStart) - m_lead;
    }
    const std::shared_ptr<ImData> package = m_devectorizer.FetchDataAndMoveNext();
    if (!m_buffering)
        return PlaybackStep(package, now);
    if (!package)
        // Nothing recorded here yet: look again a step later rather than spin on the thread.
        return now + Milliseconds(10);
    if (m_prebuffer.HasGapBefore(*package))
        m_cursor.Advance(package);
    else
        m_prebuffer.Add(package);
    return now;
}

void CmAudioToolkitPlaybackMode::Release(const NmTimeStamp::CmTimeStamp& now)
{
    m_lead = Milliseconds(m_prebuffer.Duration());
    const CmAudioPrebuffer::packages_t run = m_prebuffer.TakeContiguousRun();
    if (run.empty())
        return;
    const std::shared_ptr<ImData> afterGap = m_cursor.Held();
    const int64_t position = (m_mediaStart + (now - m_wallStart)).GetMilliseconds();
    for (const auto& package : run)
    {
        if (AudioPackageEnd(*package) <= position)
            continue;
        const int64_t begin = package->GetBeginTimeStamp();
        if (position >= begin + 1)
            DeliverPackageFrom(package, static_cast<uint64_t>(position - begin));
        else
            DeliverPackage(package);
    }
    m_cursor =
        CmAudioPlaybackCursor((NmTimeStamp::CmTimeStamp(run.back()->GetBeginTimeStamp()) - m_lead).GetMilliseconds());
    if (afterGap)
        m_cursor.Advance(afterGap);
    m_buffering = false;
}

NmTimeStamp::CmTimeStamp CmAudioToolkitPlaybackMode::PlaybackStep(const std::shared_ptr<ImData>& package,
                                                                  const NmTimeStamp::CmTimeStamp& now)
{
    if (package && m_cursor.Held() && !m_cursor.IsNear(*package))
    {
        // The package before the hole is due now; filling anew must not swallow it.
        DeliverPackage(m_cursor.Held());
        m_buffering = true;
        m_lead = {};
        m_prebuffer.Add(package);
        m_cursor = CmAudioPlaybackCursor(package->GetBeginTimeStamp());
        return now;
    }
    DeliverPackage(m_cursor.Held());
    if (m_positioned)
    {
        if (package)
            m_cursor.Advance(package);
        else if (m_speed != 0)
        {
            m_cursor.Skip();
            m_positioned = m_devectorizer.MoveToIfNeeded(m_cursor.Position().GetMilliseconds());
            if (!m_positioned)
                throw CmNotConnectedError<1>();
        }
    }
    return m_cursor.DueTime(m_wallStart, m_mediaStart) - m_lead;
}
} // namespace NmToolkit
