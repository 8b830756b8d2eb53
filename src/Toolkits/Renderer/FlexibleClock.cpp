#include "Toolkits/Renderer/FlexibleClock.h"

namespace NmToolkit
{
using NmTimeStamp::CmTimeStamp;

namespace
{
int64_t Now()
{
    CmTimeStamp now;
    now.SetCurrentTime();
    return now.GetMilliseconds();
}
} // namespace

CmFlexibleClock::CmFlexibleClock()
{
    m_wallStart.store(Now());
}

CmFlexibleClock::SmSetting CmFlexibleClock::Read() const
{
    for (;;)
    {
        const uint32_t before = m_sequence.load(std::memory_order_acquire);
        SmSetting setting{m_rate.load(std::memory_order_relaxed), m_wallStart.load(std::memory_order_relaxed),
                          m_mediaStart.load(std::memory_order_relaxed)};
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1) == 0 && m_sequence.load(std::memory_order_relaxed) == before)
            return setting;
    }
}

void CmFlexibleClock::Publish(const SmSetting& setting)
{
    const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    m_rate.store(setting.rate, std::memory_order_relaxed);
    m_wallStart.store(setting.wallStart, std::memory_order_relaxed);
    m_mediaStart.store(setting.mediaStart, std::memory_order_relaxed);
    m_sequence.store(sequence + 2, std::memory_order_release);
}

int64_t CmFlexibleClock::MediaTime(const SmSetting& setting, int64_t now)
{
    return setting.mediaStart + static_cast<int64_t>(static_cast<double>(now - setting.wallStart) * setting.rate);
}

int64_t CmFlexibleClock::GetTime() const
{
    const SmSetting setting = Read();
    return MediaTime(setting, Now());
}

int64_t CmFlexibleClock::GetWallTime() const
{
    return Now();
}

CmTimeStamp CmFlexibleClock::GetTimeStamp() const
{
    return CmTimeStamp(GetTime());
}

// Whole milliseconds, as every other reading of this clock: the refined current time carries a
// fraction that would move the controller's gaps by a millisecond depending on when it reads.
CmTimeStamp CmFlexibleClock::GetWallTimeStamp() const
{
    return CmTimeStamp(Now());
}

void CmFlexibleClock::SetTime(int64_t time)
{
    SetTimeAndRate(time, 1.0);
}

void CmFlexibleClock::SetTimeAndRate(int64_t time, double rate)
{
    std::lock_guard<std::mutex> guard(m_setterLock);
    Publish({rate, Now(), time});
}

void CmFlexibleClock::SetTimeStamp(const CmTimeStamp& time)
{
    SetTime(time.GetMilliseconds());
}

void CmFlexibleClock::SetTimeStampAndRate(const CmTimeStamp& time, double rate)
{
    SetTimeAndRate(time.GetMilliseconds(), rate);
}

void CmFlexibleClock::SetRate(double rate)
{
    // Re-based at the media time of this very instant, read under the setter lock so that no
    // other setting slips in between.
    std::lock_guard<std::mutex> guard(m_setterLock);
    const int64_t now = Now();
    Publish({rate, now, MediaTime(Read(), now)});
}

double CmFlexibleClock::GetRate() const
{
    return Read().rate;
}
} // namespace NmToolkit
