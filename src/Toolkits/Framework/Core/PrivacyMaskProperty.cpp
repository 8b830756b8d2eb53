/*
 * Reads a held mask grid out cell by cell as small fixed-size descriptions. The grid keeps a
 * one-byte selector per cell and a method per selector; reading a cell resolves the selector to
 * its method and flattens that into a type, a removable flag and value bytes. The string getters
 * do nothing but throw.
 */
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"

#include <stdexcept>
#include <utility>

namespace NmToolkit
{
uint8_t ToSupportedGridSize(uint8_t size)
{
    switch (size)
    {
    case 1:
    case 8:
    case 16:
    case 32:
    case 64: return size;
    default: return 0;
    }
}

CmPrivacyMaskProperty::CmPrivacyMaskProperty(uint64_t identifier, NmMediaProcessing::CmPrivacyMaskGridDefinition grid)
    : m_identifier(identifier)
    , m_grid(std::move(grid))
{
}

uint8_t CmPrivacyMaskProperty::GetGridSize() const
{
    // Compared whole: 264 rows must not pass as 8.
    const uint64_t rows = m_grid.GetSize().second;
    return rows <= UINT8_MAX ? ToSupportedGridSize(static_cast<uint8_t>(rows)) : 0;
}

void CmPrivacyMaskProperty::GetCell(uint8_t row, uint8_t column, SmPrivacyMaskCell& cell) const
{
    using Grid = NmMediaProcessing::CmPrivacyMaskGridDefinition;
    const uint8_t selector = m_grid.GetCell(row, column);
    // Selector 0 marks an unmasked cell, so it is answered before the method lookup.
    if (selector == 0)
    {
        cell.m_type = privacy_mask_none;
        return;
    }
    const std::shared_ptr<const Grid::Method> method = m_grid.GetMethod(selector);
    cell.m_removable = method->IsRemovable() ? 1 : 0;
    if (method->GetKind() == Grid::method_solid)
    {
        const auto& solid = static_cast<const Grid::Solid&>(*method);
        cell.m_type = privacy_mask_solid;
        cell.m_values[0] = solid.GetRed();
        cell.m_values[1] = solid.GetGreen();
        cell.m_values[2] = solid.GetBlue();
    }
    else
    {
        // Every kind other than solid lands here, so a new kind needs its own branch before the
        // cast to Blurry.
        cell.m_type = privacy_mask_blurry;
        // The level fits one byte because the grid caps it: one added as 300 reads back as 100.
        cell.m_values[0] = static_cast<uint8_t>(static_cast<const Grid::Blurry&>(*method).GetLevel());
    }
}

std::string CmPrivacyMaskProperty::GetValue() const
{
    throw std::logic_error("The usage of Privacy_Mask property as ImStringProperty has been obsoleted. Use "
                           "ImPrivacyMaskProperty instead.");
}

const std::string& CmPrivacyMaskProperty::GetValueReference() const
{
    throw std::logic_error("The usage of Privacy_Mask property as ImStirngProperty has been obsoleted. Use "
                           "ImPrivacyMaskProperty instead.");
}
} // namespace NmToolkit
