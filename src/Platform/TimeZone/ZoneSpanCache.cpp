#include "Platform/TimeZone/ZoneSpanCache.h"

#include <unicode/tztrans.h>

#include <cstdlib>
#include <limits>

namespace NmPlatform
{
namespace
{
constexpr int64_t MillisecondsPerDay = 86'400'000;
// Further than any two offsets of a zone lie apart: a wall time whose instant under the span's
// offset lies this far inside the span has no reading under another offset.
constexpr double WallMargin = 3.0 * MillisecondsPerDay;

// What a thread knows of the zone it converts in. Trivially destructible, so conversions made
// while the thread ends (or in static destructors) find it intact.
struct SmSpan
{
    const icu::BasicTimeZone* zone = nullptr; // the zone of the span; null: none
    double start = 0;                         // the span [start, end) of one offset
    double end = 0;
    int32_t offset = 0;
    const icu::BasicTimeZone* lastZone = nullptr; // the last instant asked of ICU
    int64_t lastInstant = 0;
    int32_t lastOffset = 0;
};

thread_local SmSpan t_span;

bool IcuOffset(const icu::BasicTimeZone& zone, double instant, int32_t& offset)
{
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(instant, false, raw, daylight, status);
    if (U_FAILURE(status))
        return false;
    offset = raw + daylight;
    return true;
}

// The span of transitions around `instant`, kept only when ICU's offset at both of its ends is
// `offset`: then ICU gives that offset for every instant of the span.
void LearnSpan(const icu::BasicTimeZone& zone, int64_t instant, int32_t offset, SmSpan& span)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    icu::TimeZoneTransition before;
    icu::TimeZoneTransition after;
    const auto at = static_cast<double>(instant);
    const double start = zone.getPreviousTransition(at, true, before) ? before.getTime() : -infinity;
    const double end = zone.getNextTransition(at, false, after) ? after.getTime() : infinity;
    int32_t first = offset;
    int32_t last = offset;
    if (!(start <= at && at < end) || (start != -infinity && !IcuOffset(zone, start, first)) ||
        (end != infinity && !IcuOffset(zone, end - 1, last)) || first != offset || last != offset)
        return;
    span.zone = &zone;
    span.start = start;
    span.end = end;
    span.offset = offset;
}

// Neighbours of the last instant asked of ICU learn their span.
void Remember(const icu::BasicTimeZone& zone, int64_t milliseconds, int32_t offset, SmSpan& span)
{
    if (span.lastZone == &zone && span.lastOffset == offset &&
        std::llabs(milliseconds - span.lastInstant) <= MillisecondsPerDay)
        LearnSpan(zone, milliseconds, offset, span);
    span.lastZone = &zone;
    span.lastInstant = milliseconds;
    span.lastOffset = offset;
}
} // namespace

bool CmZoneSpanCache::GetOffset(const icu::BasicTimeZone& zone, int64_t milliseconds, int32_t& offset)
{
    SmSpan& span = t_span;
    const auto instant = static_cast<double>(milliseconds);
    if (span.zone == &zone && instant >= span.start && instant < span.end)
    {
        offset = span.offset;
        return true;
    }
    if (!IcuOffset(zone, instant, offset))
        return false;
    // Instants scattered over the years go to ICU one by one.
    Remember(zone, milliseconds, offset, span);
    return true;
}

bool CmZoneSpanCache::GetOffsetFromLocal(const icu::BasicTimeZone& zone, int64_t wall, int32_t& offset)
{
    SmSpan& span = t_span;
    const double instant = static_cast<double>(wall) - span.offset;
    if (span.zone == &zone && instant >= span.start + WallMargin && instant < span.end - WallMargin)
    {
        offset = span.offset;
        return true;
    }
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffsetFromLocal(static_cast<UDate>(wall), UCAL_TZ_LOCAL_LATTER, UCAL_TZ_LOCAL_FORMER, raw, daylight,
                            status);
    if (U_FAILURE(status))
        return false;
    offset = raw + daylight;
    Remember(zone, wall - offset, offset, span);
    return true;
}
} // namespace NmPlatform
