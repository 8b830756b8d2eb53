#include "Platform/TimeZone/ZoneTable.h"

#include "Platform/Settings/Settings.h"
#include "Platform/TimeZone/MachineZone.h"
#include "Platform/TimeZone/YearRules.h"
#include "Platform/TimeZone/ZoneDatabase.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <optional>

namespace NmPlatform
{
namespace
{
// ICU builds a zone's transition rules on first use, without a lock: they are built while the
// zone is still ours alone, before any other thread can ask it for transitions.
void PrepareTransitions(const icu::BasicTimeZone& zone)
{
    icu::TimeZoneTransition ignored;
    zone.getNextTransition(0, false, ignored);
}

std::string Utf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

// The zone of a machine's zone file, or null when the file is missing or damaged.
std::shared_ptr<const icu::BasicTimeZone> CreateFromFile(const std::string& path, const icu::UnicodeString& id)
{
    SmZoneFile file;
    if (!ReadZoneFile(path, file))
        return nullptr;
    std::unique_ptr<icu::BasicTimeZone> zone =
        CreateMachineZone(std::u16string(id.getBuffer(), static_cast<size_t>(id.length())), file);
    if (!zone)
        return nullptr;
    PrepareTransitions(*zone);
    return std::shared_ptr<const icu::BasicTimeZone>(zone.release());
}

// A Windows key name first, then an IANA name; the machine's zone file of that name, else ICU's
// own data for it.
std::shared_ptr<const icu::BasicTimeZone> CreateZone(const std::u16string& name)
{
    const icu::UnicodeString text(name.data(), static_cast<int32_t>(name.size()));
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString id;
    icu::TimeZone::getIDForWindowsID(text, nullptr, id, status);
    if (U_FAILURE(status) || id.isEmpty())
        id = text;
    const std::string fileName = Utf8(id);
    if (IsZoneFileName(fileName))
        if (std::shared_ptr<const icu::BasicTimeZone> zone = CreateFromFile(ZoneDirectory() + "/" + fileName, id))
            return zone;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    icu::UnicodeString found;
    if (!zone || zone->getID(found) == icu::UnicodeString(u"Etc/Unknown"))
        return nullptr;
    auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
    if (basic == nullptr)
        return nullptr;
    zone.release();
    PrepareTransitions(*basic);
    return std::shared_ptr<const icu::BasicTimeZone>(basic);
}

// The zone file TZ names as every program reads it ("Europe/Berlin", ":Europe/Berlin", or a path
// after the colon), with the zone's name; /etc/localtime while TZ is unset. Nullopt for a TZ that
// names no file (a rule such as "EST5EDT" or an empty text), which is left to ICU.
struct SmZoneFileName
{
    std::string path;
    icu::UnicodeString id; // empty: ICU's name for the machine's zone
};

std::optional<SmZoneFileName> MachineZoneFile(const std::optional<std::string>& tz)
{
    if (!tz)
        return SmZoneFileName{"/etc/localtime", {}};
    const std::string_view text = std::string_view(*tz).substr(tz->starts_with(':') ? 1 : 0);
    if (text.starts_with('/'))
    {
        // The zone's name is the part after the zone folder, when the path has one.
        const size_t folder = text.rfind("zoneinfo/");
        const std::string_view name = folder == text.npos ? text : text.substr(folder + 9);
        return SmZoneFileName{std::string(text), icu::UnicodeString::fromUTF8(name)};
    }
    if (!IsZoneFileName(text))
        return std::nullopt;
    return SmZoneFileName{ZoneDirectory() + "/" + std::string(text), icu::UnicodeString::fromUTF8(text)};
}

// ICU's name for the machine's zone, from TZ or /etc/localtime.
icu::UnicodeString HostZoneId(std::unique_ptr<icu::TimeZone>& host)
{
    host.reset(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (host)
        host->getID(id);
    if (id.isEmpty() || id == icu::UnicodeString(u"Etc/Unknown"))
        id = u"Etc/UTC";
    return id;
}

void Name(const icu::BasicTimeZone& zone, bool daylight, char16_t (&name)[32])
{
    icu::UnicodeString text;
    zone.getDisplayName(daylight, icu::TimeZone::LONG, icu::Locale::getEnglish(), text);
    const int32_t length = std::min<int32_t>(text.length(), 31);
    std::copy_n(text.getBuffer(), length, name);
    name[length] = u'\0';
}
} // namespace

CmZoneTable& CmZoneTable::Instance()
{
    // Never destroyed: conversions may run in static destructors.
    static CmZoneTable* const table = new CmZoneTable;
    return *table;
}

std::shared_ptr<const icu::BasicTimeZone> CmZoneTable::Find(const std::u16string& name)
{
    if (name.empty())
        return CurrentMachineZone().zone;
    std::lock_guard<std::mutex> lock(m_mutex);
    return FindLocked(name);
}

const icu::BasicTimeZone* CmZoneTable::MachineZone()
{
    return CurrentMachineZone().zone.get();
}

bool CmZoneTable::RulesForYear(const std::u16string& name, int32_t year, SmTimeZoneInformation& rules)
{
    const SmMachineZone* machine = name.empty() ? &CurrentMachineZone() : nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    const std::shared_ptr<const icu::BasicTimeZone> zone = machine ? machine->zone : FindLocked(name);
    if (!zone)
        return false;
    // Zones are known by address: a named zone leaves the table only with every rule.
    const auto cached = m_rules.find({zone.get(), year});
    if (cached != m_rules.end())
    {
        rules = cached->second;
        return true;
    }
    SmTimeZoneInformation result;
    if (!YearRules(*zone, year, result))
        return false;
    Name(*zone, false, result.StandardName);
    Name(*zone, true, result.DaylightName);
    if (m_rules.size() >= MaxEntries)
        m_rules.clear();
    m_rules.emplace(std::make_pair(zone.get(), year), result);
    rules = result;
    return true;
}

const CmZoneTable::SmMachineZone& CmZoneTable::CurrentMachineZone()
{
    const SmMachineZone* current = m_machine.load(std::memory_order_acquire);
    if (current != nullptr && SettingEquals(EmSetting::TimeZone, current->tz))
        return *current;
    std::lock_guard<std::mutex> lock(m_mutex);
    return RefreshMachineZone();
}

const CmZoneTable::SmMachineZone& CmZoneTable::RefreshMachineZone()
{
    std::optional<std::string> tz = GetSetting(EmSetting::TimeZone);
    const SmMachineZone* current = m_machine.load(std::memory_order_relaxed);
    // Another thread may have seen the change first.
    if (current != nullptr && current->tz == tz)
        return *current;
    std::unique_ptr<icu::TimeZone> host;
    std::string path;
    icu::UnicodeString id;
    std::shared_ptr<const icu::BasicTimeZone> zone;
    // The machine's zone file first, as every program reads it.
    if (const std::optional<SmZoneFileName> file = MachineZoneFile(tz))
    {
        id = file->id.isEmpty() ? HostZoneId(host) : file->id;
        path = file->path;
        zone = CreateFromFile(path, id);
    }
    if (!zone)
    {
        path.clear();
        id = HostZoneId(host);
        zone = FindLocked(std::u16string(id.getBuffer(), static_cast<size_t>(id.length())));
        // A zone ICU made up from a TZ it could not name is used as it is.
        if (!zone && dynamic_cast<icu::BasicTimeZone*>(host.get()) != nullptr)
        {
            zone.reset(static_cast<icu::BasicTimeZone*>(host.release()));
            PrepareTransitions(*zone);
        }
        if (!zone)
        {
            id = u"Etc/UTC";
            zone = FindLocked(u"Etc/UTC");
        }
    }
    std::u16string machineId(id.getBuffer(), static_cast<size_t>(id.length()));
    std::unique_ptr<const SmMachineZone>& known = m_machines[{tz, path, machineId}];
    if (!known)
        known.reset(new SmMachineZone{std::move(tz), std::move(machineId), std::move(zone)});
    m_machine.store(known.get(), std::memory_order_release);
    return *known;
}

std::shared_ptr<const icu::BasicTimeZone> CmZoneTable::FindLocked(const std::u16string& name)
{
    // Zones found in another zone folder are not the ones asked for now.
    std::string folder = ZoneDirectory();
    if (folder != m_zoneDirectory)
    {
        m_zones.clear();
        m_rules.clear();
        m_zoneDirectory = std::move(folder);
    }
    const auto known = m_zones.find(name);
    if (known != m_zones.end())
        return known->second;
    std::shared_ptr<const icu::BasicTimeZone> zone = CreateZone(name);
    if (!zone)
        return nullptr;
    if (m_zones.size() >= MaxEntries)
    {
        m_zones.clear();
        m_rules.clear();
    }
    m_zones.emplace(name, zone);
    return zone;
}
} // namespace NmPlatform
