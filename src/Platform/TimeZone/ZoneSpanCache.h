#pragma once

#include <unicode/basictz.h>

#include <cstdint>

namespace NmPlatform
{
// The offset of a zone for an instant, as the zone's getOffset gives it, answered without ICU for
// instants near the last ones a thread converted. Time texts and log lines ask for instants a
// moment apart, again and again: once two of them lie within a day of each other and share their
// offset, the span between the zone's transitions around them is looked up, and the offset holds
// for every instant in it. Each thread keeps one span. Only for zones that live as long as the
// process, a span being known by the zone's address, and whose transition rules ICU has built
// already, as it does without a lock: the machine's zones of CmZoneTable are both.
class CmZoneSpanCache
{
public:
    // False when ICU fails.
    static bool GetOffset(const icu::BasicTimeZone& zone, int64_t milliseconds, int32_t& offset);
    // The offset for a wall time (milliseconds since 1970 as if it were UTC), as the zone's
    // getOffsetFromLocal gives it with a skipped time read after the change and a repeated one
    // before it; from the span only where the wall time has no other reading. False when ICU
    // fails.
    static bool GetOffsetFromLocal(const icu::BasicTimeZone& zone, int64_t wall, int32_t& offset);
};
} // namespace NmPlatform
