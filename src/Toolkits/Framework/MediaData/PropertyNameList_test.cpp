/*
 * Checks the text form of name lists in both directions. The first test compares formatted sets
 * with golden texts and parses the same texts back; the second feeds the parser short texts at the
 * edges of its rules.
 */
#include "Toolkits/Framework/MediaData/DataRecordTestSupport.h"
#include "Toolkits/Framework/MediaData/PropertyNameList.h"

#include <gtest/gtest.h>

namespace
{
using namespace NmToolkit;
using NmDataRecordTest::GoldenText;

// Each name followed by ";" in byte-wise order (bytes above 0x7F after ASCII), as Python's
// sorted lays them out; no names is ".".
TEST(PropertyNameList, FormatsNamesInByteOrder)
{
    const struct
    {
        const char* golden;
        // Strings compare their bytes as unsigned, so the name starting with 0xC3 sorts after 0x7F
        // even where char is signed.
        std::set<std::string> names;
    } cases[] = {
        {"names_empty.txt", {}},
        {"names_all.txt", NmDataRecordTest::kAllNames},
        {"names_bytewise.txt", {"b", "a", "Z", "\xC3\xA9", "", "a b", "\x7F"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.golden);
        std::set<std::string> names = c.names;
        // Taken out before both checks, as the golden text is expected to do without this name.
        if (std::string(c.golden) == "names_all.txt")
            names.erase("Missing");
        EXPECT_EQ(GoldenText(c.golden), FormatPropertyNameList(names));
        // The old entry must be gone afterwards, which shows that parsing clears the set first.
        std::set<std::string> parsed = {"left over"};
        EXPECT_TRUE(ParsePropertyNameList(GoldenText(c.golden), parsed));
        EXPECT_EQ(names, parsed);
    }
}

TEST(PropertyNameList, ParsesEveryPieceThatASemicolonEnds)
{
    const struct
    {
        // Length decides first: ";" is refused, but ";;" gives the empty name.
        const char* text;
        bool parsed;
        std::set<std::string> names;
    } cases[] = {
        {"", false, {}},          {".", true, {}},  {";", false, {}}, {"x", false, {}},   {"a;b", true, {"a"}},
        {"a;;", true, {"a", ""}}, {"ab", true, {}}, {"..", true, {}}, {";;", true, {""}}, {"b;a;b;", true, {"a", "b"}},
        {".;", true, {"."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::set<std::string> names = {"left over"};
        EXPECT_EQ(c.parsed, ParsePropertyNameList(c.text, names));
        EXPECT_EQ(c.names, names);
    }
}
} // namespace
