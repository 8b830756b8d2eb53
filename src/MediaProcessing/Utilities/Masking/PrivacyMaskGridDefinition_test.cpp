/*
 * Checks the grid definition through its public interface: refused calls, the counters behind
 * IsEmpty, sizes and method properties, and copying. ExpectSame compares two definitions by all
 * that can be read from them, and MaskedGrid supplies the small grid that the misuse and copy
 * tests start from. The misuse cases each work on a new copy, while the counter steps share one
 * grid and depend on their order.
 */
#include "MediaProcessing/Utilities/Masking/PrivacyMaskGridDefinition.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace
{
using NmMediaProcessing::CmPrivacyMaskGridDefinition;
using Grid = CmPrivacyMaskGridDefinition;

// Everything a reader can see of a definition: size, cells, emptiness and which method objects
// the selectors name.
void ExpectSame(const Grid& expected, const Grid& actual)
{
    // A size mismatch must end the comparison here, since the loops below use the expected size
    // and GetCell would throw on a smaller actual grid. ASSERT_EQ leaves only this helper, not the
    // test that called it.
    ASSERT_EQ(expected.GetSize(), actual.GetSize());
    for (uint64_t row = 0; row < expected.GetSize().second; ++row)
        for (uint64_t column = 0; column < expected.GetSize().first; ++column)
            EXPECT_EQ(expected.GetCell(row, column), actual.GetCell(row, column)) << row << ", " << column;
    EXPECT_EQ(expected.IsEmpty(false), actual.IsEmpty(false));
    EXPECT_EQ(expected.IsEmpty(true), actual.IsEmpty(true));
    // An int counter is needed: a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int selector = 1; selector < 256; ++selector)
    {
        // Turns the exception for an unregistered selector into null, so two definitions agree
        // when both lack the method. Otherwise the addresses are compared, which demands the same
        // shared object and not merely equal settings.
        const auto find = [&](const Grid& grid) -> const void*
        {
            try
            {
                return grid.GetMethod(static_cast<uint8_t>(selector)).get();
            }
            catch (const std::invalid_argument&)
            {
                return nullptr;
            }
        };
        EXPECT_EQ(find(expected), find(actual)) << "selector " << selector;
    }
}

// Two rows of three columns; selector 1 removable solid, 3 non-removable blurry, cell (0, 0) = 3.
Grid MaskedGrid()
{
    // The selectors skip 2, so later cases can't pass by treating selectors as consecutive
    // positions.
    Grid grid(2, 3);
    grid.AddSolidMethod(1, true, 10, 20, 30);
    grid.AddBlurryMethod(3, false, 40);
    grid.SetCell(0, 0, 3);
    return grid;
}

TEST(PrivacyMaskGridDefinition, MisuseIsRefusedAndChangesNothing)
{
    // The last valid cell is (1, 2) and the registered selectors are 1 and 3, so row 2, column 3
    // and selector 7 each lie outside. The exact message tells which check refused the call.
    const struct
    {
        const char* what;
        std::function<void(Grid&)> operation;
        const char* message;
    } cases[] = {
        {"row past the end", [](Grid& g) { g.GetCell(2, 0); }, "Row index is out of range"},
        {"column past the end", [](Grid& g) { g.GetCell(0, 3); }, "Column index is out of range"},
        {"row is checked first", [](Grid& g) { g.GetCell(5, 7); }, "Row index is out of range"},
        {"masked test of a row past the end", [](Grid& g) { g.IsCellMasked(2, 0); }, "Row index is out of range"},
        {"write past the last column", [](Grid& g) { g.SetCell(1, 3, 1); }, "Column index is out of range"},
        {"write past the last row", [](Grid& g) { g.SetCell(2, 0, 0); }, "Row index is out of range"},
        {"write of an unregistered selector", [](Grid& g) { g.SetCell(0, 0, 7); },
         "Method doesn't exist with the given selector."},
        {"method of an unregistered selector", [](Grid& g) { g.GetMethod(7); },
         "Method doesn't exist with given selector"},
        {"method of selector 0", [](Grid& g) { g.GetMethod(0); }, "Method doesn't exist with given selector"},
        {"solid method under 0", [](Grid& g) { g.AddSolidMethod(0, false, 1, 2, 3); }, "Method selector can not be 0"},
        {"blurry method under 0", [](Grid& g) { g.AddBlurryMethod(0, false, 5); }, "Method selector can not be 0"},
        {"second method under a selector", [](Grid& g) { g.AddBlurryMethod(1, false, 5); },
         "A method with the same selector already exists"},
        {"second solid method under a selector", [](Grid& g) { g.AddSolidMethod(3, true, 0, 0, 0); },
         "A method with the same selector already exists"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Kept apart from the grid under test, so a partial change by the refused call shows up as
        // a difference.
        const Grid before = MaskedGrid();
        Grid grid = before;
        try
        {
            c.operation(grid);
            // ADD_FAILURE records the failure without leaving the test, so the state is still
            // compared below and the remaining cases run.
            ADD_FAILURE() << "no error";
        }
        catch (const std::invalid_argument& error)
        {
            EXPECT_STREQ(c.message, error.what());
        }
        ExpectSame(before, grid);
    }
}

// Traces the masked and non-removable counters: 1/0 after the first step, 2/1 after the second,
// 1/0 once the cell is cleared, then 1/1 when the removable cell is overwritten. Writing the same
// value again must stay at 1/1; a write that forgot to take off the old value would give 2/2 and
// show up when the cell is cleared later.
TEST(PrivacyMaskGridDefinition, CountersFollowEveryWrite)
{
    Grid grid(2, 3);
    grid.AddSolidMethod(1, true, 0, 0, 0);
    grid.AddBlurryMethod(2, false, 50);
    // Each step, then whether the grid is empty without and with removable masks lifted.
    const struct
    {
        const char* what;
        std::function<void()> step;
        bool empty;
        bool emptyWhenLifted;
    } steps[] = {
        {"removable cell", [&] { grid.SetCell(0, 0, 1); }, false, true},
        {"non-removable cell", [&] { grid.SetCell(0, 1, 2); }, false, false},
        {"non-removable cell cleared", [&] { grid.SetCell(0, 1, 0); }, false, true},
        {"removable overwritten by non-removable", [&] { grid.SetCell(0, 0, 2); }, false, false},
        {"same value written again", [&] { grid.SetCell(0, 0, 2); }, false, false},
        {"non-removable overwritten by removable", [&] { grid.SetCell(0, 0, 1); }, false, true},
        {"last masked cell cleared", [&] { grid.SetCell(0, 0, 0); }, true, true},
        {"clearing a clear cell", [&] { grid.SetCell(1, 1, 0); }, true, true},
        {"masked cells before resizing",
         [&]
         {
             grid.SetCell(1, 2, 2);
             grid.SetCell(1, 1, 1);
         },
         false, false},
        {"resize clears cells and counters", [&] { grid.SetSize(3, 4); }, true, true},
        {"methods survive the resize", [&] { grid.SetCell(2, 3, 2); }, false, false},
    };
    // The steps capture the grid by reference and build on one another, so they can't be reordered
    // or run alone.
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.what);
        s.step();
        EXPECT_EQ(s.empty, grid.IsEmpty(false));
        EXPECT_EQ(s.emptyWhenLifted, grid.IsEmpty(true));
    }
    EXPECT_EQ((std::pair<uint64_t, uint64_t>(4, 3)), grid.GetSize());
    // Cells (1, 2) and (1, 1) were masked before the resize and also exist in the new 3 x 4 grid,
    // so this shows that their old contents are gone and only (2, 3) is masked.
    for (uint64_t row = 0; row < 3; ++row)
        for (uint64_t column = 0; column < 4; ++column)
            EXPECT_EQ(row == 2 && column == 3, grid.IsCellMasked(row, column)) << row << ", " << column;
}

