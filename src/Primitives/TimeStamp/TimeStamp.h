#pragma once

#include "Primitives/TimeStamp/RFC3339TimeStamp.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/posix/TimeStampOS.h"

#include "Platform/TimeZone/SystemTime.h"

#include <compare>
#include <cstdint>
#include <string>

namespace NmTimeStamp
{
// A point in time: ticks of 100 ns since 1601-01-01 00:00:00 UTC, unsigned. A value of 8 bytes;
// the default is 1970-01-01 00:00:00 UTC. Arithmetic wraps modulo 2^64 and is not checked.
// Concurrent reads are safe; a stamp written by several threads needs its owner's lock.
class CmTimeStamp : public CmTimeStampOS
{
public:
    static constexpr uint64_t TicksAt1970 = 116'444'736'000'000'000;
    static constexpr uint64_t MillisecondsFrom1601To1970 = 11'644'473'600'000;

    constexpr CmTimeStamp()
        : CmTimeStampOS(TicksAt1970)
    {
    }
    // Milliseconds since 1970-01-01 UTC, from -11644473600000 (1601-01-01) to 1833029933770955;
    // others throw code 0.
    explicit CmTimeStamp(int64_t millisecondsSince1970);
    // Calendar fields in UTC or in the machine's local time: see Set.
    CmTimeStamp(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                int32_t millisecond, bool utc);

    static constexpr CmTimeStamp FromTicks(uint64_t ticks)
    {
        CmTimeStamp stamp;
        stamp.m_ticks = ticks;
        return stamp;
    }
    constexpr uint64_t GetTicks() const { return m_ticks; }
    constexpr void SetTicks(uint64_t ticks) { m_ticks = ticks; }

    // 0: the current time; 1: the minimum (tick 0); 2: the maximum (all bits set); any other
    // value leaves the stamp as it is.
    void InitFromConstant(uint32_t constant);

    // The current UTC time, refined by the performance counter under the process-wide clock
    // lock: successive results in the process never go back by 100 ms or less, and they advance
    // between the system clock's coarse updates. Safe from any thread. Failure: code 11.
    void SetCurrentTime();
    // Builds the process-wide clock (its lock and the performance-counter frequency) when it does
    // not exist yet. The library's load calls it before anything reads the current time.
    static void StartClock();

    // Calendar fields taken as UTC, or as the machine's local time with the zone database's
    // offsets (a local time repeated or skipped at a change of offset takes the larger offset, so
    // at a daylight-time change it counts as daylight time). A field out of range (month 13,
    // February 30, hour 24, a year before 1601) throws code 10 and leaves the stamp unchanged.
    void Set(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
             int32_t millisecond, bool utc);

    // The calendar fields in UTC or in the machine's local time; with localTicks, the local time
    // in ticks too. A stamp with the top bit set has no fields: code 1.
    NmPlatform::SmSystemTime ToSystemTime(bool utc, uint64_t* localTicks = nullptr) const;
    // The machine's local time minus UTC at the stamp, positive east of UTC. Failure: code 14.
    CmTimeSpan GetOffset() const;
    using CmTimeStampOS::GetOffset;

    // The fields of ToSystemTime (utc), or of GetSystemTimeForTimeZone for a zone name.
    uint16_t GetYear(bool utc) const { return ToSystemTime(utc).wYear; }
    uint16_t GetMonth(bool utc) const { return ToSystemTime(utc).wMonth; }
    uint16_t GetDay(bool utc) const { return ToSystemTime(utc).wDay; }
    uint16_t GetWeekDay(bool utc) const { return ToSystemTime(utc).wDayOfWeek; }
    uint16_t GetHour(bool utc) const { return ToSystemTime(utc).wHour; }
    uint16_t GetMinute(bool utc) const { return ToSystemTime(utc).wMinute; }
    uint16_t GetSecond(bool utc) const { return ToSystemTime(utc).wSecond; }
    uint16_t GetMillisecond(bool utc) const { return ToSystemTime(utc).wMilliseconds; }
    uint16_t GetYear(const std::string& zoneName) const { return GetSystemTimeForTimeZone(zoneName).wYear; }
    uint16_t GetMonth(const std::string& zoneName) const { return GetSystemTimeForTimeZone(zoneName).wMonth; }
    uint16_t GetDay(const std::string& zoneName) const { return GetSystemTimeForTimeZone(zoneName).wDay; }
    uint16_t GetHour(const std::string& zoneName) const { return GetSystemTimeForTimeZone(zoneName).wHour; }
    uint16_t GetMinute(const std::string& zoneName) const { return GetSystemTimeForTimeZone(zoneName).wMinute; }
    uint16_t GetSecond(const std::string& zoneName) const { return GetSystemTimeForTimeZone(zoneName).wSecond; }
    uint16_t GetMillisecond(const std::string& zoneName) const
    {
        return GetSystemTimeForTimeZone(zoneName).wMilliseconds;
    }
    // A zone name given as a literal would otherwise pick the bool overloads.
    uint16_t GetYear(const char* zoneName) const { return GetYear(std::string(zoneName)); }
    uint16_t GetMonth(const char* zoneName) const { return GetMonth(std::string(zoneName)); }
    uint16_t GetDay(const char* zoneName) const { return GetDay(std::string(zoneName)); }
    uint16_t GetHour(const char* zoneName) const { return GetHour(std::string(zoneName)); }
    uint16_t GetMinute(const char* zoneName) const { return GetMinute(std::string(zoneName)); }
    uint16_t GetSecond(const char* zoneName) const { return GetSecond(std::string(zoneName)); }
    uint16_t GetMillisecond(const char* zoneName) const { return GetMillisecond(std::string(zoneName)); }

