#include "Database/Banks/Loader/TempName.h"

#include <gtest/gtest.h>

#include <string>

namespace NmDatabase
{
namespace
{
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
} // namespace
} // namespace NmDatabase
