/*
 * Runs sample names through IsValidTableFolderName at the limit for client names, then tests the
 * edge of the folder name limit itself.
 */
#include "Database/ArchiveTables/TableNameRule.h"

#include <gtest/gtest.h>

#include <string>

namespace NmDatabase
{
TEST(TableNameRule, OnlyPlainFolderNamesWithRoomForArchiveSuffixes)
{
    std::string umlauts; // 112 letters of two bytes each
    for (int i = 0; i < 112; ++i)
        umlauts += "\xc3\xa4";
    // The client limit is 255 - 31 = 224 bytes, so 224 letters pass and 225 fail. Dots are refused
    // only when they make up the whole name "." or "..", which is why "..a" and "a.." pass. Names
    // with a NUL are built with an explicit length, since a literal alone would stop at it.
    const struct
    {
        std::string name;
        bool valid;
    } cases[] = {
        {"Cam 1", true},
        {"a.b", true},
        {"..a", true},
        {"a..", true},
        {"Kamera Ost \xc3\xa4\xc3\xb6\xc3\xbc", true},
        {"\xe6\x91\x84\xe5\x83\x8f\xe6\x9c\xba", true},
        {std::string(224, 'n'), true},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"a/b", false},
        {"a\\b", false},
        {"/abs", false},
        {"x/", false},
        {"\\", false},
        {std::string("a\0b", 3), false},
        {std::string(1, '\0'), false},
        {std::string(225, 'n'), false},
        {umlauts, true},
        {umlauts + "x", false}, // counted in bytes, not letters
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.valid, IsValidTableFolderName(c.name, MaximumClientTableNameBytes))
            << "name of " << c.name.size() << " bytes: " << c.name;
    // The longest archive name of a client name still fits a folder name.
    EXPECT_EQ(255u, MaximumClientTableNameBytes + std::string("_ARCHIVE_2024-03-09_07-05-03_99").size());
    // The limit is inclusive: 255 bytes pass and 256 do not.
    EXPECT_TRUE(IsValidTableFolderName(std::string(255, 'n'), MaximumTableFolderNameBytes));
    EXPECT_FALSE(IsValidTableFolderName(std::string(256, 'n'), MaximumTableFolderNameBytes));
}
} // namespace NmDatabase
