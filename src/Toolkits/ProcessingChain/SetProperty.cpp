/*
 * Adds one configured property to each item that passes. ReadSettings fixes name, type and value;
 * Transform wraps a clone of the item with a new set holding the pass-through properties and this
 * one.
 */
#include "Toolkits/ProcessingChain/SetProperty.h"

#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PrivacyMaskGridText.h"
#include "Toolkits/Framework/Core/PrivacyMaskProperty.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/StringProperty.h"
#include "Toolkits/Framework/DataItems/DataWrappedProperties.h"

#include <memory>

namespace NmToolkit
{
CmSetProperty::CmSetProperty(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmDXRSourceToolkit(std::move(node))
{
}

void CmSetProperty::ReadSettings()
{
    m_enabled = GetSwitchSetting("enable", "true");
    m_name = GetSetting("name", "");
    m_type = GetSetting("type", "string");
    m_value = GetSetting("value", "");
    // A mask's identity changes only with its text: the first text keeps the initial identity, a
    // different one on a later read raises it by one, and reading the same text again leaves it
    // alone.
    if (m_type != "boolean" && m_name == NmPropertyName::PrivacyMask && m_maskText != m_value)
    {
        if (m_maskText)
            ++m_maskIdentity;
        m_maskText = m_value;
    }
}

void CmSetProperty::Transform(ImData* input, ImData*& output)
{
    if (!m_enabled)
    {
        output = input;
        return;
    }
    auto properties = std::make_shared<CmPropertySet>();
    CopyPassThroughProperties(*input, *properties);
    // The boolean type is tested before the mask name, as in ReadSettings. Only the exact text
    // "true" gives true.
    if (m_type == "boolean")
        properties->SetProperty(m_name, new CmBooleanProperty(m_value == "true"));
    else if (m_name == NmPropertyName::PrivacyMask)
        properties->SetProperty(m_name,
                                new CmPrivacyMaskProperty(m_maskIdentity, ParsePrivacyMaskGridConfiguration(m_value)));
    else
        properties->SetProperty(m_name, new CmStringProperty(m_value));
    output = WrapDataWithProperties(std::shared_ptr<ImData>(input->Clone()), properties);
}
} // namespace NmToolkit
