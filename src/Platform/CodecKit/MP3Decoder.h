#pragma once

#include "Platform/CodecKit/AudioCodec.h"

#include <memory>

namespace UMC
{
// MPEG-1 audio layer I and II (stream types MPEG1_AUDIO_LAYER1 and MPEG1_AUDIO_LAYER2) to
// interleaved 16-bit samples. Each GetFrame finds the next whole frame at the input's data,
// advances the input by the bytes it took and decodes the frame behind the output's data:
// StsNotEnoughData when less than a frame remains (the partial frame is taken) or the output
// lacks room for the frame's samples.
class MP3Decoder : public AudioDecoder
{
public:
    MP3Decoder();
    ~MP3Decoder() override;
    MP3Decoder(const MP3Decoder&) = delete;
    MP3Decoder& operator=(const MP3Decoder&) = delete;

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
