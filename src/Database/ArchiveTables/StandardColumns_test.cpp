/*
 * Checks the mask lookup against a separately written list of names, so that a changed or
 * reordered name in the implementation fails here.
 */
#include "Database/ArchiveTables/StandardColumns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace NmDatabase
{
TEST(StandardColumns, EachMaskBitSelectsItsColumnAndHigherBitsNone)
{
    const std::vector<std::string> byBit = {
        "7ea9b53b-749e-420b-891b-43b238f6144e", "8b742df9-5ba1-49df-ace1-66e54f5dc295",
        "908d3e34-3510-4372-9e3f-20c53b92490a", "a127be95-b3ed-4f0b-999b-07efe8d16f9f",
        "f3f39289-0372-410d-8936-802b1e627567", "2df16e48-06be-11e1-a0ff-e1314924019b",
    };
    // Each case pairs a mask with the positions in byBit it must yield. In 0x80000014 bit 31 has
    // no column, which leaves bits 2 and 4.
    const struct
    {
        uint32_t mask;
        std::vector<size_t> bits;
    } cases[] = {
        {0x0, {}},
        {0x1, {0}},
        {0x3, {0, 1}},
        {0x20, {5}},
        {0x3f, {0, 1, 2, 3, 4, 5}},
        {0x40, {}},
        {0xffffffc0, {}},
        {0xffffffff, {0, 1, 2, 3, 4, 5}},
        {0x80000014, {2, 4}},
    };
    for (const auto& c : cases)
    {
        NmInterface::ImTable::column_names_t expected;
        for (const size_t bit : c.bits)
            expected.insert(NmCommon::cistring_t(byBit[bit]));
        // Whole sets are compared, so a surplus name fails as well as a lacking one.
        EXPECT_EQ(expected, GetStandardColumnNames(c.mask)) << "mask " << std::hex << c.mask;
    }
    // Looked up without regard to letter case, as column names are.
    EXPECT_EQ(1u, GetStandardColumnNames(0x10).count(NmCommon::cistring_t("F3F39289-0372-410D-8936-802B1E627567")));
}
} // namespace NmDatabase
