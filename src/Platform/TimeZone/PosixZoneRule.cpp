/*
 * Parses a POSIX TZ text and works out when its yearly dates fall. CmRuleReader walks the text
 * once from left to right, and ParsePosixZoneRule calls its methods in the order of the grammar:
 * name, offset, then optionally a daylight name, its offset and two dates. RuleLocalTime later
 * turns one of those dates and a year into local seconds, using the day arithmetic of FileTime.h.
 */
#include "Platform/TimeZone/PosixZoneRule.h"

#include "Platform/TimeZone/FileTime.h"

#include <cctype>

namespace NmPlatform
{
namespace
{
constexpr int32_t MaxRuleHours = 167;

// A cursor over the text. A read that fails may already have moved the cursor and changed its
// output, so the caller has to give up the whole parse. The text is only viewed and must outlive
// the reader.
class CmRuleReader
{
public:
    explicit CmRuleReader(std::string_view text)
        : m_text(text)
    {
    }

    bool AtEnd() const { return m_at == m_text.size(); }
    bool Take(char c)
    {
        if (AtEnd() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_at]; }

    // 1 to maxDigits decimal digits.
    bool Number(size_t maxDigits, int32_t& value)
    {
        size_t digits = 0;
        value = 0;
        // The cast matters because isdigit is undefined for negative char values. Digits beyond
        // maxDigits stay unread and make the caller's next step fail.
        while (digits < maxDigits && !AtEnd() && std::isdigit(static_cast<unsigned char>(m_text[m_at])))
        {
            value = value * 10 + (m_text[m_at++] - '0');
            ++digits;
        }
        return digits > 0;
    }

    // "<+0330>" or "CET".
    bool Abbreviation(std::string& name)
    {
        const size_t begin = m_at;
        if (Take('<'))
        {
            while (!AtEnd() && (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '+' ||
                                m_text[m_at] == '-'))
                ++m_at;
            // Refuses empty brackets and a name with no closing one.
            if (m_at == begin + 1 || !Take('>'))
                return false;
            // The cursor now stands after the '>', so both brackets are left out: "<+0330>" has 7
            // characters and yields 5.
            name = std::string(m_text.substr(begin + 1, m_at - begin - 2));
            return true;
        }
        while (!AtEnd() && std::isalpha(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
        name = std::string(m_text.substr(begin, m_at - begin));
        return !name.empty();
    }

    // [+-]h[h[h]][:mm[:ss]], hours up to 167: seconds.
    bool Time(int32_t& seconds)
    {
        const bool negative = Take('-');
        if (!negative)
            Take('+');
        int32_t hours = 0;
        int32_t minutes = 0;
        int32_t rest = 0;
        if (!Number(3, hours) || hours > MaxRuleHours)
            return false;
        // A colon, once taken, must be followed by a valid number; seconds are tried only after
        // minutes.
        if (Take(':') && (!Number(2, minutes) || minutes > 59 || (Take(':') && (!Number(2, rest) || rest > 59))))
            return false;
        seconds = (hours * 60 + minutes) * 60 + rest;
        // Negated last, so the sign covers minutes and seconds too: "-3:30" is -12'600.
        if (negative)
            seconds = -seconds;
        return true;
    }

    // The text's offsets count west of UTC.
    bool Offset(int32_t& offset)
    {
        int32_t west = 0;
        // The range is tested on the negated value, as the limits count east: "-1" gives 3600, "5"
        // gives -18'000.
        if (!Time(west) || -west < MinZoneOffset || -west > MaxZoneOffset)
            return false;
        offset = -west;
        return true;
    }

    bool Date(SmRuleDate& date)
    {
        if (Take('M'))
        {
            date.kind = SmRuleDate::EmKind::MonthWeekDay;
            if (!Number(2, date.month) || date.month < 1 || date.month > 12 || !Take('.') || !Number(1, date.week) ||
                date.week < 1 || date.week > 5 || !Take('.') || !Number(1, date.weekday) || date.weekday > 6)
                return false;
        }
        else
        {
            const bool julian = Take('J');
            date.kind = julian ? SmRuleDate::EmKind::Julian : SmRuleDate::EmKind::ZeroBased;
            if (!Number(3, date.day) || date.day < (julian ? 1 : 0) || date.day > 365)
                return false;
        }
        date.time = 7200;
        // Without a '/' the time stays at 02:00; with one, a valid time must follow.
        return !Take('/') || Time(date.time);
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

bool IsLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
} // namespace

// Fills a local result and hands it over at the end, so a refused text leaves the caller's rule
// unchanged.
bool ParsePosixZoneRule(std::string_view text, SmPosixZoneRule& rule)
{
    CmRuleReader reader(text);
    SmPosixZoneRule result;
    if (!reader.Abbreviation(result.standard.abbreviation) || !reader.Offset(result.standard.offset))
        return false;
    if (!reader.AtEnd())
    {
        // Daylight time is one hour ahead of standard time unless the text gives its own offset.
        SmZoneType daylight{result.standard.offset + 3600, true, {}};
        if (!reader.Abbreviation(daylight.abbreviation))
            return false;
        // A comma straight after the name means that no offset was given.
        if (reader.Peek() != ',' && !reader.Offset(daylight.offset))
            return false;
        // The range is checked here because the default offset never went through Offset: a
        // standard offset near the upper limit plus an hour may exceed it.
        if (!reader.Take(',') || !reader.Date(result.start) || !reader.Take(',') || !reader.Date(result.end) ||
            !reader.AtEnd() || daylight.offset < MinZoneOffset || daylight.offset > MaxZoneOffset)
            return false;
        result.daylight = std::move(daylight);
    }
    rule = std::move(result);
    return true;
}

int64_t RuleLocalTime(const SmRuleDate& date, int32_t year)
{
    int64_t day = 0;
    switch (date.kind)
    {
    case SmRuleDate::EmKind::Julian:
        // J60 is 1 March in every year, so from there on a leap year needs one day more.
        day = DaysSince1970(year, 1, 1) + date.day - 1 + (date.day >= 60 && IsLeapYear(year) ? 1 : 0);
        break;
    case SmRuleDate::EmKind::ZeroBased: day = DaysSince1970(year, 1, 1) + date.day; break;
    case SmRuleDate::EmKind::MonthWeekDay:
    {
        const int64_t first = DaysSince1970(year, date.month, 1);
        // 1970-01-01 was a Thursday.
        const int64_t firstWeekday = ((first + 4) % 7 + 7) % 7;
        // M3.5.0 in 2024: 1 March is a Friday (5), so the first Sunday is the 3rd, and four weeks
        // later is the 31st. Adding 7 keeps the remainder from going negative.
        int64_t dayOfMonth = 1 + (date.weekday - firstWeekday + 7) % 7 + (date.week - 1) * 7;
        // Only week 5 can run past the month, and one step back is enough: M10.5.0 in 2024 gives
        // 34, then 27 October.
        if (dayOfMonth > DaysInMonth(year, date.month))
            dayOfMonth -= 7;
        day = first + dayOfMonth - 1;
        break;
    }
    }
    // The time may be negative or longer than a day, which moves the result to a neighbouring
    // date.
    return day * 86'400 + date.time;
}
} // namespace NmPlatform
