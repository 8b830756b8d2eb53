/*
 * Compares the texts of time stamps with fixed strings, setting the machine's zone through
 * CmScopedTimeZone so that the expected values do not depend on the host. The cases cover Format's
 * patterns, the run-time library's text, localized texts and conversions on several threads at
 * once. The zone must be in place before a local text is made, because the same stamp is printed
 * differently after each change.
 */
#include "Primitives/TimeStamp/TimeError.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include "TestSupport/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <string>
#include <thread>
#include <vector>

using NmTestSupport::CmScopedTimeZone;
using NmTimeStamp::CmTimeError;
using NmTimeStamp::CmTimeStamp;

TEST(TimeStampText, FormatByPattern)
{
    CmScopedTimeZone machine("Europe/Berlin");
    const CmTimeStamp stamp(2024, 5, 6, 10, 34, 56, 120, true); // 12:34:56.120 in Berlin
    // The `utc` flag picks the clock, so one stamp serves both: 12:34 with +02:00 or 10:34 with
    // +00:00.
    const struct
    {
        const char* pattern;
        bool utc;
        const char* text;
    } cases[] = {
        {"YYYY'-'MM'-'DD' 'HH':'mm':'SS'.'fffZ", false, "2024-05-06 12:34:56.120+02:00"},
        {"YYYY'-'MM'-'DD' 'HH':'mm':'SS'.'fffZ", true, "2024-05-06 10:34:56.120+00:00"},
        {"yy/M/d", false, "202456"},
        {"D.M.Y", false, "652024"},
        {"hh:nn' 'TT", false, "12:34 PM"},
        {"h t", true, "10A"},
        {"TTT", false, "0PM"},
        {"f|ff|fff|ffff", false, "1121201200"},
        {"ffff", false, "1200"},
        {"F|FF|FFF|FFFF", false, "1121212"},
        {"ZZZ", false, "00+02:00"},
        {"HH\\\\mm::ss", false, "12\\\\34::56"},
        {"'It''s' HH", false, "It56 H"},
        {"'aab'", false, "ab"},
        {"DDD MMM", false, ""},
        {"SSS", false, "056"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, stamp.Format(c.pattern, c.utc)) << c.pattern;

    // Separators outside quotes write nothing, and a quoted run writes its byte once.
    // Midnight on the 12-hour clock is 0; 13:00 is 1; a zero fraction writes nothing for F.
    const CmTimeStamp midnight(2024, 5, 6, 0, 0, 0, 0, false);
    // The space in the pattern is unquoted and disappears, hence "0AM".
    EXPECT_EQ("0AM", midnight.Format("h TT", false));
    EXPECT_EQ("", midnight.Format("FFF", false));
    EXPECT_EQ("000", midnight.Format("fff", false));
    EXPECT_EQ("1PM", CmTimeStamp(2024, 5, 6, 13, 0, 0, 0, false).Format("h TT", false));
    // Leading zeros of the fraction stay; only trailing ones are dropped.
    EXPECT_EQ("005", CmTimeStamp(2024, 5, 6, 13, 0, 0, 5, false).Format("FFF", false));

    CmScopedTimeZone west("America/St_Johns");
    // The stamp holds UTC ticks, so the new zone applies to it at once. An offset of -150 minutes
    // checks the split into hours and minutes below zero.
    EXPECT_EQ("-02:30", stamp.Format("Z", false));
}

TEST(TimeStampText, RunTimeLibraryText)
{
    {
        // The inner block ends this zone before the next one is set. In UTC the default stamp is
        // second 0, the earliest that GetAsString accepts.
        CmScopedTimeZone machine("UTC");
        EXPECT_EQ("05/06/24 12:34:56", CmTimeStamp(2024, 5, 6, 12, 34, 56, 0, true).GetAsString());
        EXPECT_EQ("01/01/70 00:00:00", CmTimeStamp().GetAsString());
    }
    CmScopedTimeZone machine("America/New_York");
    EXPECT_EQ("05/06/24 08:34:56", CmTimeStamp(2024, 5, 6, 12, 34, 56, 0, true).GetAsString());
    // In New York the default stamp falls at 19:00 on 1969-12-31, before the first accepted year,
    // and the second stamp falls in local year 3001. The last has the largest tick count there is.
    for (const CmTimeStamp& stamp :
         {CmTimeStamp(), CmTimeStamp(3001, 1, 2, 0, 0, 0, 0, true), CmTimeStamp::FromTicks(UINT64_MAX)})
    {
        try
        {
            (void)stamp.GetAsString();
            ADD_FAILURE() << stamp.GetTicks();
        }
        catch (const CmTimeError& error)
        {
            EXPECT_EQ(9u, error.GetErrorCode());
            EXPECT_STREQ("Error getting time stamp as string!", error.what());
        }
    }
}

TEST(TimeStampText, LocalizedText)
{
    // ICU's default locale belongs to the whole process, so it is saved here and put back at the
    // end; a failed EXPECT does not leave the test early.
    const icu::Locale previous = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale::getGermany(), status);
    CmScopedTimeZone machine("UTC");
    const CmTimeStamp stamp(2024, 5, 6, 12, 34, 56, 0, true);
    EXPECT_EQ("06.05.24 12:34:56", stamp.GetAsLocalizedString());
    // Zones are accepted under Windows names as well as IANA names.
    EXPECT_EQ("06.05.24 21:34:56", stamp.GetAsLocalizedString("Tokyo Standard Time"));
    EXPECT_EQ("06.05.24 14:34:56", stamp.GetAsLocalizedString("Europe/Berlin"));
    EXPECT_EQ("--/--/-- --:--:--", CmTimeStamp::FromTicks(UINT64_MAX).GetAsLocalizedString());
    // Local time in New York is behind UTC, so tick 0 would need a negative local tick count.
    EXPECT_EQ("--/--/-- --:--:--", CmTimeStamp::FromTicks(0).GetAsLocalizedString("America/New_York"));
    icu::Locale::setDefault(previous, status);
}

