// Decoding 20 s of 48 kHz stereo MP2 and of 8 kHz G.711 µ-law, one codec frame (or 20 ms) a
// packet, through the generic audio decoder, against libavcodec's decoders on the same packets.
#include "MediaProcessing/Audio/AudioCoding/GenericAudioDecoder.h"
#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// The libav headers declare C functions without a linkage guard; included plainly, their names
// would be mangled and not link.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace
{
using NmGenericByteData::CmGenericAudioStreamDataPacket;
using NmMediaProcessing::AudioCodecG711;
using NmMediaProcessing::AudioCodecMPEG1;

constexpr int kSeconds = 20;

// One encoded stream for both sides: codecId selects libavcodec's decoder, while codec and
// subFormat name the same coding in the packet headers that the generic decoder reads.
struct SmStream
{
    AVCodecID codecId;
    uint32_t codec;
    uint16_t subFormat;
    int rate;
    int channels;
    std::vector<std::unique_ptr<CmGenericAudioStreamDataPacket>> packets;
};

// A two-tone signal encoded once with libavcodec, a packet per encoded frame.
SmStream Encode(AVCodecID encoderId, AVCodecID decoderId, uint32_t codec, uint16_t subFormat, int rate, int channels,
                int frameSamples)
{
    SmStream stream{decoderId, codec, subFormat, rate, channels, {}};
    const AVCodec* encoderCodec = avcodec_find_encoder(encoderId);
    AVCodecContext* encoder = avcodec_alloc_context3(encoderCodec);
    encoder->sample_rate = rate;
    av_channel_layout_default(&encoder->ch_layout, channels);
    encoder->sample_fmt = AV_SAMPLE_FMT_S16;
    encoder->bit_rate = 128000;
    avcodec_open2(encoder, encoderCodec, nullptr);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    uint16_t sequence = 0;
    // Whole frames are made until the duration is covered, so the end may run over: 960000 / 1152
    // gives 834 MP2 frames, or 960768 samples, while 160000 / 160 gives exactly 1000 for G.711.
    for (int64_t start = 0; start < int64_t{rate} * kSeconds; start += frameSamples)
    {
        frame->nb_samples = frameSamples;
        frame->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        // Needs the sample count, format and layout set first. They are set again for every frame
        // because av_frame_unref below clears them along with the buffer.
        av_frame_get_buffer(frame, 0);
        auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
        // Channel c carries 440 + 220 * c Hz. The phase counts from the start of the stream, so
        // the tones run on smoothly over frame borders.
        for (int i = 0; i < frameSamples; ++i)
            for (int c = 0; c < channels; ++c)
                samples[i * channels + c] =
                    static_cast<int16_t>(9000 * std::sin((start + i) * (440.0 + 220 * c) * 2 * M_PI / rate));
        avcodec_send_frame(encoder, frame);
        av_frame_unref(frame);
        while (avcodec_receive_packet(encoder, packet) == 0)
        {
            auto out = std::make_unique<CmGenericAudioStreamDataPacket>(true);
            out->Allocate(static_cast<uint64_t>(packet->size));
            std::memcpy(out->GetPayload(), packet->data, static_cast<size_t>(packet->size));
            out->SetCodec(codec);
            out->SetCodecParameter(subFormat);
            out->SetChannelCount(static_cast<uint32_t>(channels));
            out->SetSamplingRate(static_cast<uint64_t>(rate));
            out->SetBitsPerSample(16);
            // Consecutive numbers keep the generic decoder from resetting its codec between
            // packets.
            out->SetSequenceNumber(sequence++);
            stream.packets.push_back(std::move(out));
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    return stream;
}

// Encoded at the first call and kept. The benchmarks evaluate this before entering the timed loop,
// so encoding is not measured. 1152 samples at 48000 Hz are one frame of 24 ms.
const SmStream& Mp2()
{
    static const SmStream stream = Encode(AV_CODEC_ID_MP2, AV_CODEC_ID_MP2, AudioCodecMPEG1,
                                          NmMediaProcessing::AudioSubFormatLayerII, 48000, 2, 1152);
    return stream;
}

const SmStream& MuLaw()
{
    static const SmStream stream = Encode(AV_CODEC_ID_PCM_MULAW, AV_CODEC_ID_PCM_MULAW, AudioCodecG711,
                                          NmMediaProcessing::AudioSubFormatMuLaw, 8000, 1, 160);
    return stream;
}

// Each iteration decodes the whole stream with a new decoder, so creating the codec is part of the
// measured time. The output is reused but cleared per packet, since Decode appends.
void Ours(benchmark::State& state, const SmStream& stream)
{
    int64_t bytes = 0;
    for (auto _ : state)
    {
        NmMediaProcessing::CmGenericAudioDecoder decoder{NmMediaProcessing::CmGenericAudioDecodeParameters()};
        NmMediaProcessing::CmRawAudioData output;
        bool more = false;
        for (const auto& packet : stream.packets)
        {
            output.Clear();
            decoder.Decode(*packet, output, more);
            bytes += static_cast<int64_t>(output.GetSize());
        }
        benchmark::DoNotOptimize(output.GetData());
    }
    state.SetBytesProcessed(bytes);
}

// Opens and frees a codec context in each iteration, as Ours makes a decoder in each, so both
// sides bear their set-up cost.
void Libavcodec(benchmark::State& state, const SmStream& stream)
{
    int64_t bytes = 0;
    const AVCodec* codec = avcodec_find_decoder(stream.codecId);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state)
    {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        // G.711 data has no header of its own, so rate and layout must be given before opening.
        context->sample_rate = stream.rate;
        av_channel_layout_default(&context->ch_layout, stream.channels);
        context->request_sample_fmt = AV_SAMPLE_FMT_S16;
        avcodec_open2(context, codec, nullptr);
        for (const auto& in : stream.packets)
        {
            // The packet only points at the payload and holds no buffer reference, so the stream
            // keeps ownership and freeing the packet leaves the payload alone.
            packet->data = in->GetPayload();
            packet->size = static_cast<int>(in->GetPayloadSize());
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, frame) == 0)
            {
                // Counted as two bytes a sample whatever format the frame has, the same unit as
                // the 16-bit output in Ours.
                bytes += int64_t{frame->nb_samples} * stream.channels * 2;
                benchmark::DoNotOptimize(frame->data[0]);
                av_frame_unref(frame);
            }
        }
        avcodec_free_context(&context);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    state.SetBytesProcessed(bytes);
}

void BM_Mp2GenericAudioDecoder(benchmark::State& state)
{
    Ours(state, Mp2());
}
void BM_Mp2Libavcodec(benchmark::State& state)
{
    Libavcodec(state, Mp2());
}
void BM_MuLawGenericAudioDecoder(benchmark::State& state)
{
    Ours(state, MuLaw());
}
void BM_MuLawLibavcodec(benchmark::State& state)
{
    Libavcodec(state, MuLaw());
}
} // namespace

// One iteration is a full pass over the stream, so the times shown are milliseconds for 20 s of
// audio.
BENCHMARK(BM_Mp2GenericAudioDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp2Libavcodec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MuLawGenericAudioDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MuLawLibavcodec)->Unit(benchmark::kMillisecond);
