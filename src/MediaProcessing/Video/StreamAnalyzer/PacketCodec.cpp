#include "MediaProcessing/Video/StreamAnalyzer/PacketCodec.h"

#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

namespace NmMediaProcessing
{
bool GetPacketCodec(const NmGenericByteData::CmGenericByteData& packet, uint32_t& codec)
{
    // The time is of no interest here; a fixed one spares a clock read for bare JPEG images.
    const NmTimeStamp::CmTimeStamp anyTime;
    const NmGenericByteData::CmRawVideoByteDataAccess access(packet, true, &anyTime);
    if (access.m_codec == 0)
        return false;
    codec = access.m_codec;
    return true;
}
} // namespace NmMediaProcessing
