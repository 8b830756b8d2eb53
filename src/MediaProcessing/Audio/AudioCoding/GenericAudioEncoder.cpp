/*
 * Takes raw audio frame by frame into encoded packets and completes their headers. Each call first
 * makes sure that a codec encoder exists for the input's format, lets it fill the packet, and then
 * writes format, sequence number and time stamp from the object's own parameters and counters. The
 * counters move on only after a packet with a payload and outlive a change of encoder; Reset
 * returns them to zero.
 */
#include "MediaProcessing/Audio/AudioCoding/GenericAudioEncoder.h"

#include "MediaProcessing/Audio/AudioCoding/AudioEncoderFactory.h"
#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Primitives/TimeStamp/TimeStamp.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint64_t kTicksPerSecond = 10'000'000;

// The ticks of `samples` at `rate`, exact to the tick.
uint64_t Ticks(uint64_t samples, uint64_t rate)
{
    // Whole seconds and the remainder are converted apart, which keeps the products small over
    // long streams. 1152 samples at 44100 Hz give 261224 ticks, rounded down. A zero rate, as
    // before the first packet, gives 0.
    return rate == 0 ? 0 : samples / rate * kTicksPerSecond + samples % rate * kTicksPerSecond / rate;
}
} // namespace

// A clone of its own is needed because channels, rate and bits are overwritten with each new input
// format.
CmGenericAudioEncoder::CmGenericAudioEncoder(const CmGenericAudioEncodeParameters& parameters)
    : m_parameters(parameters.Clone())
{
}

CmGenericAudioEncoder::~CmGenericAudioEncoder() = default;

void CmGenericAudioEncoder::Reset()
{
    m_encoder.reset();
    if (m_parameters != nullptr)
    {
        m_parameters->SetNumberOfChannels(0);
        m_parameters->SetSamplingRate(0);
        m_parameters->SetBitsPerSample(0);
    }
    m_sequence = 0;
    m_baseTicks = 0;
    m_samples = 0;
    m_rate = 0;
}

void CmGenericAudioEncoder::InitializeSpecificEncoder(const CmRawAudioData& input)
{
    if (m_parameters == nullptr)
        throw CmAudioEncoderError(QM_LOCATION, "Error initializing encoder. No parameters was given!",
                                  ErrorCode(EmAudioEncoderErrorCode::CreationFailed));
    // The null check is needed besides the comparison: after a failed creation the parameters
    // already hold the input's format.
    if (m_encoder != nullptr && m_parameters->GetNumberOfChannels() == input.GetNumberOfChannels() &&
        m_parameters->GetSamplingRate() == input.GetSamplingRate() &&
        m_parameters->GetBitsPerSample() == input.GetBitsPerSample())
        return;
    m_parameters->SetNumberOfChannels(static_cast<uint32_t>(input.GetNumberOfChannels()));
    m_parameters->SetSamplingRate(static_cast<uint32_t>(input.GetSamplingRate()));
    m_parameters->SetBitsPerSample(static_cast<uint32_t>(input.GetBitsPerSample()));
    // Dropped before creation, which may throw; an old encoder kept here would match the updated
    // parameters on the next call and be used for the wrong format.
    m_encoder.reset();
    m_encoder = CmAudioEncoderFactory::CreateEncoder(*m_parameters);
}

void CmGenericAudioEncoder::Encode(CmRawAudioData* input, NmGenericByteData::CmGenericByteData& output, bool& more)
{
    auto* packet = dynamic_cast<NmGenericByteData::CmGenericAudioStreamDataPacket*>(&output);
    if (packet == nullptr)
        throw CmAudioEncoderError(QM_LOCATION,
                                  "Error down casting given generic byte data to an generic audio stream data packet!",
                                  ErrorCode(EmAudioEncoderErrorCode::BadCall));
    if (input == nullptr)
        throw CmAudioEncoderError(QM_LOCATION, "Input cannot be a null pointer!",
                                  ErrorCode(EmAudioEncoderErrorCode::BadCall));
    InitializeSpecificEncoder(*input);
    more = m_encoder->GetFrame(*input, *packet, *m_parameters) == 1;
    // An empty packet gets no header and uses up neither a sequence number nor time.
    if (packet->IsEmpty() || packet->GetPayloadSize() == 0)
        return;
    const uint64_t rate = m_parameters->GetSamplingRate();
    packet->SetCodec(m_parameters->GetEncoding());
    packet->SetCodecParameter(static_cast<uint16_t>(m_parameters->GetEncodingSubtype()));
    packet->SetChannelCount(m_parameters->GetNumberOfChannels());
    packet->SetSamplingRate(rate);
    packet->SetBitsPerSample(m_parameters->GetBitsPerSample());
    // Cut to 16 bits, so 65535 is followed by 0, which the generic decoder takes as consecutive.
    packet->SetSequenceNumber(static_cast<uint16_t>(m_sequence));
    // Samples counted at the old rate are turned into ticks before the count restarts: 320 samples
    // at 8000 Hz add 400000 ticks, or 40 ms, to the base.
    if (rate != m_rate)
    {
        m_baseTicks += Ticks(m_samples, m_rate);
        m_samples = 0;
        m_rate = rate;
    }
    packet->SetTimeStamp(NmTimeStamp::CmTimeStamp::FromTicks(NmTimeStamp::CmTimeStamp::TicksAt1970 + m_baseTicks +
                                                             Ticks(m_samples, m_rate)));
    ++m_sequence;
    m_samples += packet->GetNumberOfSamples();
}
} // namespace NmMediaProcessing
