/*
 * Decodes the unread rest of a packet through two kit views, one over the payload and one over the
 * free room behind the audio already in the output. A return of 1 asks for another call with the
 * same packet, and 0 says it is used up.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/UMCDecoder.h"

#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"

namespace NmMediaProcessing
{
uint32_t CmUMCDecoder::GetFrame(const NmGenericByteData::CmGenericAudioStreamDataPacket& packet, CmRawAudioData& output)
{
    const uint64_t payloadSize = packet.GetPayloadSize();
    // An offset past the end can only come from another, longer packet; starting over also keeps
    // the subtractions below from wrapping.
    if (m_consumed > payloadSize)
        m_consumed = 0;
    UMC::MediaData in;
    in.SetBufferPointer(packet.GetPayload() + m_consumed, payloadSize - m_consumed);
    in.SetDataSize(payloadSize - m_consumed);
    UMC::MediaData out;
    out.SetBufferPointer(output.GetData() + output.GetSize(), output.GetRemainingCapacity());
    const uint8_t* start = in.GetDataPointer();

    const UMC::Status status = DecodeUMCFrame(&in, &out);
    if (status == UMC::StsNotEnoughData)
    {
        m_consumed = 0;
        throw CmAudioDecoderError(QM_LOCATION, "Error decoding frame (not enough input / output data)!",
                                  ErrorCode(EmAudioDecoderErrorCode::NotEnoughData));
    }
    if (status != UMC::StsOk)
    {
        m_consumed = 0;
        throw CmAudioDecoderError(QM_LOCATION, "Error decoding frame!",
                                  ErrorCode(EmAudioDecoderErrorCode::DecodingFailed));
    }
    // Reached only on success, so a failed call leaves the output's size as it was.
    output.SetSize(output.GetSize() + out.GetDataSize());
    if (in.GetDataSize() > 0)
    {
        // Progress is how far the decoder moved the data pointer: from 1000 bytes with 400 left,
        // the offset grows by 600.
        m_consumed += static_cast<uint64_t>(in.GetDataPointer() - start);
        return 1;
    }
    m_consumed = 0;
    return 0;
}
} // namespace NmMediaProcessing
