#pragma once

#include "Platform/TimeZone/SystemTime.h"

#include <unicode/basictz.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

namespace NmPlatform
{
// The zones by name, and their rules per year, each looked up once. A name is a Windows key name
// ("W. Europe Standard Time", mapped to an IANA name with ICU's table) or an IANA name; the zone's
// rules are those of the machine's zone file of that name (ZoneDatabase.h), and ICU's own data
// only for a name the machine's database does not hold (or holds damaged). The empty name is the
// machine's zone: the file TZ names, else /etc/localtime, read again whenever TZ changes (as
// every program does; a change of TZDIR alone is seen with the next change of TZ). The tables are
// small (a few zones, a few years each) and are emptied if a caller walks through very many, or
// when TZDIR names another folder. Safe from any thread.
//
// The machine's zone is found without a lock while TZ still has the text it had when the zone
// was made: its conversions are what every time text and log line asks for. Each machine zone
// made is kept for the process's life (one per TZ text and zone the process has seen), so a
// caller on another thread may go on using the one it found while TZ changes.
class CmZoneTable
{
public:
    static CmZoneTable& Instance();

    // The zone, or null when the name is unknown. A zone handed out stays valid while it is held,
    // and its const operations may run on several threads at once.
    std::shared_ptr<const icu::BasicTimeZone> Find(const std::u16string& name);
    // The machine's zone (the empty name), valid for the process's life; null only when ICU
    // has no zone at all.
    const icu::BasicTimeZone* MachineZone();
    // The standard/daylight pair of the zone for a year (see YearRules.h); false when the name
    // is unknown or the year has no rules.
    bool RulesForYear(const std::u16string& name, int32_t year, SmTimeZoneInformation& rules);

private:
    CmZoneTable() = default;

    static constexpr size_t MaxEntries = 1024;

    // The machine's zone as TZ gave it; never changed once made.
    struct SmMachineZone
    {
        std::optional<std::string> tz; // the TZ text it was made under (nullopt: unset)
        std::u16string id;
        std::shared_ptr<const icu::BasicTimeZone> zone;
    };

    // The machine's zone for TZ now; takes the lock only when TZ changed.
    const SmMachineZone& CurrentMachineZone();
    // With the lock held.
    const SmMachineZone& RefreshMachineZone();
    std::shared_ptr<const icu::BasicTimeZone> FindLocked(const std::u16string& name);

    std::mutex m_mutex;
    std::map<std::u16string, std::shared_ptr<const icu::BasicTimeZone>> m_zones;
    std::string m_zoneDirectory; // the zone folder the named zones were read from
    std::map<std::pair<const icu::BasicTimeZone*, int32_t>, SmTimeZoneInformation> m_rules;
    // Every machine zone made, by TZ text, zone file and zone id; never emptied.
    std::map<std::tuple<std::optional<std::string>, std::string, std::u16string>, std::unique_ptr<const SmMachineZone>>
        m_machines;
    std::atomic<const SmMachineZone*> m_machine{nullptr}; // the one of the last TZ text seen
};
} // namespace NmPlatform
