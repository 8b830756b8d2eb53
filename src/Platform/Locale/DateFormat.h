#pragma once

#include "Platform/TimeZone/SystemTime.h"

#include <string>

// Dates and times in the user's regional formats: the short date and the time with seconds of
// the default locale (ICU's, from LC_ALL, LC_MESSAGES or LANG). The fields are written as given,
// no zone is applied. False when the fields are invalid or the text would not fit a buffer of
// `capacity` characters with its terminating NUL.
namespace NmPlatform
{
bool GetDateFormatEx(const SmSystemTime& time, std::u16string& text, size_t capacity);
bool GetTimeFormatEx(const SmSystemTime& time, std::u16string& text, size_t capacity);
} // namespace NmPlatform
