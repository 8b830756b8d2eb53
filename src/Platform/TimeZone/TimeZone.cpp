#include "Platform/TimeZone/TimeZone.h"

#include "Platform/LastError/LastError.h"
#include "Platform/Settings/Settings.h"
#include "Platform/TimeZone/FileTime.h"

#include <unicode/basictz.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace NmPlatform
{
namespace
{
constexpr int64_t TicksPerMillisecond = 10'000;
constexpr int64_t TicksPerMinute = 600'000'000;
constexpr int64_t MillisecondsPerMinute = 60'000;
constexpr int64_t MillisecondsFrom1601To1970 = 11'644'473'600'000;
constexpr int64_t MaxFileTime = 0x7FFF'FFFF'FFFF'FFFF;

// Zones and their yearly rules are looked up once; the tables are small (a few zones, a few
// years each) and are emptied if a caller walks through very many.
class CmZoneTable
{
public:
    static CmZoneTable& Instance()
    {
        // Never destroyed: conversions may run in static destructors.
        static CmZoneTable* const table = new CmZoneTable;
        return *table;
    }

    // The rules of the named zone (an empty name: the machine's zone) for a year.
    bool RulesForYear(const std::u16string& name, int32_t year, SmTimeZoneInformation& rules)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const std::u16string key = name.empty() ? MachineZoneId() : name;
        const auto cached = m_rules.find({key, year});
        if (cached != m_rules.end())
        {
            rules = cached->second;
            return true;
        }
        const icu::BasicTimeZone* zone = Zone(key);
        if (zone == nullptr || !ComputeRules(*zone, year, rules))
            return false;
        if (m_rules.size() >= MaxEntries)
            m_rules.clear();
        m_rules.emplace(std::make_pair(key, year), rules);
        return true;
    }

private:
    static constexpr size_t MaxEntries = 1024;

    // The IANA id of the machine's zone; asked of ICU again only when TZ changes.
    std::u16string MachineZoneId()
    {
        const std::optional<std::string> tz = GetSetting(EmSetting::TimeZone);
        // An unset TZ differs from an empty one; no zone name holds a NUL.
        const std::string tzKey = tz ? *tz : std::string(1, '\0');
        if (!m_machineKnown || tzKey != m_machineTz)
        {
            std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
            icu::UnicodeString id;
            if (host)
                host->getID(id);
            if (id.isEmpty() || id == icu::UnicodeString(u"Etc/Unknown"))
                id = u"Etc/UTC";
            m_machineId.assign(id.getBuffer(), static_cast<size_t>(id.length()));
            m_machineTz = tzKey;
            m_machineKnown = true;
        }
        return m_machineId;
    }

    const icu::BasicTimeZone* Zone(const std::u16string& name)
    {
        const auto known = m_zones.find(name);
        if (known != m_zones.end())
            return known->second.get();
        std::unique_ptr<icu::BasicTimeZone> zone = CreateZone(name);
        if (!zone)
            return nullptr;
        if (m_zones.size() >= MaxEntries)
            m_zones.clear();
        return m_zones.emplace(name, std::move(zone)).first->second.get();
    }

    // A Windows key name first, then an IANA name.
    static std::unique_ptr<icu::BasicTimeZone> CreateZone(const std::u16string& name)
    {
        const icu::UnicodeString text(name.data(), static_cast<int32_t>(name.size()));
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString id;
        icu::TimeZone::getIDForWindowsID(text, nullptr, id, status);
        if (U_FAILURE(status) || id.isEmpty())
            id = text;
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
        icu::UnicodeString found;
        if (!zone || zone->getID(found) == icu::UnicodeString(u"Etc/Unknown"))
            return nullptr;
        auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
        if (basic == nullptr)
            return nullptr;
        zone.release();
        return std::unique_ptr<icu::BasicTimeZone>(basic);
    }

    // The yearly rules ICU derives from the zone's transitions near the start of the year;
    // transitions never fall in the first days of January, so they are those of that year.
    static bool ComputeRules(const icu::BasicTimeZone& zone, int32_t year, SmTimeZoneInformation& rules)
    {
        SmSystemTime january;
        january.wYear = static_cast<uint16_t>(year);
        january.wMonth = 1;
        january.wDay = 1;
        uint64_t ticks = 0;
        if (!SystemTimeToFileTime(january, ticks))
            return false;
        const auto at =
            static_cast<UDate>(static_cast<int64_t>(ticks) / TicksPerMillisecond - MillisecondsFrom1601To1970);

        icu::InitialTimeZoneRule* initialRule = nullptr;
        icu::AnnualTimeZoneRule* standardRule = nullptr;
        icu::AnnualTimeZoneRule* daylightRule = nullptr;
        UErrorCode status = U_ZERO_ERROR;
        zone.getSimpleRulesNear(at, initialRule, standardRule, daylightRule, status);
        const std::unique_ptr<icu::InitialTimeZoneRule> initial(initialRule);
        const std::unique_ptr<icu::AnnualTimeZoneRule> standard(standardRule);
        const std::unique_ptr<icu::AnnualTimeZoneRule> daylight(daylightRule);
        if (U_FAILURE(status) || !initial)
            return false;

        SmTimeZoneInformation result;
        Name(zone, false, result.StandardName);
        Name(zone, true, result.DaylightName);
        if (!standard || !daylight)
        {
            result.Bias = -Minutes(initial->getRawOffset() + initial->getDSTSavings());
            rules = result;
            return true;
        }
        result.Bias = -Minutes(standard->getRawOffset());
        result.StandardBias = -Minutes(standard->getDSTSavings());
        result.DaylightBias = -Minutes(daylight->getRawOffset() + daylight->getDSTSavings()) - result.Bias;
        // Each transition is written in the wall time in force before it.
        if (!TransitionDate(*daylight, year, standard->getRawOffset(), standard->getDSTSavings(),
                            result.DaylightDate) ||
            !TransitionDate(*standard, year, daylight->getRawOffset(), daylight->getDSTSavings(), result.StandardDate))
            return false;
        rules = result;
        return true;
    }

    static bool TransitionDate(const icu::AnnualTimeZoneRule& rule, int32_t year, int32_t previousRaw,
                               int32_t previousDaylight, SmSystemTime& date)
    {
        UDate start = 0;
        if (!rule.getStartInYear(year, previousRaw, previousDaylight, start))
            return false;
        const auto wall = static_cast<int64_t>(start) + previousRaw + previousDaylight;
        SmSystemTime fields;
        if (!FileTimeToSystemTime(static_cast<uint64_t>((wall + MillisecondsFrom1601To1970) * TicksPerMillisecond),
                                  fields))
            return false;
        date = fields;
        date.wYear = 0;
        // The n-th such weekday; a day in the month's last seven is written as the last.
        date.wDay = fields.wDay + 7 > DaysInMonth(fields.wYear, fields.wMonth) ? 5 : (fields.wDay + 6) / 7;
        return true;
    }

    static int32_t Minutes(int32_t milliseconds) { return static_cast<int32_t>(milliseconds / MillisecondsPerMinute); }

    static void Name(const icu::BasicTimeZone& zone, bool daylight, char16_t (&name)[32])
    {
        icu::UnicodeString text;
        zone.getDisplayName(daylight, icu::TimeZone::LONG, icu::Locale::getEnglish(), text);
        const int32_t length = std::min<int32_t>(text.length(), 31);
        std::copy_n(text.getBuffer(), length, name);
        name[length] = u'\0';
    }

    std::mutex m_mutex;
    std::map<std::u16string, std::unique_ptr<icu::BasicTimeZone>> m_zones;
    std::map<std::pair<std::u16string, int32_t>, SmTimeZoneInformation> m_rules;
    bool m_machineKnown = false;
    std::string m_machineTz;
    std::u16string m_machineId;
};

bool Fail(uint32_t code)
{
    SetLastError(code);
    return false;
}

// ticks - minutes, false when the result is no file time.
bool Shift(int64_t ticks, int64_t minutes, int64_t& result)
{
    int64_t delta = 0;
    int64_t shifted = 0;
    if (__builtin_mul_overflow(minutes, TicksPerMinute, &delta) || __builtin_sub_overflow(ticks, delta, &shifted) ||
        shifted < 0 || shifted > MaxFileTime)
        return false;
    result = shifted;
    return true;
}

// The local time of a transition in a year, whole minutes.
bool TransitionTicks(int32_t year, const SmSystemTime& rule, int64_t& ticks)
{
    SmSystemTime date;
    date.wYear = static_cast<uint16_t>(year);
    date.wMonth = rule.wMonth;
    date.wDay = TransitionDayOfMonth(year, rule);
    date.wHour = rule.wHour;
    date.wMinute = rule.wMinute;
    uint64_t result = 0;
    if (!SystemTimeToFileTime(date, result))
        return false;
    ticks = static_cast<int64_t>(result);
    return true;
}
} // namespace

