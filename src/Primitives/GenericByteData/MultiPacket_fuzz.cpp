// Walk the contained packets of a multi packet made of peer bytes.
#include "Primitives/GenericByteData/PacketFuzzTestSupport.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"

using NmGenericByteData::CmGenericByteDataMultiPacket;
using NmGenericByteDataFuzz::RequireInside;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CmGenericByteDataMultiPacket multi(data, size);
    const uint8_t* found = nullptr;
    uint64_t foundSize = 0;
    using Finder = bool (CmGenericByteDataMultiPacket::*)(const uint8_t*&, uint64_t&) const;
    for (Finder find :
         {&CmGenericByteDataMultiPacket::FindAudioStreamPacket, &CmGenericByteDataMultiPacket::FindMetaDataStreamPacket,
          &CmGenericByteDataMultiPacket::FindVideoStreamPacket})
    {
        const bool ok = (multi.*find)(found, foundSize);
        if (ok != (found != nullptr))
            std::abort();
        // A contained packet lies inside the multi packet's payload.
        if (ok)
            RequireInside(found, foundSize, multi.GetPayload(), multi.GetPayloadSize());
    }
    return 0;
}
