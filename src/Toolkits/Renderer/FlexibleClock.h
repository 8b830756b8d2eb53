#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace NmToolkit
{
// The presentation clock of a queue: a media time in milliseconds since 1970 that advances with
// the wall clock at a rate and can be set at any moment. One thread sets it; any thread reads it,
// and a reading never waits for a setter.
class ImFlexibleClock
{
public:
    virtual ~ImFlexibleClock() = default;

    virtual int64_t GetTime() const = 0;
    // Now, in whole milliseconds.
    virtual int64_t GetWallTime() const = 0;
    virtual NmTimeStamp::CmTimeStamp GetTimeStamp() const = 0;
    virtual NmTimeStamp::CmTimeStamp GetWallTimeStamp() const = 0;
    // Rate 1.0 from `time` now.
    virtual void SetTime(int64_t time) = 0;
    virtual void SetTimeAndRate(int64_t time, double rate) = 0;
    virtual void SetTimeStamp(const NmTimeStamp::CmTimeStamp& time) = 0;
    virtual void SetTimeStampAndRate(const NmTimeStamp::CmTimeStamp& time, double rate) = 0;
    // Continues from the current media time at the new rate, without a jump. 0 freezes the
    // time, a negative rate runs it backwards.
    virtual void SetRate(double rate) = 0;
    virtual double GetRate() const = 0;
};

// The rate, wall start and media start are published together: a reader copies them under a
// sequence count and copies again when a setter was at work meanwhile, so it never mixes the
// start of one setting with the rate of another.
class CmFlexibleClock final : public ImFlexibleClock
{
public:
    CmFlexibleClock();

    int64_t GetTime() const override;
    int64_t GetWallTime() const override;
    NmTimeStamp::CmTimeStamp GetTimeStamp() const override;
    NmTimeStamp::CmTimeStamp GetWallTimeStamp() const override;
    void SetTime(int64_t time) override;
    void SetTimeAndRate(int64_t time, double rate) override;
    void SetTimeStamp(const NmTimeStamp::CmTimeStamp& time) override;
    void SetTimeStampAndRate(const NmTimeStamp::CmTimeStamp& time, double rate) override;
    void SetRate(double rate) override;
    double GetRate() const override;

private:
    struct SmSetting
    {
        double rate = 1.0;
        int64_t wallStart = 0;
        int64_t mediaStart = 0;
    };

    SmSetting Read() const;
    // Under the setter lock.
    void Publish(const SmSetting& setting);
    static int64_t MediaTime(const SmSetting& setting, int64_t now);

    std::mutex m_setterLock;
    std::atomic<uint32_t> m_sequence{0}; // odd while a setter writes
    std::atomic<double> m_rate{1.0};
    std::atomic<int64_t> m_wallStart{0};
    std::atomic<int64_t> m_mediaStart{0};
};
} // namespace NmToolkit
