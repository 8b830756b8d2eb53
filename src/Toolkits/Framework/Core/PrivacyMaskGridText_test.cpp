/*
 * Checks the mask text reader at both levels: the grid it builds and the raw counts and bytes
 * beneath. Good texts are turned into grids and written back as rows of digits for comparison with
 * the expected ones; faulty texts must throw with the exact reason. The last test calls the lower
 * functions directly and shows that a refusal leaves earlier results in place.
 */
#include "Toolkits/Framework/Core/PrivacyMaskGridText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using NmMediaProcessing::CmPrivacyMaskGridDefinition;
using NmToolkit::ParsePrivacyMaskGridConfiguration;

namespace
{
// The grid's cells as rows of "0" and "1" joined by ";".
std::string Cells(const CmPrivacyMaskGridDefinition& grid)
{
    // The size comes as columns, then rows, the reverse of the order the grid is constructed with.
    const auto [columns, rows] = grid.GetSize();
    std::string text;
    for (uint64_t r = 0; r < rows; ++r)
    {
        if (r > 0)
            text += ";";
        // The digit is the selector itself, which works because the reader uses only 0 and 1.
        for (uint64_t c = 0; c < columns; ++c)
            text += static_cast<char>('0' + grid.GetCell(r, c));
    }
    return text;
}
} // namespace

TEST(PrivacyMaskGridText, ReadsTheGridItDescribes)
{
    // Some rows show what is dropped: "0x0;101" has no rows to read, and of
    // "2x1;10;trailing;segments" only "10" counts.
    const struct
    {
        std::string text;
        uint64_t columns;
        uint64_t rows;
        std::string cells;
    } cases[] = {
        {"0x0", 0, 0, ""},
        {"0x0;101", 0, 0, ""},
        {"2x2;10;01", 2, 2, "10;01"},
        {"2x2;00;00", 2, 2, "00;00"},
        {"3x1;011", 3, 1, "011"},
        {"1x3;1;0;1", 1, 3, "1;0;1"},
        {" 2 x\t2 ;11;11", 2, 2, "11;11"}, // blanks around the counts
        {"+2x2;01;10", 2, 2, "01;10"},     // a sign is part of a number
        {"2x2x9;10;01", 2, 2, "10;01"},    // text after a second x is ignored
        {"2x1;10;trailing;segments", 2, 1, "10"},
        {"9999x1;" + std::string(9999, '1'), 9999, 1, std::string(9999, '1')},
    };
    for (const auto& c : cases)
    {
        // Cuts the label short, as the longest text has over 10000 characters.
        SCOPED_TRACE(c.text.substr(0, 40));
        const CmPrivacyMaskGridDefinition grid = ParsePrivacyMaskGridConfiguration(c.text);
        EXPECT_EQ(std::make_pair(c.columns, c.rows), grid.GetSize());
        EXPECT_EQ(c.cells, Cells(grid));
        // Masked cells use one solid black method, not removable, under selector 1.
        const bool masked = c.cells.find('1') != std::string::npos;
        EXPECT_EQ(!masked, grid.IsEmpty(false));
        EXPECT_EQ(!masked, grid.IsEmpty(true));
        if (masked)
        {
            const auto method = grid.GetMethod(1);
            ASSERT_NE(nullptr, method);
            ASSERT_EQ(CmPrivacyMaskGridDefinition::method_solid, method->GetKind());
            // The cast is unchecked; the kind asserted above is what makes it valid.
            const auto& solid = static_cast<const CmPrivacyMaskGridDefinition::Solid&>(*method);
            EXPECT_FALSE(solid.IsRemovable());
            EXPECT_EQ(0, solid.GetRed() + solid.GetGreen() + solid.GetBlue());
        }
        else
            EXPECT_THROW(grid.GetMethod(1), std::invalid_argument) << "a grid without masked cells has no method";
    }
}

TEST(PrivacyMaskGridText, RefusesFaultyTextsWithTheReason)
{
    const std::string sizeInvalid = "Size is not a valid integer";
    const std::string rowLength = "Not all rows has the number of columns defined in the size";
    // Some faults overlap, so the reason shows which check came first: 99999999999999999999 does
    // not fit 64 bits and fails as a number before the limit is reached, and "10000x1" fails on
    // its count before its row is measured.
    const struct
    {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "Grid size is not specified in the mask"},
        {";10;01", "Grid size is not specified in the mask"},
        {"2;10", sizeInvalid},
        {"x2;10;01", sizeInvalid},
        {"2x;10;01", sizeInvalid},
        {"2ax2;10;01", sizeInvalid},
        {"2x2b;10;01", sizeInvalid},
        {"1.5x2;1;1", sizeInvalid},
        {"-1x2;1;1", sizeInvalid},
        {"2x-2;10;01", sizeInvalid},
        {"99999999999999999999x1;1", sizeInvalid},
        {"10000x1;0000000000", "Size is larger than limit: 9999"},
        {"1x10000;1", "Size is larger than limit: 9999"},
        {"8x0;", "Invalid dimension, one and only one dimension is zero"},
        {"0x3;", "Invalid dimension, one and only one dimension is zero"},
        {"2x2;10", rowLength},
        {"2x2;10;", rowLength},
        {"2x2;10;011", rowLength},
        {"2x2;1 ;00", "A cell contains an invalid value."},
        {"2x2;1a;00", "A cell contains an invalid value."},
        // The counts promise 100 million cells; only what the text holds is read.
        {"9999x9999;", rowLength},
        {"9999x9999;" + std::string(9999, '0') + ";" + std::string(9998, '0'), rowLength},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 40));
        try
        {
            ParsePrivacyMaskGridConfiguration(c.text);
            // Reached when the text was accepted, which would otherwise pass unnoticed.
            ADD_FAILURE() << "no error";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_EQ(c.reason, e.what());
        }
    }
}

TEST(PrivacyMaskGridText, TextReaderGivesCountsAndCellBytes)
{
    // Starting values that the text does not give, so the outputs are seen to be overwritten
    // rather than appended to.
    uint32_t columns = 7;
    uint32_t rows = 7;
    std::vector<uint8_t> cells = {9};
    NmToolkit::ParsePrivacyMaskGridText("3x2;100;011", columns, rows, cells);
    EXPECT_EQ(3u, columns);
    EXPECT_EQ(2u, rows);
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 1, 1}), cells);

    // A refused text leaves the outputs as they were.
    EXPECT_THROW(NmToolkit::ParsePrivacyMaskGridText("3x2;100;01", columns, rows, cells), std::invalid_argument);
    // Three cells were already read when the second row failed; six in the output show that the
    // partial result was not handed out.
    EXPECT_EQ(3u, columns);
    EXPECT_EQ(6u, cells.size());

    // Blanks on both sides are accepted, the trailing one because it is skipped before the end of
    // the stream is tested.
    std::istringstream count(" 42 ");
    EXPECT_EQ(42u, NmToolkit::ParsePrivacyMaskGridDimension(count));
}
