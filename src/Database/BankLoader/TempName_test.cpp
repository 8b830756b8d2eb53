/*
 * Checks the name rules with tables of names and expected results, including names that only come
 * close to the wanted form.
 */
#include "Database/BankLoader/TempName.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace NmDatabase
{
namespace
{
// Stripping does not look at what it cuts: "cam1_TEMPX" has no suffix yet loses "TEMPX", so
// callers ask HasTempSuffix first if that matters.
TEST(TempName, SuffixInAnyCaseIsFoundAndStripped)
{
    struct Case
    {
        std::string name;
        bool hasSuffix;
        std::string stripped;
    };
    const Case cases[] = {
        {"cam1_TEMP", true, "cam1"},
        {"cam1_temp", true, "cam1"},
        {"cam1_TeMp", true, "cam1"},
        {"_TEMP", true, ""},
        {"cam1_TEMPX", false, "cam1_"},
        {"cam1TEMP", false, "cam"},
        {"TEMP", false, "TEMP"},
        {"", false, ""},
        {"cam1_TEMP_TEMP", true, "cam1_TEMP"},
        {"cam1_TEMP_LOCAL", false, "cam1_TEMP_"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.hasSuffix, HasTempSuffix(c.name));
        EXPECT_EQ(c.stripped, StripTempSuffix(c.name));
    }
}
// In "a_LOCAL_b_LOCAL_" plus a time, the last infix separates, giving "a_LOCAL_b". One digit too
// few, a trailing letter, an empty counter or a space for the underscore each yield an empty
// source.
TEST(TempName, LocalArchiveNameLeadsToItsTable)
{
    const std::pair<std::string, std::string> cases[] = {
        {"cam1_LOCAL_2024-03-05_07-08-09", "cam1"},
        {"cam1_LOCAL_2024-03-05_07-08-09_12", "cam1"},
        {"a_LOCAL_b_LOCAL_2024-03-05_07-08-09", "a_LOCAL_b"},
        {"_LOCAL_2024-03-05_07-08-09", ""},
        {"cam1_LOCAL_2024-03-05_07-08-0", ""},
        {"cam1_LOCAL_2024-03-05_07-08-09x", ""},
        {"cam1_LOCAL_2024-03-05_07-08-09_", ""},
        {"cam1_LOCAL_2024-03-05 07-08-09", ""},
        {"cam1_ARCHIVE_2024-03-05_07-08-09", ""},
        {"cam1", ""},
    };
    for (const auto& [name, source] : cases)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(source, LocalArchiveSourceOf(name));
    }
}
} // namespace
} // namespace NmDatabase