// Threads that make time texts at once, each from its first conversion in a zone just set, give
// the texts one thread alone gives.
TEST(TimeStampText, TextsOnSeveralThreadsAgree)
{
    CmScopedTimeZone machine("America/New_York");
    constexpr int64_t Start = 1'710'000'000'000; // around a change of daylight time
    constexpr int Count = 600;
    // 600 steps of about 37 minutes span some 15 days. Daylight time starts 15 hours after Start,
    // so step 24 (888 minutes) still has -05:00 and step 25 (925 minutes) has -04:00. The extra 7
    // ms vary the fraction.
    constexpr int64_t Step = 37 * 60'000 + 7;
    const auto texts = [&]
    {
        std::vector<std::string> made;
        for (int i = 0; i < Count; ++i)
        {
            const CmTimeStamp stamp(Start + i * Step);
            made.push_back(stamp.GetAsRFC3339String(true) + " " +
                           stamp.Format("YYYY'-'MM'-'DD' 'HH':'mm':'SS'.'fffZ", false));
        }
        return made;
    };
    std::vector<std::vector<std::string>> results(4);
    {
        CmScopedTimeZone other("Asia/Kolkata"); // the next zone is then new to every thread
        texts();
    }
    std::vector<std::thread> threads;
    // The vector already has its four elements, and each thread assigns only its own, so no lock
    // is needed; the results are read after the joins.
    for (auto& result : results)
        threads.emplace_back([&] { result = texts(); });
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<std::string> alone = texts();
    EXPECT_EQ("2024-03-09T11:00:00.000-05:00 2024-03-09 11:00:00.000-05:00", alone.front());
    for (const auto& result : results)
        EXPECT_TRUE(result == alone);
}
