#pragma once

#include "MediaProcessing/Utilities/Masking/PrivacyMaskGridDefinition.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Grids for the tests of the privacy-mask transforms.
namespace NmMediaProcessing::NmMaskTest
{
// A grid of `rows` strings, one character per column: '0' unmasked, any other digit the selector
// of a method that `methods` registers.
inline CmPrivacyMaskGridDefinition MakeGrid(const std::vector<std::string>& rows,
                                            const std::function<void(CmPrivacyMaskGridDefinition&)>& methods)
{
    CmPrivacyMaskGridDefinition grid(rows.size(), rows.front().size());
    methods(grid);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size(); ++c)
            grid.SetCell(r, c, static_cast<uint8_t>(rows[r][c] - '0'));
    return grid;
}
} // namespace NmMediaProcessing::NmMaskTest
