/*
 * Tests the RFC 3339 fields and the time stamps read from and written as such texts. The first
 * tests use fixed tables for the digit reader, the parser, the writer and the error codes. The
 * later ones compare with outside programs: Python's datetime reads the same texts, and the date
 * command prints the same instants. Those need python3 and a date command that knows --rfc-3339,
 * and they switch the machine's zone through a scoped object while they run.
 */
#include "Primitives/TimeStamp/RFC3339TimeStamp.h"

#include "Primitives/Common/Error.h"
#include "Primitives/TimeStamp/TimeError.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include "TestSupport/Command.h"
#include "TestSupport/ScopedTimeZone.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <vector>

using NmTestSupport::CmScopedTimeZone;
using NmTimeStamp::CmRFC3339TimeStamp;
using NmTimeStamp::CmTimeError;
using NmTimeStamp::CmTimeStamp;

TEST(RFC3339TimeStamp, ReadIntReadsExactlyItsDigits)
{
    const char* text = "12a";
    const char* p = text;
    // Count 0 reads nothing and leaves the pointer in place, so the next call still starts at the
    // "1".
    EXPECT_EQ(0, NmTimeStamp::ReadInt(0, p));
    EXPECT_EQ(12, NmTimeStamp::ReadInt(2, p));
    EXPECT_EQ('a', *p);
    try
    {
        NmTimeStamp::ReadInt(1, p);
        FAIL();
    }
    catch (const NmError::CmError& error)
    {
        EXPECT_STREQ("Invalid digit ", error.what());
        // Position 0 means that the location begins with the name of the throwing function.
        EXPECT_EQ(0u, error.GetLocation().find("NmTimeStamp::ReadInt (line "));
    }
    // The second byte is the terminating NUL, which counts as a bad digit.
    const char* shortText = "7";
    EXPECT_THROW(NmTimeStamp::ReadInt(2, shortText), NmError::CmError);
}

