/*
 * Queues audio packages until enough playing time has gathered, then hands them out in contiguous
 * runs. Add decides when the buffer becomes ready, and taking a run can withdraw that again.
 * m_lastEnd outlives the packages taken, so a gap is noticed even when the queue is empty.
 */
#include "Toolkits/Audio/AudioPrebuffer.h"

#include "Toolkits/Audio/AudioPackageTime.h"

namespace NmToolkit
{
CmAudioPrebuffer::CmAudioPrebuffer(int64_t prebufferMilliseconds)
    : m_prebufferTime(prebufferMilliseconds)
{
}

CmAudioPrebuffer::EmAddResult CmAudioPrebuffer::Add(const std::shared_ptr<ImData>& package)
{
    const int64_t begin = package->GetBeginTimeStamp();
    // A gap withdraws readiness but keeps what is queued: with the last end at 200, a begin of 201
    // is still contiguous and 202 is not.
    if (m_lastEnd < begin - m_tolerance)
        m_ready = false;
    if (begin < m_lastEnd - 1)
        Clear();
    m_packages.push_back(package);
    m_lastEnd = AudioPackageEnd(*package);
    if (m_ready)
        return WasReady;
    // Two packages are required even for a prebuffer time of 0, so the first one waits for its
    // successor.
    if (m_packages.size() > 1 && Duration() >= m_prebufferTime)
    {
        m_ready = true;
        return BecameReady;
    }
    return Filling;
}

CmAudioPrebuffer::packages_t CmAudioPrebuffer::TakeReady()
{
    if (!m_ready || m_packages.empty())
        return {};
    return TakeContiguousRun();
}

CmAudioPrebuffer::packages_t CmAudioPrebuffer::TakeContiguousRun()
{
    packages_t run;
    while (!m_packages.empty() &&
           (run.empty() || m_packages.front()->GetBeginTimeStamp() <= AudioPackageEnd(*run.back()) + m_tolerance))
    {
        run.push_back(m_packages.front());
        m_packages.pop_front();
    }
    // An emptied queue stays ready, which lets a steady stream pass package by package without
    // filling again.
    if (!m_packages.empty() && Duration() < m_prebufferTime)
        m_ready = false;
    return run;
}

bool CmAudioPrebuffer::IsFull() const
{
    return m_packages.size() >= 2 && Duration() >= m_prebufferTime;
}

bool CmAudioPrebuffer::HasGapBefore(const ImData& package) const
{
    return !m_packages.empty() && m_lastEnd < package.GetBeginTimeStamp() - m_tolerance;
}

int64_t CmAudioPrebuffer::FrontBegin() const
{
    return m_packages.empty() ? 0 : m_packages.front()->GetBeginTimeStamp();
}

int64_t CmAudioPrebuffer::Duration() const
{
    int64_t duration = 0;
    for (const auto& package : m_packages)
        duration += AudioPackageEnd(*package) - package->GetBeginTimeStamp();
    return duration;
}

void CmAudioPrebuffer::Clear()
{
    m_packages.clear();
    m_lastEnd = 0;
    m_ready = false;
}
} // namespace NmToolkit
