#pragma once

#include <cstdint>

// The audio codec numbers shared by audio stream packets (their 16-bit codec field), the encode
// parameters and the stream format that selects a decoder, and the sub-formats that refine them
// (the packet's codec parameter).
namespace NmMediaProcessing
{
enum EmAudioCodec : uint32_t
{
    AudioCodecUnknown = 0,
    AudioCodecPCM = 1,
    AudioCodecPCMLaw = 2,
    AudioCodecG711 = 3,
    AudioCodecG721 = 4,
    AudioCodecG722 = 5,
    AudioCodecG722_1 = 6,
    AudioCodecG723 = 7,
    AudioCodecG723_1 = 8,
    AudioCodecG726 = 9,
    AudioCodecG727 = 10,
    AudioCodecG728 = 11,
    AudioCodecG729 = 12,
    AudioCodecMPEG1 = 16,
    AudioCodecMPEG2AAC = 17,
    AudioCodecMPEG4AAC = 18,
    AudioCodecDolbyAC3 = 19,
    AudioCodecDTS = 20,
};

// Sub-format values by codec.
enum EmAudioSubFormat : uint16_t
{
    // G.711 family (codecs 2 and 3).
    AudioSubFormatMuLaw = 1,
    AudioSubFormatALaw = 2,
    // G.721 (codec 4): 4 bits per code word; a sub-format of 0 means the same.
    AudioSubFormatG721FourBits = 1,
    // G.723 (codec 7).
    AudioSubFormatG723ThreeBits = 1,
    AudioSubFormatG723FiveBits = 2,
    // G.726 (codec 9): 16, 24, 32 and 40 kbit/s.
    AudioSubFormatG726TwoBits = 1,
    AudioSubFormatG726ThreeBits = 2,
    AudioSubFormatG726FourBits = 3,
    AudioSubFormatG726FiveBits = 4,
    // G.721, G.723 and G.726, in addition: code words packed most significant bit first (clear:
    // least significant bit first).
    AudioSubFormatMsbFirst = 0x8000,
    // MPEG-1 audio (codec 16).
    AudioSubFormatLayerI = 1,
    AudioSubFormatLayerII = 2,
};

// "PCM", "G.711", ... by number; "Unknown" for 0 and "Invalid" for numbers without a codec.
const char* GetAudioCodecName(uint32_t codec);

// The stream format that selects and configures a decoder; all zeros stands for no decoder.
struct SmAudioStreamFormat
{
    uint32_t m_codec = 0;
    uint16_t m_subFormat = 0;
    uint64_t m_channels = 0;
    uint64_t m_samplingRate = 0;
    uint64_t m_bitsPerSample = 0;

    bool IsNone() const
    {
        return m_codec == 0 && m_subFormat == 0 && m_channels == 0 && m_samplingRate == 0 && m_bitsPerSample == 0;
    }
    friend bool operator==(const SmAudioStreamFormat&, const SmAudioStreamFormat&) = default;
};
} // namespace NmMediaProcessing
