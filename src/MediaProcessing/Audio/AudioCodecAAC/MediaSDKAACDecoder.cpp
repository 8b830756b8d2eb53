/*
 * Turns AAC packets into PCM through one Media SDK audio session for each decoder object. The
 * constructor opens the session, the first packet's header drives Initialize, and later packets go
 * straight to the loop in GetFrame, which decodes, synchronises and appends one frame at a time.
 * The parameters found at set-up are kept, because a reset needs them again. The output frame is a
 * view into the owned output buffer and is reused for each decode.
 */
#include "MediaProcessing/Audio/AudioCodecAAC/MediaSDKAACDecoder.h"

#include "MediaProcessing/Audio/GenericAudio/AudioError.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"

#include <limits>

namespace NmMediaProcessing
{
namespace
{
constexpr mfxIMPL AudioImplementation = MFX_IMPL_AUDIO | MFX_IMPL_SOFTWARE;
constexpr uint32_t SetUpFailed = ErrorCode(EmAudioDecoderErrorCode::CreationFailed);
constexpr uint32_t DecodingFailed = ErrorCode(EmAudioDecoderErrorCode::DecodingFailed);

// Set-up and reset go on after the incompatible-parameter warning. Header parsing and frame
// decoding compare with MFX_ERR_NONE instead, so there the same warning is a failure.
bool Passes(mfxStatus status)
{
    return status == MFX_ERR_NONE || status == MFX_WRN_INCOMPATIBLE_AUDIO_PARAM;
}
} // namespace

CmMediaSDKAACDecoder::CmMediaSDKAACDecoder()
{
    mfxVersion version{};
    version.Major = 1;
    version.Minor = 0;
    if (NmPlatform::MediaSdkCalls().AudioInit(AudioImplementation, &version, &m_session) != MFX_ERR_NONE)
        throw CmAudioDecoderError(QM_LOCATION, "Intel Media SDK failed to initialize.", SetUpFailed);
}

CmMediaSDKAACDecoder::~CmMediaSDKAACDecoder()
{
    m_outputBuffer.reset();
    NmPlatform::MediaSdkCalls().AudioClose(m_session);
}

void CmMediaSDKAACDecoder::Initialize(mfxBitstream& bitstream)
{
    const NmPlatform::SmMediaSdkCalls& sdk = NmPlatform::MediaSdkCalls();
    m_parameters.mfx.CodecId = MFX_CODEC_AAC;
    m_parameters.mfx.Layer = 2;
    if (sdk.AudioDecodeHeader(m_session, &bitstream, &m_parameters) != MFX_ERR_NONE)
        throw CmAudioDecoderError(QM_LOCATION, "Intel Media SDK failed to decode header.", SetUpFailed);
    // The query reads and writes the same record, so the size query, the initialisation and later
    // resets all work with what it left there.
    if (!Passes(sdk.AudioDecodeQuery(m_session, &m_parameters, &m_parameters)))
        throw CmAudioDecoderError(QM_LOCATION, "Intel Media SDK got incomplete or invalid audio decoder parameters.",
                                  SetUpFailed);
    if (!Passes(sdk.AudioDecodeQueryIOSize(m_session, &m_parameters, &m_sizes)))
        throw CmAudioDecoderError(QM_LOCATION, "Intel Media SDK failed to calculate IO buffer sizes.", SetUpFailed);
    // On a repeated set-up the assignment frees the former buffer, so the frame's Data pointer has
    // to be taken again right after it.
    m_outputBuffer = std::make_unique<uint8_t[]>(m_sizes.SuggestedOutputSize);
    m_outputFrame.Data = m_outputBuffer.get();
    m_outputFrame.MaxLength = m_sizes.SuggestedOutputSize;
    if (!Passes(sdk.AudioDecodeInit(m_session, &m_parameters)))
        throw CmAudioDecoderError(QM_LOCATION, "Intel Media SDK failed to Initialize audio decoder.", SetUpFailed);
    // Set last: a throw from a step above leaves it false, and the next packet runs the whole
    // set-up again.
    m_initialised = true;
}

uint32_t CmMediaSDKAACDecoder::GetFrame(const NmGenericByteData::CmGenericAudioStreamDataPacket& packet,
                                        CmRawAudioData& output)
{
    const uint64_t size = packet.GetPayloadSize();
    // The SDK counts bitstream bytes in 32 bits.
    if (size > std::numeric_limits<mfxU32>::max())
        throw CmAudioDecoderError(QM_LOCATION, "Intel Media SDK failed to decode a frame.", DecodingFailed);
    mfxBitstream bitstream{};
    bitstream.Data = packet.GetPayload();
    bitstream.DataLength = bitstream.MaxLength = static_cast<mfxU32>(size);
    if (!m_initialised)
        Initialize(bitstream);
    const NmPlatform::SmMediaSdkCalls& sdk = NmPlatform::MediaSdkCalls();
    // Cameras pack several frames into one packet: each is decoded in turn.
    while (bitstream.DataLength > 0)
    {
        // The frame is reused, and Append below takes DataLength as the byte count of this frame
        // alone.
        m_outputFrame.DataLength = 0;
        const mfxU32 before = bitstream.DataLength;
        mfxSyncPoint syncPoint = nullptr;
        mfxStatus status = sdk.AudioDecodeFrameAsync(m_session, &bitstream, &m_outputFrame, &syncPoint);
        // What is left holds no whole frame. Samples of earlier frames in the packet are already
        // in the output and stay there.
        if (status == MFX_ERR_MORE_DATA)
        {
            ResetDecoder();
            return 0;
        }
        if (status != MFX_ERR_NONE)
            throw CmAudioDecoderError(QM_LOCATION, "Intel Media SDK failed to decode a frame.", DecodingFailed);
        // A frame that gave no samples; an answer that took nothing would never end.
        if (syncPoint == nullptr)
        {
            // Without this check an unchanged DataLength would keep the loop condition true for
            // good.
            if (bitstream.DataLength == before)
                break;
            continue;
        }
        // The samples are read only after this wait has succeeded; the decode call merely hands
        // back a sync point.
        status = sdk.AudioSyncOperation(m_session, syncPoint, MFX_INFINITE);
        if (status == MFX_ERR_MORE_DATA)
        {
            ResetDecoder();
            return 0;
        }
        if (status != MFX_ERR_NONE)
            throw CmAudioDecoderError(QM_LOCATION, "Intel Media SDK failed to synchronize after frame was decoded.",
                                      DecodingFailed);
        output.Append(m_outputFrame.Data, m_outputFrame.DataLength);
    }
    return 0;
}

void CmMediaSDKAACDecoder::ResetDecoder()
{
    if (!Passes(NmPlatform::MediaSdkCalls().AudioDecodeReset(m_session, &m_parameters)))
        throw CmAudioDecoderError(QM_LOCATION, "Intel Media SDK failed to reset decoder.", SetUpFailed);
}
} // namespace NmMediaProcessing
