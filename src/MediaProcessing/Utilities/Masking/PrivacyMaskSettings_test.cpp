/*
 * Checks how the settings split a grid into rectangles, using small grids written as rows of
 * digits. Fixed grids pin results that can be worked out by hand, the behaviour without a masked
 * cell, and the choice of methods by kind. The random test then replays the split with a slow
 * search: it takes the largest rectangle, blanks its cells and searches again until none is left.
 * Rectangles are compared as ordered lists, so the order in which equal areas are taken counts
 * too.
 */
#include "MediaProcessing/Utilities/Masking/PrivacyMaskSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
using NmMediaProcessing::CmPrivacyMaskGridDefinition;
using NmMediaProcessing::SmCellRectangle;
using NmMediaProcessing::SmPrivacyMaskSettings;
using Grid = CmPrivacyMaskGridDefinition;
using Cells = std::vector<std::vector<uint8_t>>;
using Rectangles = std::vector<SmCellRectangle>;

// Rows of '0'..'9'; selector 1 solid, 2 blurry, 3 removable blurry.
Grid MakeGrid(const std::vector<std::string>& rows)
{
    Grid grid(rows.size(), rows.empty() ? 0 : rows.front().size());
    // All three methods are registered even when no digit uses them, so the tests can tell a
    // method held by cells from one merely defined.
    grid.AddSolidMethod(1, false, 255, 0, 0);
    grid.AddBlurryMethod(2, false, 50);
    grid.AddBlurryMethod(3, true, 20);
    for (size_t row = 0; row < rows.size(); ++row)
        for (size_t column = 0; column < rows[row].size(); ++column)
            grid.SetCell(row, column, static_cast<uint8_t>(rows[row][column] - '0'));
    return grid;
}

Rectangles RectanglesOf(const SmPrivacyMaskSettings& settings, uint8_t selector)
{
    // GetRectangles leaves its output alone for a selector that no cell holds, so starting empty
    // makes that case return an empty list.
    Rectangles found;
    settings.GetRectangles(selector, found);
    return found;
}

// The largest all-`selector` rectangle, searched over every bottom-right corner and height. Of
// equal areas the winner is the one whose last row comes first, then whose last column comes
// first, then the taller one.
SmCellRectangle BruteLargest(const Cells& cells, uint8_t selector, uint64_t& area)
{
    const size_t rows = cells.size(), columns = rows ? cells[0].size() : 0;
    // run[r][c]: how many cells holding `selector` end at (r, c) going left.
    std::vector<std::vector<uint64_t>> run(rows, std::vector<uint64_t>(columns, 0));
    // For selector 1 the row 1101 gives runs of 1, 2, 0 and 1.
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < columns; ++c)
            run[r][c] = cells[r][c] == selector ? (c ? run[r][c - 1] : 0) + 1 : 0;
    // An area still 0 at the end tells the caller that no cell holds the selector; the returned
    // rectangle then means nothing.
    area = 0;
    SmCellRectangle best;
    for (size_t r2 = 0; r2 < rows; ++r2)
        for (size_t c2 = 0; c2 < columns; ++c2)
        {
            uint64_t width = run[r2][c2];
            // The index is unsigned: starting at r2 + 1 and decrementing inside the test lets the
            // body see r2 first and 0 last, without a wrapped value.
            for (size_t r1 = r2 + 1; r1-- > 0 && width != 0;)
            {
                width = std::min(width, run[r1][c2]);
                const uint64_t size = (r2 - r1 + 1) * width;
                // Going up from one corner, runs of 4 and then 2 give 4 x 1 and 2 x 2, both of
                // area 4, and the later, taller one replaces the first. At another corner an equal
                // area changes nothing, so the corner met first keeps its place.
                const bool sameCorner = area != 0 && best.lastRow == r2 && best.lastColumn == c2;
                if (width != 0 && (size > area || (size == area && sameCorner)))
                {
                    area = size;
                    // A run reaches back to column 0 at most, so width is no more than c2 + 1 and
                    // the first column cannot fall below 0.
                    best = {c2 - width + 1, r2, c2, r1};
                }
            }
        }
    return best;
}

TEST(PrivacyMaskSettings, DecomposesTheCasesWithAKnownAnswer)
{
    const struct
    {
        const char* what;
        std::vector<std::string> rows;
        // The numbers are first column, last row, last column, first row: {1, 4, 4, 2} is columns
        // 1 to 4 of rows 2 to 4.
        Rectangles expected;
    } cases[] = {
        {"one cell", {"1"}, {{0, 0, 0, 0}}},
        {"3 x 4 block", {"000000", "000000", "011110", "011110", "011110", "000000"}, {{1, 4, 4, 2}}},
        // Row 0 and column 0 both have area 3; the row is met first.
        {"L-shape", {"111", "100", "100"}, {{0, 0, 2, 0}, {0, 2, 0, 1}}},
        {"checkerboard", {"101", "010"}, {{0, 0, 0, 0}, {2, 0, 2, 0}, {1, 1, 1, 1}}},
    };
    for (const auto& c : cases)
    {
        const SmPrivacyMaskSettings settings(MakeGrid(c.rows));
        EXPECT_EQ(c.expected, RectanglesOf(settings, 1)) << c.what;
        // The two blurry methods are registered but held by no cell, so they must not get an
        // entry.
        EXPECT_EQ(1u, settings.rectangles.size()) << c.what;
    }
}

