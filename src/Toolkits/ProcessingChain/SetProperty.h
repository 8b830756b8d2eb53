#pragma once

#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"

#include <cstdint>
#include <optional>
#include <string>

namespace NmToolkit
{
// "set_property": hands out each item with its negotiated properties and one configured
// property: "name", "type" ("boolean": true only for the value "true"; anything else a text) and
// "value". The name "Privacy_Mask" takes the value as a privacy-mask grid text. "enable" other
// than "true" passes items unchanged.
//
// A mask's identity tells the mask appliers downstream whether to rebuild: the first mask text
// has identity 42, every changed text a new one, an unchanged text keeps its own.
class CmSetProperty : public CmDXRSourceToolkit
{
public:
    static constexpr uint64_t FirstMaskIdentity = 42;

    explicit CmSetProperty(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node);

    void ReadSettings() override;
    void Transform(ImData* input, ImData*& output) override;

private:
    bool m_enabled = true;
    std::string m_name;
    std::string m_type = "string";
    std::string m_value;
    std::optional<std::string> m_maskText;
    uint64_t m_maskIdentity = FirstMaskIdentity;
};
} // namespace NmToolkit
