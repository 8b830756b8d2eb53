#include "Platform/TimeZone/ZoneDatabase.h"

#include "Platform/LastError/LastError.h"
#include "Platform/TimeZone/MachineZone.h"
#include "Platform/TimeZone/PosixZoneRule.h"
#include "Platform/TimeZone/TimeZone.h"

#include "TestSupport/Command.h"
#include "TestSupport/ScopedEnvironmentVariable.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <unicode/basictz.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using NmPlatform::SmDynamicTimeZoneInformation;

namespace
{
constexpr int64_t Hour = 3'600'000;

SmDynamicTimeZoneInformation Zone(const std::string& name)
{
    SmDynamicTimeZoneInformation zone;
    std::copy(name.begin(), name.end(), zone.TimeZoneKeyName);
    return zone;
}

// The offset (milliseconds) of the named zone at an instant (milliseconds since 1970), or
// nullopt with the last error when the zone is unknown.
std::optional<int64_t> Offset(const std::string& name, int64_t milliseconds)
{
    const SmDynamicTimeZoneInformation zone = Zone(name);
    int32_t offset = 0;
    if (!NmPlatform::GetZoneOffset(&zone, milliseconds, false, offset))
        return std::nullopt;
    return offset;
}

int32_t IcuOffset(const icu::BasicTimeZone& zone, int64_t milliseconds)
{
    int32_t raw = 0;
    int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(static_cast<UDate>(milliseconds), false, raw, daylight, status);
    return U_SUCCESS(status) ? raw + daylight : INT32_MIN;
}

void Copy(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}
} // namespace

// A sound zone file and copies of it damaged every way the format can be (testdata/TimeZone/
// damaged-zones.py): the sound one gives its offsets, from its transitions and from its footer's
// rule; every damaged one is an unknown zone, read without a crash or an allocation the size of
// a count it claims. A damaged file under a name ICU knows leaves that name to ICU's own data.
TEST(ZoneDatabase, ReadsASoundZoneFileAndRefusesEveryDamagedCopy)
{
    NmTestSupport::CmTempDirectory directory;
    int status = -1;
    NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " " +
            NmTestSupport::ShellQuoted(
                (NmTestSupport::SourceDirectory() / "testdata/TimeZone/damaged-zones.py").string()) +
            " " + NmTestSupport::ShellQuoted(directory.Path().string()),
        &status);
    ASSERT_EQ(0, status) << "python3 is needed for this test";
    NmTestSupport::CmScopedEnvironmentVariable folder("TZDIR", directory.Path().string());

    const struct
    {
        int64_t at;
        int64_t offset;
    } sound[] = {
        {-1'893'456'000'000, Hour / 2},    // 1910: before the first transition
        {-1'262'304'000'000, 2 * Hour},    // 1930
        {1'933'808'400'000 - 1, 2 * Hour}, // 2031, a millisecond before daylight time
        {1'933'808'400'000, 3 * Hour},     // and at its start
        {1'979'769'600'000 - 1, 3 * Hour}, // the last transition
        {1'979'769'600'000, 2 * Hour},     //
        {2'224'713'600'000, 3 * Hour},     // 2040-07-01: the footer's rule
        {2'237'932'800'000, 2 * Hour},     // 2040-12-01
        {2'232'576'000'000 - 1, 3 * Hour}, // 2040-09-30 00:00 UTC, the end of daylight time
        {2'232'576'000'000, 2 * Hour},     //
        {4'102'444'800'000, 2 * Hour},     // 2100
    };
    for (const auto& instant : sound)
        EXPECT_EQ(instant.offset, Offset("good", instant.at)) << instant.at;

    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory.Path() / "damaged"))
    {
        const std::string name = "damaged/" + entry.path().filename().string();
        NmPlatform::SetLastError(0);
        EXPECT_EQ(std::nullopt, Offset(name, 0)) << name;
        EXPECT_EQ(NmPlatform::ErrorFileNotFound, NmPlatform::GetLastError()) << name;
        ++files;
    }
    EXPECT_GT(files, 300u);

    Copy(directory.Path() / "damaged/count-second-3-2147483647", directory.Path() / "Europe/Berlin");
    EXPECT_EQ(2 * Hour, Offset("Europe/Berlin", 1'719'835'200'000)); // 2024-07-01, ICU's Berlin
}

