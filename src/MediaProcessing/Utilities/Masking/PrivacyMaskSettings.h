#pragma once

#include "MediaProcessing/Utilities/Masking/PrivacyMaskGridDefinition.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace NmMediaProcessing
{
// A rectangle of grid cells, all bounds inclusive; rows count from the top. The field order is
// the one stored settings and peers use.
struct SmCellRectangle
{
    uint64_t firstColumn = 0;
    uint64_t lastRow = 0;
    uint64_t lastColumn = 0;
    uint64_t firstRow = 0;

    bool operator==(const SmCellRectangle&) const = default;
};

// A grid definition together with its decomposition: for every method used in the grid, disjoint
// rectangles of cells, each as large as possible, that together cover exactly the method's cells.
// Transforms copy what they need out of it, so it may be dropped once they are built.
struct SmPrivacyMaskSettings
{
    using MethodPtr = std::shared_ptr<const CmPrivacyMaskGridDefinition::Method>;

    // Throws std::logic_error when a cell holds a selector without a method.
    explicit SmPrivacyMaskSettings(const CmPrivacyMaskGridDefinition& definition);

    // Replaces `output` with the rectangles of the method of `selector`; leaves it as it was when
    // no cell holds that selector.
    void GetRectangles(uint8_t selector, std::vector<SmCellRectangle>& output) const;
    // Appends the methods of one kind, in map order, without the removable ones when removable
    // masks are lifted.
    void GetMethods(uint32_t kind, bool removableMasksLifted, std::vector<MethodPtr>& methods) const;

    CmPrivacyMaskGridDefinition grid;
    // Keyed by the method object, so the order is address order, not selector order.
    std::map<MethodPtr, std::vector<SmCellRectangle>> rectangles;
};
} // namespace NmMediaProcessing
