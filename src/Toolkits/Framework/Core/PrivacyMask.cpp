/*
 * Finds the privacy mask among an item's properties and turns it into a grid whose cells point to
 * masking methods by selector. A property of the known class gives a copy of the grid it holds;
 * for another implementation the grid is built cell by cell through the interface, with a map that
 * lets equal cells share one method. The property is only borrowed, and the grid returned belongs
 * to the caller.
 */
#include "Toolkits/Framework/Core/PrivacyMask.h"

#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <map>
#include <stdexcept>
#include <tuple>

namespace NmToolkit
{
namespace
{
using NmMediaProcessing::CmPrivacyMaskGridDefinition;

// What makes two cells use the same method: type, removable flag and, per type, the colour or
// the level.
using cell_key_t = std::tuple<uint8_t, uint8_t, uint8_t, uint8_t, uint8_t>;

// Only the first value of a blurry cell counts, so the other two are set to 0 and cannot split a
// method: blurry values 5, 9, 9 and 5, 0, 0 give the same key.
cell_key_t KeyOf(const SmPrivacyMaskCell& cell)
{
    if (cell.m_type == privacy_mask_blurry)
        return {cell.m_type, cell.m_removable, cell.m_values[0], 0, 0};
    return {cell.m_type, cell.m_removable, cell.m_values[0], cell.m_values[1], cell.m_values[2]};
}
} // namespace

const ImPrivacyMaskProperty* CastToPrivacyMaskProperty(const ImProperty* property)
{
    // A failed dynamic_cast also gives null, so absence must be settled before the type is judged.
    if (property == nullptr)
        return nullptr;
    const auto* mask = dynamic_cast<const ImPrivacyMaskProperty*>(property);
    if (mask == nullptr)
        throw CmInvalidArgumentError<0>("Privacy mask must be of type ImPrivacyMaskProperty");
    return mask;
}

const ImPrivacyMaskProperty* GetPrivacyMaskProperty(const ImData& data)
{
    return CastToPrivacyMaskProperty(data.GetProperty(NmPropertyName::PrivacyMask));
}

std::shared_ptr<CmPrivacyMaskGridDefinition> GetPrivacyMaskGridDefinition(const ImProperty* property)
{
    const ImPrivacyMaskProperty* mask = CastToPrivacyMaskProperty(property);
    if (mask == nullptr)
        return nullptr;
    // The copy keeps the selectors of the held grid, whereas the built one numbers them anew.
    if (const auto* held = dynamic_cast<const CmPrivacyMaskProperty*>(mask))
        return std::make_shared<CmPrivacyMaskGridDefinition>(held->GetGridDefinition());
    return CreatePrivacyMaskGridDefinition(mask);
}

std::unique_ptr<CmPrivacyMaskGridDefinition> CreatePrivacyMaskGridDefinition(const ImPrivacyMaskProperty* property)
{
    if (property == nullptr)
        return nullptr;
    const uint8_t size = ToSupportedGridSize(property->GetGridSize());
    auto grid = std::make_unique<CmPrivacyMaskGridDefinition>(size, size);
    std::map<cell_key_t, uint8_t> selectors;
    // One byte: the 256th description wraps to 0, which the grid refuses.
    uint8_t nextSelector = 1;
    for (uint8_t row = 0; row < size; ++row)
    {
        for (uint8_t column = 0; column < size; ++column)
        {
            SmPrivacyMaskCell cell;
            property->GetCell(row, column, cell);
            if (cell.m_type == privacy_mask_none)
                continue;
            const cell_key_t key = KeyOf(cell);
            auto found = selectors.find(key);
            if (found == selectors.end())
            {
                // Cells red, blurry, red get selectors 1, 2, 1: the third finds its key and adds
                // nothing.
                const uint8_t selector = nextSelector++;
                if (cell.m_type == privacy_mask_solid)
                    grid->AddSolidMethod(selector, cell.m_removable != 0, cell.m_values[0], cell.m_values[1],
                                         cell.m_values[2]);
                else if (cell.m_type == privacy_mask_blurry)
                    grid->AddBlurryMethod(selector, cell.m_removable != 0, cell.m_values[0]);
                else
                    throw std::logic_error("Unsupported privacy mask type.");
                // Recorded only after the grid took the method, so each selector in the map has
                // one behind it.
                found = selectors.emplace(key, selector).first;
            }
            grid->SetCell(row, column, found->second);
        }
    }
    return grid;
}
} // namespace NmToolkit
