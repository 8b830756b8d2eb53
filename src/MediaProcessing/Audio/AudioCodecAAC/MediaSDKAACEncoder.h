#pragma once

#include "MediaProcessing/Audio/AudioCodecAAC/MediaSDKAudioEncoderWrapper.h"
#include "MediaProcessing/Audio/AudioCodecAAC/MfxAudioPools.h"
#include "MediaProcessing/Audio/GenericAudio/AudioEncoder.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// Encodes 16-bit samples to AAC (codecs 17 and 18) with the Media SDK's audio implementation, in
// frames of the size the SDK suggests; a remainder below one frame waits for the next call. The
// encoded bytes gather until a frame completes and are then handed out together, with the sample
// count of every frame they hold. An encode or synchronisation failure sets the encoder up anew.
class CmMediaSDKAACEncoder : public ImAudioEncoder
{
public:
    // Throws CmAudioEncoderError code 1 when the SDK refuses the set-up.
    CmMediaSDKAACEncoder(std::shared_ptr<CmMediaSDKAudioEncoderWrapper> wrapper, const mfxAudioParam& parameters);
    ~CmMediaSDKAACEncoder() override;
    CmMediaSDKAACEncoder(const CmMediaSDKAACEncoder&) = delete;
    CmMediaSDKAACEncoder& operator=(const CmMediaSDKAACEncoder&) = delete;

    // Always 0. Throws CmAudioEncoderError code 3 when the encoder could not be set up anew, or
    // the parameters give no sample size.
    uint32_t GetFrame(CmRawAudioData& input, NmGenericByteData::CmGenericAudioStreamDataPacket& output,
                      const CmGenericAudioEncodeParameters& parameters) override;

    // The parameter record for AAC-LC in ADTS at the parameters' rate, channels, bits and bit rate.
    static mfxAudioParam EncoderParameters(const CmGenericAudioEncodeParameters& parameters);

    // For tests.
    const CmMfxAudioFramePool* FramePool() const { return m_framePool.get(); }
    const CmMfxBitStreamPool* BitStreamPool() const { return m_bitStreamPool.get(); }
    uint64_t FrameSize() const { return m_frameSize; }

private:
    bool Initialize();
    bool Reinitialize();
    void CloseSession();
    void EncodeFrame(const std::shared_ptr<CmMfxAudioFrame>& frame);

    std::unique_ptr<CmMfxAudioFramePool> m_framePool;
    std::unique_ptr<CmMfxBitStreamPool> m_bitStreamPool;
    std::shared_ptr<CmMediaSDKAudioEncoderWrapper> m_wrapper;
    mfxVersion m_version{};
    mfxIMPL m_implementation = MFX_IMPL_AUDIO | MFX_IMPL_SOFTWARE;
    mfxSession m_session = nullptr;
    mfxSyncPoint m_syncPoint = nullptr;
    mfxAudioParam m_parameters;
    bool m_outputReady = false;
    uint64_t m_frameSize = 0;
    // Frames whose bytes wait in the bitstream pool.
    uint32_t m_framesGathered = 0;
};
} // namespace NmMediaProcessing
