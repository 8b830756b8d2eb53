#pragma once

#include "MediaProcessing/Audio/GenericAudio/AudioDecoder.h"
#include "Platform/MediaSdk/MediaSdk.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// Decodes AAC (codecs 17 and 18, ADTS) with the Media SDK's audio implementation into 16-bit
// interleaved samples. The first packet sets the decoding up from its own header; every whole
// frame of a packet is decoded, and a packet that ends in part of a frame resets the decoder.
// The output's format is left to the caller. Failures throw CmAudioDecoderError: code 2 for
// set-up and reset, code 4 for decoding and synchronisation.
class CmMediaSDKAACDecoder : public ImAudioDecoder
{
public:
    CmMediaSDKAACDecoder();
    ~CmMediaSDKAACDecoder() override;
    CmMediaSDKAACDecoder(const CmMediaSDKAACDecoder&) = delete;
    CmMediaSDKAACDecoder& operator=(const CmMediaSDKAACDecoder&) = delete;

    // Always 0: the packet is finished.
    uint32_t GetFrame(const NmGenericByteData::CmGenericAudioStreamDataPacket& packet, CmRawAudioData& output) override;
    void ResetDecoder() override;

    bool IsInitialised() const { return m_initialised; }

private:
    void Initialize(mfxBitstream& bitstream);

    bool m_initialised = false;
    mfxSession m_session = nullptr;
    mfxAudioFrame m_outputFrame{};
    std::unique_ptr<uint8_t[]> m_outputBuffer;
    mfxAudioAllocRequest m_sizes{};
    mfxAudioParam m_parameters{};
};
} // namespace NmMediaProcessing
