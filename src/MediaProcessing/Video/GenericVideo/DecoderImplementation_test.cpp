/*
 * Checks the name table in both directions, then the parser's tolerance for letter case and its
 * refusal of near misses. The numbers are written out as literals, so reordering the enum or the
 * table fails here.
 */
#include "MediaProcessing/Video/GenericVideo/DecoderImplementation.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;

TEST(DecoderImplementation, NamesAndNumbersGoBothWays)
{
    const struct
    {
        uint32_t number;
        const char* name;
    } table[] = {{0, "none"},          {1, "autoNvidia"},    {2, "onlyIntel"},      {3, "onlyNvidia"},
                 {4, "hardwareIntel"}, {5, "softwareIntel"}, {6, "hardwareNvidia"}, {7, "ipp"}};
    for (const auto& entry : table)
    {
        EXPECT_EQ(entry.name, DecoderImplementationName(entry.number));
        // 99 is no implementation number, so a parse that returned true without writing would be
        // noticed.
        uint32_t parsed = 99;
        EXPECT_TRUE(ParseDecoderImplementation(entry.name, parsed)) << entry.name;
        EXPECT_EQ(entry.number, parsed) << entry.name;
    }
    // 8 is the first index past the table.
    EXPECT_EQ("unknown", DecoderImplementationName(8));
    EXPECT_EQ("unknown", DecoderImplementationName(0xFFFFFFFF));
}

TEST(DecoderImplementation, ConfiguredTextsInAnyCaseAndTheAutomaticAlias)
{
    // The whole text has to match: a trailing space, a shortened name or an extra digit is
    // refused. So is "unknown", although DecoderImplementationName returns it.
    const struct
    {
        const char* text;
        bool known;
        uint32_t number;
    } cases[] = {
        {"autonvidia", true, 1},     {"automatic", true, 1}, {"AUTOMATIC", true, 1},       {"onlyintel", true, 2},
        {"HardwareNvidia", true, 6}, {"IPP", true, 7},       {"unknown", false, 0},        {"", false, 0},
        {"ipp ", false, 0},          {"auto", false, 0},     {"hardwareintel2", false, 0},
    };
    for (const auto& c : cases)
    {
        uint32_t parsed = 99;
        EXPECT_EQ(c.known, ParseDecoderImplementation(c.text, parsed)) << c.text;
        // A refused text must leave the 99 in place.
        EXPECT_EQ(c.known ? c.number : 99u, parsed) << c.text;
    }
    EXPECT_EQ("Unknown decoder implementation value (Fastest)", UnknownDecoderImplementationMessage("Fastest"));
}
