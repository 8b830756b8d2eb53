#include "Database/ColumnStore/IndexSearch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
struct SmElement
{
    uint64_t m_begin;
    uint64_t m_end;
};

// Time-ordered layouts that do not overlap: gaps, records that touch, empty records, one record.
const std::vector<std::vector<SmElement>> Layouts = {
    {{10, 20}},
    {{10, 20}, {30, 40}, {50, 60}},
    {{10, 20}, {20, 30}, {30, 30}, {30, 45}},
    {{10, 10}, {10, 10}, {14, 18}, {25, 25}, {40, 52}},
    {{5, 6}, {9, 13}, {17, 18}, {18, 26}, {34, 35}, {35, 35}, {60, 61}},
};

// Whatever the hint, even one past the end, the answer is the search's: a reader's last position
// only saves the search.
TEST(IndexSearchTest, HintedSearchAnswersAsTheFullSearch)
{
    for (const std::vector<SmElement>& elements : Layouts)
        for (uint64_t ticks = 0; ticks <= elements.back().m_end + 5; ++ticks)
            for (size_t hint = 0; hint <= elements.size() + 1; ++hint)
                EXPECT_EQ(NmDatabase::FindIndexElementFrom(elements, ticks, hint),
                          NmDatabase::FindIndexElement(elements, ticks))
                    << "ticks " << ticks << ", hint " << hint << ", " << elements.size() << " elements";
}

TEST(IndexSearchTest, HintedSearchOfNoElementsIsTheEnd)
{
    const std::vector<SmElement> none;
    EXPECT_EQ(NmDatabase::FindIndexElementFrom(none, 7, 0), 0U);
    EXPECT_EQ(NmDatabase::FindIndexElementFrom(none, 7, 3), 0U);
}
} // namespace
