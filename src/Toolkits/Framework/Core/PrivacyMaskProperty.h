#pragma once

#include "MediaProcessing/Utilities/Masking/PrivacyMaskGridDefinition.h"
#include "Toolkits/Framework/Core/TypedProperties.h"

#include <cstdint>

namespace NmToolkit
{
enum privacy_mask_type_t : uint8_t
{
    privacy_mask_none = 0,
    privacy_mask_solid = 1,
    privacy_mask_blurry = 2
};

// One cell of a privacy mask as a property describes it, five bytes: the type, the removable
// flag (0 or 1), then for a solid cell red, green and blue, for a blurry cell the level (0 to
// 100) in the first value byte.
struct SmPrivacyMaskCell
{
    uint8_t m_type = privacy_mask_none;
    uint8_t m_removable = 0;
    uint8_t m_values[3] = {};
};
static_assert(sizeof(SmPrivacyMaskCell) == 5);

// The grid sizes a privacy mask may have: 1, 8, 16, 32 or 64 cells square. Any other size is 0.
uint8_t ToSupportedGridSize(uint8_t size);

// The privacy mask to apply to an item, read cell by cell.
class ImPrivacyMaskProperty : public virtual ImProperty
{
public:
    // Two masks with the same identifier are the same mask, so consumers rebuild their masking
    // state only when it changes; all bits set means no identifier: always rebuild.
    virtual uint64_t GetMaskIdentifier() const = 0;
    // The mask is read as a square of this many cells a side: the grid's row count when it is a
    // supported size, else 0.
    virtual uint8_t GetGridSize() const = 0;
    // Fills `cell` from the grid cell. An unmasked cell sets the type 0 and leaves the other
    // fields as they were; a blurry cell leaves the last two value bytes.
    virtual void GetCell(uint8_t row, uint8_t column, SmPrivacyMaskCell& cell) const = 0;
    // With removable masks lifted: whether no cell uses a non-removable method; else whether no
    // cell is masked.
    virtual bool IsEmpty(bool removableMasksLifted) const = 0;
};

// A privacy mask held as a grid definition. Its raw value is empty. It still answers as a string
// property because readers once took the mask as text; that face now only throws
// std::logic_error.
class CmPrivacyMaskProperty final : public ImPrivacyMaskProperty, public ImStringProperty
{
public:
    static constexpr uint64_t NoIdentifier = ~uint64_t{0};

    CmPrivacyMaskProperty() = default;
    CmPrivacyMaskProperty(uint64_t identifier, NmMediaProcessing::CmPrivacyMaskGridDefinition grid);
    CmPrivacyMaskProperty(const CmPrivacyMaskProperty&) = default;
    CmPrivacyMaskProperty(CmPrivacyMaskProperty&&) = default;

    ImProperty* Clone() const override { return new CmPrivacyMaskProperty(*this); }
    uint64_t GetSize() const override { return 0; }
    const uint8_t* GetData() const override { return nullptr; }

    uint64_t GetMaskIdentifier() const override { return m_identifier; }
    uint8_t GetGridSize() const override;
    // The grid's own range errors (std::invalid_argument) pass through.
    void GetCell(uint8_t row, uint8_t column, SmPrivacyMaskCell& cell) const override;
    bool IsEmpty(bool removableMasksLifted) const override { return m_grid.IsEmpty(removableMasksLifted); }

    std::string GetValue() const override;
    const std::string& GetValueReference() const override;

    const NmMediaProcessing::CmPrivacyMaskGridDefinition& GetGridDefinition() const { return m_grid; }

private:
    uint64_t m_identifier = NoIdentifier;
    NmMediaProcessing::CmPrivacyMaskGridDefinition m_grid;
};
} // namespace NmToolkit
