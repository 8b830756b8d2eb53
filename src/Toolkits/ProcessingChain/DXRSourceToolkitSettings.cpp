/*
 * Reads an element's settings from its XML node and copies the negotiated properties from an input
 * item to the item made from it. The typed readers go through TryGetSetting, so a value from a
 * live update reaches them the same way as a written attribute. A setting that is missing or does
 * not convert yields the caller's default instead of an error.
 */
#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"

#include "Primitives/Common/ConvertFromString.h"
#include "Primitives/TimeStamp/TimeError.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertyNames.h"
#include "Toolkits/Framework/PlaybackCache/ImageAdapter.h"

#include <optional>

// The settings readers and the property pass-through that every element uses.
namespace NmToolkit
{
// An attribute named after the setting plus "_update_key" links it to a live value. With value='a'
// value_update_key='mask', the entry "mask" in m_updateValues wins over 'a'; without such an entry
// 'a' is read.
bool CmDXRSourceToolkit::TryGetSetting(const std::string& name, std::string& value)
{
    std::string key;
    if (m_node->GetAttributeValue(name + "_update_key", key))
    {
        // Recorded before the lookup, so the key counts as used even while no value has arrived
        // for it.
        m_usedUpdateKeys.insert(key);
        const auto update = m_updateValues.find(key);
        if (update != m_updateValues.end())
        {
            value = update->second;
            return true;
        }
    }
    return m_node->GetAttributeValue(name, value);
}

std::string CmDXRSourceToolkit::GetSetting(const std::string& name, const std::string& defaultValue)
{
    std::string value;
    return TryGetSetting(name, value) ? value : defaultValue;
}

bool CmDXRSourceToolkit::GetBoolSetting(const std::string& name, bool defaultValue)
{
    std::string text;
    bool value = defaultValue;
    if (TryGetSetting(name, text) && NmCommon::ConvertFromString(value, text))
        return value;
    return defaultValue;
}

// Compares text instead of converting it, so "True" or "1" is off, and so is a default other than
// "true".
bool CmDXRSourceToolkit::GetSwitchSetting(const std::string& name, const std::string& defaultText)
{
    return GetSetting(name, defaultText) == "true";
}

double CmDXRSourceToolkit::GetDoubleSetting(const std::string& name, double defaultValue)
{
    std::string text;
    double value = defaultValue;
    if (TryGetSetting(name, text) && NmCommon::ConvertFromString(value, text))
        return value;
    return defaultValue;
}

int64_t CmDXRSourceToolkit::GetTimeSetting(const std::string& name, int64_t defaultValue)
{
    std::string text;
    if (!TryGetSetting(name, text))
        return defaultValue;
    try
    {
        NmTimeStamp::CmTimeStamp time;
        time.SetFromRFC3339String(text);
        return time.GetMilliseconds();
    }
    catch (const NmTimeStamp::CmTimeError&)
    {
        return defaultValue;
    }
}

// Names the item has are cloned, so the input keeps its own property objects. A 320x200 picture
// without an original width gets 320 here; a later element then finds that property and clones it,
// so the first size survives further resizing.
void CmDXRSourceToolkit::CopyPassThroughProperties(const ImData& item, CmPropertySet& properties) const
{
    // The image's own size stands in for a missing original size; the adapter is made once.
    std::optional<CmImageAdapter> adapter;
    const bool image = dynamic_cast<const ImImage*>(&item) != nullptr;
    for (const std::string& name : m_negotiatedProperties)
    {
        if (const ImProperty* property = item.GetProperty(name))
        {
            properties.SetProperty(name, property->Clone());
            continue;
        }
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test. It spares building the adapter for names that cannot be filled in.
        if (!image || name.rfind("Original", 0) != 0)
            continue;
        if (!adapter)
            adapter.emplace(item);
        const NmMediaProcessing::CmImage& picture = *adapter->GetImage();
        if (name == NmPropertyName::OriginalWidth)
            properties.SetProperty(name, new CmInt32Property(static_cast<int32_t>(picture.GetWidth())));
        else if (name == NmPropertyName::OriginalHeight)
            properties.SetProperty(name, new CmInt32Property(static_cast<int32_t>(picture.GetHeight())));
        else if (name == NmPropertyName::OriginalPixelAspectRatio)
            properties.SetProperty(name, new CmDoubleProperty(picture.GetAttributes().m_pixelAspectFactor1));
    }
}

std::string CmDXRSourceToolkit::GetElementName() const
{
    return m_node ? m_node->GetName() : std::string();
}
} // namespace NmToolkit
