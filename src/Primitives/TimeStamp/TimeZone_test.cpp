#include "Primitives/TimeStamp/LocalFileTime.h"
#include "Primitives/TimeStamp/TimeError.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Primitives/TimeStamp/TimeZoneTestSupport.h"

#include "TestSupport/Command.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

using NmTestSupport::CmScopedTimeZone;
using NmTimeStamp::CmTimeError;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

namespace
{
constexpr int64_t SecondsFrom1601To1970 = 11'644'473'600;

CmTimeStamp AtUnixSeconds(int64_t seconds)
{
    return CmTimeStamp::FromTicks(static_cast<uint64_t>(seconds + SecondsFrom1601To1970) * 10'000'000u);
}

// One line of `zdump -v`: an instant and the local time and offset in force from it.
struct SmZoneInstant
{
    int64_t utc;    // seconds since 1970
    tm local;       // broken-down local time
    int64_t offset; // seconds east of UTC
    bool daylight;
};

int MonthNumber(const char* name)
{
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(names[i], name) == 0)
            return i;
    return -1;
}

// The transitions zdump reports for the zone in the years [from, to), as pairs of the last
// second before and the first second after each.
std::vector<SmZoneInstant> ZdumpTransitions(const std::string& zone, int from, int to)
{
    int status = 0;
    const std::string output = NmTestSupport::CommandOutput(
        "zdump -v -c " + std::to_string(from) + "," + std::to_string(to) + " " + zone, &status);
    EXPECT_EQ(0, status) << "zdump is needed for this test";
    std::vector<SmZoneInstant> instants;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        char utcDay[4], utcMonth[4], localDay[4], localMonth[4], abbreviation[16];
        tm utc{};
        SmZoneInstant instant{};
        int isDst = 0;
        long offset = 0;
        char name[128];
        if (std::sscanf(line.c_str(),
                        "%127s %3s %3s %d %d:%d:%d %d UT = %3s %3s %d %d:%d:%d %d %15s isdst=%d gmtoff=%ld", name,
                        utcDay, utcMonth, &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &utc.tm_year, localDay,
                        localMonth, &instant.local.tm_mday, &instant.local.tm_hour, &instant.local.tm_min,
                        &instant.local.tm_sec, &instant.local.tm_year, abbreviation, &isDst, &offset) != 18)
            continue;
        utc.tm_mon = MonthNumber(utcMonth);
        utc.tm_year -= 1900;
        instant.local.tm_mon = MonthNumber(localMonth);
        instant.local.tm_year -= 1900;
        instant.utc = timegm(&utc);
        instant.offset = offset;
        instant.daylight = isDst != 0;
        instants.push_back(instant);
    }
    return instants;
}

void ExpectLocalFields(const tm& expected, const NmPlatform::SmSystemTime& actual, const std::string& where)
{
    EXPECT_EQ(expected.tm_year + 1900, actual.wYear) << where;
    EXPECT_EQ(expected.tm_mon + 1, actual.wMonth) << where;
    EXPECT_EQ(expected.tm_mday, actual.wDay) << where;
    EXPECT_EQ(expected.tm_hour, actual.wHour) << where;
    EXPECT_EQ(expected.tm_min, actual.wMinute) << where;
    EXPECT_EQ(expected.tm_sec, actual.wSecond) << where;
}

struct SmZoneCase
{
    const char* iana;
    const char* windows;
    int from;
    int to;
};

// A northern zone in a year of old and of new rules, a southern one, one whose daylight time is
// half an hour, one without daylight time and one a quarter hour off the hour.
const SmZoneCase zones[] = {
    {"Europe/Berlin", "W. Europe Standard Time", 2023, 2026},
    {"America/New_York", "Eastern Standard Time", 2005, 2009},
    {"Australia/Sydney", "AUS Eastern Standard Time", 2023, 2026},
    {"Australia/Lord_Howe", "Lord Howe Standard Time", 2023, 2026},
    {"Asia/Kolkata", "India Standard Time", 2023, 2026},
    {"Asia/Kathmandu", "Nepal Standard Time", 2023, 2026},
};
} // namespace

