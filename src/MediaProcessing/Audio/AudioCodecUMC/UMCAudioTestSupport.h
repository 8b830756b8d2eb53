#pragma once

#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "TestSupport/FfmpegBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace NmMediaProcessing::NmUMCAudioTest
{
using Bytes = std::vector<uint8_t>;

// An audio stream packet of `payload` with the header fields that select a decoder.
inline void Fill(NmGenericByteData::CmGenericAudioStreamDataPacket& packet, const uint8_t* payload, uint64_t size,
                 uint32_t codec, uint16_t subFormat, uint32_t channels, uint64_t rate, uint32_t bits)
{
    ASSERT_TRUE(packet.Allocate(size));
    if (size > 0)
        std::memcpy(packet.GetPayload(), payload, size);
    packet.SetCodec(codec);
    packet.SetCodecParameter(subFormat);
    packet.SetChannelCount(channels);
    packet.SetSamplingRate(rate);
    packet.SetBitsPerSample(bits);
}

inline Bytes Held(const CmRawAudioData& audio)
{
    return Bytes(audio.GetData(), audio.GetData() + audio.GetSize());
}

// `seconds` of a 16-bit lavfi source (such as "sine=frequency=440") at `rate` with `channels`,
// written by ffmpeg with `outputOptions` (codec and format).
inline Bytes Lavfi(const std::string& source, int rate, int channels, double seconds, const std::string& outputOptions)
{
    return NmTestSupport::FfmpegBytes(
        {}, "-f lavfi -i " + NmTestSupport::ShellQuoted(source + ":sample_rate=" + std::to_string(rate)),
        "-t " + std::to_string(seconds) + " -ac " + std::to_string(channels) + " " + outputOptions);
}

// The code of the audio error `action` throws; -1 when it throws none.
template <class Error> int64_t ErrorCodeOf(const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const Error& e)
    {
        return e.GetErrorCode();
    }
    return -1;
}
} // namespace NmMediaProcessing::NmUMCAudioTest
