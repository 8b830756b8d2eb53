/*
 * Encodes raw samples to AAC in frames of the size the SDK suggests. GetFrame draws whole frames
 * from the frame pool, EncodeFrame submits and synchronises each one, and the bytes gather in the
 * bitstream pool until they are flushed into the packet. The pools exist only while the encoder is
 * set up, so a missing frame pool is the sign that encoding is impossible. After a hard failure
 * the session is closed and the whole set-up runs again with the constructor's parameters.
 */
#include "MediaProcessing/Audio/AudioCodecAAC/MediaSDKAACEncoder.h"

#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/GenericAudioEncodeParameters.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t CreationFailed = ErrorCode(EmAudioEncoderErrorCode::CreationFailed);
constexpr uint32_t EncodingFailed = ErrorCode(EmAudioEncoderErrorCode::EncodingFailed);
} // namespace

CmMediaSDKAACEncoder::CmMediaSDKAACEncoder(std::shared_ptr<CmMediaSDKAudioEncoderWrapper> wrapper,
                                           const mfxAudioParam& parameters)
    : m_wrapper(std::move(wrapper))
    , m_parameters(parameters)
{
    m_version.Major = 1;
    m_version.Minor = 0;
    // An encoder without pools cannot encode: a refused set-up is told at once.
    if (!Initialize())
    {
        // The destructor does not run when a constructor throws, so a session that did open has to
        // be closed here.
        CloseSession();
        throw CmAudioEncoderError(QM_LOCATION, "Error initializing audio encoder!", CreationFailed);
    }
}

CmMediaSDKAACEncoder::~CmMediaSDKAACEncoder()
{
    // Closing goes through the wrapper, so it comes before the wrapper is let go.
    CloseSession();
    m_wrapper.reset();
    m_framePool.reset();
    m_bitStreamPool.reset();
}

mfxAudioParam CmMediaSDKAACEncoder::EncoderParameters(const CmGenericAudioEncodeParameters& parameters)
{
    mfxAudioParam record{};
    record.mfx.CodecId = MFX_CODEC_AAC;
    record.mfx.CodecProfile = MFX_PROFILE_AAC_LC;
    record.mfx.Bitrate = parameters.GetBitRate();
    record.mfx.SampleFrequency = parameters.GetSamplingRate();
    record.mfx.NumChannel = static_cast<mfxU16>(parameters.GetNumberOfChannels());
    record.mfx.BitPerSample = static_cast<mfxU16>(parameters.GetBitsPerSample());
    record.mfx.OutputFormat = MFX_AUDIO_AAC_ADTS;
    // Any count other than one, six channels included, asks for joint stereo.
    record.mfx.StereoMode = parameters.GetNumberOfChannels() == 1 ? MFX_AUDIO_AAC_MONO : MFX_AUDIO_AAC_JOINT_STEREO;
    return record;
}

// False when the SDK refused the session, the sizes or the encoder; the pools are then gone.
bool CmMediaSDKAACEncoder::Initialize()
{
    if (m_wrapper->MFXInit(m_implementation, &m_version, &m_session) != MFX_ERR_NONE)
    {
        // A null session makes CloseSession do nothing for one that never opened.
        m_session = nullptr;
        return false;
    }
    mfxAudioAllocRequest sizes{};
    // A refusal here leaves the session open for the constructor or the destructor to close. No
    // pools exist yet: they were never made, or Reinitialize dropped them.
    if (m_wrapper->MFXAudioENCODE_QueryIOSize(m_session, &m_parameters, &sizes) != MFX_ERR_NONE ||
        sizes.SuggestedInputSize == 0 || sizes.SuggestedOutputSize == 0)
        return false;
    m_frameSize = sizes.SuggestedInputSize;
    m_framePool = std::make_unique<CmMfxAudioFramePool>(m_frameSize);
    m_bitStreamPool = std::make_unique<CmMfxBitStreamPool>(sizes.SuggestedOutputSize);
    if (m_wrapper->MFXAudioENCODE_Init(m_session, &m_parameters) != MFX_ERR_NONE)
    {
        m_framePool.reset();
        m_bitStreamPool.reset();
        return false;
    }
    return true;
}