// Offsets and local fields on both sides of every transition, in the named zone (by either
// name) and as the machine's zone.
TEST(TimeZone, TransitionsAgreeWithZdump)
{
    for (const SmZoneCase& zone : zones)
    {
        const std::vector<SmZoneInstant> instants = ZdumpTransitions(zone.iana, zone.from, zone.to);
        const bool hasDaylight = std::string(zone.iana).find("Asia/") != 0;
        EXPECT_EQ(hasDaylight ? 2 * 2 * (zone.to - zone.from) : 0, static_cast<int>(instants.size())) << zone.iana;
        CmScopedTimeZone machine(zone.iana);
        for (const SmZoneInstant& instant : instants)
        {
            const CmTimeStamp stamp = AtUnixSeconds(instant.utc);
            const std::string where = std::string(zone.iana) + " at " + std::to_string(instant.utc);
            EXPECT_EQ(instant.offset * 1000, stamp.GetOffset(zone.iana)) << where;
            EXPECT_EQ(instant.offset * 1000, stamp.GetOffset(zone.windows)) << where;
            EXPECT_EQ(instant.offset * 1000, stamp.GetOffset("local")) << where;
            EXPECT_EQ(CmTimeSpan(0, 0, 0, static_cast<int32_t>(instant.offset)), stamp.GetOffset()) << where;
            ExpectLocalFields(instant.local, stamp.GetSystemTimeForTimeZone(zone.windows), where);
            ExpectLocalFields(instant.local, stamp.ToSystemTime(false), where);
            EXPECT_EQ(instant.local.tm_hour, stamp.GetHour(zone.iana)) << where;
        }
    }
}

// Local times around each transition, the skipped and the repeated hour included, go back to
// UTC as zdump's offsets say; where a local time is missing or occurs twice, daylight time wins.
TEST(TimeZone, LocalTimesAroundTransitionsAgreeWithZdump)
{
    for (const SmZoneCase& zone : zones)
    {
        const std::vector<SmZoneInstant> instants = ZdumpTransitions(zone.iana, zone.from, zone.to);
        CmScopedTimeZone machine(zone.iana);
        for (size_t i = 0; i + 1 < instants.size(); i += 2)
        {
            const SmZoneInstant& before = instants[i];
            const SmZoneInstant& after = instants[i + 1];
            ASSERT_EQ(before.utc + 1, after.utc);
            const int64_t daylightOffset = before.daylight ? before.offset : after.offset;
            tm local = before.local;
            const int64_t localBefore = timegm(&local);
            local = after.local;
            const int64_t localAfter = timegm(&local);
            for (int64_t t = std::min(localBefore, localAfter) - 5400; t <= std::max(localBefore, localAfter) + 5400;
                 t += 450)
            {
                // The earlier rule holds up to its last local second, the later one from its first.
                const bool asBefore = t - before.offset <= before.utc;
                const bool asAfter = t - after.offset >= after.utc;
                const int64_t expected = asBefore && !asAfter   ? t - before.offset
                                         : asAfter && !asBefore ? t - after.offset
                                                                : t - daylightOffset;
                const time_t seconds = t;
                tm fields{};
                gmtime_r(&seconds, &fields);
                const CmTimeStamp stamp(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                                        fields.tm_min, fields.tm_sec, 250, false);
                EXPECT_EQ(expected * 1000 + 250, stamp.GetMilliseconds())
                    << zone.iana << " local " << fields.tm_year + 1900 << "-" << fields.tm_mon + 1 << "-"
                    << fields.tm_mday << " " << fields.tm_hour << ":" << fields.tm_min << ":" << fields.tm_sec;
            }
        }
    }
}

