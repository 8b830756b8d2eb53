#include "Primitives/TimeStamp/TimeStamp.h"
#include "Primitives/TimeStamp/TimeZoneTestSupport.h"

#include "TestSupport/Command.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using NmTestSupport::CmScopedTimeZone;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;
using NmTimeStampTest::FieldsOf;
using NmTimeStampTest::Rfc3339Text;

namespace
{
// One answer of the zoneinfo reference (testdata/TimeZone/zone-offsets.py).
struct SmReferenceLine
{
    bool local;           // a wall time to UTC, else an instant's offset
    int64_t milliseconds; // the instant, or the wall time read as UTC
    int64_t answer;       // the offset in seconds, or the instant of the wall time
};

struct SmReferenceZone
{
    std::string name;
    std::vector<SmReferenceLine> lines;
};

struct SmReference
{
    std::string version;
    std::vector<SmReferenceZone> zones;
};

SmReference ZoneinfoReference(int seed, int count)
{
    const std::string command =
        NmTestSupport::PythonCommand() + " " +
        NmTestSupport::ShellQuoted((NmTestSupport::SourceDirectory() / "testdata/TimeZone/zone-offsets.py").string()) +
        " " + std::to_string(seed) + " " + std::to_string(count);
    int status = -1;
    std::istringstream output(NmTestSupport::CommandOutput(command, &status));
    EXPECT_EQ(0, status) << "python3 with zoneinfo is needed for this test: " << command;
    SmReference reference;
    std::string line;
    while (std::getline(output, line))
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "#")
            fields >> kind >> reference.version;
        else if (kind == "zone")
            fields >> reference.zones.emplace_back().name;
        else
        {
            SmReferenceLine entry{kind == "local", 0, 0};
            fields >> entry.milliseconds >> entry.answer;
            EXPECT_TRUE(fields && !reference.zones.empty() && (kind == "local" || kind == "utc")) << line;
            if (!reference.zones.empty())
                reference.zones.back().lines.push_back(entry);
        }
    }
    return reference;
}
} // namespace

// Every zone of the machine's database, from 1900 to 2100, against Python's zoneinfo reading the
// same files: the offset a millisecond before and at every change (of the file's transitions and
// of its rule for the years after them) and at random instants, named, as the machine's zone and
// in RFC 3339 text; and wall times at both ends and in the middle of every skipped or repeated
// stretch and at random, back to UTC (a skipped or repeated one under the larger offset, as
// daylight time wins at a change of daylight time).
TEST(TimeZone, AgreesWithPythonZoneinfoInEveryZoneFrom1900To2100)
{
    const SmReference reference = ZoneinfoReference(15, 20);
    // The database holds some 450 distinct zones; far fewer means the script found no database.
    ASSERT_GT(reference.zones.size(), 300u);
    std::vector<std::string> mismatches;
    size_t compared = 0;
    for (const SmReferenceZone& zone : reference.zones)
    {
        const auto mismatch = [&](const SmReferenceLine& line, const std::string& what)
        { mismatches.push_back(zone.name + " at " + std::to_string(line.milliseconds) + ": " + what); };
        CmScopedTimeZone machine(zone.name);
        for (const SmReferenceLine& line : zone.lines)
        {
            ++compared;
            if (line.local)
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
            const int64_t named = stamp.GetOffset(zone.name);
            const CmTimeSpan local = stamp.GetOffset();
            const std::string text = stamp.GetAsRFC3339String(false);
            if (named != line.answer * 1000 || local != CmTimeSpan(0, 0, 0, static_cast<int32_t>(line.answer)) ||
                text != Rfc3339Text(line.milliseconds, line.answer))
                mismatch(line, "offset " + std::to_string(named) + " ms named, " +
                                   std::to_string(local.GetMilliseconds()) + " ms local, " + text + "; zoneinfo " +
                                   std::to_string(line.answer) + " s");
        }
    }
    EXPECT_GT(compared, 100'000u);
    std::string report;
    for (size_t i = 0; i < std::min<size_t>(mismatches.size(), 40); ++i)
        report += "\n" + mismatches[i];
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " answers differ from zoneinfo (tzdata "
                                    << reference.version << "):" << report;
}
