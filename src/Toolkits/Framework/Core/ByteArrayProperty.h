#pragma once

#include "Toolkits/Framework/Core/TypedProperties.h"

#include <utility>

namespace NmToolkit
{
class CmByteArrayProperty final : public ImByteArrayProperty
{
public:
    explicit CmByteArrayProperty(std::vector<uint8_t> bytes)
        : m_bytes(std::move(bytes))
    {
    }
    // `size` zero bytes, to be filled through GetValue.
    explicit CmByteArrayProperty(uint32_t size)
        : m_bytes(size, 0)
    {
    }

    ImProperty* Clone() const override { return new CmByteArrayProperty(m_bytes); }
    uint64_t GetSize() const override { return m_bytes.size(); }
    const uint8_t* GetData() const override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    std::vector<uint8_t>& GetValue() override { return m_bytes; }
    const std::vector<uint8_t>& GetValue() const override { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};
} // namespace NmToolkit
