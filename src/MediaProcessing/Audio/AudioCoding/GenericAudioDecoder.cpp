/*
 * Turns audio stream packets into raw audio appended to a caller's buffer. Each call with a
 * payload reads the stream format from the packet header, keeps or replaces the codec decoder by
 * it and the sequence number, and then takes one of two routes. Under a limit it asks the codec
 * for one frame, and the caller passes the packet again while more is reported; without one it
 * repeats that step itself and joins the results. The format, codec decoder and last sequence
 * number carry over between calls.
 */
#include "MediaProcessing/Audio/AudioCoding/GenericAudioDecoder.h"

#include "MediaProcessing/Audio/AudioCoding/AudioDecoderFactory.h"
#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"

#include <algorithm>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
constexpr uint64_t kPieceSize = 65536;
}

CmGenericAudioDecoder::CmGenericAudioDecoder(const CmGenericAudioDecodeParameters& parameters)
    : m_parameters(parameters)
{
}

CmGenericAudioDecoder::~CmGenericAudioDecoder() = default;

void CmGenericAudioDecoder::Reset()
{
    // With no decoder held, the next packet gets a new one whatever its sequence number.
    m_decoder.reset();
    m_format = SmAudioStreamFormat();
    m_lastSequenceNumber = 0;
}

void CmGenericAudioDecoder::Decode(const NmGenericByteData::CmGenericByteData& input, CmRawAudioData& output,
                                   bool& more)
{
    const auto* packet = dynamic_cast<const NmGenericByteData::CmGenericAudioStreamDataPacket*>(&input);
    if (packet == nullptr)
        throw CmAudioDecoderError(QM_LOCATION,
                                  "Error down casting given generic byte data to an generic audio stream data packet!",
                                  ErrorCode(EmAudioDecoderErrorCode::NotAnAudioPacket));
    more = false;
    if (packet->IsEmpty() || packet->GetPayloadSize() == 0)
    {
        // An empty packet yields empty output in a fixed format. The decoder, stream format and
        // last sequence number stay as they were, so the stream goes on with the next packet.
        output.SetNumberOfChannels(1);
        output.SetSamplingRate(8000);
        output.SetBitsPerSample(16);
        output.Clear();
        return;
    }
    SmAudioStreamFormat format;
    format.m_codec = packet->GetCodec();
    format.m_subFormat = packet->GetCodecParameter();
    format.m_channels = packet->GetChannelCount();
    format.m_samplingRate = packet->GetSamplingRate();
    format.m_bitsPerSample = packet->GetBitsPerSample();
    SelectDecoder(format, packet->GetSequenceNumber());

    const uint64_t free = output.GetRemainingCapacity();
    const uint64_t milliseconds =
        static_cast<uint64_t>(std::max<int64_t>(0, m_parameters.GetMaximumDuration().GetMilliseconds()));
    // Bytes of the allowed duration, or the size limit if smaller. 20 ms of 16-bit mono at 8000 Hz
    // give 20 * 16 * 8000 * 1 / 8000 = 320; the divisor turns bits into bytes and milliseconds
    // into seconds. Either limit at zero makes the result zero.
    const uint64_t limit =
        std::min(milliseconds * m_format.m_bitsPerSample * m_format.m_samplingRate * m_format.m_channels / 8000,
                 m_parameters.GetMaximumSize());
    if (limit == 0)
    {
        DecodeWithoutLimit(*packet, output, more);
        return;
    }
    if (free < limit)
        output.Reserve(limit - free, true);
    DecodeFrame(*packet, output, more);
}

void CmGenericAudioDecoder::SelectDecoder(const SmAudioStreamFormat& format, uint16_t sequenceNumber)
{
    const uint16_t last = m_lastSequenceNumber;
    m_lastSequenceNumber = sequenceNumber;
    if (m_decoder != nullptr && m_format.m_codec != 0 && format == m_format)
    {
        // The cast brings the difference back to 16 bits: for number 0 it gives 65535, so the wrap
        // after 65535 is no gap. A repeated number does count as one.
        if (static_cast<uint16_t>(sequenceNumber - 1) != last)
            m_decoder->ResetDecoder();
        return;
    }
    m_format = format;
    // Dropped before the new one is made: if creation throws, no old decoder stays paired with the
    // new format, and the next packet tries again.
    m_decoder.reset();
    m_decoder = CmAudioDecoderFactory::CreateDecoder(m_format);
}

void CmGenericAudioDecoder::DecodeFrame(const NmGenericByteData::CmGenericByteData& packet, CmRawAudioData& buffer,
                                        bool& more)
{
    more =
        m_decoder->GetFrame(static_cast<const NmGenericByteData::CmGenericAudioStreamDataPacket&>(packet), buffer) == 1;
    buffer.SetNumberOfChannels(m_format.m_channels);
    buffer.SetSamplingRate(m_format.m_samplingRate);
    buffer.SetBitsPerSample(m_format.m_bitsPerSample);
}

void CmGenericAudioDecoder::DecodeWithoutLimit(const NmGenericByteData::CmGenericByteData& packet,
                                               CmRawAudioData& output, bool& more)
{
    const uint64_t free = output.GetRemainingCapacity();
    if (free < kPieceSize)
        output.Reserve(kPieceSize - free, true);
    // The output first, then pieces of 65536 bytes, joined at the end.
    std::vector<std::unique_ptr<CmRawAudioData>> pieces;
    CmRawAudioData* last = &output;
    do
    {
        // The first pass goes into the output, which was given room above; a later pass takes a
        // new piece once less than 65536 bytes are free.
        if (last->GetRemainingCapacity() < kPieceSize)
        {
            pieces.push_back(std::make_unique<CmRawAudioData>(m_format.m_channels, m_format.m_samplingRate,
                                                              m_format.m_bitsPerSample, kPieceSize));
            last = pieces.back().get();
        }
        try
        {
            DecodeFrame(packet, *last, more);
        }
        catch (const CmAudioDecoderError& e)
        {
            // Running out of input after the first piece ends the packet.
            if (e.GetErrorCode() != ErrorCode(EmAudioDecoderErrorCode::NotEnoughData) || pieces.empty())
                throw;
            pieces.pop_back();
            more = false;
        }
    } while (more);
    uint64_t total = 0;
    for (const auto& piece : pieces)
        total += piece->GetSize();
    if (total == 0)
        return;
    // Room for the sum is asked for once rather than per piece. If 65536 of 150000 bytes went into
    // the output, pieces of 65536 and 18928 make a total of 84464.
    output.Reserve(total, true);
    for (const auto& piece : pieces)
        output.Append(piece->GetData(), piece->GetSize());
}
} // namespace NmMediaProcessing