    // Milliseconds since 1970-01-01 UTC, rounded toward earlier times.
    constexpr int64_t GetMilliseconds() const
    {
        return static_cast<int64_t>(m_ticks / 10'000 - MillisecondsFrom1601To1970);
    }

    // The fields of the stamp in the machine's local time with the local offset at that instant.
    CmRFC3339TimeStamp ToRFC3339TimeStamp() const;
    // ToRFC3339TimeStamp of the current time.
    static CmRFC3339TimeStamp NowAsRFC3339();
    // The stamp as RFC 3339 text in the machine's local time: 2024-05-06T12:34:56.12+02:00.
    std::string GetAsRFC3339String(bool withFraction) const;
    // Sets the stamp from RFC 3339 text. A text that does not parse throws code 12; fields out of
    // range throw code 10. The stamp is unchanged on failure.
    void SetFromRFC3339String(const std::string& text);

    // The stamp written by a pattern of runs of equal letters (YYYY, MM, DD, HH, hh, mm, SS, fff,
    // FFF, TT, Z), literal text in single quotes, ":" and "\"; in UTC or in local time. The rolling
    // log's "YYYY'-'MM'-'DD' 'HH':'mm':'SS'.'fffZ" gives 2024-05-06 12:34:56.120+02:00.
    std::string Format(const std::string& pattern, bool utc) const;
    // Local date and time as the C library's "%x %X" writes them (05/06/24 12:34:56). Throws
    // code 9 when the local time cannot be converted or lies before 1970 or after 3000 UTC.
    std::string GetAsString() const;
    // Date and time in the user's regional formats, in the named zone or in the machine's zone;
    // "--/--/-- --:--:--" when they cannot be written. Zone names as in GetTimeZoneInfo, whose
    // errors pass through.
    std::string GetAsLocalizedString(const std::string& zoneName) const;
    std::string GetAsLocalizedString() const;

    constexpr CmTimeStamp operator+(const CmTimeSpan& span) const
    {
        return FromTicks(m_ticks + static_cast<uint64_t>(span.GetTicks()));
    }
    constexpr CmTimeStamp operator-(const CmTimeSpan& span) const
    {
        return FromTicks(m_ticks - static_cast<uint64_t>(span.GetTicks()));
    }
    // This stamp minus the other.
    constexpr CmTimeSpan operator-(const CmTimeStamp& other) const
    {
        return CmTimeSpan::FromTicks(static_cast<int64_t>(m_ticks - other.m_ticks));
    }
    constexpr CmTimeStamp& operator+=(const CmTimeSpan& span) { return *this = *this + span; }
    constexpr CmTimeStamp& operator-=(const CmTimeSpan& span) { return *this = *this - span; }

    constexpr bool operator==(const CmTimeStamp& other) const { return m_ticks == other.m_ticks; }
    constexpr std::strong_ordering operator<=>(const CmTimeStamp& other) const { return m_ticks <=> other.m_ticks; }

private:
    static std::string LocalizedText(uint64_t localTicks);
};

static_assert(sizeof(CmTimeStamp) == 8, "a time stamp is exactly its file time");
} // namespace NmTimeStamp
