/*
 * Checks the two ways a privacy mask becomes a grid definition, and the property that carries it.
 * Masks that are known only as an interface are scanned cell by cell and get fresh selectors,
 * while a held grid is copied with the selectors it has. A function-backed mask stands in for
 * foreign producers, so a test can describe any cell, including ones a real grid would refuse. The
 * later tests read cells from a held grid, and look masks up on media items, where an absent mask
 * gives null and a property of another type gives an error.
 */
#include "Toolkits/Framework/Core/PrivacyMask.h"

#include "Toolkits/Framework/Core/MediaDataTestSupport.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

namespace
{
using namespace NmToolkit;
using Grid = NmMediaProcessing::CmPrivacyMaskGridDefinition;

// A privacy mask known only through its interface, as other producers hand them out: its cells
// come from a function.
class CmCellFunctionMask final : public ImPrivacyMaskProperty
{
public:
    CmCellFunctionMask(uint8_t size, std::function<SmPrivacyMaskCell(uint8_t, uint8_t)> cell)
        : m_size(size)
        , m_cell(std::move(cell))
    {
    }

    ImProperty* Clone() const override { return new CmCellFunctionMask(*this); }
    uint64_t GetSize() const override { return 0; }
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetMaskIdentifier() const override { return 5; }
    uint8_t GetGridSize() const override { return m_size; }
    // Replaces the whole cell, so bytes set by an earlier read do not survive here, unlike with
    // the held form.
    void GetCell(uint8_t row, uint8_t column, SmPrivacyMaskCell& cell) const override { cell = m_cell(row, column); }
    bool IsEmpty(bool) const override { return false; }

private:
    uint8_t m_size;
    std::function<SmPrivacyMaskCell(uint8_t, uint8_t)> m_cell;
};

SmPrivacyMaskCell Solid(uint8_t red, uint8_t green, uint8_t blue, bool removable = false)
{
    return {privacy_mask_solid, removable, {red, green, blue}};
}

// A blurry cell with arbitrary bytes where the level is not kept: they must not tell cells apart.
SmPrivacyMaskCell Blurry(uint8_t level, uint8_t unused = 0)
{
    // The two spare bytes differ from cell to cell: column 5 gives 5 and 250, column 6 gives 6 and
    // 249. Cells of level 40 must still share one selector.
    return {privacy_mask_blurry, 1, {level, unused, static_cast<uint8_t>(~unused)}};
}

// The 8 x 8 mask with three colours and one blur level, first seen in this order row by row:
// red at (0, 1), the blur at (0, 5), green at (1, 0), blue at (7, 7).
SmPrivacyMaskCell EightByEight(uint8_t row, uint8_t column)
{
    if (row == 7 && column == 7)
        return Solid(0, 0, 255);
    if (row == 0 && column == 1)
        return Solid(255, 0, 0);
    if (row == 0 && column >= 5)
        return Blurry(40, column);
    if (row == 1 && column < 4)
        return Solid(0, 255, 0);
    // Red comes back here, for example at (2, 1) and (2, 4), and must reuse the selector it got at
    // (0, 1) instead of taking a new one.
    if (row >= 2 && (row + column) % 3 == 0)
        return Solid(255, 0, 0);
    return {};
}

// States the selectors by hand instead of scanning, so the numbering is not checked against a copy
// of itself. Each colour has one channel at 255, which is enough to tell red (1), green (3) and
// blue (4) apart.
uint8_t ExpectedSelector(uint8_t row, uint8_t column)
{
    const SmPrivacyMaskCell cell = EightByEight(row, column);
    if (cell.m_type == privacy_mask_none)
        return 0;
    if (cell.m_type == privacy_mask_blurry)
        return 2;
    return cell.m_values[0] == 255 ? 1 : cell.m_values[1] == 255 ? 3 : 4;
}

TEST(PrivacyMask, GridIsBuiltFromTheInterfaceWithSelectorsInOrderOfFirstAppearance)
{
    const CmCellFunctionMask mask(8, EightByEight);
    const std::unique_ptr<Grid> grid = CreatePrivacyMaskGridDefinition(&mask);
    ASSERT_NE(nullptr, grid);
    ASSERT_EQ((std::pair<uint64_t, uint64_t>(8, 8)), grid->GetSize());
    for (uint8_t row = 0; row < 8; ++row)
        for (uint8_t column = 0; column < 8; ++column)
            EXPECT_EQ(ExpectedSelector(row, column), grid->GetCell(row, column)) << int(row) << ", " << int(column);
    const auto red = std::dynamic_pointer_cast<const Grid::Solid>(grid->GetMethod(1));
    ASSERT_TRUE(red);
    EXPECT_EQ(255, red->GetRed());
    EXPECT_FALSE(red->IsRemovable());
    const auto blur = std::dynamic_pointer_cast<const Grid::Blurry>(grid->GetMethod(2));
    ASSERT_TRUE(blur);
    EXPECT_EQ(40u, blur->GetLevel());
    EXPECT_TRUE(blur->IsRemovable());
    EXPECT_EQ(255, std::dynamic_pointer_cast<const Grid::Solid>(grid->GetMethod(3))->GetGreen());
    EXPECT_EQ(255, std::dynamic_pointer_cast<const Grid::Solid>(grid->GetMethod(4))->GetBlue());
    // Four distinct descriptions use selectors 1 to 4 without gaps, so 5 has no method.
    EXPECT_THROW(grid->GetMethod(5), std::invalid_argument);
    EXPECT_FALSE(grid->IsEmpty(false));
    // Lifting removable masks takes away only the blur; the solid colours are not removable and
    // keep the grid from being empty.
    EXPECT_FALSE(grid->IsEmpty(true));

    // Through the interface of the held form the selectors are renumbered; the held grid itself
    // is copied as it is.
    const CmPrivacyMaskProperty held(9, *grid);
    const std::shared_ptr<Grid> copied = GetPrivacyMaskGridDefinition(&held);
    // This compares pointers, not colours: the copied grid shares the method objects of the grid
    // it came from.
    EXPECT_EQ(grid->GetMethod(3), copied->GetMethod(3));
    // Green keeps 3 because this grid was already numbered in order of first appearance, so
    // scanning it again gives the same numbers.
    EXPECT_EQ(3, CreatePrivacyMaskGridDefinition(&held)->GetCell(1, 0));
    // A mask that is not the held form has no grid to copy, so the same call builds one by
    // scanning.
    const std::shared_ptr<Grid> built = GetPrivacyMaskGridDefinition(&mask);
    ASSERT_NE(nullptr, built);
    EXPECT_EQ(4, built->GetCell(7, 7));
}

TEST(PrivacyMask, GridBuildingFailsOnTooManyDescriptionsAndUnknownTypes)
{
    // 16 x 16 distinct colours: the 256th would need selector 0.
    const CmCellFunctionMask distinct(16, [](uint8_t row, uint8_t column) { return Solid(row, column, 0); });
    try
    {
        CreatePrivacyMaskGridDefinition(&distinct);
        // Reached only when nothing was thrown; without it a missing error would let the test
        // pass. The try block is used so that the message can be compared as well as the type.
        ADD_FAILURE() << "no error";
    }
    catch (const std::invalid_argument& error)
    {
        EXPECT_STREQ("Method selector can not be 0", error.what());
    }
    // One of them removable makes no fewer descriptions; one unmasked cell leaves 255, which fit.
    const CmCellFunctionMask fits(16, [](uint8_t row, uint8_t column)
                                  { return row == 15 && column == 15 ? SmPrivacyMaskCell{} : Solid(row, column, 0); });
    const std::unique_ptr<Grid> grid = CreatePrivacyMaskGridDefinition(&fits);
    // Cell (15, 14) is number 15 * 16 + 14 + 1 = 255 in the scan, so it takes the last selector a
    // byte can hold. Black at (0, 0) counts as a description too: it is a solid cell, not an
    // unmasked one.
    EXPECT_EQ(255, grid->GetCell(15, 14));
    EXPECT_EQ(0, grid->GetCell(15, 15));
    const CmCellFunctionMask removable(1, [](uint8_t, uint8_t) { return Solid(1, 2, 3, true); });
    // True only if the removable flag of the cell reaches the method in the built grid.
    EXPECT_TRUE(CreatePrivacyMaskGridDefinition(&removable)->IsEmpty(true));

    // Type 3 lies outside the enumeration, which the cell can hold because its type is a plain
    // byte. It first appears in row 3, after three unmasked rows have been accepted.
    const CmCellFunctionMask unknown(8, [](uint8_t row, uint8_t)
                                     { return SmPrivacyMaskCell{static_cast<uint8_t>(row == 3 ? 3 : 0)}; });
    try
    {
        CreatePrivacyMaskGridDefinition(&unknown);
        ADD_FAILURE() << "no error";
    }
    catch (const std::logic_error& error)
    {
        // std::invalid_argument is also a std::logic_error, so the message is what tells this
        // failure from the selector one above.
        EXPECT_STREQ("Unsupported privacy mask type.", error.what());
    }
    EXPECT_EQ(nullptr, CreatePrivacyMaskGridDefinition(nullptr));
}

TEST(PrivacyMask, GridSizeIsASupportedRowCountOrZero)
{
    // 128 and 255 fit in a byte but are not supported sizes. 264 is 256 + 8, so cutting it to a
    // byte before the check would give 8.
    const struct
    {
        uint64_t rows;
        uint8_t size;
    } cases[] = {{0, 0}, {1, 1}, {6, 0}, {8, 8}, {16, 16}, {32, 32}, {64, 64}, {128, 0}, {255, 0}, {264, 0}};
    for (const auto& c : cases)
    {
        const CmPrivacyMaskProperty property(1, Grid(c.rows, c.rows));
        EXPECT_EQ(c.size, property.GetGridSize()) << c.rows;
    }
    EXPECT_EQ(16, ToSupportedGridSize(16));
    EXPECT_EQ(0, ToSupportedGridSize(7));
    // A size of 6 builds an empty grid.
    Grid six(6, 6);
    six.AddSolidMethod(1, false, 0, 0, 0);
    six.SetCell(0, 0, 1);
    const CmPrivacyMaskProperty property(1, six);
    // The result is an empty grid and not null, which is kept for a null property. The masked cell
    // at (0, 0) is not carried over, since a size of 0 leaves nothing to scan.
    EXPECT_EQ((std::pair<uint64_t, uint64_t>(0, 0)), CreatePrivacyMaskGridDefinition(&property)->GetSize());
}

TEST(PrivacyMask, PropertyDescribesItsCells)
{
    const CmPrivacyMaskProperty none;
    EXPECT_EQ(CmPrivacyMaskProperty::NoIdentifier, none.GetMaskIdentifier());
    // Pins the value itself; the check above would still hold if the constant changed.
    EXPECT_EQ(~uint64_t{0}, none.GetMaskIdentifier());
    EXPECT_EQ(0, none.GetGridSize());
    EXPECT_TRUE(none.IsEmpty(false));
    EXPECT_TRUE(none.IsEmpty(true));
    EXPECT_EQ(0u, none.GetSize());
    EXPECT_EQ(nullptr, none.GetData());

    Grid grid(8, 8);
    // Selectors set by hand may be any nonzero number and need not follow each other; 7 and 9 also
    // show that lookup goes by selector and not by position.
    grid.AddSolidMethod(7, true, 10, 20, 30);
    grid.AddBlurryMethod(9, false, 300);
    grid.SetCell(0, 0, 7);
    grid.SetCell(2, 3, 9);
    const CmPrivacyMaskProperty mask(42, grid);
    EXPECT_EQ(42u, mask.GetMaskIdentifier());
    EXPECT_EQ(8, mask.GetGridSize());
    // Cell (2, 3) uses the blur, which is not removable, so lifting removable masks does not empty
    // this one.
    EXPECT_FALSE(mask.IsEmpty(true));

    // The filler shows which bytes a read leaves alone. After the blurry cell only the last two
    // values still hold 0xEE; after the unmasked one everything but the type does.
    const SmPrivacyMaskCell before{0xEE, 0xEE, {0xEE, 0xEE, 0xEE}};
    const struct
    {
        uint8_t row, column;
        SmPrivacyMaskCell cell;
    } cases[] = {
        {0, 0, {privacy_mask_solid, 1, {10, 20, 30}}},
        {2, 3, {privacy_mask_blurry, 0, {100, 0xEE, 0xEE}}},
        {7, 7, {privacy_mask_none, 0xEE, {0xEE, 0xEE, 0xEE}}},
    };
    for (const auto& c : cases)
    {
        SmPrivacyMaskCell cell = before;
        mask.GetCell(c.row, c.column, cell);
        // A byte comparison is valid because the cell is exactly five single bytes, with no
        // padding that could differ.
        EXPECT_EQ(0, std::memcmp(&c.cell, &cell, sizeof cell)) << int(c.row) << ", " << int(c.column);
    }
    SmPrivacyMaskCell cell;
    EXPECT_THROW(mask.GetCell(8, 0, cell), std::invalid_argument);

    const std::unique_ptr<ImProperty> clone(mask.Clone());
    const auto& cloned = dynamic_cast<const CmPrivacyMaskProperty&>(*clone);
    EXPECT_EQ(42u, cloned.GetMaskIdentifier());
    // The clone keeps selector 9, so cloning copies the grid and does not renumber it.
    EXPECT_EQ(9, cloned.GetGridDefinition().GetCell(2, 3));
}

TEST(PrivacyMask, StringFaceIsObsolete)
{
    const CmPrivacyMaskProperty mask;
    // The calls go through the string interface, the way a reader of the text form would reach
    // them.
    const ImStringProperty& text = mask;
    try
    {
        text.GetValue();
        ADD_FAILURE() << "no error";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ("The usage of Privacy_Mask property as ImStringProperty has been obsoleted. Use "
                     "ImPrivacyMaskProperty instead.",
                     error.what());
    }
    try
    {
        text.GetValueReference();
        ADD_FAILURE() << "no error";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ("The usage of Privacy_Mask property as ImStirngProperty has been obsoleted. Use "
                     "ImPrivacyMaskProperty instead.",
                     error.what());
    }
}

TEST(PrivacyMask, ItemsAnswerTheirMaskOrRefuseAnotherType)
{
    const std::vector<uint8_t>& packet = NmGenericByteDataTest::GoldenPacket("video");
    auto* masked = new CmPropertySet;
    Grid grid(1, 1);
    grid.AddSolidMethod(1, false, 0, 0, 0);
    grid.SetCell(0, 0, 1);
    masked->SetProperty(NmPropertyName::PrivacyMask, new CmPrivacyMaskProperty(3, grid));
    const auto withMask = NmToolkitTest::MediaDataOver(packet, masked);
    const ImPrivacyMaskProperty* mask = GetPrivacyMaskProperty(*withMask);
    ASSERT_NE(nullptr, mask);
    EXPECT_EQ(3u, mask->GetMaskIdentifier());
    EXPECT_FALSE(mask->IsEmpty(true));

    // An item without the property is an ordinary case and gives null, not an error.
    EXPECT_EQ(nullptr, GetPrivacyMaskProperty(*NmToolkitTest::MediaDataOver(packet)));
    EXPECT_EQ(nullptr, GetPrivacyMaskGridDefinition(nullptr));
    EXPECT_EQ(nullptr, CastToPrivacyMaskProperty(nullptr));

    auto* text = new CmPropertySet;
    // A string stored under the mask's name must be refused loudly: a null here would look the
    // same as an item without a mask.
    text->SetProperty(NmPropertyName::PrivacyMask, new CmStringProperty("1x1;1"));
    const auto withText = NmToolkitTest::MediaDataOver(packet, text);
    try
    {
        GetPrivacyMaskProperty(*withText);
        ADD_FAILURE() << "no error";
    }
    catch (const CmInvalidArgumentError<0>& error)
    {
        EXPECT_EQ("Argument 'Privacy mask must be of type ImPrivacyMaskProperty' has invalid type!",
                  error.GetMessage());
        EXPECT_EQ("", error.GetDetail());
    }
    // Asking for the grid refuses the same property, so the type check holds on this path too.
    EXPECT_THROW(GetPrivacyMaskGridDefinition(withText->GetProperty(NmPropertyName::PrivacyMask)),
                 ImInvalidArgumentError);
}
} // namespace