TEST(PrivacyMaskSettings, AnEmptyGridHasNoEntries)
{
    for (const auto& rows : {std::vector<std::string>{}, std::vector<std::string>{"000", "000"}})
    {
        const SmPrivacyMaskSettings settings(MakeGrid(rows));
        EXPECT_TRUE(settings.rectangles.empty());
        std::vector<SmPrivacyMaskSettings::MethodPtr> methods;
        settings.GetMethods(Grid::method_solid, false, methods);
        settings.GetMethods(Grid::method_blurry, false, methods);
        EXPECT_TRUE(methods.empty());
        // A list that is not empty shows the difference between an output left alone and one that
        // was cleared.
        const Rectangles untouched{{1, 2, 3, 4}};
        Rectangles output = untouched;
        settings.GetRectangles(1, output);
        EXPECT_EQ(untouched, output);
    }
}

TEST(PrivacyMaskSettings, MethodsFollowKindAndLiftedRemovableMasks)
{
    const Grid grid = MakeGrid({"1122", "1133"});
    const SmPrivacyMaskSettings settings(grid);
    const auto methods = [&](uint32_t kind, bool lifted)
    {
        std::vector<SmPrivacyMaskSettings::MethodPtr> found{nullptr}; // appended to, never cleared
        settings.GetMethods(kind, lifted, found);
        std::vector<int> selectors;
        for (const auto& m : found)
            selectors.push_back(m ? m->GetSelector() : -1);
        // The methods come in address order, which can differ between runs, so only the sorted
        // selectors can be compared.
        std::sort(selectors.begin(), selectors.end());
        return selectors;
    };
    EXPECT_EQ((std::vector<int>{-1, 1}), methods(Grid::method_solid, true));
    EXPECT_EQ((std::vector<int>{-1, 2, 3}), methods(Grid::method_blurry, false));
    EXPECT_EQ((std::vector<int>{-1, 2}), methods(Grid::method_blurry, true));
    // The entries share the definition's method objects.
    EXPECT_EQ(1u, settings.rectangles.count(grid.GetMethod(2)));
    EXPECT_EQ((Rectangles{{0, 1, 1, 0}}), RectanglesOf(settings, 1));
    EXPECT_EQ((Rectangles{{2, 1, 3, 1}}), RectanglesOf(settings, 3));
}

// Random grids against the exhaustive model: per selector, each rectangle is the largest left
// after taking the earlier ones, they are disjoint, and together they cover exactly its cells.
TEST(PrivacyMaskSettings, MatchesTheExhaustiveModelOnRandomGrids)
{
    // The fixed seed gives the same grids on each run, so a reported round can be repeated.
    std::mt19937 random(72);
    for (int round = 0; round < 60; ++round)
    {
        const bool large = round % 10 == 0;
        const size_t rows = large ? 64 : 1 + random() % 14, columns = large ? 64 : 1 + random() % 14;
        Cells cells(rows, std::vector<uint8_t>(columns, 0));
        if (large) // a few overlapping blocks, as real masks are drawn
            for (int block = 0; block < 6; ++block)
            {
                const size_t r = random() % rows, c = random() % columns;
                // The height is at most rows - r and the width at most columns - c, so a block
                // stays inside the grid.
                const size_t h = 1 + random() % (rows - r), w = 1 + random() % (columns - c);
                const auto selector = static_cast<uint8_t>(1 + random() % 3);
                for (size_t y = r; y < r + h; ++y)
                    for (size_t x = c; x < c + w; ++x)
                        cells[y][x] = selector;
            }
        else
            for (auto& row : cells)
                for (auto& cell : row)
                    cell = static_cast<uint8_t>(random() % 4 == 0 ? 0 : random() % 3 + 1);
        std::vector<std::string> text;
        for (const auto& row : cells)
        {
            text.emplace_back();
            for (const uint8_t cell : row)
                text.back().push_back(static_cast<char>('0' + cell));
        }
        const SmPrivacyMaskSettings settings(MakeGrid(text));

        size_t entries = 0;
        for (uint8_t selector = 1; selector <= 3; ++selector)
        {
            // Each selector starts from the full grid again, since its rectangles depend on its
            // own cells alone.
            Cells working = cells;
            uint64_t area = 0;
            Rectangles expected;
            // Each rectangle found blanks at least one cell, so the search runs out of cells and
            // ends with area 0.
            for (auto next = BruteLargest(working, selector, area); area != 0;
                 next = BruteLargest(working, selector, area))
            {
                expected.push_back(next);
                for (uint64_t r = next.firstRow; r <= next.lastRow; ++r)
                    for (uint64_t c = next.firstColumn; c <= next.lastColumn; ++c)
                        working[r][c] = 0; // also proves disjointness: a later one needs all-selector cells
            }
            // Adds 1 for a selector that has cells, giving the number of map entries expected
            // below.
            entries += !expected.empty();
            for (const auto& row : working)
                for (const uint8_t cell : row)
                    ASSERT_NE(selector, cell) << "round " << round;
            ASSERT_EQ(expected, RectanglesOf(settings, selector)) << "round " << round << " selector " << int(selector);
        }
        EXPECT_EQ(entries, settings.rectangles.size()) << "round " << round;
    }
}
} // namespace
