/*
 * Compares the event texts, line breaks included, with literal copies, in one table of cases for
 * each of the three functions. Ids that belong to another function are among the cases and must
 * give an empty string.
 */
#include "Database/ClientErrors/EventTexts.h"

#include <gtest/gtest.h>

using namespace NmDatabase;

TEST(EventTexts, FixedTextsByEventId)
{
    // 5014 is a table event, so this function must not know it; 5116 is the text without closing
    // line breaks.
    struct
    {
        uint32_t id;
        const char* text;
    } const cases[] = {
        {5001, "Listing banks currently added to database failed!\n\n"},
        {5100, "Checking whether bank has at least one table failed!\n\n"},
        {5116, "Checking whether bank has data failed"},
        {5014, ""},
        {0, ""},
    };
    // The comparison goes by content, as one side is a std::string; the id is printed when it
    // fails.
    for (const auto& c : cases)
        EXPECT_EQ(c.text, GetEventText(c.id)) << c.id;
}

TEST(EventTexts, TableTextsWithAndWithoutName)
{
    // 5001 and 5118 have texts only in the other two functions.
    struct
    {
        uint32_t id;
        const char* name;
        const char* text;
    } const cases[] = {
        {5014, "", "Getting disk usage of table failed!\n\n"},
        {5014, "cam1", "Getting disk usage of table 'cam1' failed!\n\n"},
        {5015, "cam1", "Beginning buffering records of table 'cam1' failed!\n\n"},
        {5093, "", "Getting meta data of table failed!\n\n"},
        {5094, "cam1", "Setting meta data of table 'cam1' failed!\n\n"},
        {5102, "cam1", "Clearing buffer of table 'cam1' failed!\n\n"},
        {5001, "cam1", ""},
        {5118, "cam1", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, GetTableEventText(c.id, c.name)) << c.id << " " << c.name;
}

// Name and origin share one pair of quotes; without a name only the closing quote is left.
TEST(EventTexts, TextsAtATimeQuoteNameAndOriginTogether)
{
    struct
    {
        uint32_t id;
        const char* name;
        const char* text;
    } const cases[] = {
        {5118, "cam1", "Breaking sequence of table 'cam1 from 12:00' failed!\n\n"},
        {5118, "", "Breaking sequence of table from 12:00' failed!\n\n"},
        {5016, "cam1", "Committing records of table 'cam1 from 12:00' failed!\n\n"},
        {5016, "", "Committing records of table from 12:00' failed!\n\n"},
        {5014, "cam1", ""},
    };
    // One origin serves all cases; the last id has a text only in the form without origin.
    for (const auto& c : cases)
        EXPECT_EQ(c.text, GetTableEventText(c.id, c.name, "12:00")) << c.id << " " << c.name;
}
