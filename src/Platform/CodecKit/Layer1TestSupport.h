#pragma once

#include "Platform/CodecKit/Layer1Encoder.h"
#include "Platform/CodecKit/MP3Decoder.h"
#include "Platform/CodecKit/MP3Encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

// Signals for MPEG-1 audio layer I coding, the kit's encoder and decoder driven over whole
// buffers, and the decoded signal's distance from the input. Header-only: the benchmarks use it
// too.
namespace NmLayer1Test
{
using samples_t = std::vector<int16_t>;

enum class EmSignal
{
    Sweep,  // a logarithmic sine sweep from 20 Hz to 0.45 of the sampling rate, -6 dBFS
    Noise,  // white noise, -12 dBFS RMS
    Speech, // a voice-like source: pulses at a gliding pitch through moving formants, in syllables
};

inline const char* Name(EmSignal signal)
{
    return signal == EmSignal::Sweep ? "sweep" : signal == EmSignal::Noise ? "noise" : "speech";
}

inline int16_t ToSample(double value)
{
    return static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 32767.0 / 32768.0) * 32768.0));
}

// `seconds` of `signal`, interleaved; the second channel of a sweep runs down instead of up, the
// second channel of the others is another take of the same kind.
inline samples_t Signal(EmSignal signal, uint32_t rate, uint32_t channels, double seconds)
{
    const auto frames = static_cast<size_t>(rate * seconds);
    samples_t out(frames * channels);
    uint32_t noise = 0x12345678u;
    auto random = [&noise]
    {
        noise = noise * 1664525u + 1013904223u;
        return static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
    };
    for (uint32_t channel = 0; channel < channels; ++channel)
    {
        double phase = 0.0;
        // Speech: two-pole resonators at three formants, fed by a pulse train.
        double state[3][2] = {};
        double pitchPhase = 0.0;
        for (size_t i = 0; i < frames; ++i)
        {
            const double t = static_cast<double>(i) / rate;
            double value = 0.0;
            if (signal == EmSignal::Sweep)
            {
                const double progress = channel == 0 ? t / seconds : 1.0 - t / seconds;
                phase += 2.0 * std::numbers::pi * 20.0 * std::pow(0.45 * rate / 20.0, progress) / rate;
                value = 0.5 * std::sin(phase);
            }
            else if (signal == EmSignal::Noise)
                value = 0.25 * std::sqrt(3.0) * random();
            else
            {
                const double pitch = 110.0 + 60.0 * std::sin(2.0 * std::numbers::pi * (0.7 + 0.2 * channel) * t) +
                                     4.0 * std::sin(2.0 * std::numbers::pi * 5.5 * t);
                pitchPhase += pitch / rate;
                const double excitation = pitchPhase >= 1.0 ? 1.0 : 0.0;
                pitchPhase -= std::floor(pitchPhase);
                const double vowel = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * 1.3 * t + channel);
                const double formants[3] = {300.0 + 450.0 * vowel, 2300.0 - 1200.0 * vowel, 2900.0 + 300.0 * vowel};
                double voiced = 0.0;
                for (int f = 0; f < 3; ++f)
                {
                    const double radius = std::exp(-std::numbers::pi * 90.0 / rate);
                    const double angle = 2.0 * std::numbers::pi * formants[f] / rate;
                    const double next = (1.0 - radius) * (excitation + 0.02 * random()) +
                                        2.0 * radius * std::cos(angle) * state[f][0] - radius * radius * state[f][1];
                    state[f][1] = state[f][0];
                    state[f][0] = next;
                    voiced += next / (f + 1);
                }
                // Syllables of about 200 ms with short pauses between them.
                const double syllable = std::sin(std::numbers::pi * std::fmod(t * 4.0, 1.0));
                value = 1.5 * voiced * std::max(0.0, syllable - 0.2);
            }
            out[i * channels + channel] = ToSample(value);
        }
    }
    return out;
}

