/*
 * Fills a flat audio record from a packet in one pass of the constructor. It first settles which
 * bytes hold the audio packet, the buffer itself or one found inside a multi packet, then reads
 * them through a typed view. Each early return before that leaves m_payload null, which marks the
 * record unusable.
 */
#include "Primitives/GenericByteData/RawAudioByteDataAccess.h"

#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/GenericByteData/GenericByteDataMultiPacket.h"

namespace NmGenericByteData
{
CmRawAudioByteDataAccess::CmRawAudioByteDataAccess(const CmGenericByteData& packet,
                                                   const NmTimeStamp::CmTimeStamp* defaultTime)
    : m_buffer(packet.GetBuffer())
    , m_bufferSize(packet.GetSize())
{
    if (packet.IsRawJPEG())
    {
        // The description fields keep their zero defaults here.
        m_payload = m_buffer;
        m_payloadSize = m_bufferSize;
        if (defaultTime != nullptr)
            m_timeStamp = *defaultTime;
        else
            m_timeStamp.SetCurrentTime();
        return;
    }
    const uint8_t* single = nullptr;
    uint64_t singleSize = 0;
    if (packet.IsMultiPacket())
    {
        if (!CmGenericByteDataMultiPacket(m_buffer, m_bufferSize).FindAudioStreamPacket(single, singleSize))
            return;
    }
    else if (packet.IsSinglePacket())
    {
        single = m_buffer;
        singleSize = m_bufferSize;
    }
    else
        return;

    const CmGenericAudioStreamDataPacket audio(single, singleSize);
    // A single packet may just as well be video or metadata, so the type is checked before any
    // field is taken.
    if (!audio.IsAudioStreamPacket())
        return;
    m_codec = audio.GetCodec();
    m_channelCount = audio.GetChannelCount();
    m_samplingRate = audio.GetSamplingRate();
    m_bitsPerSample = audio.GetBitsPerSample();
    m_timeStamp = audio.GetTimeStamp();
    m_payload = audio.GetPayload();
    m_payloadSize = audio.GetPayloadSize();
}
} // namespace NmGenericByteData
