#pragma once

#include "Toolkits/Framework/Core/RendererToolkit.h"

#include <cstdint>
#include <string>

namespace NmToolkit
{
// The fixed description of one renderer diagnostics key, for callers to label its values.
class CmDiagnosticsKeyInfo : public ImRendererToolkit::ImDiagnosticsKeyInfo
{
public:
    CmDiagnosticsKeyInfo(uint32_t valueType, uint32_t category, std::string description)
        : m_valueType(valueType)
        , m_category(category)
        , m_description(std::move(description))
    {
    }

    uint32_t GetValueType() const override { return m_valueType; }
    std::string GetDescription() const override { return m_description; }
    uint32_t GetCategory() const override { return m_category; }

private:
    uint32_t m_valueType;
    uint32_t m_category;
    std::string m_description;
};
} // namespace NmToolkit
