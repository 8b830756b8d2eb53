/*
 * Reads a mask written as text in two stages: first into counts and plain cell bytes, then into a
 * grid with masking methods. The text is split at semicolons, the leading segment is split at "x"
 * into the two counts, and each later segment up to the row count is checked as one row. Results
 * are handed out after the last check, so a fault leaves the caller's variables untouched.
 */
#include "Toolkits/Framework/Core/PrivacyMaskGridText.h"

#include <sstream>
#include <stdexcept>

namespace NmToolkit
{
namespace
{
constexpr int64_t LargestCount = 9999;

uint32_t ReadDimension(const std::string& text)
{
    std::istringstream stream(text);
    return ParsePrivacyMaskGridDimension(stream);
}
} // namespace

uint32_t ParsePrivacyMaskGridDimension(std::istream& stream)
{
    int64_t count = 0;
    stream >> count;
    // Taken before blanks are skipped, as skipping at the end of the stream can set the fail bit
    // although a number was read.
    const bool number = !stream.fail();
    stream >> std::ws;
    // No count can be negative; a minus sign makes the text no count at all.
    if (!number || !stream.eof() || count < 0)
        throw std::invalid_argument("Size is not a valid integer");
    if (count > LargestCount)
        throw std::invalid_argument("Size is larger than limit: " + std::to_string(LargestCount));
    return static_cast<uint32_t>(count);
}

void ParsePrivacyMaskGridText(const std::string& text, uint32_t& columns, uint32_t& rows, std::vector<uint8_t>& cells)
{
    std::istringstream segments(text);
    std::string size;
    std::getline(segments, size, ';');
    if (size.empty())
        throw std::invalid_argument("Grid size is not specified in the mask");
    std::istringstream sizeText(size);
    std::string columnText;
    std::string rowText;
    std::getline(sizeText, columnText, 'x');
    // Without an "x" the second text stays empty and is refused as a count below.
    std::getline(sizeText, rowText, 'x');
    const uint32_t columnCount = ReadDimension(columnText);
    const uint32_t rowCount = ReadDimension(rowText);
    if ((columnCount == 0) != (rowCount == 0))
        throw std::invalid_argument("Invalid dimension, one and only one dimension is zero");

    std::vector<uint8_t> read;
    std::string row;
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        // At the end of the text getline leaves the string alone, so without clearing, "2x2;10"
        // would count its row twice.
        if (!std::getline(segments, row, ';'))
            row.clear();
        if (row.size() != columnCount)
            throw std::invalid_argument("Not all rows has the number of columns defined in the size");
        for (const char cell : row)
        {
            if (cell != '0' && cell != '1')
                throw std::invalid_argument("A cell contains an invalid value.");
            read.push_back(cell == '1' ? 1 : 0);
        }
    }
    columns = columnCount;
    rows = rowCount;
    cells = std::move(read);
}

NmMediaProcessing::CmPrivacyMaskGridDefinition ParsePrivacyMaskGridConfiguration(const std::string& text)
{
    uint32_t columns = 0;
    uint32_t rows = 0;
    std::vector<uint8_t> cells;
    ParsePrivacyMaskGridText(text, columns, rows, cells);
    // Rows come first here, though the text gives columns first: "8x2" makes a grid of (2, 8).
    NmMediaProcessing::CmPrivacyMaskGridDefinition grid(rows, columns);
    bool methodAdded = false;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
        {
            // Cells lie row after row: with 3 columns, row 1 and column 2 is byte 5. The byte, 0
            // or 1, serves as the selector itself.
            const uint8_t selector = cells[static_cast<size_t>(r) * columns + c];
            if (selector != 0 && !methodAdded)
            {
                grid.AddSolidMethod(1, false, 0, 0, 0);
                methodAdded = true;
            }
            grid.SetCell(r, c, selector);
        }
    return grid;
}
} // namespace NmToolkit
