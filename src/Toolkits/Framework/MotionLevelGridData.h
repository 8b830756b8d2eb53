#pragma once

#include "Toolkits/Framework/Data.h"

#include <vector>

namespace NmToolkit
{
// A motion-level grid: the analysed image divided into columns x rows cells.
class ImMotionLevelGridData : public ImData
{
public:
    // Cells across the image width.
    virtual uint64_t GetGridColumnCount() const = 0;
    // Cells down the image height.
    virtual uint64_t GetGridRowCount() const = 0;
    virtual uint64_t GetImageWidth() const = 0;
    virtual uint64_t GetImageHeight() const = 0;
    // Between 0 and 1.
    virtual double GetSensitivity() const = 0;
    // Columns x rows values, row by row from the top row, each row from left to right.
    virtual const std::vector<uint64_t>& GetCells() const = 0;
};
} // namespace NmToolkit