uint16_t TransitionDayOfMonth(int32_t year, const SmSystemTime& rule)
{
    if (rule.wDayOfWeek >= 7)
        return rule.wDay;
    const uint16_t length = DaysInMonth(year, rule.wMonth);
    const int32_t first = 1 + (rule.wDayOfWeek - DayOfWeek(year, rule.wMonth, 1) + 7) % 7;
    int32_t day = first + (std::clamp<int32_t>(rule.wDay, 1, 5) - 1) * 7;
    if (day > length)
        day -= 7;
    return static_cast<uint16_t>(day);
}

bool GetTimeZoneInformationForYear(uint16_t year, const SmDynamicTimeZoneInformation* zone,
                                   SmTimeZoneInformation& rules)
{
    if (year < 1601 || year > 30827)
        return Fail(ErrorInvalidParameter);
    std::u16string name;
    if (zone != nullptr)
    {
        const char16_t* key = zone->TimeZoneKeyName;
        name.assign(key, std::find(key, key + 128, u'\0'));
    }
    if (!CmZoneTable::Instance().RulesForYear(name, year, rules))
        return Fail(ErrorFileNotFound);
    return true;
}

bool SystemTimeToTzSpecificLocalTime(const SmTimeZoneInformation* rules, const SmSystemTime& universalTime,
                                     SmSystemTime& localTime)
{
    uint64_t utcTicks = 0;
    if (!SystemTimeToFileTime(universalTime, utcTicks))
        return false;
    const auto utc = static_cast<int64_t>(utcTicks);
    SmTimeZoneInformation machine;
    if (rules == nullptr)
    {
        if (!GetTimeZoneInformationForYear(universalTime.wYear, nullptr, machine))
            return false;
        rules = &machine;
    }

    int64_t bias = rules->Bias;
    if (rules->DaylightDate.wMonth != 0 && rules->StandardDate.wMonth != 0)
    {
        const int64_t standardBias = bias + rules->StandardBias;
        const int64_t daylightBias = bias + rules->DaylightBias;
        // Transitions are read in the year of the local standard time.
        SmSystemTime standardTime;
        int64_t standardTicks = 0;
        int64_t daylightStart = 0;
        int64_t daylightEnd = 0;
        if (!Shift(utc, standardBias, standardTicks) ||
            !FileTimeToSystemTime(static_cast<uint64_t>(standardTicks), standardTime) ||
            !TransitionTicks(standardTime.wYear, rules->DaylightDate, daylightStart) ||
            !TransitionTicks(standardTime.wYear, rules->StandardDate, daylightEnd) ||
            !Shift(daylightStart, -standardBias, daylightStart) || !Shift(daylightEnd, -daylightBias, daylightEnd))
            return Fail(ErrorInvalidParameter);
        const bool daylight = daylightStart < daylightEnd ? utc >= daylightStart && utc < daylightEnd
                                                          : utc >= daylightStart || utc < daylightEnd;
        bias = daylight ? daylightBias : standardBias;
    }
    int64_t local = 0;
    if (!Shift(utc, bias, local))
        return Fail(ErrorInvalidParameter);
    return FileTimeToSystemTime(static_cast<uint64_t>(local), localTime);
}
} // namespace NmPlatform
