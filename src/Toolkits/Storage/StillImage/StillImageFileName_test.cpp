/*
 * Checks the file names against an independent calculation. A table of instants and zones is
 * turned into one Python script, whose output lines are compared by position with the names the
 * C++ function makes. Some of the reference lines are then checked against literal names, so an
 * error shared by both sides would still show there. A second test sets the time zone for its
 * scope and expects "local" to give the same name as the zone spelled out.
 */
#include "Toolkits/Storage/StillImage/StillImageFileName.h"

#include "TestSupport/Command.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
using NmToolkit::MakeStillImageFileName;

struct SmCase
{
    int64_t milliseconds;
    const char* zone;
};

// 2024-01-15 14:30:07.045 UTC and its neighbours; Berlin changes to summer time at
// 2024-03-31 01:00 UTC, St. John's at 2024-03-10 05:30 UTC.
constexpr int64_t Winter = 1'705'329'007'045;
// Used with and without one millisecond less: the name goes from 01:59:59.999 at +01 to
// 03:00:00.000 at +02.
constexpr int64_t BerlinChange = 1'711'846'800'000;
constexpr int64_t Summer = 1'720'017'000'005; // 2024-07-03 14:30:00.005 UTC
// The literal checks below index entries 4 to 7, so new cases belong at the end.
const SmCase Cases[] = {
    {Winter, "UTC"},
    {Winter, "Europe/Berlin"},
    {BerlinChange - 1, "Europe/Berlin"},
    {BerlinChange, "Europe/Berlin"},
    {Winter, "Asia/Kolkata"},
    {Winter, "America/St_Johns"},
    {Summer, "America/St_Johns"},
    {Winter, "America/Los_Angeles"},
    {Summer, "UTC"},
    {0, "UTC"},
};

// What python's zoneinfo makes of each case: the calendar fields and the offset in the rules
// of the names.
std::vector<std::string> ReferenceNames()
{
    // Python's // rounds down, so a negative offset is negated before and after the division to
    // truncate towards zero as the C++ code does: -12600 seconds give -210 minutes.
    std::ostringstream script;
    script
        << "import datetime, zoneinfo\n"
           "def name(ms, zone):\n"
           "    t = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc) + datetime.timedelta(milliseconds=ms)\n"
           "    l = t.astimezone(zoneinfo.ZoneInfo(zone))\n"
           "    m = int(l.utcoffset().total_seconds() // 60) if l.utcoffset().total_seconds() >= 0 else "
           "-int(-l.utcoffset().total_seconds() // 60)\n"
           "    o = '+00' if m == 0 else ('-' if m < 0 else '+') + '%02d' % (abs(m) // 60) + "
           "('%02d' % (abs(m) % 60) if abs(m) % 60 else '')\n"
           "    return '%d%02d%02d%02d%02d%02d%03d_UTC%s.jpg' % (l.year, l.month, l.day, l.hour, l.minute, "
           "l.second, l.microsecond // 1000, o)\n";
    for (const SmCase& c : Cases)
        script << "print(name(" << c.milliseconds << ", '" << c.zone << "'))\n";
    // Starts as a failure, so a status that is never filled in cannot pass for success.
    int status = -1;
    std::istringstream lines(NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " -c " + NmTestSupport::ShellQuoted(script.str()), &status));
    // An ASSERT would not compile here, as it returns without a value; the caller's size check
    // stops the test instead.
    EXPECT_EQ(0, status);
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
        names.push_back(line);
    return names;
}

TEST(StillImageFileName, CalendarFieldsAndOffsetAreThoseOfTheZoneAtTheFrame)
{
    const std::vector<std::string> reference = ReferenceNames();
    // Must end the test when it fails, since a script that printed too few lines would have the
    // fixed indices below read past the end.
    ASSERT_EQ(std::size(Cases), reference.size());
    for (size_t i = 0; i < reference.size(); ++i)
    {
        SCOPED_TRACE(std::string(Cases[i].zone) + " " + std::to_string(Cases[i].milliseconds));
        EXPECT_EQ(reference[i], MakeStillImageFileName(Cases[i].milliseconds, Cases[i].zone, ".jpg"));
    }
    // The reference itself, for the forms the offsets take.
    EXPECT_EQ("20240115200007045_UTC+0530.jpg", reference[4]);
    // 14:30:07.045 less 3:30 is 11:00:07.045.
    EXPECT_EQ("20240115110007045_UTC-0330.jpg", reference[5]);
    EXPECT_EQ("20240703120000005_UTC-0230.jpg", reference[6]);
    EXPECT_EQ("20240115063007045_UTC-08.jpg", reference[7]);
}

TEST(StillImageFileName, LocalIsTheMachinesZone)
{
    const NmTestSupport::CmScopedTimeZone zone("Asia/Kolkata");
    EXPECT_EQ(MakeStillImageFileName(Winter, "Asia/Kolkata", ".bmp"), MakeStillImageFileName(Winter, "local", ".bmp"));
    EXPECT_EQ("20240115200007045_UTC+0530.bmp", MakeStillImageFileName(Winter, "local", ".bmp"));
}
} // namespace
