#pragma once

#include "Toolkits/Framework/Core/TypedProperties.h"

#include <utility>

namespace NmToolkit
{
// Narrow text. The raw bytes are the characters followed by one zero byte, which the size does
// not count.
class CmStringProperty final : public ImStringProperty
{
public:
    explicit CmStringProperty(std::string text)
        : m_text(std::move(text))
    {
    }

    ImProperty* Clone() const override { return new CmStringProperty(m_text); }
    uint64_t GetSize() const override { return m_text.size(); }
    const uint8_t* GetData() const override { return reinterpret_cast<const uint8_t*>(m_text.c_str()); }
    std::string GetValue() const override { return m_text; }
    const std::string& GetValueReference() const override { return m_text; }

private:
    std::string m_text;
};
} // namespace NmToolkit
