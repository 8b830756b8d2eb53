/*
 * Turns a time stamp's UTC ticks into text, and RFC 3339 text back into ticks. For local output
 * the ticks are converted to local ticks and calendar fields, and the difference between the two
 * tick counts gives the zone offset. Format walks a pattern run by run and collects its output in
 * a CmTimeTextWriter, while GetAsString goes through mktime and strftime. Failures surface in two
 * ways: GetAsString and SetFromRFC3339String throw CmTimeError, whereas the localized texts fall
 * back to a row of dashes.
 */
#include "Primitives/TimeStamp/TimeStamp.h"

#include "Platform/Locale/DateFormat.h"
#include "Platform/TimeZone/FileTime.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/TimeStamp/LocalFileTime.h"
#include "Primitives/TimeStamp/TimeError.h"
#include "Primitives/TimeStamp/TimeTextWriter.h"

#include <cstdlib>
#include <ctime>

namespace NmTimeStamp
{
namespace
{
// A tick is 100 ns, so a minute is 60 * 10'000'000 ticks.
constexpr int64_t TicksPerMinute = 600'000'000;
// The run-time library's local time conversion covers local times from 1970 to 3000 that lie
// between 1970-01-01 00:00:00 and 3000-12-31 23:59:59 UTC.
constexpr time_t LastRepresentableSecond = 32'535'215'999;

// `text` padded on the left with `fill` to `width`.
std::string Pad(std::string text, size_t width, char fill = '0')
{
    // The sizes are unsigned, so without this test a text longer than `width` would wrap the count
    // to a huge number.
    if (text.size() < width)
        text.insert(0, width - text.size(), fill);
    return text;
}

// The millisecond scaled to `digits` digits, truncated: "fff" gives its three digits.
std::string FractionDigits(uint16_t millisecond, size_t digits)
{
    // Padding first keeps the place value: 5 ms becomes "005", so two digits give "00" and four
    // give "0050".
    const std::string three = Pad(std::to_string(millisecond), 3);
    return digits <= 3 ? three.substr(0, digits) : three + std::string(digits - 3, '0');
}

// `text` after zeros up to `width` characters in all, as Pad gives it.
void PutPadded(CmTimeTextWriter& writer, const char* text, size_t length, size_t width)
{
    // `length` must be the character count of `text`, since Put itself writes up to the
    // terminating zero.
    if (width > length)
        writer.Put('0', width - length);
    writer.Put(text);
}
} // namespace

CmRFC3339TimeStamp CmTimeStamp::ToRFC3339TimeStamp() const
{
    uint64_t localTicks = 0;
    // The fields and `localTicks` come from one conversion, so the offset below belongs to exactly
    // these fields, also next to a daylight time change.
    const NmPlatform::SmSystemTime local = ToSystemTime(false, &localTicks);
    CmRFC3339TimeStamp fields;
    fields.SetYear(local.wYear);
    fields.SetMonth(local.wMonth);
    fields.SetDay(local.wDay);
    fields.SetHour(local.wHour);
    fields.SetMinute(local.wMinute);
    fields.SetSecond(local.wSecond);
    fields.SetMillisecond(local.wMilliseconds);
    // Minutes from local time to UTC, negative east of UTC.
    const int64_t minutes = static_cast<int64_t>(m_ticks - localTicks) / TicksPerMinute;
    // The sign is stored apart from the amounts: Berlin in summer gives minutes = -120, hence sign
    // 1, 2 hours and 0 minutes. SetFromRFC3339String relies on the same convention.
    fields.SetOffsetSign(minutes < 0 ? 1 : -1);
    fields.SetHourOffset(static_cast<int32_t>(std::abs(minutes / 60)));
    fields.SetMinuteOffset(static_cast<int32_t>(std::abs(minutes % 60)));
    return fields;
}

CmRFC3339TimeStamp CmTimeStamp::NowAsRFC3339()
{
    CmTimeStamp now;
    now.SetCurrentTime();
    return now.ToRFC3339TimeStamp();
}

std::string CmTimeStamp::GetAsRFC3339String(bool withFraction) const
{
    return ToRFC3339TimeStamp().GetAsString(withFraction);
}

void CmTimeStamp::SetFromRFC3339String(const std::string& text)
{
    CmRFC3339TimeStamp fields;
    // Parsing fails before m_ticks is touched, so a refused text leaves this stamp as it was.
    if (!fields.SetFromString(text))
        throw CmTimeError(QM_LOCATION, "Error setting time stamp from rfc 3339 string!", 12);
    CmTimeStamp stamp;
    // The fields are first read as if they were UTC, then the offset is taken off: 12:34:56+02:00
    // is set as 12:34:56 and moved back 120 minutes to 10:34:56 UTC.
    stamp.Set(fields.GetYear(), fields.GetMonth(), fields.GetDay(), fields.GetHour(), fields.GetMinute(),
              fields.GetSecond(), fields.GetMillisecond(), true);
    const int64_t offsetMinutes =
        static_cast<int64_t>(fields.GetOffsetSign()) * (fields.GetHourOffset() * 60ll + fields.GetMinuteOffset());
    // A negative offset wraps when made unsigned, and the wrapped subtraction adds it: -05:00
    // moves the ticks five hours forward.
    m_ticks = stamp.m_ticks - static_cast<uint64_t>(offsetMinutes * TicksPerMinute);
}

std::string CmTimeStamp::Format(const std::string& pattern, bool utc) const
{
    // One conversion gives the fields and the offset alike.
    uint64_t localTicks = m_ticks;
    const NmPlatform::SmSystemTime fields = ToSystemTime(utc, &localTicks);
    CmTimeTextWriter text;
    // Read through locals: every character written could otherwise be taken to change the pattern.
    const char* const characters = pattern.data();
    const size_t size = pattern.size();
    bool quoted = false;
    // The loop has no step of its own; each pass consumes one run of equal characters, so "HH"
    // arrives once with n = 2.
    for (size_t start = 0; start < size;)
    {
        const char c = characters[start];
        size_t end = start;
        while (end < size && characters[end] == c)
            ++end;
        const size_t n = end - start;
        // Advanced before the quoted branch, whose `continue` would otherwise repeat the same run
        // forever.
        start = end;
        if (quoted)
        {
            // A run of quotes closes the quotation whatever its length, so a doubled quote is not
            // an escaped one.
            if (c == '\'')
                quoted = false;
            else
                text.Put(c);
            continue;
        }
        switch (c)
        {
        case 'Y':
        // The run length is a minimum width and cuts nothing: "yy" still writes 2024.
        case 'y': text.PutZeroPadded(fields.wYear, n); break;
        case 'M':
            if (n <= 2)
                text.PutZeroPadded(fields.wMonth, n);
            break;
        case 'D':
        case 'd':
            if (n <= 2)
                text.PutZeroPadded(fields.wDay, n);
            break;
        case 'H': text.PutZeroPadded(fields.wHour, n); break;
        // Only hours above 12 are reduced, so noon stays 12 and midnight is 0.
        case 'h': text.PutZeroPadded(fields.wHour > 12 ? fields.wHour - 12 : fields.wHour, n); break;
        case 'N':
        case 'n':
        case 'm': text.PutZeroPadded(fields.wMinute, n); break;
        case 'S':
        case 's': text.PutZeroPadded(fields.wSecond, n); break;
        case 'f':
            // The direct digits need a value of at most 999, or the hundreds would not be a single
            // digit; longer runs go through FractionDigits.
            if (n <= 3 && fields.wMilliseconds <= 999)
            {
                // The first n of its three digits.
                const char digits[3] = {static_cast<char>('0' + fields.wMilliseconds / 100),
                                        static_cast<char>('0' + fields.wMilliseconds / 10 % 10),
                                        static_cast<char>('0' + fields.wMilliseconds % 10)};
                for (size_t i = 0; i < n; ++i)
                    text.Put(digits[i]);
            }
            else
                text.Put(FractionDigits(fields.wMilliseconds, n).c_str());
            break;
        case 'F':
        {
            // Trailing zero digits dropped; nothing at all for a zero fraction.
            std::string digits = FractionDigits(fields.wMilliseconds, n);
            // With 120 ms, "FFFF" starts as "1200", the last nonzero digit is at index 1, and "12"
            // is written.
            const size_t last = digits.find_last_not_of('0');
            if (last != std::string::npos)
                text.Put(digits.substr(0, last + 1).c_str());
            break;
        }
        case 'T':
        case 't':
            if (n == 1)
                PutPadded(text, fields.wHour < 12 ? "A" : "P", 1, n);
            else
                PutPadded(text, fields.wHour < 12 ? "AM" : "PM", 2, n);
            break;
        case 'Z':
        {
            const int64_t minutes = utc ? 0 : static_cast<int64_t>(localTicks - m_ticks) / TicksPerMinute;
            // The sign is written separately because an offset such as -00:30 has hour 0, which
            // cannot carry it; -150 minutes becomes "-", 2 and 30.
            const int64_t magnitude = minutes < 0 ? -minutes : minutes;
            // The run length pads only the sign, so "ZZZ" gives "00+02:00".
            PutPadded(text, minutes < 0 ? "-" : "+", 1, n);
            text.PutZeroPadded(magnitude / 60, 2);
            text.Put(':');
            text.PutZeroPadded(magnitude % 60, 2);
            break;
        }
        case '\'': quoted = true; break;
        case ':':
        // These two keep their run length, unlike quoted characters, which are written once per
        // run. Other unlisted characters are dropped, so separators such as "-" must be quoted.
        case '\\': text.Put(c, n); break;
        default: break;
        }
    }
    return text.Take();
}

std::string CmTimeStamp::GetAsString() const
{
    static constexpr const char* message = "Error getting time stamp as string!";
    uint64_t localTicks = 0;
    if (!NmCommon::UtcToLocalFileTime(m_ticks, localTicks))
    {
        // Both conversion failures share code 9 and differ in the inner error, which names the
        // failed step; the range failure further down has none.
        const NmError::CmSystemError inner(QM_LOCATION, "Error getting local time of time stamp!");
        throw CmTimeError(QM_LOCATION, message, 9, inner);
    }
    NmPlatform::SmSystemTime local;
    if (!NmPlatform::FileTimeToSystemTime(localTicks, local))
    {
        const NmError::CmSystemError inner(QM_LOCATION, "Error converting file time to system time!");
        throw CmTimeError(QM_LOCATION, message, 9, inner);
    }
    tm fields{};
    // tm counts years from 1900 and months from 0.
    fields.tm_year = local.wYear - 1900;
    fields.tm_mon = local.wMonth - 1;
    fields.tm_mday = local.wDay;
    fields.tm_hour = local.wHour;
    fields.tm_min = local.wMinute;
    fields.tm_sec = local.wSecond;
    // A negative value leaves it to mktime to determine whether daylight time applies.
    fields.tm_isdst = -1;
    // Years outside the range never reach mktime and take the same -1 that it returns on failure,
    // so one test below covers both.
    const time_t seconds = local.wYear < 1970 || local.wYear > 3000 ? -1 : mktime(&fields);
    if (seconds < 0 || seconds > LastRepresentableSecond)
        throw CmTimeError(QM_LOCATION, message, 9);
    char buffer[256];
    // mktime has also filled in the weekday and the day of the year, which a locale's date format
    // may use.
    const size_t length = strftime(buffer, sizeof buffer, "%x %X", &fields);
    return NmCommon::AnsiToUtf8(std::string(buffer, length));
}

std::string CmTimeStamp::GetAsLocalizedString(const std::string& zoneName) const
{
    uint64_t localTicks = 0;
    if (!TryLocalTicksInZone(zoneName, localTicks))
        return "--/--/-- --:--:--";
    return LocalizedText(localTicks);
}

std::string CmTimeStamp::GetAsLocalizedString() const
{
    uint64_t localTicks = 0;
    if (!NmCommon::UtcToLocalFileTime(m_ticks, localTicks))
        return "--/--/-- --:--:--";
    return LocalizedText(localTicks);
}

std::string CmTimeStamp::LocalizedText(uint64_t localTicks)
{
    constexpr size_t capacity = 128;
    NmPlatform::SmSystemTime local;
    std::u16string date;
    std::u16string time;
    // The order matters: `local` holds nothing until the first call succeeds, and the two
    // formatters read it.
    if (!NmPlatform::FileTimeToSystemTime(localTicks, local) || !NmPlatform::GetDateFormatEx(local, date, capacity) ||
        !NmPlatform::GetTimeFormatEx(local, time, capacity))
        return "--/--/-- --:--:--";
    return NmCommon::ToUtf8(date) + " " + NmCommon::ToUtf8(time);
}
} // namespace NmTimeStamp
