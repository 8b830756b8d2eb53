#pragma once

#include <cstdint>
#include <string>

namespace NmTimeStamp
{
class CmTimeTextWriter;

// Reads exactly `count` decimal digits at `position` and moves it past them; 0 for count 0.
// Throws NmError::CmError "Invalid digit " at the first byte that is no digit (the terminating
// NUL included), leaving the position on it.
int32_t ReadInt(int32_t count, const char*& position);

// An RFC 3339 time in its fields, as read and written: date and time of day, and the offset of
// that local time from UTC (local = UTC + sign x (hours x 60 + minutes) minutes). The fields are
// not checked against their ranges or each other; a stamp built from them is.
class CmRFC3339TimeStamp
{
public:
    CmRFC3339TimeStamp() = default;
    CmRFC3339TimeStamp(const CmRFC3339TimeStamp&) = default;
    CmRFC3339TimeStamp& operator=(const CmRFC3339TimeStamp&) = default;
    virtual ~CmRFC3339TimeStamp() = default;

    int32_t GetYear() const { return m_year; }
    int32_t GetMonth() const { return m_month; }
    int32_t GetDay() const { return m_day; }
    int32_t GetHour() const { return m_hour; }
    int32_t GetMinute() const { return m_minute; }
    int32_t GetSecond() const { return m_second; }
    int32_t GetMillisecond() const { return m_millisecond; }
    int32_t GetOffsetSign() const { return m_offsetSign; }
    int32_t GetHourOffset() const { return m_hourOffset; }
    int32_t GetMinuteOffset() const { return m_minuteOffset; }
    void SetYear(int32_t value) { m_year = value; }
    void SetMonth(int32_t value) { m_month = value; }
    void SetDay(int32_t value) { m_day = value; }
    void SetHour(int32_t value) { m_hour = value; }
    void SetMinute(int32_t value) { m_minute = value; }
    void SetSecond(int32_t value) { m_second = value; }
    void SetMillisecond(int32_t value) { m_millisecond = value; }
    // Any negative value stores -1, any other +1.
    void SetOffsetSign(int32_t value) { m_offsetSign = value < 0 ? -1 : 1; }
    void SetHourOffset(int32_t value) { m_hourOffset = value; }
    void SetMinuteOffset(int32_t value) { m_minuteOffset = value; }

    // "YYYY-MM-DDThh:mm:ss[.fraction](Z|+hh:mm|-hh:mm)"; "t" and "z" are accepted too. A second
    // of 60 is read as 59; the fraction gives the millisecond from its first three digits.
    // False when the text is no such time; a bad digit also resets every field.
    bool SetFromString(const std::string& text);

    // The date, "T", the time (with the millisecond when asked) and the offset.
    std::string GetAsString(bool withFraction) const;
    std::string GetDateString() const;
    // The millisecond follows a "." without its trailing zeros, or as "000".
    std::string GetTimeString(bool withFraction) const;
    // "Z" for a zero offset, else the sign and "hh:mm".
    std::string GetOffsetString() const;

private:
    bool Parse(const std::string& text);
    void PutDate(CmTimeTextWriter& text) const;
    void PutTime(CmTimeTextWriter& text, bool withFraction) const;
    void PutOffset(CmTimeTextWriter& text) const;

    int32_t m_year = 0;
    int32_t m_month = 0;
    int32_t m_day = 0;
    int32_t m_hour = 0;
    int32_t m_minute = 0;
    int32_t m_second = 0;
    int32_t m_millisecond = 0;
    int32_t m_offsetSign = 1;
    int32_t m_hourOffset = 0;
    int32_t m_minuteOffset = 0;
};
} // namespace NmTimeStamp