// The kit's layer I encoder over all whole frames of `input`; empty when Init refuses.
inline std::vector<uint8_t> EncodeLayer1(const samples_t& input, uint32_t rate, uint32_t channels, uint32_t bitRate,
                                         bool crc = true)
{
    UMC::MP3EncoderParams params;
    params.m_info.m_streamType = UMC::MPEG1_AUDIO_LAYER1;
    params.m_info.m_channels = channels;
    params.m_info.m_sampleFrequency = rate;
    params.m_info.m_bitPerSample = 16;
    params.m_info.m_bitrate = bitRate;
    params.m_layer = 1;
    params.m_stereoMode = channels == 1 ? 0 : 1;
    params.m_crc = crc ? 1 : 0;
    UMC::MP3Encoder encoder;
    if (encoder.Init(&params) != UMC::StsOk)
        return {};
    std::vector<uint8_t> output((input.size() / (UMC::Layer1Encoder::SamplesPerFrame * channels) + 1) *
                                UMC::Layer1Encoder::MaximumFrameBytes);
    UMC::MediaData in;
    UMC::MediaData out;
    in.SetBufferPointer(reinterpret_cast<uint8_t*>(const_cast<int16_t*>(input.data())), input.size() * 2);
    in.SetDataSize(input.size() * 2);
    out.SetBufferPointer(output.data(), output.size());
    if (encoder.GetFrame(&in, &out) != UMC::StsOk)
        return {};
    output.resize(out.GetDataSize());
    return output;
}

// The kit's MPEG-1 audio decoder (libavcodec's mp1 or mp2) over a whole stream.
inline samples_t DecodeMpeg1(const std::vector<uint8_t>& stream, uint32_t layer)
{
    UMC::AudioDecoderParams params;
    params.m_info.m_streamType = layer == 1 ? UMC::MPEG1_AUDIO_LAYER1 : UMC::MPEG1_AUDIO_LAYER2;
    UMC::MP3Decoder decoder;
    if (decoder.Init(&params) != UMC::StsOk)
        return {};
    samples_t decoded(stream.size() * 40 + 65536);
    UMC::MediaData in;
    UMC::MediaData out;
    in.SetBufferPointer(const_cast<uint8_t*>(stream.data()), stream.size());
    in.SetDataSize(stream.size());
    out.SetBufferPointer(reinterpret_cast<uint8_t*>(decoded.data()), decoded.size() * 2);
    while (decoder.GetFrame(&in, &out) == UMC::StsOk)
    {
    }
    decoded.resize(out.GetDataSize() / 2);
    return decoded;
}

// The ratio in dB of the input's power to that of its difference from the decoded signal, at
// the delay (0 to 2000 sample frames) where the two agree best, over the part both cover
// without the first and last 2000 sample frames.
inline double SnrDb(const samples_t& input, const samples_t& decoded, uint32_t channels)
{
    const size_t inputFrames = input.size() / channels;
    const size_t decodedFrames = decoded.size() / channels;
    constexpr size_t Margin = 2000;
    auto error = [&](size_t lag, size_t step, double& signal)
    {
        double difference = 0.0;
        signal = 0.0;
        const size_t end = std::min(inputFrames, decodedFrames > lag ? decodedFrames - lag : 0);
        for (size_t i = Margin; i + Margin < end; i += step)
            for (uint32_t c = 0; c < channels; ++c)
            {
                const double x = input[i * channels + c];
                const double y = decoded[(i + lag) * channels + c];
                signal += x * x;
                difference += (x - y) * (x - y);
            }
        return difference;
    };
    size_t best = 0;
    double bestError = -1.0;
    double signal = 0.0;
    // The delay is found on about 3000 sample frames, the ratio then taken over all of them.
    const size_t coarse = std::max<size_t>(1, inputFrames / 3000);
    for (size_t lag = 0; lag <= Margin; ++lag)
    {
        const double e = error(lag, coarse, signal);
        if (bestError < 0.0 || e < bestError)
        {
            bestError = e;
            best = lag;
        }
    }
    const double difference = error(best, 1, signal);
    return difference > 0.0 ? 10.0 * std::log10(signal / difference) : 200.0;
}
} // namespace NmLayer1Test
