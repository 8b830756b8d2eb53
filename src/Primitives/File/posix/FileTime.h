#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

#include <ctime>

namespace NmFile
{
// A file time as the file layer reports it: the UTC time, whole milliseconds (the part below is
// dropped). False for times before 1601, which a time stamp cannot hold.
inline bool TimeStampFromFileTime(const timespec& time, NmTimeStamp::CmTimeStamp& stamp)
{
    constexpr int64_t secondsFrom1601To1970 = 11'644'473'600;
    if (time.tv_sec < -secondsFrom1601To1970)
        return false;
    const uint64_t seconds = static_cast<uint64_t>(time.tv_sec + secondsFrom1601To1970);
    const uint64_t milliseconds = static_cast<uint64_t>(time.tv_nsec) / 1'000'000;
    stamp = NmTimeStamp::CmTimeStamp::FromTicks(seconds * 10'000'000 + milliseconds * 10'000);
    return true;
}
} // namespace NmFile
