#pragma once

#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>

// Time values on the wire, in whole milliseconds: a stamp counts from 1970-01-01 UTC (earlier
// stamps as negative counts in two's complement), a span is signed. Sub-millisecond parts are lost.
namespace NmDatabase
{
uint64_t TimeStampToWire(const NmTimeStamp::CmTimeStamp& stamp);
// A count before 1601-01-01 or past the stamp's range: NmTimeStamp::CmTimeError.
NmTimeStamp::CmTimeStamp TimeStampFromWire(uint64_t milliseconds);
// Truncated toward zero.
uint64_t TimeSpanToWire(const NmTimeStamp::CmTimeSpan& span);
NmTimeStamp::CmTimeSpan TimeSpanFromWire(uint64_t milliseconds);
} // namespace NmDatabase