// Names are looked up as files of the zone folder only when no part of them can lead out of it.
TEST(ZoneDatabase, ZoneNamesStayInsideTheZoneFolder)
{
    for (const char* name :
         {"Europe/Berlin", "Etc/GMT+5", "America/Argentina/Buenos_Aires", "UTC", "Etc/GMT-14", "posix/Europe/Berlin"})
        EXPECT_TRUE(NmPlatform::IsZoneFileName(name)) << name;
    for (const char* name : {"", "/etc/localtime", "../zoneinfo/UTC", "Europe/../../UTC", "Europe//Berlin", "Europe/",
                             "./UTC", "Europe/Ber lin", "UTC\n", "Europe\\Berlin", "..", "."})
        EXPECT_FALSE(NmPlatform::IsZoneFileName(name)) << name;
    EXPECT_FALSE(NmPlatform::IsZoneFileName(std::string(256, 'A')));

    NmTestSupport::CmTempDirectory directory;
    Copy("/usr/share/zoneinfo/Asia/Tokyo", directory.Path() / "outside/Secret");
    Copy("/usr/share/zoneinfo/Asia/Tokyo", directory.Path() / "zones/Inside");
    NmTestSupport::CmScopedEnvironmentVariable folder("TZDIR", (directory.Path() / "zones").string());
    EXPECT_EQ(9 * Hour, Offset("Inside", 0));
    EXPECT_EQ(std::nullopt, Offset("../outside/Secret", 0));
    EXPECT_EQ(std::nullopt, Offset((directory.Path() / "outside/Secret").string(), 0));
}

// The footer's TZ text, the forms zic writes and the ones it never does.
TEST(ZoneDatabase, FooterRules)
{
    NmPlatform::SmPosixZoneRule rule;
    ASSERT_TRUE(NmPlatform::ParsePosixZoneRule("<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", rule));
    EXPECT_EQ((12 * 60 + 45) * 60, rule.standard.offset);
    EXPECT_EQ("+1245", rule.standard.abbreviation);
    EXPECT_EQ((13 * 60 + 45) * 60, rule.daylight->offset);
    EXPECT_EQ(9, rule.start.month);
    EXPECT_EQ(5, rule.start.week);
    EXPECT_EQ(2 * 3600 + 45 * 60, rule.start.time);
    ASSERT_TRUE(NmPlatform::ParsePosixZoneRule("<-02>2<-01>,M3.5.0/-1,M10.5.0/0", rule));
    EXPECT_EQ(-3600, rule.start.time);
    ASSERT_TRUE(NmPlatform::ParsePosixZoneRule("EST5EDT,J60/25,300", rule));
    EXPECT_EQ(-4 * 3600, rule.daylight->offset);
    EXPECT_EQ(25 * 3600, rule.start.time);
    EXPECT_EQ(7200, rule.end.time);
    ASSERT_TRUE(NmPlatform::ParsePosixZoneRule("<+0330>-3:30", rule));
    EXPECT_EQ(12'600, rule.standard.offset);
    EXPECT_FALSE(rule.daylight);
    for (const char* text : {"", "CET", "CET-1CEST", "CET-1CEST,M3.5.0", "CET-1CEST,M3.6.0,M10.5.0",
                             "CET-1CEST,M3.5.7,M10.5.0", "CET-1CEST,J0,J100", "CET-1CEST,366,100", "CET-1:60", "CET-26",
                             "<CET-1", "1CET", "CET-1CEST,M3.5.0/168,M10.5.0", "CET-1 "})
        EXPECT_FALSE(NmPlatform::ParsePosixZoneRule(text, rule)) << text;

    // 2024 is a leap year: J60 is 1 March, the zero-based day 60 also (it counts 29 February).
    constexpr int64_t March1 = 1'709'251'200; // 2024-03-01 00:00
    ASSERT_TRUE(NmPlatform::ParsePosixZoneRule("A0B,J60/0,59/0", rule));
    EXPECT_EQ(March1, NmPlatform::RuleLocalTime(rule.start, 2024));
    EXPECT_EQ(March1 - 86'400, NmPlatform::RuleLocalTime(rule.end, 2024));
    EXPECT_EQ(March1 - 366 * 86'400, NmPlatform::RuleLocalTime(rule.start, 2023));
}

// Footers that ICU's yearly rules cannot follow (a change at the turn of the year, here daylight
// time all year as zic writes it) are written out as transitions; the zone gives daylight time
// throughout, as readers of the file do.
TEST(ZoneDatabase, AFooterAtTheTurnOfTheYearIsFollowedToo)
{
    NmPlatform::SmZoneFile file;
    file.types = {{-3 * 3600, false, "-03"}};
    file.times = {0};
    file.typeIndexes = {0};
    file.footer = "<-03>3<-02>,0/0,J365/25";
    const std::unique_ptr<icu::BasicTimeZone> zone = NmPlatform::CreateMachineZone(u"Test/Always", file);
    ASSERT_NE(nullptr, zone);
    EXPECT_EQ(-3 * Hour, IcuOffset(*zone, -1000));
    for (int64_t at = 1000; at < 4'102'444'800'000; at += 86'400'000LL * 97)
        ASSERT_EQ(-2 * Hour, IcuOffset(*zone, at)) << at;

    file.footer = "<-03>3<-02>,J365/25";
    EXPECT_EQ(nullptr, NmPlatform::CreateMachineZone(u"Test/Damaged", file));
}