TEST(PrivacyMaskGridDefinition, SizesAndMethods)
{
    const Grid empty;
    EXPECT_EQ((std::pair<uint64_t, uint64_t>(0, 0)), empty.GetSize());
    // A 0 x 0 grid has no valid index, so even (0, 0) is refused.
    EXPECT_THROW(empty.GetCell(0, 0), std::invalid_argument);
    EXPECT_TRUE(empty.IsEmpty(false));
    EXPECT_TRUE(empty.IsEmpty(true));

    // Columns come first in the size; rows and columns are not interchangeable.
    Grid grid(2, 5);
    EXPECT_EQ((std::pair<uint64_t, uint64_t>(5, 2)), grid.GetSize());
    EXPECT_EQ(0, grid.GetCell(1, 4));
    // Cell (4, 1) would exist if rows and columns were swapped.
    EXPECT_THROW(grid.GetCell(4, 1), std::invalid_argument);

    // Level 250 is above the limit and must read back as 100; the next method sits exactly on the
    // limit and must stay unchanged.
    grid.AddBlurryMethod(5, false, 250);
    grid.AddBlurryMethod(6, true, 100);
    grid.AddSolidMethod(7, true, 1, 2, 3);
    const auto blurry = std::dynamic_pointer_cast<const Grid::Blurry>(grid.GetMethod(5));
    ASSERT_TRUE(blurry);
    EXPECT_EQ(Grid::method_blurry, blurry->GetKind());
    EXPECT_EQ(5, blurry->GetSelector());
    EXPECT_FALSE(blurry->IsRemovable());
    EXPECT_EQ(100u, blurry->GetLevel());
    EXPECT_EQ(100u, std::dynamic_pointer_cast<const Grid::Blurry>(grid.GetMethod(6))->GetLevel());
    EXPECT_EQ(100u, Grid::Blurry(9, false, 101).GetLevel());
    EXPECT_EQ(0u, Grid::Blurry(9, false, 0).GetLevel());
    const auto solid = std::dynamic_pointer_cast<const Grid::Solid>(grid.GetMethod(7));
    ASSERT_TRUE(solid);
    EXPECT_EQ(Grid::method_solid, solid->GetKind());
    EXPECT_TRUE(solid->IsRemovable());
    EXPECT_EQ(1, solid->GetRed());
    EXPECT_EQ(2, solid->GetGreen());
    EXPECT_EQ(3, solid->GetBlue());

    grid.SetCell(1, 4, 7);
    EXPECT_TRUE(grid.IsCellMasked(1, 4));
    // Same column, other row: a write that ignored the row would mask this cell too.
    EXPECT_FALSE(grid.IsCellMasked(0, 4));
}

