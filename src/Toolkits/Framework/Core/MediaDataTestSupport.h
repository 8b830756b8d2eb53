#pragma once

#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/GoldenPacketsTestSupport.h"
#include "Toolkits/Framework/Core/MediaData_NEW.h"

#include <memory>
#include <vector>

namespace NmToolkitTest
{
// Media data over its own copy of a packet, read as `Packet`: the payload is the body; the set
// (taken over, may be null) and the times are as given.
template <class Packet = NmGenericByteData::CmGenericVideoStreamDataPacket>
std::unique_ptr<NmToolkit::CmMediaData_NEW> MediaDataOver(const std::vector<uint8_t>& bytes,
                                                          NmToolkit::ImPropertySet* properties = nullptr,
                                                          const NmTimeStamp::CmTimeStamp& begin = {},
                                                          const NmTimeStamp::CmTimeStamp& end = {})
{
    const NmToolkit::CmMediaData_NEW::property_set_ptr_t set(properties);
    const Packet view(bytes.data(), bytes.size());
    const NmToolkit::CmMediaData_NEW::byte_data_ptr_t packet(new Packet(view));
    return std::make_unique<NmToolkit::CmMediaData_NEW>(packet, packet->GetPayload(), packet->GetPayloadSize(), set,
                                                        begin, end);
}
} // namespace NmToolkitTest