TEST(RFC3339TimeStamp, ParsesFieldsAndRefusesMalformedTexts)
{
    // The accepted rows include month 13 and offset 99:99, because parsing does not check ranges.
    // Among the refused ones, "1970-01-01T00:00:0Z" has 19 characters and fails on its length,
    // "+0200" fails at the missing colon, and "0x" fails as a bad digit.
    const struct
    {
        const char* text;
        bool ok;
        int fields[10]; // year month day hour minute second millisecond sign hours minutes
    } cases[] = {
        {"1970-01-01T00:00:00Z", true, {1970, 1, 1, 0, 0, 0, 0, 1, 0, 0}},
        {"1970-01-01t00:00:00z", true, {1970, 1, 1, 0, 0, 0, 0, 1, 0, 0}},
        {"2024-05-06T12:34:56.5+02:00", true, {2024, 5, 6, 12, 34, 56, 500, 1, 2, 0}},
        {"2024-05-06T12:34:56.123456-05:30", true, {2024, 5, 6, 12, 34, 56, 123, -1, 5, 30}},
        {"2024-05-06T12:34:56.07Z", true, {2024, 5, 6, 12, 34, 56, 70, 1, 0, 0}},
        {"2016-12-31T23:59:60Z", true, {2016, 12, 31, 23, 59, 59, 0, 1, 0, 0}},
        {"2024-05-06T12:34:56+02:00 trailing", true, {2024, 5, 6, 12, 34, 56, 0, 1, 2, 0}},
        {"2024-13-06T12:34:56+99:99", true, {2024, 13, 6, 12, 34, 56, 0, 1, 99, 99}},
        {"1970-01-01 00:00:00Z", false, {}},
        {"2024-05-06T12:34:56", false, {}},
        {"2024-05-06T12:34:56.5", false, {}},
        {"2024-05-06T12:34:56Zx", false, {}},
        {"2024-05-06T12:34:56.Z", false, {}},
        {"2024-05-06T12:34:56X0", false, {}},
        {"2024/05/06T12:34:56Z", false, {}},
        {"2024-05-06T12-34:56Z", false, {}},
        {"2024-05-06T12:34:56+0200", false, {}},
        {"2024-05-06T12:34:56+02", false, {}},
        {"2024-05-0xT12:34:56Z", false, {}},
        {"1970-01-01T00:00:0Z", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases)
    {
        CmRFC3339TimeStamp fields;
        ASSERT_EQ(c.ok, fields.SetFromString(c.text)) << c.text;
        // Rows that must fail have no expected fields to compare.
        if (!c.ok)
            continue;
        const int actual[10] = {fields.GetYear(),        fields.GetMonth(),      fields.GetDay(),
                                fields.GetHour(),        fields.GetMinute(),     fields.GetSecond(),
                                fields.GetMillisecond(), fields.GetOffsetSign(), fields.GetHourOffset(),
                                fields.GetMinuteOffset()};
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(c.fields[i], actual[i]) << c.text << " field " << i;
    }

    // A bad digit resets every field to those of a new object.
    CmRFC3339TimeStamp fields;
    fields.SetOffsetSign(-7);
    EXPECT_EQ(-1, fields.GetOffsetSign());
    fields.SetYear(1999);
    // The year 2024 has been read by the time the "x" is met, so a year of 0 proves that the
    // fields were reset, not just left unread. The sign goes back from -1 to 1 for the same
    // reason.
    EXPECT_FALSE(fields.SetFromString("2024-05-0xT12:34:56Z"));
    EXPECT_EQ(0, fields.GetYear());
    EXPECT_EQ(1, fields.GetOffsetSign());
}

TEST(RFC3339TimeStamp, WritesItsFields)
{
    CmRFC3339TimeStamp fields;
    fields.SetYear(2024);
    fields.SetMonth(5);
    fields.SetDay(6);
    fields.SetHour(12);
    fields.SetMinute(34);
    fields.SetSecond(56);
    fields.SetOffsetSign(-1);
    // The sign is -1 here, but a zero offset is still written as "Z".
    EXPECT_EQ("2024-05-06T12:34:56.000Z", fields.GetAsString(true));
    EXPECT_EQ("2024-05-06T12:34:56Z", fields.GetAsString(false));
    fields.SetHourOffset(5);
    fields.SetMinuteOffset(30);
    // 120 loses its trailing zero, while 7 keeps its leading zeros, without which it would read as
    // 700.
    for (const auto& [millisecond, text] :
         std::vector<std::pair<int, const char*>>{{500, "2024-05-06T12:34:56.5-05:30"},
                                                  {120, "2024-05-06T12:34:56.12-05:30"},
                                                  {7, "2024-05-06T12:34:56.007-05:30"},
                                                  {999, "2024-05-06T12:34:56.999-05:30"}})
    {
        fields.SetMillisecond(millisecond);
        EXPECT_EQ(text, fields.GetAsString(true));
    }
    fields.SetOffsetSign(1);
    fields.SetYear(33);
    EXPECT_EQ("0033-05-06", fields.GetDateString());
    EXPECT_EQ("+05:30", fields.GetOffsetString());
}

TEST(RFC3339TimeStamp, StampFromTextAndItsErrors)
{
    // Starts at 5 milliseconds, so that equality with the default stamp shows that the read has
    // set it.
    CmTimeStamp stamp(5);
    stamp.SetFromRFC3339String("1970-01-01T00:00:00Z");
    EXPECT_EQ(CmTimeStamp(), stamp);
    stamp.SetFromRFC3339String("2024-05-06T12:34:56.5+02:00");
    // The offset is subtracted to reach UTC: 12:34 at +02:00 is 10:34, and below, 12:34 at -05:30
    // is 18:04.
    EXPECT_EQ(CmTimeStamp(2024, 5, 6, 10, 34, 56, 500, true), stamp);
    stamp.SetFromRFC3339String("2024-05-06T12:34:56-05:30");
    EXPECT_EQ(CmTimeStamp(2024, 5, 6, 18, 4, 56, 0, true), stamp);

    // Gives the code of the time error a text causes, or UINT32_MAX if it causes none, which
    // differs from the codes expected below.
    const auto codeOf = [&stamp](const char* text) -> uint32_t
    {
        try
        {
            stamp.SetFromRFC3339String(text);
        }
        catch (const CmTimeError& error)
        {
            return error.GetErrorCode();
        }
        return UINT32_MAX;
    };
    const CmTimeStamp before = stamp;
    // Month 13 passes the parser and fails only when the stamp is built from the fields, hence a
    // code other than the 12 for texts that do not parse.
    EXPECT_EQ(10u, codeOf("2024-13-06T12:34:56Z"));
    EXPECT_EQ(12u, codeOf("2024-05-0xT12:34:56Z"));
    EXPECT_EQ(12u, codeOf("2024-05-06T12:34:56"));
    // The failed reads must leave the earlier value in place.
    EXPECT_EQ(before, stamp);
}

namespace
{
// Python's reading of each text, as milliseconds since 1970 and the offset in seconds; "x" for
// a text it refuses.
std::vector<std::string> PythonReadings(const std::vector<std::string>& texts)
{
    NmTestSupport::CmTempDirectory directory;
    {
        // The block closes the file, so that its whole content is written out before Python opens
        // it.
        std::ofstream file(directory / "texts");
        for (const std::string& text : texts)
            file << text << "\n";
    }
    // The floor division drops what lies below a millisecond, just as the parser ignores digits
    // after the third: .123456 gives 123. It rounds down before 1970 too, so a time 0.1 ms after a
    // whole millisecond gives that millisecond.
    const std::string script =
        "import sys, datetime\n"
        "for line in open(sys.argv[1]):\n"
        "    t = datetime.datetime.fromisoformat(line.strip())\n"
        "    delta = t - datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)\n"
        "    print(delta // datetime.timedelta(milliseconds=1), int(t.utcoffset().total_seconds()))\n";
    {
        std::ofstream file(directory / "read.py");
        file << script;
    }
    int status = 0;
    std::istringstream output(NmTestSupport::CommandOutput(
        NmTestSupport::PythonCommand() + " '" + (directory / "read.py") + "' '" + (directory / "texts") + "'",
        &status));
    EXPECT_EQ(0, status) << "python3 is needed for this test";
    std::vector<std::string> readings;
    std::string line;
    // One line per text, in the order of the texts, so callers can match them by index.
    while (std::getline(output, line))
        readings.push_back(line);
    return readings;
}
} // namespace

// Texts this system writes, read back by Python, and texts Python can read, read by this system:
// both give the same instants; the offsets written are those of the machine's zone.
TEST(RFC3339TimeStamp, AgreesWithPythonDatetime)
{
    // The fixed seed repeats the same stamps on each run, so a failure can be reproduced.
    std::mt19937_64 random(3);
    std::uniform_int_distribution<int64_t> anyMillisecond(0, 4'102'444'800'000); // 1970 to 2100
    for (const char* zone : {"Europe/Berlin", "Australia/Sydney", "America/St_Johns", "UTC"})
    {
        // Must be in place before the texts are written, since their offset comes from the
        // machine's zone.
        CmScopedTimeZone machine(zone);
        std::vector<CmTimeStamp> stamps;
        std::vector<std::string> texts;
        for (int i = 0; i < 200; ++i)
        {
            stamps.emplace_back(anyMillisecond(random));
            // Written with the fraction; without it up to 999 milliseconds would be lost and the
            // instants would not match.
            texts.push_back(stamps.back().GetAsRFC3339String(true));
        }
        const std::vector<std::string> readings = PythonReadings(texts);
        // Stops the test if Python gave too few lines, as the loop below indexes the readings by
        // text.
        ASSERT_EQ(texts.size(), readings.size());
        for (size_t i = 0; i < texts.size(); ++i)
        {
            std::istringstream reading(readings[i]);
            int64_t milliseconds = 0;
            int64_t offset = 0;
            reading >> milliseconds >> offset;
            EXPECT_EQ(stamps[i].GetMilliseconds(), milliseconds) << texts[i];
            EXPECT_EQ(stamps[i].GetOffset().GetSeconds(), offset) << texts[i];
            // The way back through this system's own reader must give the same stamp.
            CmTimeStamp back;
            back.SetFromRFC3339String(texts[i]);
            EXPECT_EQ(stamps[i], back) << texts[i];
        }
    }

    // Fractions of any length and offsets of either sign.
    const std::vector<std::string> foreign = {"2024-05-06T12:34:56.1+02:00", "2024-05-06T12:34:56.123456-09:30",
                                              "1999-12-31T23:59:59.999999Z", "2000-02-29T00:00:00+14:00",
                                              "1601-01-02T00:00:00.0001+00:00"};
    const std::vector<std::string> readings = PythonReadings(foreign);
    ASSERT_EQ(foreign.size(), readings.size());
    for (size_t i = 0; i < foreign.size(); ++i)
    {
        CmTimeStamp stamp;
        stamp.SetFromRFC3339String(foreign[i]);
        // Compares the milliseconds before the space; the text's offset is already worked into
        // them. For example, 2000-02-29 00:00 at +14:00 counts as 2000-02-28 10:00 UTC.
        EXPECT_EQ(readings[i].substr(0, readings[i].find(' ')), std::to_string(stamp.GetMilliseconds())) << foreign[i];
    }
}

// The machine's local time and offset as `date --rfc-3339=ns` writes them.
TEST(RFC3339TimeStamp, LocalTextAgreesWithDate)
{
    // Offsets with half hours and on both sides of UTC. None of them is zero, which date would
    // write as "+00:00" where this system writes "Z".
    for (const char* zone : {"Asia/Kolkata", "America/New_York", "Australia/Lord_Howe"})
    {
        CmScopedTimeZone machine(zone);
        // The milliseconds 120, 7, 999 and 0 cover a trailing zero, leading zeros, a full fraction
        // and the "000" form.
        for (const int64_t milliseconds :
             {int64_t{1'714'998'896'120}, int64_t{1'730'000'000'007}, int64_t{1'712'419'199'999}, int64_t{0}})
        {
            const CmTimeStamp stamp(milliseconds);
            int status = 0;
            // Adding 1000 and cutting off the first digit keeps leading zeros: 7 becomes "1007"
            // and then "007". The TZ setting gives the command the same zone as this process.
            std::string expected = NmTestSupport::CommandOutput(
                "TZ=" + std::string(zone) + " date --rfc-3339=ns -d @" + std::to_string(milliseconds / 1000) + "." +
                    std::to_string(1000 + milliseconds % 1000).substr(1),
                &status);
            // Has to hold before the output is cut up, since substr throws when its start lies
            // past the end.
            ASSERT_EQ(0, status);
            // "2024-05-06 18:04:56.120000000+05:30": the date's separator and the nanoseconds
            // differ in form only.
            expected = expected.substr(0, 10) + "T" + expected.substr(11, 12) + expected.substr(29, 6);
            const std::string written = stamp.GetAsRFC3339String(true);
            // The rebuilt text is like "2024-05-06T18:04:56.120+05:30": the milliseconds stand at
            // 20 to 22 and the offset starts at 23.
            std::string fraction = expected.substr(20, 3);
            // "120" becomes "12". For "000" nothing but zeros is found, npos + 1 wraps to 0, and
            // the whole text is erased; the comparison then puts "000" back.
            fraction.erase(fraction.find_last_not_of('0') + 1);
            EXPECT_EQ(expected.substr(0, 20) + (fraction.empty() ? "000" : fraction) + expected.substr(23), written)
                << zone;
            // Leaves out positions 19 to 22, the point and the three digits.
            EXPECT_EQ(expected.substr(0, 19) + expected.substr(23), stamp.GetAsRFC3339String(false)) << zone;
        }
    }
    CmScopedTimeZone utc("UTC");
    EXPECT_EQ("2024-05-06T12:34:56.12Z", CmTimeStamp(2024, 5, 6, 12, 34, 56, 120, true).GetAsRFC3339String(true));
    const NmTimeStamp::CmRFC3339TimeStamp now = CmTimeStamp::NowAsRFC3339();
    // Relies on the machine's clock being set to 2024 or later.
    EXPECT_GE(now.GetYear(), 2024);
    EXPECT_EQ(-1, now.GetOffsetSign());
}
