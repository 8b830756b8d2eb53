/*
 * Turns a mask grid into lists of cell rectangles, one list per method in use, so that consumers
 * can handle whole blocks and not single cells. The constructor keeps a copy of the grid and, for
 * each selector, takes the largest remaining rectangle and clears its cells until none is left.
 * GetRectangles and GetMethods then only read the finished lists.
 */
#include "MediaProcessing/Utilities/Masking/PrivacyMaskSettings.h"

#include <set>
#include <stdexcept>
#include <utility>

namespace NmMediaProcessing
{
namespace
{
using Cells = std::vector<std::vector<uint8_t>>;

struct SmFoundRectangle
{
    // Stays 0 when no cell holds the selector, which ends the caller's search.
    int32_t area = 0;
    SmCellRectangle rectangle;
};

// Largest rectangle in a histogram, one row at a time. Among equal areas the first one met wins:
// rows top to bottom, then columns left to right; callers rely on that order.
SmFoundRectangle FindLargestRectangle(const Cells& cells, uint8_t selector)
{
    SmFoundRectangle best;
    if (cells.empty())
        return best;
    const size_t width = cells.front().size();
    // The extra last column stays 0 and forces every open rectangle to close at the right edge.
    std::vector<int32_t> heights(width + 1, 0);
    std::vector<std::pair<int32_t, int32_t>> stack; // start column, height below
    for (size_t row = 0; row < cells.size(); ++row)
    {
        // Each height counts the matching cells that end at this row, going upwards; a cell with
        // another selector restarts it at 0.
        for (size_t column = 0; column < width; ++column)
            heights[column] = cells[row][column] == selector ? heights[column] + 1 : 0;
        stack.clear();
        int32_t top = 0;
        // Heights 1, 2, 2 with the final 0 push (0, 0) and (1, 1). At column 3 the first pop gives
        // (3 - 1) * 2 = 4, the second (3 - 0) * 1 = 3, so the block two columns wide and two rows
        // high wins.
        for (size_t column = 0; column <= width; ++column)
        {
            const int32_t value = heights[column];
            const auto c = static_cast<int32_t>(column);
            if (value > top)
            {
                stack.emplace_back(c, top);
                top = value;
            }
            else if (value < top)
            {
                std::pair<int32_t, int32_t> popped;
                while (value < top)
                {
                    popped = stack.back();
                    stack.pop_back();
                    const int32_t area = (c - popped.first) * top;
                    if (area > best.area)
                    {
                        const auto r = static_cast<int32_t>(row);
                        best.area = area;
                        best.rectangle = {static_cast<uint64_t>(popped.first), static_cast<uint64_t>(r),
                                          static_cast<uint64_t>(c - 1), static_cast<uint64_t>(r - top + 1)};
                    }
                    top = popped.second;
                }
                // The lower bar reaches back to where the last popped one began: for heights 2, 1
                // the entry keeps start column 0, and the rectangle of height 1 spans both
                // columns.
                top = value;
                if (value != 0)
                    stack.push_back(popped);
            }
        }
    }
    return best;
}
} // namespace

SmPrivacyMaskSettings::SmPrivacyMaskSettings(const CmPrivacyMaskGridDefinition& definition)
    : grid(definition)
{
    const auto [columns, rows] = grid.GetSize();
    Cells cells(rows, std::vector<uint8_t>(columns));
    std::set<uint8_t> selectors;
    for (uint64_t row = 0; row < rows; ++row)
        for (uint64_t column = 0; column < columns; ++column)
            selectors.insert(cells[row][column] = grid.GetCell(row, column));
    // Selector 0 must go: cleared cells become 0, so a search for it would find the same rectangle
    // forever.
    selectors.erase(0);

    for (const uint8_t selector : selectors)
    {
        std::vector<SmCellRectangle> found;
        for (auto next = FindLargestRectangle(cells, selector); next.area != 0;
             next = FindLargestRectangle(cells, selector))
        {
            const SmCellRectangle& r = next.rectangle;
            found.push_back(r);
            // Clearing keeps the rectangles from overlapping and makes the search end, as each
            // round removes at least one cell.
            for (uint64_t row = r.firstRow; row <= r.lastRow; ++row)
                for (uint64_t column = r.firstColumn; column <= r.lastColumn; ++column)
                    cells[row][column] = 0;
        }
        MethodPtr method;
        try
        {
            method = grid.GetMethod(selector);
        }
        catch (const std::invalid_argument&)
        {
            throw std::logic_error("Grid definition is supposed to contain a method for each selector in the grid");
        }
        rectangles[method] = std::move(found);
    }
}

void SmPrivacyMaskSettings::GetRectangles(uint8_t selector, std::vector<SmCellRectangle>& output) const
{
    // A selector without cells in the grid has no entry, and the output then keeps its previous
    // contents.
    for (const auto& [method, list] : rectangles)
        if (method->GetSelector() == selector)
        {
            output = list;
            return;
        }
}

void SmPrivacyMaskSettings::GetMethods(uint32_t kind, bool removableMasksLifted, std::vector<MethodPtr>& methods) const
{
    // Matches are appended to what the list already holds. Registered methods that no cell uses do
    // not appear.
    for (const auto& [method, list] : rectangles)
        if (method->GetKind() == kind && !(removableMasksLifted && method->IsRemovable()))
            methods.push_back(method);
}
} // namespace NmMediaProcessing
