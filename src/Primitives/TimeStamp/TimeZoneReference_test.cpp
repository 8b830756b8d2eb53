#include "Primitives/TimeStamp/TimeStamp.h"
#include "Primitives/TimeStamp/TimeZoneTestSupport.h"

#include "TestSupport/Command.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using NmTestSupport::CmScopedTimeZone;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;
using NmTimeStampTest::FieldsOf;
using NmTimeStampTest::Rfc3339Text;
using NmTimeStampTest::UtcText;

namespace
{
// One line of the zoneinfo reference (testdata/TimeZone/zone-offsets.py).
struct SmReferenceLine
{
    std::string kind; // "change", "utc" or "local"
    std::string zone;
    int64_t milliseconds; // the instant, or for "local" the wall time read as UTC
    int64_t answer;       // the offset in seconds (after the change), or the instant of a wall time
    int64_t before;       // for "change": the offset before it
};

struct SmReference
{
    std::string version;
    std::vector<SmReferenceLine> lines;
};

SmReference ZoneinfoReference(int seed, int count, const std::vector<std::string>& zones)
{
    std::string command =
        "python3 " +
        NmTestSupport::ShellQuoted((NmTestSupport::SourceDirectory() / "testdata/TimeZone/zone-offsets.py").string()) +
        " " + std::to_string(seed) + " " + std::to_string(count);
    for (const std::string& zone : zones)
        command += " " + zone;
    int status = -1;
    std::istringstream output(NmTestSupport::CommandOutput(command, &status));
    EXPECT_EQ(0, status) << "python3 with zoneinfo is needed for this test: " << command;
    SmReference reference;
    std::string line;
    while (std::getline(output, line))
    {
        std::istringstream fields(line);
        SmReferenceLine entry{};
        fields >> entry.kind;
        if (entry.kind == "#")
        {
            fields >> entry.zone >> reference.version;
            continue;
        }
        fields >> entry.zone >> entry.milliseconds;
        if (entry.kind == "change")
            fields >> entry.before;
        fields >> entry.answer;
        EXPECT_TRUE(fields) << line;
        reference.lines.push_back(entry);
    }
    return reference;
}

// A change of offset: its instant (milliseconds since 1970), the offsets before and after it.
using SmChange = std::tuple<int64_t, int64_t, int64_t>;

// The changes of offset ICU's own data lists for the zone over [from, to).
std::set<SmChange> IcuChanges(const std::string& zone, int64_t from, int64_t to)
{
    std::unique_ptr<icu::TimeZone> created(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(created.get());
    std::set<SmChange> changes;
    icu::TimeZoneTransition transition;
    for (auto base = static_cast<UDate>(from); basic != nullptr && basic->getNextTransition(base, false, transition);)
    {
        base = transition.getTime();
        if (base >= static_cast<UDate>(to))
            break;
        const int64_t before = transition.getFrom()->getRawOffset() + transition.getFrom()->getDSTSavings();
        const int64_t after = transition.getTo()->getRawOffset() + transition.getTo()->getDSTSavings();
        if (before != after)
            changes.emplace(static_cast<int64_t>(base), before / 1000, after / 1000);
    }
    return changes;
}

// The stretches [begin, end) of [from, to) in which two lists of changes give different offsets.
std::vector<std::pair<int64_t, int64_t>> DifferingStretches(const std::set<SmChange>& one,
                                                            const std::set<SmChange>& other, int64_t from, int64_t to)
{
    const auto offsetAt = [](const std::set<SmChange>& changes, int64_t at) -> int64_t
    {
        const auto next = changes.upper_bound({at, INT64_MAX, INT64_MAX});
        if (next == changes.begin())
            return changes.empty() ? 0 : std::get<1>(*next);
        return std::get<2>(*std::prev(next));
    };
    std::set<int64_t> instants{from};
    for (const std::set<SmChange>* changes : {&one, &other})
        for (const SmChange& change : *changes)
            instants.insert(std::get<0>(change));
    std::vector<std::pair<int64_t, int64_t>> stretches;
    for (auto at = instants.begin(); at != instants.end(); ++at)
        if (offsetAt(one, *at) != offsetAt(other, *at))
            stretches.emplace_back(*at, std::next(at) == instants.end() ? to : *std::next(at));
    return stretches;
}

// Zones whose histories no one yearly rule follows: standard time changed (Moscow, Volgograd,
// Pyongyang, Caracas, Istanbul, Minsk, Samoa over a skipped day, Kiritimati), daylight time
// given up or taken up (Sao Paulo, Tehran, Dhaka, Perth, Santiago), suspended for Ramadan
// (Casablanca, Cairo), double summer time (Berlin, London), a standard time that was summer time
// (Dublin), half-hour and two-hour steps (Lord Howe, Troll, St. John's), offsets in seconds
// (Monrovia until 1972), and zones of the southern hemisphere.
const std::vector<std::string> irregularZones = {
    "Europe/Moscow",      "America/Sao_Paulo",  "Africa/Casablanca", "Europe/Dublin",      "Australia/Lord_Howe",
    "Europe/Volgograd",   "Asia/Pyongyang",     "America/Caracas",   "Europe/Istanbul",    "Europe/Minsk",
    "Pacific/Apia",       "Pacific/Kiritimati", "Asia/Tehran",       "Asia/Dhaka",         "Australia/Perth",
    "America/Santiago",   "Africa/Cairo",       "Europe/Berlin",     "Europe/London",      "Antarctica/Troll",
    "America/St_Johns",   "Africa/Monrovia",    "Australia/Sydney",  "America/New_York",   "Asia/Kolkata",
    "Europe/Kaliningrad", "Asia/Magadan",       "Africa/Khartoum",   "America/Grand_Turk", "Europe/Simferopol",
};
} // namespace

// Offsets at instants from 1940 to 2100, named and as the machine's zone, and local wall times
// back to UTC (a skipped or repeated one under the larger offset, as daylight time wins at a
// change of daylight time), against Python's zoneinfo over the machine's tzdata. Where ICU's
// data gives other offsets than that tzdata (a rule decided after ICU's data was made, a
// corrected date), those times and a day around them are left out, and the changes the two
// list differently are printed.
TEST(TimeZone, AgreesWithPythonZoneinfoFrom1940To2100)
{
    constexpr int64_t From = -946'771'200'000; // 1940-01-01
    constexpr int64_t To = 4'133'980'800'000;  // 2101-01-01
    constexpr int64_t Margin = 86'400'000;
    const SmReference reference = ZoneinfoReference(15, 150, irregularZones);
    ASSERT_FALSE(reference.lines.empty());
    std::vector<std::string> mismatches;
    std::string dataDifferences;
    size_t compared = 0;
    const auto mismatch = [&](const SmReferenceLine& line, const std::string& what)
    { mismatches.push_back(line.zone + " at " + std::to_string(line.milliseconds) + ": " + what); };
    for (size_t begin = 0; begin < reference.lines.size();)
    {
        const std::string zone = reference.lines[begin].zone;
        size_t end = begin;
        while (end < reference.lines.size() && reference.lines[end].zone == zone)
            ++end;

        std::set<SmChange> tzdata;
        for (size_t i = begin; i < end; ++i)
            if (reference.lines[i].kind == "change")
                tzdata.emplace(reference.lines[i].milliseconds, reference.lines[i].before, reference.lines[i].answer);
        const std::set<SmChange> icu = IcuChanges(zone, From, To);
        const auto listOnly = [&](const std::set<SmChange>& one, const std::set<SmChange>& other, const char* name)
        {
            std::vector<SmChange> only;
            std::set_difference(one.begin(), one.end(), other.begin(), other.end(), std::back_inserter(only));
            for (size_t i = 0; i < std::min<size_t>(only.size(), 3); ++i)
                dataDifferences += "\n  " + zone + " only in " + name + ": " + UtcText(std::get<0>(only[i])) + " UTC " +
                                   std::to_string(std::get<1>(only[i])) + " s -> " +
                                   std::to_string(std::get<2>(only[i])) + " s";
            if (only.size() > 3)
                dataDifferences += "\n  " + zone + " only in " + name + ": " + std::to_string(only.size() - 3) +
                                   " more, the last " + UtcText(std::get<0>(only.back())) + " UTC";
        };
        listOnly(tzdata, icu, "tzdata");
        listOnly(icu, tzdata, "ICU");
        const std::vector<std::pair<int64_t, int64_t>> differing = DifferingStretches(tzdata, icu, From, To);
        const auto nearDifference = [&](int64_t milliseconds)
        {
            return std::any_of(differing.begin(), differing.end(),
                               [&](const std::pair<int64_t, int64_t>& stretch) {
                                   return milliseconds > stretch.first - Margin &&
                                          milliseconds < stretch.second + Margin;
                               });
        };

        CmScopedTimeZone machine(zone);
        for (size_t i = begin; i < end; ++i)
        {
            const SmReferenceLine& line = reference.lines[i];
            if (line.kind == "change" || nearDifference(line.milliseconds))
                continue;
            ++compared;
            if (line.kind == "local")
            {
                int32_t millisecond = 0;
                const tm wall = FieldsOf(line.milliseconds, millisecond);
                const CmTimeStamp stamp(wall.tm_year + 1900, wall.tm_mon + 1, wall.tm_mday, wall.tm_hour, wall.tm_min,
                                        wall.tm_sec, millisecond, false);
                if (stamp.GetMilliseconds() != line.answer)
                    mismatch(line, "local to UTC " + std::to_string(stamp.GetMilliseconds()) + ", zoneinfo " +
                                       std::to_string(line.answer));
                continue;
            }
            const CmTimeStamp stamp(line.milliseconds);
            const int64_t named = stamp.GetOffset(zone);
            const CmTimeSpan local = stamp.GetOffset();
            const std::string text = stamp.GetAsRFC3339String(false);
            if (named != line.answer * 1000 || local != CmTimeSpan(0, 0, 0, static_cast<int32_t>(line.answer)) ||
                text != Rfc3339Text(line.milliseconds, line.answer))
                mismatch(line, "offset " + std::to_string(named) + " ms named, " +
                                   std::to_string(local.GetMilliseconds()) + " ms local, " + text + "; zoneinfo " +
                                   std::to_string(line.answer) + " s");
        }
        begin = end;
    }
    // Data that differed everywhere would leave nothing to compare.
    EXPECT_GT(compared, reference.lines.size() / 2);
    std::string report;
    for (size_t i = 0; i < std::min<size_t>(mismatches.size(), 40); ++i)
        report += "\n" + mismatches[i];
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " answers differ from zoneinfo (tzdata "
                                    << reference.version << "):" << report;
    UErrorCode status = U_ZERO_ERROR;
    const char* icuVersion = icu::TimeZone::getTZDataVersion(status);
    if (!dataDifferences.empty())
        std::cout << "Changes of offset that ICU's data (" << (U_SUCCESS(status) ? icuVersion : "of unknown version")
                  << ") and tzdata " << reference.version << " list differently:" << dataDifferences << "\n";
}
