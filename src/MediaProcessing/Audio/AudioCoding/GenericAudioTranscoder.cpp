/*
 * Turns audio packets into packets of the configured encoding by decoding, resampling where the
 * format differs, and encoding from a buffer of raw audio. m_pending carries audio from one call
 * to the next, and m_restart decides whether the coming call decodes its input or only encodes
 * what is waiting. m_restart is false only after an encode that reported more, so m_pending exists
 * whenever decoding is skipped. An encoder that runs short of data ends the call normally instead
 * of raising an error.
 */
#include "MediaProcessing/Audio/AudioCoding/GenericAudioTranscoder.h"

#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
// With neither a frame size nor a frame duration there is no packet length to stop at, so m_drain
// makes Transcode encode until nothing more is reported. A frame size of 640 or a duration of 20
// ms gives one encode per call.
CmGenericAudioTranscoder::CmGenericAudioTranscoder(const CmGenericAudioEncodeParameters& parameters)
    : m_decoder(CmGenericAudioDecodeParameters(0, NmTimeStamp::CmTimeSpan()))
    , m_encoder(parameters)
    , m_resampler(parameters.GetNumberOfChannels(), parameters.GetSamplingRate(), parameters.GetBitsPerSample())
    , m_drain(parameters.GetFrameSize() == 0 && parameters.GetFrameDuration().GetMilliseconds() == 0)
{
}

CmGenericAudioTranscoder::~CmGenericAudioTranscoder() = default;

void CmGenericAudioTranscoder::Reset()
{
    m_decoder.Reset();
    m_encoder.Reset();
    // Goes together with dropping m_pending: were m_restart still false, the next call would skip
    // decoding and hand the encoder a null buffer.
    m_restart = true;
    m_pending.reset();
}

// A throw from decoding or resampling leaves m_pending and m_restart untouched, so audio already
// waiting survives a bad packet and the next call decodes its own input.
void CmGenericAudioTranscoder::DecodeInput(const NmGenericByteData::CmGenericByteData& input)
{
    auto decoded = std::make_unique<CmRawAudioData>();
    bool incomplete = false;
    try
    {
        m_decoder.Decode(input, *decoded, incomplete);
    }
    catch (const CmAudioDecoderError& e)
    {
        throw CmAudioTranscoderError(QM_LOCATION,
                                     "Error transcoding audio data. Given input data could not be decoded!",
                                     ErrorCode(EmAudioTranscoderErrorCode::DecodingFailed), e);
    }
    // No later call could fetch the rest of this packet, because the next decode gets new input.
    if (incomplete)
        throw CmAudioTranscoderError(QM_LOCATION,
                                     "Error transcoding audio data. Given input data could not be decoded entirely!",
                                     ErrorCode(EmAudioTranscoderErrorCode::DecodingFailed));
    if (m_resampler.NeedsResampling(*decoded))
    {
        auto resampled = std::make_unique<CmRawAudioData>();
        try
        {
            m_resampler.Resample(*decoded, *resampled);
        }
        catch (const CmAudioResamplerError& e)
        {
            throw CmAudioTranscoderError(
                QM_LOCATION, "Error transcoding audio data. Could not resample audio data as expected by encoder!",
                ErrorCode(EmAudioTranscoderErrorCode::ResamplingFailed), e);
        }
        decoded = std::move(resampled);
    }
    if (m_pending == nullptr || m_pending->IsEmpty())
    {
        m_pending = std::move(decoded);
        return;
    }
    try
    {
        m_pending->Concatenate(*decoded);
    }
    catch (const NmError::CmError&)
    {
        // Audio of another format than what waits is dropped.
    }
}

void CmGenericAudioTranscoder::Transcode(const NmGenericByteData::CmGenericByteData& input,
                                         NmGenericByteData::CmGenericByteData& output, bool& more)
{
    if (m_restart)
        DecodeInput(input);
    for (;;)
    {
        try
        {
            m_encoder.Encode(m_pending.get(), output, more);
        }
        catch (const CmAudioEncoderError& e)
        {
            // What is left stays in m_pending, and the next call decodes more input to add to it.
            if (e.GetErrorCode() == ErrorCode(EmAudioEncoderErrorCode::NotEnoughData))
            {
                more = false;
                m_restart = true;
                return;
            }
            throw CmAudioTranscoderError(QM_LOCATION, "Error transcoding audio data. Encoding failed!",
                                         ErrorCode(EmAudioTranscoderErrorCode::EncodingFailed), e);
        }
        if (!more || !m_drain)
        {
            // With more set, the next call goes on encoding m_pending and leaves its input unread.
            // Under m_drain this point is reached only once more is false.
            m_restart = !more;
            return;
        }
    }
}
} // namespace NmMediaProcessing
