// Fill the video and audio access records from peer bytes, the way decoders take packets.
#include "Primitives/Common/Error.h"
#include "Primitives/GenericByteData/PacketFuzzTestSupport.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/RawAudioByteDataAccess.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

using namespace NmGenericByteData;
using NmGenericByteDataFuzz::RequireInside;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CmGenericByteData packet(data, size);
    const NmTimeStamp::CmTimeStamp defaultTime;
    for (bool lenient : {false, true})
    {
        try
        {
            const CmRawVideoByteDataAccess video(packet, lenient, &defaultTime);
            RequireInside(video.m_payload, video.m_payloadSize, data, size);
            if (video.m_payload != nullptr && (video.m_interlacingMode > 3 || video.m_orientationCode > 15))
                std::abort();
            NmTimeStamp::CmTimeStamp time;
            for (uint64_t index = 0; index < video.m_imageCount && index < 4; ++index)
                video.GetTimeStampForImage(index, time);
            if (video.m_imageCount > 0)
                video.GetTimeStampForImage(video.m_imageCount - 1, time);
        }
        catch (const NmError::CmError&)
        {
            // Time fields too large for a stamp are the time error; nothing else may escape.
        }
    }
    try
    {
        const CmRawAudioByteDataAccess audio(packet, &defaultTime);
        RequireInside(audio.m_payload, audio.m_payloadSize, data, size);
    }
    catch (const NmError::CmError&)
    {
    }
    return 0;
}
