/*
 * Formats calendar fields as a short date or a time with seconds by converting them to ICU's
 * milliseconds since 1970. Both public functions share one helper, which leaves the output
 * untouched on failure.
 */
#include "Platform/Locale/DateFormat.h"

#include "Platform/LastError/LastError.h"
#include "Platform/TimeZone/FileTime.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <memory>

namespace NmPlatform
{
namespace
{
constexpr int64_t MillisecondsFrom1601To1970 = 11'644'473'600'000;

bool Format(const SmSystemTime& time, bool date, std::u16string& text, size_t capacity)
{
    uint64_t ticks = 0;
    if (!SystemTimeToFileTime(time, ticks))
        return false;
    std::unique_ptr<icu::DateFormat> format(date ? icu::DateFormat::createDateInstance(icu::DateFormat::kShort)
                                                 : icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium));
    if (!format)
    {
        SetLastError(ErrorNotEnoughMemory);
        return false;
    }
    // The fields are already local: format them as if they were UTC.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(u"Etc/UTC"));
    icu::UnicodeString result;
    // Ticks are 100 ns, so 10,000 make a millisecond. The cast to signed comes before the
    // subtraction because dates before 1970 give negative values.
    const auto at = static_cast<UDate>(static_cast<int64_t>(ticks / 10'000) - MillisecondsFrom1601To1970);
    format->format(at, result);
    // One extra character is counted for the NUL: a text of 8 needs a capacity of 9.
    if (static_cast<size_t>(result.length()) + 1 > capacity)
    {
        SetLastError(ErrorInsufficientBuffer);
        return false;
    }
    text.assign(result.getBuffer(), static_cast<size_t>(result.length()));
    return true;
}
} // namespace

bool GetDateFormatEx(const SmSystemTime& time, std::u16string& text, size_t capacity)
{
    return Format(time, true, text, capacity);
}

bool GetTimeFormatEx(const SmSystemTime& time, std::u16string& text, size_t capacity)
{
    return Format(time, false, text, capacity);
}
} // namespace NmPlatform
