#pragma once

#include "Platform/TimeZone/SystemTime.h"

#include <unicode/basictz.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace NmPlatform
{
// The zones of the IANA database (through ICU) by name, and their rules per year, each looked up
// once. A name is a Windows key name ("W. Europe Standard Time", mapped with ICU's table) or an
// IANA name; the empty name is the machine's zone: the one TZ names, else the one /etc/localtime
// names, asked of ICU again whenever TZ changes. The tables are small (a few zones, a few years
// each) and are emptied if a caller walks through very many. Safe from any thread.
class CmZoneTable
{
public:
    static CmZoneTable& Instance();

    // The zone, or null when the name is unknown. A zone handed out stays valid while it is held,
    // and its const operations may run on several threads at once.
    std::shared_ptr<const icu::BasicTimeZone> Find(const std::u16string& name);
    // The standard/daylight pair of the zone for a year (see YearRules.h); false when the name
    // is unknown or the year has no rules.
    bool RulesForYear(const std::u16string& name, int32_t year, SmTimeZoneInformation& rules);

private:
    CmZoneTable() = default;

    static constexpr size_t MaxEntries = 1024;

    // With the lock held. The machine's zone is the empty name.
    void RefreshMachineZone();
    std::shared_ptr<const icu::BasicTimeZone> FindLocked(const std::u16string& name);

    std::mutex m_mutex;
    std::map<std::u16string, std::shared_ptr<const icu::BasicTimeZone>> m_zones;
    std::map<std::pair<std::u16string, int32_t>, SmTimeZoneInformation> m_rules;
    bool m_machineKnown = false;
    std::string m_machineTz;
    std::u16string m_machineId;
    std::shared_ptr<const icu::BasicTimeZone> m_machineZone;
};
} // namespace NmPlatform
