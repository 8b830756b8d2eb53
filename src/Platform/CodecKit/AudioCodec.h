#pragma once

#include "Platform/CodecKit/BaseCodec.h"
#include "Platform/CodecKit/MediaData.h"

#include <cstdint>

// The kit's audio coders: parameters describing an audio stream, and the decoder and encoder
// bases that the audio codec wrappers implement.
namespace UMC
{
// Stream types the kit knows for MPEG-1 audio; other coders mark their own types.
enum : uint32_t
{
    MPEG1_AUDIO_LAYER1 = 0x110,
    MPEG1_AUDIO_LAYER2 = 0x120,
};

struct SmAudioStreamInfo
{
    uint32_t m_streamType = 0;
    uint32_t m_streamSubtype = 0;
    uint32_t m_channels = 0;
    uint32_t m_sampleFrequency = 0;
    uint32_t m_bitPerSample = 0;
    uint32_t m_channelMask = 0;
    uint32_t m_bitrate = 0;
};

class AudioCodecParams : public BaseCodecParams
{
public:
    SmAudioStreamInfo m_info;
    // Bytes the coder needs at least in its input and its output for one call (GetInfo).
    uint64_t m_suggestedInputSize = 0;
    uint64_t m_suggestedOutputSize = 0;
    // Frames coded since initialisation or reset (GetInfo).
    uint32_t m_frameCount = 0;
};

class AudioDecoderParams : public AudioCodecParams
{
};

class AudioEncoderParams : public AudioCodecParams
{
};

// Initialise with the stream's parameters, then one GetFrame per piece of input. Parameters
// cannot change after initialisation.
class AudioDecoder
{
public:
    virtual ~AudioDecoder() = default;
    virtual Status Init(BaseCodecParams* params) = 0;
    virtual Status GetFrame(MediaData* in, MediaData* out) = 0;
    virtual Status GetInfo(BaseCodecParams* info) = 0;
    virtual Status Close() = 0;
    virtual Status Reset() = 0;
    virtual Status SetParams(BaseCodecParams*) { return StsNotImplemented; }
    // Seconds of audio decoded; not every decoder keeps it.
    virtual Status GetDuration(float* duration)
    {
        if (duration == nullptr)
            return StsNullPointer;
        *duration = 0.0f;
        return StsNotImplemented;
    }
};

class AudioEncoder
{
public:
    virtual ~AudioEncoder() = default;
    virtual Status Init(BaseCodecParams* params) = 0;
    virtual Status GetFrame(MediaData* in, MediaData* out) = 0;
    virtual Status GetInfo(BaseCodecParams* info) = 0;
    virtual Status Close() = 0;
    virtual Status Reset() = 0;
    virtual Status SetParams(BaseCodecParams*) { return StsNotImplemented; }
};
} // namespace UMC
