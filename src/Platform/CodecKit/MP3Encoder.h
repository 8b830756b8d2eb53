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

// MPEG-1 audio layer II from interleaved 16-bit samples at 32000, 44100 or 48000 Hz, one or two
// channels, at the parameters' bit rate. Layer I has no encoder here: Init refuses it
// (StsInitFailed). Each GetFrame encodes every whole frame of 1152 sample frames for which the
// output has room, behind the output's data; StsNotEnoughData when not even one fits.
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
    struct SmState;
    std::unique_ptr<SmState> m_state;
};
} // namespace UMC
