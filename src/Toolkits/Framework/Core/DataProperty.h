#pragma once

#include "Toolkits/Framework/Core/TypedProperties.h"

#include <memory>

namespace NmToolkit
{
// Owns a data item and answers its data block as the raw bytes. A clone holds a deep copy made
// by the item's own Clone; a property that holds null (size 0, no bytes) clones to null.
class CmDataProperty final : public ImDataProperty
{
public:
    explicit CmDataProperty(ImData* data)
        : m_data(data)
    {
    }
    CmDataProperty(const CmDataProperty&) = delete;
    CmDataProperty& operator=(const CmDataProperty&) = delete;

    ImProperty* Clone() const override
    {
        std::unique_ptr<ImData> copy(m_data ? m_data->Clone() : nullptr);
        return new CmDataProperty(std::move(copy));
    }
    uint64_t GetSize() const override { return m_data ? m_data->GetDataSize() : 0; }
    const uint8_t* GetData() const override { return m_data ? m_data->GetDataPointer() : nullptr; }
    ImData* GetValue() const override { return m_data.get(); }

private:
    explicit CmDataProperty(std::unique_ptr<ImData> data)
        : m_data(std::move(data))
    {
    }

    std::unique_ptr<ImData> m_data;
};
} // namespace NmToolkit
