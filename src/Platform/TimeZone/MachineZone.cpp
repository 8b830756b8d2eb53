#include "Platform/TimeZone/MachineZone.h"

#include "Platform/TimeZone/PosixZoneRule.h"

#include <unicode/dtrule.h>
#include <unicode/rbtz.h>
#include <unicode/tzrule.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace NmPlatform
{
namespace
{
// Transitions before the system's first instant (1601) only decide what holds at it.
constexpr int64_t FirstSecond = -11'644'473'600;
// The system's last instant, 30828-09-14.
constexpr int64_t LastSecond = 910'692'730'085;
// A footer rule that ICU's yearly rules cannot follow exactly (a date at the turn of the year,
// or a day counted with 29 February) is written out as transitions up to this year, and its
// last offset holds after it.
constexpr int32_t LastWrittenYear = 2500;

// A type as ICU holds it: the offset split into standard offset and daylight saving.
struct SmIcuType
{
    int32_t raw = 0;     // milliseconds
    int32_t savings = 0; // milliseconds; 0 for standard time
    std::string name;

    auto operator<=>(const SmIcuType&) const = default;
};

struct SmChange
{
    int64_t at; // seconds since 1970 UTC
    SmIcuType type;
};

SmIcuType IcuType(const SmZoneType& type, int32_t standardOffset)
{
    // A daylight time below its standard time (winter time kept as daylight time) is taken as a
    // standard time of its own: yearly rules name the larger offset daylight time.
    const int32_t savings = type.daylight && type.offset > standardOffset ? type.offset - standardOffset : 0;
    return SmIcuType{(type.offset - savings) * 1000, savings * 1000, type.abbreviation};
}

// The standard offset of each daylight type: that of the standard type in force before its first
// use, or after it when there is none before; an hour below it when neither is known.
std::vector<SmIcuType> IcuTypes(const SmZoneFile& file)
{
    std::vector<std::optional<int32_t>> standard(file.types.size());
    for (size_t i = 0; i < file.times.size(); ++i)
    {
        const uint8_t index = file.typeIndexes[i];
        if (!file.types[index].daylight || standard[index])
            continue;
        if (i > 0 && !file.types[file.typeIndexes[i - 1]].daylight)
            standard[index] = file.types[file.typeIndexes[i - 1]].offset;
        else if (i + 1 < file.times.size() && !file.types[file.typeIndexes[i + 1]].daylight)
            standard[index] = file.types[file.typeIndexes[i + 1]].offset;
    }
    std::vector<SmIcuType> types;
    for (size_t i = 0; i < file.types.size(); ++i)
        types.push_back(IcuType(file.types[i], standard[i].value_or(file.types[i].offset - 3600)));
    return types;
}

// The UTC year of an instant of the system's range.
int32_t UtcYear(int64_t seconds)
{
    const auto at = static_cast<time_t>(seconds);
    tm fields{};
    gmtime_r(&at, &fields);
    return fields.tm_year + 1900;
}

// The footer's date as ICU's yearly rule, when ICU finds it in the same year as the footer does:
// dates from February to November, whatever their hour.
std::optional<icu::DateTimeRule> IcuDate(const SmRuleDate& date)
{
    const int32_t millisecond = date.time * 1000;
    static constexpr int32_t monthStarts[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    switch (date.kind)
    {
    case SmRuleDate::EmKind::MonthWeekDay:
        if (date.month < 2 || date.month > 11)
            return std::nullopt;
        return icu::DateTimeRule(date.month - 1, date.week == 5 ? -1 : date.week, date.weekday + 1, millisecond,
                                 icu::DateTimeRule::WALL_TIME);
    case SmRuleDate::EmKind::Julian:
    {
        const int32_t month =
            static_cast<int32_t>(std::upper_bound(monthStarts, monthStarts + 13, date.day - 1) - monthStarts); // 1-12
        if (month < 2 || month > 11)
            return std::nullopt;
        return icu::DateTimeRule(month - 1, date.day - monthStarts[month - 1], millisecond,
                                 icu::DateTimeRule::WALL_TIME);
    }
    case SmRuleDate::EmKind::ZeroBased:
        if (date.day < 31 || date.day > 58)
            return std::nullopt;
        return icu::DateTimeRule(1, date.day - 30, millisecond, icu::DateTimeRule::WALL_TIME);
    }
    return std::nullopt;
}

// The changes in order, one per instant (the last one given for it) and each to another type
// than the one before.
std::vector<SmChange> Normalized(const std::vector<SmChange>& changes, const SmIcuType& initial)
{
    std::vector<SmChange> result;
    for (const SmChange& change : changes)
    {
        if (!result.empty() && result.back().at == change.at)
            result.pop_back();
        const SmIcuType& before = result.empty() ? initial : result.back().type;
        if (change.type != before)
            result.push_back(change);
    }
    return result;
}

icu::UnicodeString Name(const std::string& abbreviation)
{
    return icu::UnicodeString::fromUTF8(abbreviation);
}
} // namespace

std::unique_ptr<icu::BasicTimeZone> CreateMachineZone(const std::u16string& id, const SmZoneFile& file)
{
    std::optional<SmPosixZoneRule> footer;
    if (!file.footer.empty() && !ParsePosixZoneRule(file.footer, footer.emplace()))
        return nullptr;
    const std::vector<SmIcuType> types = IcuTypes(file);

    // Before the first transition: the first standard type, as readers of these files take it.
    const auto firstStandard =
        std::find_if(file.types.begin(), file.types.end(), [](const SmZoneType& type) { return !type.daylight; });
    SmIcuType initial = firstStandard != file.types.end()
                            ? types[static_cast<size_t>(firstStandard - file.types.begin())]
                            : types[file.times.empty() ? 0 : file.typeIndexes.front()];
    if (file.times.empty() && !footer)
        initial = types.back();

    std::vector<SmChange> changes;
    for (size_t i = 0; i < file.times.size(); ++i)
    {
        const SmIcuType& type = types[file.typeIndexes[i]];
        if (file.times[i] < FirstSecond)
            initial = type;
        else
            changes.push_back(SmChange{file.times[i], type});
    }

    std::optional<std::pair<icu::DateTimeRule, icu::DateTimeRule>> yearly;
    int32_t lastWritten = 0;
    SmIcuType standard;
    SmIcuType daylight;
    // A footer after the system's last instant never applies.
    if (footer && !file.times.empty() && file.times.back() > LastSecond)
        footer.reset();
    if (footer)
    {
        standard = IcuType(footer->standard, footer->standard.offset);
        if (!footer->daylight)
        {
            // Readers of these files take the footer from the second after the last transition.
            if (file.times.empty())
                initial = standard;
            else
                changes.push_back(SmChange{file.times.back() + 1, standard});
        }
        else
        {
            daylight = IcuType(*footer->daylight, footer->standard.offset);
            const std::optional<icu::DateTimeRule> start = IcuDate(footer->start);
            const std::optional<icu::DateTimeRule> end = IcuDate(footer->end);
            if (start && end)
                yearly.emplace(*start, *end);
            // Readers of these files take the footer from the second after the last transition.
            const bool hasLast = !file.times.empty();
            const int64_t from = (hasLast ? file.times.back() : FirstSecond - 1) + 1;
            const int32_t firstYear = hasLast ? std::max(UtcYear(from), 1601) : 1601;
            lastWritten = yearly ? firstYear + 1 : std::max(firstYear + 1, LastWrittenYear);
            // Each year's change to daylight time and back, in order.
            std::vector<SmChange> events;
            for (int32_t year = firstYear - 1; year <= lastWritten; ++year)
            {
                events.push_back(SmChange{RuleLocalTime(footer->start, year) - footer->standard.offset, daylight});
                events.push_back(SmChange{RuleLocalTime(footer->end, year) - footer->daylight->offset, standard});
            }
            std::stable_sort(events.begin(), events.end(),
                             [](const SmChange& a, const SmChange& b) { return a.at < b.at; });
            // What holds at `from`: the last change before it, or the opposite of the first.
            SmIcuType state = events.front().type == daylight ? standard : daylight;
            size_t next = 0;
            for (; next < events.size() && events[next].at <= from; ++next)
                state = events[next].type;
            if (!hasLast)
                initial = state;
            else
                changes.push_back(SmChange{from, state});
            changes.insert(changes.end(), events.begin() + static_cast<std::ptrdiff_t>(next), events.end());
        }
    }

    UErrorCode status = U_ZERO_ERROR;
    auto zone = std::make_unique<icu::RuleBasedTimeZone>(
        icu::UnicodeString(id.data(), static_cast<int32_t>(id.size())),
        new icu::InitialTimeZoneRule(Name(initial.name), initial.raw, initial.savings));
    // One rule per type, with the instants it begins at.
    std::map<SmIcuType, std::vector<UDate>> starts;
    for (const SmChange& change : Normalized(changes, initial))
        starts[change.type].push_back(static_cast<UDate>(change.at) * 1000.0);
    for (const auto& [type, times] : starts)
        zone->addTransitionRule(new icu::TimeArrayTimeZoneRule(Name(type.name), type.raw, type.savings, times.data(),
                                                               static_cast<int32_t>(times.size()),
                                                               icu::DateTimeRule::UTC_TIME),
                                status);
    if (yearly)
    {
        zone->addTransitionRule(new icu::AnnualTimeZoneRule(Name(daylight.name), daylight.raw, daylight.savings,
                                                            yearly->first, lastWritten + 1,
                                                            icu::AnnualTimeZoneRule::MAX_YEAR),
                                status);
        zone->addTransitionRule(new icu::AnnualTimeZoneRule(Name(standard.name), standard.raw, standard.savings,
                                                            yearly->second, lastWritten + 1,
                                                            icu::AnnualTimeZoneRule::MAX_YEAR),
                                status);
    }
    zone->complete(status);
    if (U_FAILURE(status))
        return nullptr;
    return zone;
}
} // namespace NmPlatform
