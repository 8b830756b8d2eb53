#pragma once

#include "Platform/CodecKit/AudioCodec.h"

#include <cstdint>
#include <memory>

namespace UMC
{
class MP3EncoderParams : public AudioEncoderParams
{
public:
    // 0 mono, 1 plain stereo.
    int32_t m_stereoMode = 0;
    // 1 or 2.
    int32_t m_layer = 2;
    // The kit's further options in its order: mid-side, intensity stereo, CRC protection,
    // emphasis, VBR; only their defaults are supported.
    int32_t m_ms = 0;
    int32_t m_is = 0;
    int32_t m_crc = 1;
    int32_t m_emphasis = 0;
    int32_t m_vbr = 0;
};

// MPEG-1 audio layer I or II from interleaved 16-bit samples at 32000, 44100 or 48000 Hz, one or
// two channels, at the parameters' bit rate. Layer II is libavcodec's mp2 encoder; layer I an
// encoder of our own (Layer1Encoder), which writes a CRC when the CRC option is set. Init refuses
// settings that the layer's frames cannot carry (StsInitFailed). Each GetFrame encodes every whole
// frame (384 sample frames in layer I, 1152 in layer II) for which the output has room, behind
// the output's data; StsNotEnoughData when not even one fits.
class MP3Encoder : public AudioEncoder
{
public:
    MP3Encoder();
    ~MP3Encoder() override;
    MP3Encoder(const MP3Encoder&) = delete;
    MP3Encoder& operator=(const MP3Encoder&) = delete;

    Status Init(BaseCodecParams* params) override;
    Status GetFrame(MediaData* in, MediaData* out) override;
    Status GetInfo(BaseCodecParams* info) override;
    Status Close() override;
    Status Reset() override;

private:
    Status EncodeLayer1(MediaData* in, MediaData* out);

    struct SmState;
    std::unique_ptr<SmState> m_state;
};
} // namespace UMC
