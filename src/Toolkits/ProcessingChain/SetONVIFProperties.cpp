/*
 * Runs the body of a metadata packet through the ONVIF parser and wraps a clone of the item with
 * the resulting properties.
 */
#include "Toolkits/ProcessingChain/SetONVIFProperties.h"

#include "Primitives/GenericByteData/PacketTypes.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/DataItems/DataWrappedProperties.h"

#include <memory>

namespace NmToolkit
{
CmSetONVIFProperties::CmSetONVIFProperties(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmDXRSourceToolkit(std::move(node))
{
}

void CmSetONVIFProperties::ReadSettings()
{
    m_enabled = GetSwitchSetting("enable", "true");
}

void CmSetONVIFProperties::Transform(ImData* input, ImData*& output)
{
    // The early returns below hand back the input object itself, not a copy.
    output = input;
    const auto* media = dynamic_cast<const ImMediaData*>(input);
    if (!m_enabled || media == nullptr || input->GetDataPointer() == nullptr || input->GetDataSize() < 2)
        return;
    const uint8_t* packet = input->GetDataPointer();
    // The type is the first two bytes, high byte first: 0x01 0x02 reads as 0x0102. The size check
    // above covers both.
    if ((static_cast<uint32_t>(packet[0]) << 8 | packet[1]) != NmGenericByteData::kMetaDataStreamPacketType)
        return;
    const std::shared_ptr<CmExtendedPropertySet> properties =
        m_parser.Parse(media->GetMediaBodyPointer(), media->GetMediaBodySize());
    if (properties->IsEmpty())
        return;
    // The wrapper owns a clone, so the input stays the caller's.
    output = WrapDataWithProperties(std::shared_ptr<ImData>(input->Clone()), properties);
}
} // namespace NmToolkit
