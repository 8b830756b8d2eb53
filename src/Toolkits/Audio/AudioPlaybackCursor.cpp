/*
 * Paces recorded playback by keeping a media position that DueTime maps onto the wall clock.
 * Advance moves it along packet durations while packages are near each other and restarts it from
 * the stamp otherwise.
 */
#include "Toolkits/Audio/AudioPlaybackCursor.h"

#include "Toolkits/Audio/AudioPackageTime.h"

namespace NmToolkit
{
namespace
{
const NmTimeStamp::CmTimeSpan Step(0, 0, 0, 0, 10);
} // namespace

CmAudioPlaybackCursor::CmAudioPlaybackCursor(int64_t position)
    : m_position(position)
{
}

bool CmAudioPlaybackCursor::IsNear(const ImData& package) const
{
    return m_held && package.GetBeginTimeStamp() <= AudioPackageEnd(*m_held) + 1000;
}

void CmAudioPlaybackCursor::Advance(const std::shared_ptr<ImData>& package)
{
    if (IsNear(*package))
    {
        // The new package's duration is added first, so the position lands 10 ms before that
        // package's end: two 20 ms packets from T0 give T0 + 40 - 10 = T0 + 30.
        m_continuousEnd += AudioPackageDuration(*package);
        m_position = m_continuousEnd - Step;
    }
    else
    {
        m_position = NmTimeStamp::CmTimeStamp(package->GetBeginTimeStamp());
        m_continuousEnd = m_position + AudioPackageDuration(*package);
    }
    m_held = package;
}

void CmAudioPlaybackCursor::Skip()
{
    const NmTimeStamp::CmTimeStamp from = m_held ? NmTimeStamp::CmTimeStamp(AudioPackageEnd(*m_held)) : m_position;
    *this = CmAudioPlaybackCursor((from + Step).GetMilliseconds());
}

NmTimeStamp::CmTimeStamp CmAudioPlaybackCursor::DueTime(const NmTimeStamp::CmTimeStamp& wallStart,
                                                        const NmTimeStamp::CmTimeStamp& mediaStart) const
{
    return wallStart + (m_position - mediaStart);
}
} // namespace NmToolkit