// Instants spread over four decades: the offsets `date` gives for them.
TEST(TimeZone, OffsetsAgreeWithDateOverDecades)
{
    NmTestSupport::CmTempDirectory directory;
    std::mt19937_64 random(11);
    std::uniform_int_distribution<int64_t> anyInstant(946'684'800, 2'145'916'800); // 2000 to 2038
    std::vector<int64_t> instants;
    {
        std::ofstream input(directory / "instants");
        for (int i = 0; i < 400; ++i)
        {
            instants.push_back(anyInstant(random));
            input << "@" << instants.back() << "\n";
        }
    }
    for (const SmZoneCase& zone : zones)
    {
        int status = 0;
        std::istringstream offsets(NmTestSupport::CommandOutput(
            "TZ=" + std::string(zone.iana) + " date -f '" + (directory / "instants") + "' +%z", &status));
        ASSERT_EQ(0, status);
        for (const int64_t instant : instants)
        {
            std::string text;
            ASSERT_TRUE(std::getline(offsets, text));
            const int64_t sign = text[0] == '-' ? -1 : 1;
            const int64_t expected = sign * (std::stoll(text.substr(1, 2)) * 3600 + std::stoll(text.substr(3, 2)) * 60);
            EXPECT_EQ(expected * 1000, AtUnixSeconds(instant).GetOffset(zone.iana)) << zone.iana << " at " << instant;
        }
    }
}

// A zone folder of our own (TZDIR) with files zic made from a small rules text: a town that takes
// up daylight time in 2031 with dates of its own, and a Berlin that keeps +03:00 from 2030 on,
// neither of which ICU's data knows. Named (Berlin also by its Windows name) and as the machine's
// zone, the system follows the files as zdump reads them, with the footer's rule after the last
// transition (slim files) and with transitions written out to 2037 (fat ones).
TEST(TimeZone, FollowsTheZoneFilesOfTheZoneFolder)
{
    NmTestSupport::CmTempDirectory directory;
    {
        std::ofstream rules(directory / "rules");
        rules << "Rule\tHarbour\t2031\tmax\t-\tApr\tSun>=8\t3:00\t1:00\t-\n"
                 "Rule\tHarbour\t2031\tmax\t-\tSep\tlastSun\t3:00\t0\t-\n"
                 "Zone\tTest/Harbour\t2:00\t-\t+02\t2031\n"
                 "\t\t\t2:00\tHarbour\t+02/+03\n"
                 "Zone\tEurope/Berlin\t1:00\t-\tCET\t2030\n"
                 "\t\t\t3:00\t-\t+03\n";
    }
    for (const char* bloat : {"slim", "fat"})
    {
        SCOPED_TRACE(bloat);
        const std::string folder = directory / bloat;
        int status = -1;
        NmTestSupport::CommandOutput("zic -b " + std::string(bloat) + " -d " + NmTestSupport::ShellQuoted(folder) +
                                         " " + NmTestSupport::ShellQuoted(directory / "rules") + " 2>&1",
                                     &status);
        ASSERT_EQ(0, status) << "zic is needed for this test";
        NmTestSupport::CmScopedEnvironmentVariable zoneFolder("TZDIR", folder);

        // Two changes a year from 2031; zdump reads the last second before and the first after each.
        const std::vector<SmZoneInstant> instants = ZdumpTransitions("Test/Harbour", 2029, 2045);
        EXPECT_EQ(2u * 2 * (2045 - 2031), instants.size());
        CmScopedTimeZone machine("Test/Harbour");
        for (const SmZoneInstant& instant : instants)
        {
            const CmTimeStamp stamp = AtUnixSeconds(instant.utc);
            const std::string where = "Test/Harbour at " + std::to_string(instant.utc);
            EXPECT_EQ(instant.offset * 1000, stamp.GetOffset("Test/Harbour")) << where;
            EXPECT_EQ(CmTimeSpan(0, 0, 0, static_cast<int32_t>(instant.offset)), stamp.GetOffset()) << where;
            ExpectLocalFields(instant.local, stamp.ToSystemTime(false), where);
        }
        EXPECT_EQ(CmTimeStamp(2031, 4, 13, 0, 59, 0, 0, true), CmTimeStamp(2031, 4, 13, 2, 59, 0, 0, false));
        EXPECT_EQ(CmTimeStamp(2031, 4, 13, 1, 0, 0, 0, true), CmTimeStamp(2031, 4, 13, 4, 0, 0, 0, false));

        for (const CmTimeStamp& stamp :
             {CmTimeStamp(2031, 1, 15, 12, 0, 0, 0, true), CmTimeStamp(2031, 7, 15, 12, 0, 0, 0, true)})
        {
            EXPECT_EQ(3 * 3'600'000, stamp.GetOffset("Europe/Berlin"));
            EXPECT_EQ(3 * 3'600'000, stamp.GetOffset("W. Europe Standard Time"));
            EXPECT_EQ(15, stamp.GetHour("W. Europe Standard Time"));
        }
        EXPECT_EQ(3'600'000, CmTimeStamp(2029, 1, 15, 12, 0, 0, 0, true).GetOffset("Europe/Berlin"));
        CmScopedTimeZone berlin("Europe/Berlin");
        EXPECT_EQ("2031-07-15T15:00:00+03:00", CmTimeStamp(2031, 7, 15, 12, 0, 0, 0, true).GetAsRFC3339String(false));
    }
    // Without the folder, the machine's own Berlin again.
    EXPECT_EQ(2 * 3'600'000, CmTimeStamp(2031, 7, 15, 12, 0, 0, 0, true).GetOffset("Europe/Berlin"));
}

TEST(TimeZone, RulesOfAYear)
{
    const CmTimeStamp summer2024(2024, 7, 1, 12, 0, 0, 0, true);
    {
        CmScopedTimeZone machine("Asia/Kolkata");
        const NmPlatform::SmTimeZoneInformation india = summer2024.GetTimeZoneInfo("local");
        EXPECT_EQ(-330, india.Bias);
        EXPECT_EQ(0, india.DaylightDate.wMonth);
    }
    CmScopedTimeZone machine("Europe/Berlin");
    const NmPlatform::SmTimeZoneInformation berlin = summer2024.GetTimeZoneInfo("W. Europe Standard Time");
    EXPECT_EQ(-60, berlin.Bias);
    EXPECT_EQ(0, berlin.StandardBias);
    EXPECT_EQ(-60, berlin.DaylightBias);
    // The last Sunday of March at 02:00, the last Sunday of October at 03:00.
    EXPECT_EQ(3, berlin.DaylightDate.wMonth);
    EXPECT_EQ(0, berlin.DaylightDate.wDayOfWeek);
    EXPECT_EQ(5, berlin.DaylightDate.wDay);
    EXPECT_EQ(2, berlin.DaylightDate.wHour);
    EXPECT_EQ(10, berlin.StandardDate.wMonth);
    EXPECT_EQ(5, berlin.StandardDate.wDay);
    EXPECT_EQ(3, berlin.StandardDate.wHour);

    const NmPlatform::SmTimeZoneInformation sydney = summer2024.GetTimeZoneInfo("Australia/Sydney");
    EXPECT_EQ(-600, sydney.Bias);
    EXPECT_EQ(10, sydney.DaylightDate.wMonth);
    EXPECT_EQ(1, sydney.DaylightDate.wDay);
    EXPECT_EQ(4, sydney.StandardDate.wMonth);

    // A zone that keeps UTC all year is found as such, not taken for an unknown name.
    for (const char* utcZone : {"UTC", "Etc/UTC", "Greenwich Standard Time"})
    {
        const NmPlatform::SmTimeZoneInformation utc = summer2024.GetTimeZoneInfo(utcZone);
        EXPECT_EQ(0, utc.Bias) << utcZone;
        EXPECT_EQ(0, utc.DaylightDate.wMonth) << utcZone;
    }
    // An unknown name is the machine's zone.
    const NmPlatform::SmTimeZoneInformation unknown = summer2024.GetTimeZoneInfo("No Such Standard Time");
    EXPECT_EQ(-60, unknown.Bias);
    EXPECT_EQ(3, unknown.DaylightDate.wMonth);
    EXPECT_EQ(7200'000, summer2024.GetOffset("No Such Standard Time"));
}

// Half an hour before daylight time ends the daylight bias applies; at the end time itself (the
// first local time after the repeated hour) the standard bias.
TEST(TimeZone, LocalTimeAtTheEndOfDaylightTime)
{
    CmScopedTimeZone machine("Europe/Berlin");
    EXPECT_EQ(CmTimeStamp(2024, 10, 27, 0, 30, 0, 0, true), CmTimeStamp(2024, 10, 27, 2, 30, 0, 0, false));
    EXPECT_EQ(CmTimeStamp(2024, 10, 27, 2, 0, 0, 0, true), CmTimeStamp(2024, 10, 27, 3, 0, 0, 0, false));
    // In the skipped hour of spring, daylight time.
    EXPECT_EQ(CmTimeStamp(2024, 3, 31, 0, 30, 0, 0, true), CmTimeStamp(2024, 3, 31, 2, 30, 0, 0, false));
}

TEST(TimeZone, CalendarFieldsAndTheirErrors)
{
    CmScopedTimeZone machine("America/New_York");
    const CmTimeStamp stamp(2024, 5, 6, 12, 34, 56, 120, true);
    EXPECT_EQ(2024, stamp.GetYear(true));
    EXPECT_EQ(5, stamp.GetMonth(true));
    EXPECT_EQ(6, stamp.GetDay(true));
    EXPECT_EQ(1, stamp.GetWeekDay(true));
    EXPECT_EQ(12, stamp.GetHour(true));
    EXPECT_EQ(8, stamp.GetHour(false));
    EXPECT_EQ(34, stamp.GetMinute(false));
    EXPECT_EQ(56, stamp.GetSecond(false));
    EXPECT_EQ(120, stamp.GetMillisecond(false));
    EXPECT_EQ(21, stamp.GetHour("Asia/Tokyo"));
    EXPECT_EQ(23, stamp.GetHour("Lord Howe Standard Time"));
    EXPECT_EQ(4, stamp.GetMinute("Lord Howe Standard Time"));
    EXPECT_EQ(18, stamp.GetHour("India Standard Time"));
    EXPECT_EQ(4, stamp.GetMinute("India Standard Time"));
    EXPECT_EQ(19, stamp.GetMinute("Nepal Standard Time"));
    EXPECT_EQ(CmTimeSpan(0, -4, 0, 0), stamp.GetOffset());
    uint64_t localTicks = 0;
    stamp.ToSystemTime(false, &localTicks);
    EXPECT_EQ(stamp.GetTicks() - 4 * 36'000'000'000ull, localTicks);
    // Sub-millisecond ticks survive the local conversion.
    const CmTimeStamp fine = CmTimeStamp::FromTicks(stamp.GetTicks() + 1234);
    EXPECT_EQ(CmTimeSpan(0, -4, 0, 0), fine.GetOffset());

    const auto codeOf = [](auto action) -> uint32_t
    {
        try
        {
            action();
        }
        catch (const CmTimeError& error)
        {
            EXPECT_NE(nullptr, error.GetInnerError());
            return error.GetErrorCode();
        }
        return UINT32_MAX;
    };
    const CmTimeStamp maximum = CmTimeStamp::FromTicks(UINT64_MAX);
    EXPECT_EQ(1u, codeOf([&] { maximum.ToSystemTime(true); }));
    EXPECT_EQ(1u, codeOf([&] { maximum.GetYear(false); }));
    EXPECT_EQ(1u, codeOf([&] { CmTimeStamp::FromTicks(1ull << 63).GetHour(true); }));
    EXPECT_EQ(1u, codeOf([&] { maximum.GetTimeZoneInfo("local"); }));
    EXPECT_EQ(14u, codeOf([&] { maximum.GetOffset(); }));
    // Midnight of 1601-01-01 UTC has no local time west of UTC.
    EXPECT_EQ(1u, codeOf([&] { CmTimeStamp::FromTicks(0).GetHour(false); }));

    CmTimeStamp kept(77);
    for (const auto& fields : std::vector<std::vector<int32_t>>{{2023, 2, 29, 0, 0, 0, 0},
                                                                {2024, 13, 1, 0, 0, 0, 0},
                                                                {2024, 1, 1, 24, 0, 0, 0},
                                                                {1600, 12, 31, 0, 0, 0, 0},
                                                                {67137, 1, 1, 0, 0, 0, 0},
                                                                {2024, 1, 1, 0, 0, -1, 0},
                                                                {2024, 1, 1, 0, 0, 0, 1000}})
    {
        EXPECT_EQ(
            10u,
            codeOf([&]
                   { kept.Set(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], true); }));
        EXPECT_EQ(
            10u,
            codeOf([&]
                   { kept.Set(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], false); }));
    }
    EXPECT_EQ(77, kept.GetMilliseconds());
}

// Years whose changes no yearly daylight-time rule follows: standard time changed within the
// year (Moscow 2011 and 2014, Dublin 1968 and 1971, Lord Howe 1981), daylight time ended and
// did not start again (Brazil 2019), was suspended for Ramadan (Casablanca 2013), or came twice
// with different lengths (Lord Howe 1985). Offsets as Python's zoneinfo gives them; each is
// checked named, as the machine's zone, in RFC 3339 text and back from the local fields.
TEST(TimeZone, OffsetsInYearsOfIrregularChanges)
{
    const struct
    {
        const char* zone;
        int32_t year, month, day, hour, minute; // UTC
        int32_t offset;                         // minutes east of UTC
    } cases[] = {
        {"Europe/Moscow", 2014, 11, 15, 0, 20, 180},       {"Europe/Moscow", 2014, 11, 14, 20, 30, 180},
        {"Europe/Moscow", 2014, 6, 1, 12, 0, 240},         {"Europe/Moscow", 2011, 6, 1, 12, 0, 240},
        {"Europe/Moscow", 2011, 1, 15, 12, 0, 180},        {"America/Sao_Paulo", 2019, 11, 17, 12, 0, -180},
        {"America/Sao_Paulo", 2019, 1, 10, 12, 0, -120},   {"Africa/Casablanca", 2013, 6, 20, 12, 0, 60},
        {"Africa/Casablanca", 2013, 7, 20, 12, 0, 0},      {"Africa/Casablanca", 2013, 8, 20, 12, 0, 60},
        {"Africa/Casablanca", 2019, 5, 20, 12, 0, 0},      {"Africa/Casablanca", 2019, 7, 20, 12, 0, 60},
        {"Europe/Dublin", 1968, 12, 1, 12, 0, 60},         {"Europe/Dublin", 1969, 1, 15, 12, 0, 60},
        {"Europe/Dublin", 1971, 12, 1, 12, 0, 0},          {"Australia/Lord_Howe", 1981, 1, 15, 12, 0, 600},
        {"Australia/Lord_Howe", 1981, 6, 15, 12, 0, 630},  {"Australia/Lord_Howe", 1981, 12, 15, 12, 0, 690},
        {"Australia/Lord_Howe", 1985, 1, 15, 12, 0, 690},  {"Australia/Lord_Howe", 1985, 6, 15, 12, 0, 630},
        {"Australia/Lord_Howe", 1985, 12, 15, 12, 0, 660},
    };
    for (const auto& c : cases)
    {
        const CmTimeStamp stamp(c.year, c.month, c.day, c.hour, c.minute, 0, 0, true);
        const std::string where = std::string(c.zone) + " at " + NmTimeStampTest::UtcText(stamp.GetMilliseconds());
        const CmTimeStamp local = stamp + CmTimeSpan(0, 0, c.offset, 0);
        EXPECT_EQ(int64_t{c.offset} * 60'000, stamp.GetOffset(c.zone)) << where;
        EXPECT_EQ(local.GetHour(true), stamp.GetHour(c.zone)) << where;
        CmScopedTimeZone machine(c.zone);
        EXPECT_EQ(c.offset, stamp.GetOffset().GetMinutes()) << where;
        EXPECT_EQ(NmTimeStampTest::Rfc3339Text(stamp.GetMilliseconds(), int64_t{c.offset} * 60),
                  stamp.GetAsRFC3339String(false))
            << where;
        EXPECT_EQ(stamp.GetMilliseconds(), CmTimeStamp(local.GetYear(true), local.GetMonth(true), local.GetDay(true),
                                                       local.GetHour(true), local.GetMinute(true), 0, 0, false)
                                               .GetMilliseconds())
            << where;
    }
}

// Where a change of standard time repeats or skips local times, the larger offset wins as
// daylight time does: Moscow went back from +04:00 to +03:00 at 02:00 on 2014-10-26 and forward
// from +03:00 to +04:00 at 02:00 on 2011-03-27.
TEST(TimeZone, LocalTimesAtAChangeOfStandardTime)
{
    CmScopedTimeZone machine("Europe/Moscow");
    EXPECT_EQ(CmTimeStamp(2014, 10, 25, 21, 30, 0, 0, true), CmTimeStamp(2014, 10, 26, 1, 30, 0, 0, false));
    EXPECT_EQ(CmTimeStamp(2014, 10, 25, 23, 0, 0, 0, true), CmTimeStamp(2014, 10, 26, 2, 0, 0, 0, false));
    EXPECT_EQ(CmTimeStamp(2011, 3, 26, 22, 30, 0, 0, true), CmTimeStamp(2011, 3, 27, 2, 30, 0, 0, false));
    EXPECT_EQ(CmTimeStamp(2011, 3, 26, 23, 0, 0, 0, true), CmTimeStamp(2011, 3, 27, 3, 0, 0, 0, false));
}

// The pair of a year holds the year's offsets wherever one pair can: a change not undone in the
// year gets 1 January as its other transition. Under the pair, every instant of the year (away
// from its first and last day, where the pair's reading of the year is not the zone's) has the
// zone's own offset.
TEST(TimeZone, RulesOfAYearHoldItsOffsets)
{
    const struct
    {
        const char* zone;
        int32_t year;
    } years[] = {
        {"Europe/Moscow", 2011},       {"Europe/Moscow", 2014}, {"America/Sao_Paulo", 2019},
        {"America/Sao_Paulo", 2018},   {"Europe/Dublin", 1968}, {"Europe/Dublin", 1971},
        {"Africa/Casablanca", 2020},   {"Europe/Berlin", 2024}, {"Australia/Sydney", 2024},
        {"Australia/Lord_Howe", 2024}, {"Asia/Kolkata", 2024},
    };
    for (const auto& y : years)
    {
        const CmTimeStamp middle(y.year, 7, 1, 0, 0, 0, 0, true);
        const NmPlatform::SmTimeZoneInformation rules = middle.GetTimeZoneInfo(y.zone);
        for (CmTimeStamp at(y.year, 1, 2, 0, 0, 0, 0, true); at < CmTimeStamp(y.year, 12, 31, 0, 0, 0, 0, true);
             at += CmTimeSpan(0, 5, 0, 0))
        {
            uint64_t local = 0;
            ASSERT_TRUE(NmCommon::UtcToLocalFileTime(at.GetTicks(), local, &rules));
            ASSERT_EQ(at.GetOffset(y.zone), static_cast<int64_t>(local - at.GetTicks()) / 10'000)
                << y.zone << " at " << NmTimeStampTest::UtcText(at.GetMilliseconds());
        }
    }

    // Moscow's 2014: +04:00 from 1 January (a Wednesday) to the last Sunday of October, 02:00.
    const NmPlatform::SmTimeZoneInformation moscow =
        CmTimeStamp(2014, 7, 1, 0, 0, 0, 0, true).GetTimeZoneInfo("Europe/Moscow");
    EXPECT_EQ(-180, moscow.Bias);
    EXPECT_EQ(-60, moscow.DaylightBias);
    EXPECT_EQ((std::vector<int>{1, 3, 1, 0}),
              (std::vector<int>{moscow.DaylightDate.wMonth, moscow.DaylightDate.wDayOfWeek, moscow.DaylightDate.wDay,
                                moscow.DaylightDate.wHour}));
    EXPECT_EQ((std::vector<int>{10, 0, 5, 2}),
              (std::vector<int>{moscow.StandardDate.wMonth, moscow.StandardDate.wDayOfWeek, moscow.StandardDate.wDay,
                                moscow.StandardDate.wHour}));
    // Casablanca's 2013 kept daylight time from April to October with a break for Ramadan, which
    // the pair loses.
    const NmPlatform::SmTimeZoneInformation casablanca =
        CmTimeStamp(2013, 7, 1, 0, 0, 0, 0, true).GetTimeZoneInfo("Africa/Casablanca");
    EXPECT_EQ(0, casablanca.Bias);
    EXPECT_EQ(-60, casablanca.DaylightBias);
    EXPECT_EQ(4, casablanca.DaylightDate.wMonth);
    EXPECT_EQ(10, casablanca.StandardDate.wMonth);
}

// The zone tables are shared: threads looking up different zones and years at once, and local
// times of the machine's zone, get the same answers as one thread alone.
TEST(TimeZone, ConcurrentLookupsAgree)
{
    CmScopedTimeZone machine("Europe/Moscow");
    const char* const names[] = {"Europe/Berlin", "AUS Eastern Standard Time", "America/New_York", "Asia/Kathmandu"};
    std::vector<std::vector<int64_t>> expected(4);
    std::vector<int64_t> expectedLocal;
    for (size_t z = 0; z < 4; ++z)
        for (int year = 1990; year < 2040; ++year)
            expected[z].push_back(CmTimeStamp(year, 7, 1, 0, 0, 0, 0, true).GetOffset(names[z]));
    for (int year = 1990; year < 2040; ++year)
        expectedLocal.push_back(CmTimeStamp(year, 3, 27, 2, 30, 0, 0, false).GetMilliseconds());
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 5; ++round)
                    for (size_t z = 0; z < 4; ++z)
                    {
                        const size_t zone = (z + t) % 4;
                        for (int year = 1990; year < 2040; ++year)
                        {
                            if (CmTimeStamp(year, 7, 1, 0, 0, 0, 0, true).GetOffset(names[zone]) !=
                                expected[zone][static_cast<size_t>(year - 1990)])
                                ++mismatches[t];
                            if (CmTimeStamp(year, 3, 27, 2, 30, 0, 0, false).GetMilliseconds() !=
                                expectedLocal[static_cast<size_t>(year - 1990)])
                                ++mismatches[t];
                        }
                    }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(4, 0), mismatches);
}