void CmMediaSDKAACEncoder::CloseSession()
{
    if (m_session == nullptr)
        return;
    m_wrapper->MFXAudioENCODE_Close(m_session);
    m_wrapper->MFXClose(m_session);
    m_session = nullptr;
}

bool CmMediaSDKAACEncoder::Reinitialize()
{
    CloseSession();
    m_framePool.reset();
    m_bitStreamPool.reset();
    // The count belongs to the bitstreams just dropped; kept, it would credit their samples to the
    // next packet. A partial frame waiting in the frame pool is lost as well.
    m_framesGathered = 0;
    return Initialize();
}

void CmMediaSDKAACEncoder::EncodeFrame(const std::shared_ptr<CmMfxAudioFrame>& frame)
{
    const std::shared_ptr<CmMfxBitStream> bitstream = m_bitStreamPool->GetBitStream();
    const mfxStatus status =
        m_wrapper->MFXAudioENCODE_EncodeFrameAsync(m_session, &frame->m_frame, &bitstream->m_bitstream, &m_syncPoint);
    frame->m_inUse = false;
    // No output is due yet. Bytes and frame count of earlier frames stay gathered until a later
    // frame completes.
    if (status == MFX_ERR_MORE_DATA || status == MFX_ERR_MORE_BITSTREAM)
    {
        m_outputReady = false;
    }
    else if (status == MFX_ERR_NOT_ENOUGH_BUFFER)
    {
        m_outputReady = false;
        Reinitialize();
    }
    else if (status == MFX_ERR_NONE)
    {
        if (m_wrapper->MFXAudioCORE_SyncOperation(m_session, m_syncPoint, MFX_INFINITE) == MFX_ERR_NONE)
        {
            m_syncPoint = nullptr;
            m_outputReady = true;
            ++m_framesGathered;
        }
        else
        {
            Reinitialize();
        }
    }
    else
    {
        Reinitialize();
    }
}

uint32_t CmMediaSDKAACEncoder::GetFrame(CmRawAudioData& input,
                                        NmGenericByteData::CmGenericAudioStreamDataPacket& output,
                                        const CmGenericAudioEncodeParameters& parameters)
{
    if (!m_framePool)
        throw CmAudioEncoderError(QM_LOCATION, "Error encoding frame!", EncodingFailed);
    // The loop ends when less than a frame is left. With 2048-byte frames, 5120 bytes give two
    // frames, and 1024 bytes wait in the pool.
    while (const std::shared_ptr<CmMfxAudioFrame> frame = m_framePool->GetNextFrame(input))
    {
        EncodeFrame(frame);
        // A failed Reinitialize inside EncodeFrame removes the pool, which the loop condition
        // would dereference next.
        if (!m_framePool)
            throw CmAudioEncoderError(QM_LOCATION, "Error encoding frame!", EncodingFailed);
    }
    if (m_outputReady)
    {
        const uint32_t bits = parameters.GetBitsPerSample();
        const uint32_t channels = parameters.GetNumberOfChannels();
        // Both values divide below, and the check precedes the flush, so nothing is handed out
        // without a sample count.
        if (bits == 0 || channels == 0)
            throw CmAudioEncoderError(QM_LOCATION, "Error encoding frame!", EncodingFailed);
        m_bitStreamPool->FlushInto(&output);
        // Samples of one channel: 2048 bytes * 8 / 16 bits / 1 channel = 1024, and 4096 bytes in
        // stereo give 1024 too. Three gathered frames are thus reported as 3072.
        const uint32_t frameSamples = static_cast<uint32_t>(m_frameSize * 8 / bits) / channels;
        output.SetNumberOfSamples(frameSamples * m_framesGathered);
        m_framesGathered = 0;
        m_outputReady = false;
    }
    return 0;
}
} // namespace NmMediaProcessing
