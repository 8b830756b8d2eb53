/*
 * Keeps a grid of selector bytes together with the methods those selectors name, and keeps two
 * counters in step with the cells so that IsEmpty needs no scan. Methods must be registered before
 * SetCell can use their selectors, and they are not removed one by one. The checks run before the
 * first change, which is why a refused call leaves the definition untouched.
 */
#include "MediaProcessing/Utilities/Masking/PrivacyMaskGridDefinition.h"

#include <stdexcept>

namespace NmMediaProcessing
{
CmPrivacyMaskGridDefinition::CmPrivacyMaskGridDefinition(uint64_t rows, uint64_t columns)
{
    SetSize(rows, columns);
}

void CmPrivacyMaskGridDefinition::CopyTo(CmPrivacyMaskGridDefinition& target) const
{
    if (&target != this)
        target = *this;
}

void CmPrivacyMaskGridDefinition::SetSize(uint64_t rows, uint64_t columns)
{
    // Built aside first: a size too large to allocate leaves the definition as it was.
    std::vector<std::vector<uint8_t>> cells(rows, std::vector<uint8_t>(columns, 0));
    m_cells.swap(cells);
    m_rows = rows;
    m_columns = columns;
    m_maskedCells = 0;
    m_nonRemovableCells = 0;
}

void CmPrivacyMaskGridDefinition::AddSolidMethod(uint8_t selector, bool removable, uint8_t red, uint8_t green,
                                                 uint8_t blue)
{
    // Checked first because emplace would silently keep the existing method under a taken
    // selector.
    CheckNewSelector(selector);
    m_methods.emplace(selector, std::make_shared<const Solid>(selector, removable, red, green, blue));
}

void CmPrivacyMaskGridDefinition::AddBlurryMethod(uint8_t selector, bool removable, uint32_t level)
{
    CheckNewSelector(selector);
    m_methods.emplace(selector, std::make_shared<const Blurry>(selector, removable, level));
}

void CmPrivacyMaskGridDefinition::SetCell(uint64_t row, uint64_t column, uint8_t selector)
{
    CheckCell(row, column);
    uint8_t& cell = m_cells[row][column];
    if (selector != 0)
    {
        // The lookup comes before any counter changes, so an unknown selector throws with cell and
        // counters still in agreement.
        const std::shared_ptr<const Method> method = FindMethod(selector);
        if (!method)
            throw std::invalid_argument("Method doesn't exist with the given selector.");
        ++m_maskedCells;
        if (!method->IsRemovable())
            ++m_nonRemovableCells;
    }
    // The new value has been counted already; now the old one is taken off. Rewriting a cell with
    // the same selector therefore goes up by one and down by one. The old selector's method is
    // found here because SetCell stores only registered selectors.
    if (cell != 0)
    {
        --m_maskedCells;
        if (!FindMethod(cell)->IsRemovable())
            --m_nonRemovableCells;
    }
    cell = selector;
}

uint8_t CmPrivacyMaskGridDefinition::GetCell(uint64_t row, uint64_t column) const
{
    CheckCell(row, column);
    return m_cells[row][column];
}

bool CmPrivacyMaskGridDefinition::IsCellMasked(uint64_t row, uint64_t column) const
{
    // Selector 0 can't be registered, so an unmasked cell finds no method. GetCell throws for a
    // cell outside the grid.
    return FindMethod(GetCell(row, column)) != nullptr;
}

std::shared_ptr<const CmPrivacyMaskGridDefinition::Method> CmPrivacyMaskGridDefinition::GetMethod(
    uint8_t selector) const
{
    std::shared_ptr<const Method> method = FindMethod(selector);
    if (!method)
        throw std::invalid_argument("Method doesn't exist with given selector");
    return method;
}

bool CmPrivacyMaskGridDefinition::IsEmpty(bool removableMasksLifted) const
{
    return removableMasksLifted ? m_nonRemovableCells == 0 : m_maskedCells == 0;
}

void CmPrivacyMaskGridDefinition::CheckCell(uint64_t row, uint64_t column) const
{
    // With 0 rows or 0 columns every index is refused. The row is tested first, so it decides the
    // message when both are out of range.
    if (row >= m_rows)
        throw std::invalid_argument("Row index is out of range");
    if (column >= m_columns)
        throw std::invalid_argument("Column index is out of range");
}

void CmPrivacyMaskGridDefinition::CheckNewSelector(uint8_t selector) const
{
    if (selector == 0)
        throw std::invalid_argument("Method selector can not be 0");
    if (m_methods.contains(selector))
        throw std::invalid_argument("A method with the same selector already exists");
}

std::shared_ptr<const CmPrivacyMaskGridDefinition::Method> CmPrivacyMaskGridDefinition::FindMethod(
    uint8_t selector) const
{
    const auto found = m_methods.find(selector);
    return found != m_methods.end() ? found->second : nullptr;
}
} // namespace NmMediaProcessing
