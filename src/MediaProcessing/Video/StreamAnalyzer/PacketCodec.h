#pragma once

#include <cstdint>

namespace NmGenericByteData
{
class CmGenericByteData;
}

namespace NmMediaProcessing
{
// The codec number of a video packet, read leniently; false when the packet names none.
bool GetPacketCodec(const NmGenericByteData::CmGenericByteData& packet, uint32_t& codec);
} // namespace NmMediaProcessing