TEST(PrivacyMaskGridDefinition, CopiesShareMethodsButNotCells)
{
    const Grid original = MaskedGrid();
    Grid copy(original);
    ExpectSame(original, copy);
    EXPECT_EQ(original.GetMethod(3), copy.GetMethod(3));
    // Writes to the copy after comparing, so that shared cell storage would show in the original.
    copy.SetCell(1, 1, 1);
    EXPECT_EQ(0, original.GetCell(1, 1));
    copy.AddSolidMethod(9, false, 0, 0, 0);
    EXPECT_THROW(original.GetMethod(9), std::invalid_argument);

    // CopyTo replaces the target's methods and cells; onto itself it keeps everything.
    Grid target(7, 7);
    target.AddSolidMethod(4, false, 0, 0, 0);
    target.SetCell(6, 6, 4);
    original.CopyTo(target);
    ExpectSame(original, target);
    copy.CopyTo(copy);
    EXPECT_EQ(1, copy.GetCell(1, 1));
    EXPECT_NE(nullptr, copy.GetMethod(9));

    Grid moved(std::move(copy));
    EXPECT_EQ(1, moved.GetCell(1, 1));
    // Cell (0, 0) still holds the non-removable selector 3, so the counters must have come along
    // with the cells.
    EXPECT_FALSE(moved.IsEmpty(true));
}
} // namespace
